#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "LinkRig.h"
#include "support/LaggingPort.h"

using namespace brennix;
using link::testing::LinkRig;
using link::testing::rising_edges;
using sim::ShiftRegister;

namespace {

// `from` is an index taken earlier with mark(); it must not exceed the log's size, since it is
// added to the begin iterator.
std::size_t reads_since(const LinkRig& rig, std::size_t from)
{
    return static_cast<std::size_t>(std::count_if(rig.ports.log.begin() + static_cast<std::ptrdiff_t>(from),
                                                  rig.ports.log.end(),
                                                  [](const auto& a) { return !a.write; }));
}

}  // namespace

TEST(ShiftChain, ShiftOutFillsOnlyTheClockedRegisterAndTheStrobeLatchesIt)
{
    const struct {
        std::uint8_t clock_mask;
        ShiftRegister target;
    } cases[] = {{0x08, ShiftRegister::ic2}, {0x04, ShiftRegister::ic4}, {0x02, ShiftRegister::ic5}};
    const ShiftRegister all[] = {ShiftRegister::ic2, ShiftRegister::ic4, ShiftRegister::ic5};
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.clock_mask));
        LinkRig rig;
        rig.link.shift_out(0x00, 0x0E, true);  // all three clocked together: a known start
        // 0xB6 begins with a 1 and ends with a 0, so sending its bits in the wrong order would
        // leave another byte in the stage and the serial line high at the end.
        rig.link.shift_out(0xB6, c.clock_mask, false);
        for (const ShiftRegister r : all) {
            EXPECT_EQ(rig.board.shift_stage(r), r == c.target ? 0xB6 : 0x00);
            EXPECT_EQ(rig.board.outputs(r), 0x00);
        }
        rig.link.strobe();
        EXPECT_EQ(rig.board.outputs(c.target), 0xB6);
        // The serial line keeps the last bit shifted; the clocks end low.
        EXPECT_EQ(rig.link.read_data_lines() & 0x8E, 0x00);
    }
}

TEST(ShiftChain, PairClocksBothRegistersTogetherWhereTheBytesAgree)
{
    // A bit on which the bytes agree costs three writes and one on which they differ costs six;
    // the strobe adds two. 0xF8 and 0x02 agree in bits 2 and 0, so 2 * 3 + 6 * 6 + 2 = 44.
    const struct {
        std::uint8_t high, low;
        std::size_t double_clockings;
        std::size_t writes;
    } cases[] = {
        {0x43, 0x43, 8, 26},
        {0x00, 0xFF, 0, 50},
        {0xF8, 0x02, 2, 44},
        {0xA5, 0x5A, 0, 50},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << std::hex << int(c.high) << "/" << int(c.low));
        LinkRig rig;
        const std::uint8_t before = rig.link.read_data_lines();
        const std::size_t from = rig.mark();
        rig.link.shift_out_pair(c.high, c.low, true);

        EXPECT_EQ(rig.board.outputs(ShiftRegister::ic4), c.high);
        EXPECT_EQ(rig.board.outputs(ShiftRegister::ic5), c.low);
        EXPECT_EQ(reads_since(rig, from), 10u);
        // The reads come to 10 whatever the bytes are, so what remains of the log is writes.
        EXPECT_EQ(rig.mark() - from - 10, c.writes);

        // Per bit: one clocking of both (0x06), or IC4 (0x04) and then IC5 (0x02).
        const auto edges = rising_edges(before, rig.line_writes(from));
        // The mask drops the edges of the serial line and the strobe is on another register, so
        // these are the clocks of IC4 and IC5 alone. Two clocks raised in the same write appear as
        // the single value 0x06.
        std::vector<std::uint8_t> clocks;
        for (const std::uint8_t e : edges)
            if (e & 0x06)
                clocks.push_back(e & 0x06);
        std::vector<std::uint8_t> expected;
        for (int bit = 7; bit >= 0; --bit) {
            if (((c.high ^ c.low) >> bit & 1) == 0) {
                expected.push_back(0x06);
            } else {
                expected.push_back(0x04);
                expected.push_back(0x02);
            }
        }
        EXPECT_EQ(clocks, expected);
        EXPECT_EQ(std::count(clocks.begin(), clocks.end(), 0x06),
                  static_cast<std::ptrdiff_t>(c.double_clockings));
    }
}

TEST(ShiftChain, DataLatchLoadsSkipAnUnchangedByteUnlessForced)
{
    LinkRig rig;
    // Makes the first load independent of the shadow's starting value. The flag serves one load
    // and is then cleared.
    rig.state.data_force = true;
    rig.link.set_data(0x5A);
    EXPECT_EQ(rig.board.outputs(ShiftRegister::ic2), 0x5A);
    EXPECT_FALSE(rig.state.data_force);
    EXPECT_EQ(rig.state.data_shadow, 0x5A);

    // Nothing at all for the same byte: no access, no strobe, no time.
    const std::size_t from = rig.mark();
    const auto at = rig.clock.now();
    rig.link.set_data(0x5A);
    rig.link.load_data(0x5A);
    EXPECT_EQ(rig.mark(), from);
    EXPECT_EQ(rig.clock.now(), at);

    // A new byte through load_data is shifted but waits for a strobe.
    rig.link.load_data(0x33);
    EXPECT_EQ(rig.board.shift_stage(ShiftRegister::ic2), 0x33);
    EXPECT_EQ(rig.board.outputs(ShiftRegister::ic2), 0x5A);

    // Forced, the same byte goes out again, once.
    rig.link.shift_out(0xFF, 0x08, true);  // IC2 changed behind the shadow's back
    // The shadow still says 0x33 while IC2 holds 0xFF, so an unforced load would be skipped and
    // leave the wrong byte in place. Code that shifts into IC2 directly has to set this flag
    // before the next load.
    rig.state.data_force = true;
    rig.link.load_data(0x33);
    EXPECT_EQ(rig.board.shift_stage(ShiftRegister::ic2), 0x33);
    EXPECT_FALSE(rig.state.data_force);
    // The forced load_data above filled the stage without a strobe, so the outputs are still 0xFF.
    // Without a second force set_data would skip the byte and its strobe too.
    rig.state.data_force = true;
    rig.link.set_data(0x33);
    EXPECT_EQ(rig.board.outputs(ShiftRegister::ic2), 0x33);
}

TEST(ShiftChain, SetControlLatchesTheComposedWordForEveryType)
{
    LinkRig rig{""};
    const std::int32_t addresses[] = {0, 0x1C05, 0x9C00, 0xFFC00};
    for (std::uint8_t t = 0; t <= devices::type_count; ++t) {
        rig.state.type_index = t;
        const auto [h, l] = devices::device_row(t).read_ctl;
        for (const std::int32_t a : addresses) {
            SCOPED_TRACE(::testing::Message() << "type " << int(t) << " address " << std::hex << a);
            // The expected word comes from control_word itself, so this loop checks the shifting
            // and latching, not the composing. 0xFFC00 sets A10 to A19 together.
            rig.link.set_control(a, h, l);
            const link::ControlWord w = link::control_word(t, a, h, l);
            EXPECT_EQ(rig.board.outputs(ShiftRegister::ic4), w.high);
            EXPECT_EQ(rig.board.outputs(ShiftRegister::ic5), w.low);
        }
    }
    // The worked example, on the board's pins: A10-A12 high, pin 26 at 0 V,
    // pin 27 high, /CE and /OE low.
    rig.state.type_index = 4;
    // The high byte is 0x80 from the pair, 0x38 for A10 to A12 and 0x40 for pin 26, together 0xF8.
    // The low bits of the address, 0x005, belong to the counter and don't appear in the word.
    rig.link.set_control(0x1C05, 0x80, 0x02);
    EXPECT_EQ(rig.board.outputs(ShiftRegister::ic4), 0xF8);
    EXPECT_EQ(rig.board.outputs(ShiftRegister::ic5), 0x02);
    EXPECT_FLOAT_EQ(rig.board.pin_volts(26), 0.0f);
    EXPECT_FLOAT_EQ(rig.board.pin_volts(21), 5.0f);
    EXPECT_FLOAT_EQ(rig.board.pin_volts(20), 0.0f);
    EXPECT_TRUE(rig.board.led());
}

TEST(ShiftChain, ControlResetEndsDeselectedAndKeepsPin27HighForThe29EE010)
{
    // 0x03 holds /CE and /OE high, 0x40 is the pin 26 switch, which the 2716 does without, and
    // 0x80 is pin 27, set for type 24. Type 0 gets the same byte as a 28-pin type.
    const struct {
        std::uint8_t type;
        std::uint8_t high;
    } cases[] = {{4, 0x43}, {1, 0x03}, {24, 0xC3}, {0, 0x43}};
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.type));
        LinkRig rig{""};
        rig.state.type_index = c.type;
        rig.link.control_reset(0);
        EXPECT_EQ(rig.board.outputs(ShiftRegister::ic4), c.high);
        EXPECT_EQ(rig.board.outputs(ShiftRegister::ic5), link::control_word(c.type, 0, 0, 0x02).low);
    }
}

TEST(ShiftChain, CounterPulsesResetStepAndBurst)
{
    const struct {
        std::uint8_t kind;
        bool clock_line_high;
        int advance;  // -1: reset to 0
    } cases[] = {
        {0, false, -1}, {1, false, 1}, {1, true, 1}, {2, false, 8}, {3, false, 128}, {7, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << int(c.kind) << " " << c.clock_line_high);
        LinkRig rig{""};
        rig.link.counter_reset();
        // Starting at 5 tells a reset, which gives 0, from a pulse kind that does nothing, which
        // leaves 5.
        rig.link.step_address(5, 8);
        // With the clock line resting high, a step goes low and back up; resting low, it goes up
        // and back down. Either way there is one falling edge, so the counter advances by one.
        if (c.clock_line_high)
            rig.link.write_data_lines(rig.link.read_data_lines() | 0x10);
        const std::uint8_t lines = rig.link.read_data_lines();
        rig.link.counter_pulse(c.kind);
        EXPECT_EQ(rig.board.counter(), c.advance < 0 ? 0 : 5 + c.advance);
        // Every pulse leaves the counter lines where they were.
        EXPECT_EQ(rig.link.read_data_lines(), lines);
    }
}

TEST(ShiftChain, StepAddressRestartsTheCounterAtEveryKilobyte)
{
    // Modes 1, 2 and 3 advance by 1, 8 and 128 without measuring the distance to the address: from
    // 0, asking for 1025 in mode 1 gives one step, which is also 1025 modulo 1024. An address that
    // is a multiple of 1024 gives a reset instead.
    const struct {
        std::int32_t from;  // counter walked there first
        std::int32_t address;
        std::uint8_t mode;
        std::uint16_t counter;
    } cases[] = {
        {1023, 1024, 1, 0},  // a reset, not a step to 0x400
        {0, 1025, 1, 1},
        {41, 42, 1, 42},
        {0, 8, 2, 8},
        {0, 0x800, 2, 0},
        {0, 128, 3, 128},
        {0x155, 0x7000, 3, 0},
        {7, 9, 5, 7},  // no such mode: the counter stays
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << std::hex << c.address << " mode " << int(c.mode));
        LinkRig rig{""};
        rig.link.counter_reset();
        rig.link.step_address(c.from, 8);
        rig.link.step_address(c.address, c.mode);
        EXPECT_EQ(rig.board.counter(), c.counter);
        const auto a = static_cast<std::uint32_t>(c.address);
        // The shadow takes the requested address, low byte first, even for mode 5, where the
        // counter doesn't move: 0x7000 is stored as 0x00, 0x70, 0x00.
        EXPECT_EQ(rig.state.addr_shadow,
                  (std::array<std::uint8_t, 3>{std::uint8_t(a), std::uint8_t(a >> 8),
                                               std::uint8_t(a >> 16)}));
    }
}

TEST(ShiftChain, WalkFromZeroCountsPulsesAndResets)
{
    LinkRig rig{""};
    rig.link.counter_reset();
    const std::uint8_t before = rig.link.read_data_lines();
    const std::size_t from = rig.mark();
    rig.link.step_address(0x5555, 8);

    // The board counts on the falling edge of the clock line.
    std::size_t steps = 0;
    std::size_t resets = 0;
    std::uint8_t prev = before;
    for (const std::uint8_t v : rig.line_writes(from)) {
        // A step is counted when line bit 0x10 falls and a reset when bit 0x40 rises; prev starts
        // from the real levels so that the first write adds no false edge.
        steps += (prev & 0x10) && !(v & 0x10);
        resets += !(prev & 0x40) && (v & 0x40);
        prev = v;
    }
    // Walking to 0x5555 sends one pulse for each address from 1 up to it, 21845 in all. Of these,
    // 21 fall on multiples of 1024 and are resets, and 21845 - 21 * 1024 = 341, or 0x155, is left
    // in the counter.
    EXPECT_EQ(steps + resets, 21845u);
    EXPECT_EQ(resets, 21u);
    EXPECT_EQ(rig.board.counter(), 0x155);

    const std::size_t after = rig.mark();
    // In mode 8 an address of 0 or below sends nothing, not even a reset, so a caller who wants
    // the counter at 0 must call counter_reset.
    rig.link.step_address(0, 8);
    rig.link.step_address(-5, 8);
    EXPECT_EQ(rig.mark(), after);
}

// A port whose reads take 10 us or more is another process or a line away:
// for the last 100 us and four reads before the strobe that ends a pulse the
// link keeps it busy with control-register reads, one after another, so it
// takes that strobe as promptly as the one after a read. A quicker port is
// left alone while the pulse runs. On every port one read right after each
// strobe bounds when it was taken.
TEST(ShiftChain, OnlyASlowPortIsKeptBusyBeforeTheStrobeThatEndsAPulse)
{
    using namespace std::chrono_literals;
    const struct {
        core::Clock::Duration access;
        std::optional<core::Clock::Duration> reads_from;  // before the ending strobe
    } cases[] = {
        {1us, std::nullopt},
        {9us, std::nullopt},
        {10us, 140us},
        {20us, 180us},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.access.count()) + " ns per access");
        sim::BoardConfig config;
        config.access_time = c.access;
        LinkRig rig("2764", config);
        rig.state.type_index = 4;
        const std::size_t from = rig.mark();
        const link::LatchedWord start = rig.link.latch_control(0x123, 0x03, 0x8A);
        rig.link.latch_control_after(start, 1ms, 0x123, 0x02, 0x82);

        const auto& log = rig.ports.log;
        std::vector<std::size_t> strobes;
        for (std::size_t i = from; i < log.size(); ++i)
            if (log[i].write && log[i].port == rig.state.port_control && (log[i].value & 0x01) != 0)
                strobes.push_back(i);
        ASSERT_EQ(strobes.size(), 2u);
        for (const std::size_t s : strobes) {
            ASSERT_LT(s + 1, log.size());
            EXPECT_FALSE(log[s + 1].write) << "a read answered after the strobe";
            EXPECT_EQ(log[s + 1].port, rig.state.port_control);
        }
        std::vector<core::Clock::Duration> keep_alive;
        for (std::size_t i = strobes[0] + 2; i < strobes[1]; ++i)
            if (!log[i].write && log[i].port == rig.state.port_control)
                keep_alive.push_back(log[i].at);
        const core::Clock::Duration end = log[strobes[1]].at;
        if (!c.reads_from) {
            EXPECT_TRUE(keep_alive.empty()) << keep_alive.size() << " reads";
            continue;
        }
        ASSERT_FALSE(keep_alive.empty());
        EXPECT_EQ(end - keep_alive.front(), *c.reads_from);
        for (std::size_t i = 1; i < keep_alive.size(); ++i)
            EXPECT_EQ(keep_alive[i] - keep_alive[i - 1], c.access) << "read " << i;
        EXPECT_LE(end - keep_alive.back(), 2 * c.access);
    }
}

// A port taken for slow whose reads then take no time at all (on the
// virtual clock, where nothing else moves time on) would keep the link
// reading for ever; it stops after 64 reads and ends the pulse when due.
TEST(ShiftChain, KeepingASlowPortBusyEndsAfterItsReadsWhereTheyTakeNoTime)
{
    using namespace std::chrono_literals;
    core::VirtualClock clock;
    sim::BoardConfig config;
    config.access_time = core::Clock::Duration{0};
    sim::Board board(clock, config);
    link::testing::WatchedBoardPort ports(board, clock);
    testkit::LaggingPort lagging(ports, clock, config.base);
    port::LinuxPlatform platform(lagging);
    testkit::ScriptedHost host;
    port::PortIOErrorTexts errors;
    port::TPortIO io(platform, host, errors);
    core::AppState state;
    link::Link link(io, clock, state);
    board.insert(sim::make_chip("2764"));
    io.SetIOactive(true);
    io.SetIOFastmode(true);
    link.set_port_base(config.base);
    state.type_index = 4;

    lagging.lag(2us, 30us, false);
    link.latch_control_after(link.latch_control(0x123, 0x03, 0x8A), 1ms, 0x123, 0x02, 0x82);
    lagging.lag(0us, 0us, false);
    const std::size_t from = ports.log.size();
    const link::LatchedWord start = link.latch_control(0x124, 0x03, 0x8A);
    link.latch_control_after(start, 1ms, 0x124, 0x02, 0x82);

    std::vector<std::size_t> strobes;
    for (std::size_t i = from; i < ports.log.size(); ++i)
        if (ports.log[i].write && ports.log[i].port == state.port_control && (ports.log[i].value & 0x01) != 0)
            strobes.push_back(i);
    ASSERT_EQ(strobes.size(), 2u);
    std::size_t reads = 0;
    for (std::size_t i = strobes[0] + 2; i < strobes[1]; ++i)
        reads += !ports.log[i].write && ports.log[i].port == state.port_control;
    EXPECT_EQ(reads, 64u);
    EXPECT_EQ(ports.log[strobes[1]].at - ports.log[strobes[0]].at, 1ms);
}
