/*
 * Drives simulated EEPROMs through the board's registers and checks what they store, answer and
 * log. The fixture takes a device row number as its parameter, inserts the chip that row names and
 * builds its IC4/IC5 words from the row's control pairs. Writes and erases put address and data in
 * place before /WE falls; reads release the data lines first. Time is virtual, so a test has to
 * let the self-timed write cycle elapse before it can read back stored data.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "BoardDriver.h"
#include "RowWords.h"
#include "core/Clock.h"
#include "devices/DeviceTable.h"
#include "sim/Board.h"

using namespace std::chrono_literals;
using brennix::core::VirtualClock;
using namespace brennix::sim;
using namespace brennix::sim::testing;
namespace dev = brennix::devices;

namespace {

struct EepromTest : ::testing::TestWithParam<std::uint8_t> {
    VirtualClock clock;
    Board board{clock};
    BoardDriver drv{board};
    // Members initialise in declaration order: t has to precede row, which is looked up by it.
    std::uint8_t t = GetParam();
    const dev::Teprom_daten& row = dev::device_row(t);

    EepromTest() { board.insert(make_chip(row.name)); }

    Word word(std::uint32_t a, std::array<std::uint8_t, 2> pair) const
    {
        return row_word(t, static_cast<std::int32_t>(a), pair);
    }
    void apply(Word w) { drv.control(w.ic4, w.ic5); }

    std::uint8_t read(std::uint32_t a)
    {
        drv.drive(false);
        drv.low_address(a);
        // OR-ing in 0x03 holds /CE and /OE high for one word, so the row's read pair then brings
        // new falling edges and two reads of one address are two accesses.
        apply(word(a, {static_cast<std::uint8_t>(row.read_ctl[0] | 0x03), row.read_ctl[1]}));
        apply(word(a, row.read_ctl));
        return drv.shift_in();
    }

    // /WE low for `pulse` with the byte on the data lines.
    void write(std::uint32_t a, std::uint8_t data, brennix::core::Clock::Duration pulse = 10ms)
    {
        drv.low_address(a);
        // Idle goes out before the latch drives, since after a read the chip may still have its
        // outputs on.
        apply(word(a, row.idle_ctl));
        drv.shift(data, BoardDriver::ic2_clock);
        drv.drive(true);
        hold_word(drv, clock, word(a, row.program_ctl), pulse, word(a, row.idle_ctl));
        drv.drive(false);
    }

    // /CE low, /OE at the board's 15 V, /WE low for `pulse`, data on the lines.
    void chip_erase(std::uint8_t data, brennix::core::Clock::Duration pulse, std::uint8_t level = 0x04)
    {
        drv.low_address(0);
        drv.shift(data, BoardDriver::ic2_clock);
        drv.drive(true);
        // The level bit selects the voltage on /OE: 0x04 gives 0x06 for 15 V, 0x40 gives 0x42 for
        // 21 V.
        const auto level_bits = static_cast<std::uint8_t>(0x02 | level);
        apply(word(0, {0x86, level_bits}));
        // From 0x86 to 0x06 just bit 7 (/WE) changes, so the high voltage is present before,
        // during and after the pulse.
        hold_word(drv, clock, word(0, {0x06, level_bits}), pulse, word(0, {0x86, level_bits}));
        apply(word(0, {0x83, 0x02}));
        drv.drive(false);
    }

    Chip& chip() { return *board.chip(); }
};

}  // namespace

TEST_P(EepromTest, AByteWriteRunsASelfTimedCycleThatAnswersTheComplementOfDq7)
{
    // A0-A9 all 0: no counter walk, so the reads fall inside the 1 ms cycle.
    constexpr std::uint32_t a = 0x0400;
    write(a, 0x35);
    EXPECT_EQ(chip().contents()[a], 0x35);
    write(a, 0x11, 10us);  // during the cycle: ignored

    // 0x35 is 0011 0101: DQ7 is 0, so the status shows 1 there, while the low six bits still match
    // the data.
    const std::uint8_t first = read(a);
    const std::uint8_t second = read(a);
    EXPECT_EQ(first & 0x80, 0x80);             // complement of DQ7
    EXPECT_EQ((first ^ second) & 0x40, 0x40);  // DQ6 toggles with every read
    EXPECT_EQ(first & 0x3F, 0x35 & 0x3F);
    EXPECT_EQ(second & 0xBF, (first & 0xBF));

    clock.elapse(1ms);
    EXPECT_EQ(read(a), 0x35);

    // The log holds both pulses, the ignored one included: it records what the board did, not what
    // the chip accepted.
    const auto pulses = board.events().pulses();
    ASSERT_EQ(pulses.size(), 2u);
    EXPECT_EQ(pulses[0].kind, PulseKind::write);
    EXPECT_EQ(pulses[0].address, a);
    EXPECT_EQ(pulses[0].data, 0x35);
    EXPECT_GE(pulses[0].length_ms(), 10.0);
    EXPECT_EQ(pulses[1].data, 0x11);
    EXPECT_TRUE(board.events().events().empty());
}

TEST_P(EepromTest, AWriteReplacesTheWholeByte)
{
    const std::vector<std::uint8_t> zeros(16, 0x00);
    chip().load(zeros);
    // From 0x00 to 0xFF bits rise without a separate erase, and from 0xA5 to 0x5A all eight flip,
    // four in each direction.
    for (std::uint8_t v : {0xFF, 0xA5, 0x5A}) {
        write(7, v);
        clock.elapse(3ms);
        EXPECT_EQ(read(7), v);
    }
}

TEST_P(EepromTest, ChipEraseNeedsTheHighVoltageALongPulseAndFF)
{
    struct Case {
        std::uint8_t data;
        brennix::core::Clock::Duration pulse;
        bool erased, short_pulse;
    };
    // The third case is long enough but carries the wrong data, so it neither erases nor counts as
    // a short pulse.
    for (const Case c : {Case{0xFF, 10ms, true, false}, Case{0xFF, 5ms, false, true},
                         Case{0x00, 20ms, false, false}}) {
        SCOPED_TRACE(::testing::Message() << "data " << int(c.data) << " pulse " << c.pulse.count());
        chip().load(std::vector<std::uint8_t>(64, 0x12));
        board.events().clear();
        chip_erase(c.data, c.pulse);
        // Read without a wait: a chip still busy would answer DQ7 inverted and miss 0xFF.
        EXPECT_EQ(read(5), c.erased ? 0xFF : 0x12);
        EXPECT_EQ(board.events().count(HardwareEventKind::short_pulse), c.short_pulse ? 1u : 0u);
        EXPECT_EQ(board.events().count(PulseKind::chip_erase), 1u);
        EXPECT_FALSE(chip().damaged());
    }
    // 21 V instead of 15 V on /OE is more than the part takes.
    chip_erase(0xFF, 10ms, 0x40);
    EXPECT_TRUE(chip().damaged());
    EXPECT_EQ(board.events().count(HardwareEventKind::overvoltage_damage), 1u);
}

TEST_P(EepromTest, OeLowLocksWritesOut)
{
    drv.low_address(9);
    drv.shift(0x00, BoardDriver::ic2_clock);
    drv.drive(true);
    // /CE, /OE and /WE low: the chip drives the lines and writes nothing.
    apply(word(9, {static_cast<std::uint8_t>(row.program_ctl[0] & ~0x02), row.program_ctl[1]}));
    EXPECT_EQ(chip().mode(), ChipMode::write_inhibit);
    EXPECT_TRUE(board.contention());
    apply(word(9, row.idle_ctl));
    // Long enough for a wrongly started write cycle to end, so the read would show a stored 0x00
    // instead of status bits.
    clock.elapse(3ms);
    EXPECT_EQ(read(9), 0xFF);
}

// The 28C64 and the 28C256 rows, whose address layouts differ (A14 on pin 1).
INSTANTIATE_TEST_SUITE_P(Rows, EepromTest, ::testing::Values(20, 21));
