/*
 * Runs the link's board detection, its idle state and its reset command against a simulated board
 * on a virtual clock, so a probe's one-second sleep costs no real time. Tests build a LinkRig,
 * change its state, make a call, then compare the registers, the port log and what the scripted
 * host received. The port log shows which bases were touched and in what order, so tests that read
 * it put the base at 0 beforehand. The last case builds the same chain by hand on top of the ppdev
 * backend, with a fake kernel below it.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <vector>

#include "LinkRig.h"
#include "support/FakeParports.h"
#include "port/PortChoice.h"
#include "support/TempDir.h"

using namespace brennix;
using namespace std::chrono_literals;
using link::testing::LinkRig;
using sim::ShiftRegister;

namespace {

// Changes only the base and leaves the other defaults. Given 0x3BC, which detection does not
// search by itself, the board is present but never found.
sim::BoardConfig board_at(std::uint16_t base)
{
    sim::BoardConfig config;
    config.base = base;
    return config;
}

// Druckertest1 runs opposite to the other commands: it is enabled exactly when no board was found.
// Each name is looked up with contains first because at() throws on a missing key. A failed ASSERT
// leaves only this helper, and the calling test goes on.
void expect_commands(const brennix::testkit::ScriptedHost& host, bool found)
{
    for (const char* name : {"Optionen1", "SpeedButton4", "SpeedButton5", "SpeedButton6",
                             "SpeedButton7", "SpeedButton8", "Brennertest1"}) {
        ASSERT_TRUE(host.commands.contains(name)) << name;
        EXPECT_EQ(host.commands.at(name), found) << name;
    }
    ASSERT_TRUE(host.commands.contains("Druckertest1"));
    EXPECT_EQ(host.commands.at("Druckertest1"), !found);
}

}  // namespace

// The preferred base is tried first, then 0x278, then 0x378, and the search stops at the first
// answer. When nothing answers, the link keeps the preferred base if one was named, otherwise
// 0x378: with a card named at 0xD010 and no board, port_data ends at 0xD010 although 0x378 was
// probed last.
TEST(Detection, ProbesTheBasesInOrderAndKeepsTheOneThatAnswers)
{
    const struct {
        const char* name;
        std::uint16_t board;
        std::optional<std::uint16_t> preferred;
        bool found;
        std::uint16_t base;
        std::uint16_t first_probed;
        std::optional<std::uint16_t> untouched;
    } cases[] = {
        {"board at 0x278", 0x278, {}, true, 0x278, 0x278, 0x378},
        {"board at 0x378", 0x378, {}, true, 0x378, 0x278, {}},
        {"no board", 0x3BC, {}, false, 0x378, 0x278, {}},
        {"card at 0xD010, named", 0xD010, 0xD010, true, 0xD010, 0xD010, 0x278},
        {"named card empty, board at 0x378", 0x378, 0xD010, true, 0x378, 0xD010, {}},
        {"named card, no board anywhere", 0x3BC, 0xD010, false, 0xD010, 0xD010, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LinkRig rig{"2764", board_at(c.board)};
        // With the base at 0, the three register addresses checked below can only come from the
        // detection, and the cleared log makes its first entry the first probe.
        rig.link.set_port_base(0);
        rig.ports.log.clear();

        EXPECT_EQ(rig.link.detect_programmer(rig.host, c.preferred), c.found);
        EXPECT_EQ(rig.state.port_data, c.base);
        EXPECT_EQ(rig.state.port_status, c.base + 1);
        EXPECT_EQ(rig.state.port_control, c.base + 2);
        ASSERT_FALSE(rig.ports.log.empty());
        // The first access of a probe goes to the data register, whose address is the base itself,
        // so the entry's port can be compared with the base directly.
        EXPECT_EQ(rig.ports.log.front().port, c.first_probed);
        if (c.untouched) {
            EXPECT_FALSE(rig.touched(*c.untouched));
        }
        // A miss counts only after both standard bases were tried, also when a card was named.
        if (!c.found) {
            EXPECT_TRUE(rig.touched(0x278));
            EXPECT_TRUE(rig.touched(0x378));
        }
        ASSERT_EQ(rig.host.sounds.size(), 1u);
        EXPECT_EQ(rig.host.sounds.front(), c.found ? core::Sound::Information : core::Sound::Error);
        expect_commands(rig.host, c.found);
        EXPECT_TRUE(rig.host.boxes.empty());
    }
}

TEST(Detection, TheLedIsLitForTheSecondOfTheSleep)
{
    LinkRig rig{"2764"};  // no type chosen yet, as at start-up
    const auto start = rig.clock.now();
    ASSERT_TRUE(rig.link.probe_port(0x378, rig.host));
    const auto& changes = rig.ports.led_changes;
    // Only the last two changes matter, as earlier shifting may also have switched the LED. The
    // size is asserted first because size() - 2 would wrap around on a shorter list.
    ASSERT_GE(changes.size(), 2u);
    const auto on = changes[changes.size() - 2];
    const auto off = changes.back();
    ASSERT_TRUE(on.lit);
    ASSERT_FALSE(off.lit);
    // Lit before the sleep began and off right after it: the sleep plus the
    // few microseconds of shifting the next low byte.
    EXPECT_GE(off.at - on.at, 1000ms);
    EXPECT_LT(off.at - on.at, 1001ms);
    EXPECT_LT(on.at - start, 10ms);
    EXPECT_FALSE(rig.board.led());
}

// IC2 still holds the loop-back byte 0xAA instead of the idle word's low byte, so only the word's
// high byte is compared, at IC4. The types lie on both sides of 4, where the idle pattern changes.
TEST(Detection, AFoundBoardRestsWithTheLoopBackByteAndTheReadIdleWord)
{
    for (const std::uint8_t t : {0, 2, 4, 24}) {
        SCOPED_TRACE(int(t));
        LinkRig rig{""};
        rig.state.type_index = t;
        ASSERT_TRUE(rig.link.probe_port(0x378, rig.host));
        const auto& row = devices::device_row(t);
        // From type 4 on, the idle word sets the two lowest bits of the row's high control byte;
        // below 4 the read pattern stays as it is.
        const std::uint8_t high = t >= 4 ? static_cast<std::uint8_t>(row.read_ctl[0] | 0x03)
                                         : row.read_ctl[0];
        EXPECT_EQ(rig.board.outputs(ShiftRegister::ic2), 0xAA);
        EXPECT_EQ(rig.board.outputs(ShiftRegister::ic4), link::control_word(t, 0, high, 0x02).high);
        EXPECT_EQ(rig.board.outputs(ShiftRegister::ic5), 0x00);
        EXPECT_FALSE(rig.board.data_drive());
        EXPECT_EQ(rig.board.counter(), 0);
    }
}

// Counter, data latch, data drive and gauge are first moved away from rest, since a fresh board
// could meet many of these expectations without link_idle doing anything.
TEST(Detection, IdleStateAfterAnOperation)
{
    LinkRig rig{"2764"};
    rig.state.type_index = 4;
    ASSERT_TRUE(rig.link.detect_programmer(rig.host));
    rig.link.counter_reset();
    rig.link.step_address(0x155, 8);
    // 0x1D55 is 0x1C00 + 0x155, so its low bits agree with the address just stepped to.
    rig.link.read_byte(0x1D55);
    rig.state.data_force = true;
    rig.link.set_data(0x5A);
    rig.link.data_drive(true);
    rig.host.set_gauge(70);

    rig.link.link_idle(rig.host);

    EXPECT_EQ(rig.board.data_register(), 0xFF);
    EXPECT_FALSE(rig.board.strobe());
    EXPECT_EQ(rig.board.outputs(ShiftRegister::ic2), 0x00);
    EXPECT_EQ(rig.board.outputs(ShiftRegister::ic4), 0x43);
    EXPECT_EQ(rig.board.outputs(ShiftRegister::ic5), 0x00);
    EXPECT_EQ(rig.board.counter(), 0);
    EXPECT_FALSE(rig.board.data_drive());
    EXPECT_FALSE(rig.board.led());
    EXPECT_FLOAT_EQ(rig.board.programming_voltage(), 5.0f);
    // The shadow is 0x00 while the port's data register rests at 0xFF: the two are separate values
    // and must not be expected to match.
    EXPECT_EQ(rig.state.data_shadow, 0x00);
    EXPECT_EQ(rig.host.gauge(), 0);
}

// A refused command must leave no trace: no port access, no time passed, no sound and no command
// state. A requested abort refuses it as well, because the operation has not ended yet.
TEST(Detection, ResetCommandWaitsForTheRunningOperation)
{
    LinkRig rig{"2764"};
    rig.link.set_port_base(0);
    rig.op.tag = core::OperationState::running;
    const auto at = rig.clock.now();
    EXPECT_FALSE(rig.link.Einstellungen1Click(rig.op, rig.host));
    EXPECT_TRUE(rig.ports.log.empty());
    EXPECT_EQ(rig.clock.now(), at);
    EXPECT_TRUE(rig.host.sounds.empty());
    EXPECT_TRUE(rig.host.commands.empty());

    rig.op.tag = core::OperationState::abort_requested;
    EXPECT_FALSE(rig.link.Einstellungen1Click(rig.op, rig.host));
    EXPECT_TRUE(rig.ports.log.empty());

    rig.op.tag = core::OperationState::idle;
    EXPECT_TRUE(rig.link.Einstellungen1Click(rig.op, rig.host));
    // The base was 0 until here, so 0x378 shows that the accepted command really ran the
    // detection. The single sound below also covers the second refusal.
    EXPECT_EQ(rig.state.port_data, 0x378);
    ASSERT_EQ(rig.host.sounds.size(), 1u);
    EXPECT_EQ(rig.host.sounds.front(), core::Sound::Information);
}

// Detection runs twice, once from the power-up state and once from the state link_idle leaves,
// because both are starting points in use. Type 0 stands for no type chosen while a chip is
// already in the socket.
TEST(Detection, TheLatchNeverFightsTheChipAcrossDetectionReadsAndIdle)
{
    const struct {
        std::uint8_t type;
        const char* chip;
    } cases[] = {{0, "2764"}, {1, "2716"}, {2, "2732"}, {4, "2764"}, {21, "28C256"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.chip);
        // Power-up: the shift chain's outputs all low, so the chip is enabled.
        LinkRig rig{c.chip};
        rig.state.type_index = c.type;
        ASSERT_TRUE(rig.link.detect_programmer(rig.host));
        rig.link.counter_reset();
        rig.link.read_byte(0);
        rig.link.step_address(1, 1);
        rig.link.read_byte(1);
        // For the 24-pin EPROMs the read pattern stays applied until here.
        rig.link.link_idle(rig.host);
        ASSERT_TRUE(rig.link.detect_programmer(rig.host));
        // The events are read once at the end, so a conflict in any of the steps above fails the
        // case.
        EXPECT_EQ(rig.board.events().count(sim::HardwareEventKind::bus_contention), 0u);
    }
}

// An unreachable base gets no access at all and is reported with its reason, in search order. The
// link ends on the last base it could search, so 0x278 stays when only that one is served; with
// none served it ends on 0x378, untouched.
TEST(Detection, BasesThePortPathCannotReachAreNamedNotProbed)
{
    const struct {
        const char* name;
        std::uint16_t board;
        std::vector<std::uint16_t> unreachable;
        bool found;
        std::uint16_t base;
        std::vector<std::uint16_t> searched;
        const char* summary;
    } cases[] = {
        {"board at 0x378, only 0x278 served", 0x378, {0x378}, false, 0x278, {0x278},
         "gesucht an 0278; nicht erreichbar und daher nicht gesucht: 0378 (kein ppdev-Gerät)"},
        {"board at 0x378, 0x278 not served", 0x378, {0x278}, true, 0x378, {0x378},
         "gesucht an 0378; nicht erreichbar und daher nicht gesucht: 0278 (kein ppdev-Gerät)"},
        {"nothing served", 0x378, {0x278, 0x378}, false, 0x378, {},
         "nicht erreichbar und daher nicht gesucht: 0278 (kein ppdev-Gerät) und 0378 (kein "
         "ppdev-Gerät)"},
        {"everything served", 0x3BC, {}, false, 0x378, {0x278, 0x378}, "gesucht an 0278 und 0378"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LinkRig rig{"2764", board_at(c.board)};
        for (const std::uint16_t b : c.unreachable)
            rig.ports.unreachable[b] = "kein ppdev-Gerät";
        rig.link.set_port_base(0);
        rig.ports.log.clear();

        EXPECT_EQ(rig.link.detect_programmer(rig.host), c.found);
        EXPECT_EQ(rig.state.port_data, c.base);
        for (const std::uint16_t b : c.unreachable)
            EXPECT_FALSE(rig.touched(b)) << b;
        const auto& report = rig.link.last_detection();
        EXPECT_EQ(report.searched, c.searched);
        // Asserted, not just expected, because the loop below indexes the report by the length of
        // the case's list.
        ASSERT_EQ(report.unreachable.size(), c.unreachable.size());
        for (std::size_t i = 0; i < c.unreachable.size(); ++i) {
            EXPECT_EQ(report.unreachable[i].base, c.unreachable[i]);
            EXPECT_EQ(report.unreachable[i].why, "kein ppdev-Gerät");
        }
        EXPECT_EQ(link::search_summary(report), c.summary);
        ASSERT_EQ(rig.host.sounds.size(), 1u);
        EXPECT_EQ(rig.host.sounds.front(), c.found ? core::Sound::Information : core::Sound::Error);
        expect_commands(rig.host, c.found);
    }
}

// The whole way from the kernel's port list to the message: the kernel has a
// port at 0x378 only, so ppdev reaches that base and detection names 0x278
// as not searched instead of taking its silence for a missing board.
TEST(Detection, ThroughPpdevOnlyTheKernelsPortsAreSearched)
{
    testkit::TempDir root;
    // The kernel writes these addresses in decimal: 888 is 0x378, the base, and 1912 is 0x778, the
    // port's second address range.
    root.write("proc/sys/dev/parport/parport0/base-addr", "888\t1912\n");
    root.write("dev/parport0", "");
    testkit::FakeParports kernel;
    // The ioctl hook is handed over as a bare function, so it has to find this fake through the
    // static pointer, which must be set before the backend is opened.
    testkit::FakeParports::current = &kernel;
    {
        // All paths lie below the temporary folder, so the machine's own ports play no part. The
        // inner block ends the backend's life while the fake is still registered, as closing may
        // issue requests too.
        const port::BackendEnvironment env{.proc_root = root / "proc",
                                           .dev_dir = root / "dev",
                                           .dev_port = (root / "dev/port").string(),
                                           .ppdev_ioctl = &testkit::FakeParports::ioctl,
                                           .lock_dir = root / "locks"};
        const auto backend = port::open_backend(port::parse_port_option("auto"), 0, env);
        port::LinuxPlatform platform(*backend);
        testkit::ScriptedHost host;
        port::PortIOErrorTexts errors;
        port::TPortIO io(platform, host, errors);
        core::VirtualClock clock;
        core::AppState state;
        link::Link link(io, clock, state);
        io.SetIOactive(true);
        ASSERT_TRUE(io.IOactive());

        EXPECT_FALSE(link.detect_programmer(host));
        EXPECT_EQ(link::search_summary(link.last_detection()),
                  "gesucht an 0378; nicht erreichbar und daher nicht gesucht: 0278 (kein "
                  "ppdev-Gerät des Kernels an dieser Adresse)");
        EXPECT_EQ(state.port_data, 0x378);
        for (const auto& [device, request, value] : kernel.requests)
            EXPECT_EQ(device, "parport0");
        // The loop above would also pass on an empty list; this shows that requests did reach the
        // fake.
        EXPECT_FALSE(kernel.requests.empty());
        io.SetIOactive(false);
    }
    testkit::FakeParports::current = nullptr;
}
