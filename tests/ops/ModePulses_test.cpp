#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <string>

#include "OpsWorld.h"

using namespace brennix;
using namespace brennix::testkit;
using namespace std::chrono_literals;
using ops::Outcome;
using Duration = core::Clock::Duration;

namespace {

constexpr std::uint8_t t27256 = 8;
constexpr std::uint8_t t28c64 = 20;

// Program pulses per chip address of a run that burns 0x00 into the first
// 0x400 bytes of a blank 27256 in the given mode.
std::map<std::uint32_t, std::vector<Duration>> zeros_burnt_in_mode(std::uint8_t mode,
                                                                   Duration access_time)
{
    OpsWorld o{"27C256", t27256, {}, access_time};
    EXPECT_TRUE(o.ops.selection().choose_mode(mode));
    o.put_image(0, std::vector<std::uint8_t>(0x400, 0x00));
    o.w.op.tag = core::OperationState::running;
    EXPECT_EQ(o.ops.programmer().program_range(0, 0x3FF), ops::ProgramResult::Verified);
    o.w.op.tag = core::OperationState::idle;
    std::map<std::uint32_t, std::vector<Duration>> m;
    for (const auto& p : o.pulses(sim::PulseKind::program))
        m[p.address].push_back(p.length);
    return m;
}

std::string access_name(const ::testing::TestParamInfo<Duration>& info)
{
    return "Access" + std::to_string(info.param.count() / 1000) + "us";
}

}  // namespace

// Each port access takes 1 us, as on a printer port, or 20 us, as through a
// slow bridge. The chip sees a pulse from the strobe that latches the word
// starting it to the strobe that latches the word ending it; the shifting of
// that ending word must not add to it, however slow the port.
class ModePulses : public ::testing::TestWithParam<Duration> {};

// A cell that takes well under 1 ms verifies at its first pulse; what follows
// it is the mode's over-program pulse, or nothing. Address 0x7BDE puts
// address lines into both control bytes, so the ending words differ in
// most bits and take the longest to shift.
TEST_P(ModePulses, AByteThatVerifiesAtOnceGetsTheModesPulseAndOverProgramPulse)
{
    struct Case {
        std::uint8_t mode;
        std::vector<Duration> pulses;
    };
    const Case cases[] = {
        {0, {1ms, 5ms}},  // "Auto"
        {1, {50ms}},      // "50 ms"
        {2, {1ms, 4ms}},  // "1 ms/ 4x"
        {3, {1ms, 2ms}},  // "1 ms/ 3x"
        {4, {1ms, 1ms}},  // "1 ms/ 1x"
        {5, {1ms, 1ms}},  // "Quick"
        {6, {10ms}},      // "10ms / EEP"
    };
    for (const auto& [address_text, address] : {std::pair{"291", 0x123u}, {"31710", 0x7BDEu}}) {
        for (const auto& c : cases) {
            SCOPED_TRACE("mode " + std::to_string(c.mode) + " at " + address_text);
            OpsWorld o{"27C256", t27256, {}, GetParam()};
            ASSERT_TRUE(o.ops.selection().choose_mode(c.mode));
            o.host().input_answers = {address_text, "254"};
            EXPECT_EQ(o.ops.Action_EP_Einzelbyte(), Outcome::Passed);
            const auto pulses = o.pulses(sim::PulseKind::program);
            ASSERT_EQ(pulses.size(), c.pulses.size());
            for (std::size_t i = 0; i < pulses.size(); ++i) {
                EXPECT_EQ(pulses[i].address, address);
                EXPECT_EQ(pulses[i].data, 0xFE);
                EXPECT_TRUE(lasts(pulses[i].length, c.pulses[i], GetParam())) << "pulse " << i;
            }
            EXPECT_EQ(o.chip_bytes()[address], 0xFE);
            EXPECT_EQ(o.w.board.events().count(sim::HardwareEventKind::short_pulse), 0u);
            EXPECT_EQ(o.ops.programmer().pulse_timing().late, 0u);
        }
    }
}

// "1 ms/ 4x" tells how many 1 ms pulses each byte needs (its over-program
// pulse is the only 4 ms one). The same chip in "Quick" gets exactly those,
// plus one 1 ms over-program pulse only for bytes that verified before the
// 6th pulse; "1 ms/ 1x" gives that pulse up to the 24th.
TEST_P(ModePulses, QuickOverProgramsOnlyBytesThatVerifiedBeforeTheSixthPulse)
{
    const auto reference = zeros_burnt_in_mode(2, GetParam());
    const auto quick = zeros_burnt_in_mode(5, GetParam());
    const auto one_x = zeros_burnt_in_mode(4, GetParam());
    ASSERT_EQ(reference.size(), 0x400u);
    std::map<std::size_t, int> bytes_needing;
    for (const auto& [address, ref] : reference) {
        ASSERT_GE(ref.size(), 2u) << address;
        ASSERT_TRUE(lasts(ref.back(), 4ms, GetParam())) << address;
        const std::size_t needed = ref.size() - 1;
        ++bytes_needing[needed];
        const std::size_t quick_expected = needed < 6 ? needed + 1 : needed;
        const std::size_t one_x_expected = needed < 25 ? needed + 1 : needed;
        ASSERT_EQ(quick.at(address).size(), quick_expected) << address << " needed " << needed;
        ASSERT_EQ(one_x.at(address).size(), one_x_expected) << address << " needed " << needed;
        for (Duration d : quick.at(address))
            ASSERT_TRUE(lasts(d, 1ms, GetParam())) << address;
    }
    EXPECT_GT(bytes_needing[1], 0);
    EXPECT_GT(bytes_needing[5], 0) << "no byte verified at the 5th pulse: the case is not exercised";
    EXPECT_GT(bytes_needing[6], 0) << "no byte verified at the 6th pulse: the case is not exercised";
}

// An EEPROM byte is written by one pulse of the mode's length.
TEST_P(ModePulses, AnEepromWritePulseLastsTheModesPulse)
{
    const std::pair<std::uint8_t, Duration> cases[] = {
        {0, 1ms}, {1, 50ms}, {2, 1ms}, {3, 1ms}, {4, 1ms}, {5, 1ms}, {6, 10ms},
    };
    for (const auto& [mode, length] : cases) {
        SCOPED_TRACE(int(mode));
        OpsWorld o{"28C64", t28c64, {}, GetParam()};
        ASSERT_TRUE(o.ops.selection().choose_mode(mode));
        o.host().input_answers = {"7134", "90"};
        EXPECT_EQ(o.ops.Action_EP_Einzelbyte(), Outcome::Passed);
        const auto writes = o.pulses(sim::PulseKind::write);
        ASSERT_EQ(writes.size(), 1u);
        EXPECT_EQ(writes[0].address, 7134u);
        EXPECT_EQ(writes[0].data, 90);
        EXPECT_TRUE(lasts(writes[0].length, length, GetParam()));
        EXPECT_EQ(o.chip_bytes()[7134], 90);
    }
}

INSTANTIATE_TEST_SUITE_P(PortSpeeds, ModePulses, ::testing::Values(Duration{1us}, Duration{20us}),
                         access_name);

// Through a port server or a bridge a strobe is taken somewhere between
// sending its write and the answer of the next read. Here one pulse's start
// is taken as late and its end as early as that allows, the next pulse's
// the other way round, in two runs so that every pulse meets the worst case
// once: even then none is shorter than the mode asks. Sending a write takes
// 2 us; a pulse can come out longer by at most two writes and two reads.
// A server answering in 6 us counts as a fast port, one in 30 us as a slow one.
TEST(ModePulses, OnAPortThatTakesStrobesLateNoPulseIsShorterThanAsked)
{
    struct Case {
        const char* what;
        const char* chip;
        std::uint8_t type;
        std::uint8_t mode;
        sim::PulseKind kind;
        Duration asked;
        Duration round_trip;
        Duration longest;
    };
    const Case cases[] = {
        {"27C256 in \"1 ms/ 1x\"", "27C256", t27256, 4, sim::PulseKind::program, 1ms, 30us, 1064us},
        {"27C256 in \"1 ms/ 1x\", fast", "27C256", t27256, 4, sim::PulseKind::program, 1ms, 6us, 1016us},
        {"28C64 in \"10ms / EEP\"", "28C64", t28c64, 6, sim::PulseKind::write, 10ms, 30us, 10064us},
        {"28C64 erased", "28C64", t28c64, 6, sim::PulseKind::chip_erase, 10ms, 30us, 10064us},
        {"28C64 erased, fast", "28C64", t28c64, 6, sim::PulseKind::chip_erase, 10ms, 6us, 10016us},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Duration shortest = Duration::max();
        for (const bool first_late : {false, true}) {
            SCOPED_TRACE(first_late ? "first strobe late" : "first strobe at once");
            OpsWorld o{c.chip, c.type, {}, Duration{0}};
            ASSERT_TRUE(o.ops.selection().choose_mode(c.mode));
            o.w.lagging.lag(2us, c.round_trip, first_late);
            const auto image = pattern(0x20, 11);
            if (c.kind == sim::PulseKind::chip_erase) {
                o.w.load_chip(pattern(0x2000, 5));
                EXPECT_EQ(o.ops.EEpromlschen1Click(), Outcome::Passed);
                for (std::size_t a = 0; a < 0x2000; ++a)
                    ASSERT_EQ(o.chip_bytes()[a], 0xFF) << a;
            } else {
                o.put_image(0, image);
                o.w.op.tag = core::OperationState::running;
                EXPECT_EQ(o.ops.programmer().program_range(0, 0x1F), ops::ProgramResult::Verified);
                o.w.op.tag = core::OperationState::idle;
                EXPECT_TRUE(std::equal(image.begin(), image.end(), o.chip_bytes().begin()));
            }
            const auto pulses = o.pulses(c.kind);
            ASSERT_FALSE(pulses.empty());
            for (const auto& p : pulses) {
                EXPECT_GE(p.length, c.asked) << p.address << ": " << p.length.count() << " ns";
                EXPECT_LE(p.length, c.longest) << p.address << ": " << p.length.count() << " ns";
                shortest = std::min(shortest, p.length);
            }
            EXPECT_GT(o.w.lagging.late_strobes(), 0u);
            EXPECT_EQ(o.w.board.events().count(sim::HardwareEventKind::short_pulse), 0u);
        }
        EXPECT_EQ(shortest, c.asked) << "no pulse met the worst case: the case is not exercised";
    }
}

// Below 45 ms a 2716 does not take its 50 ms pulse; the old 39 ms ones fell short.
TEST(ModePulses, FiftyMillisecondsProgramsA2716WithoutAShortPulse)
{
    OpsWorld o{"2716", 1};
    ASSERT_TRUE(o.ops.selection().choose_mode(1));
    const auto image = pattern(0x40, 3);
    o.put_image(0, image);
    o.w.op.tag = core::OperationState::running;
    EXPECT_EQ(o.ops.programmer().program_range(0, 0x3F), ops::ProgramResult::Verified);
    o.w.op.tag = core::OperationState::idle;
    for (const auto& p : o.pulses(sim::PulseKind::program))
        EXPECT_TRUE(lasts(p.length, 50ms)) << p.address;
    EXPECT_EQ(o.w.board.events().count(sim::HardwareEventKind::short_pulse), 0u);
    EXPECT_TRUE(std::equal(image.begin(), image.end(), o.chip_bytes().begin()));
}

// At 60 us per port access shifting the word that ends a 1 ms pulse takes
// longer than the pulse: the chip gets longer pulses, never shorter ones, and
// the user is told once per run.
TEST(ModePulses, APortTooSlowToEndAPulseInTimeIsReportedOnce)
{
    OpsWorld o{"27C256", t27256, {}, 60us};
    ASSERT_TRUE(o.ops.selection().choose_mode(4));  // "1 ms/ 1x"
    o.host().input_answers = {"291", "254", "292", "253"};
    EXPECT_EQ(o.ops.Action_EP_Einzelbyte(), Outcome::Passed);
    EXPECT_EQ(o.ops.Action_EP_Einzelbyte(), Outcome::Passed);
    const auto pulses = o.pulses(sim::PulseKind::program);
    ASSERT_EQ(pulses.size(), 4u);
    for (const auto& p : pulses)
        EXPECT_GT(p.length, 1ms) << p.address;
    std::size_t told = 0;
    for (const auto& b : o.host().boxes)
        told += b.text.starts_with("DIESER PORT IST FÜR DIE IMPULSE DES MODUS ZU LANGSAM.\r");
    EXPECT_EQ(told, 1u);
    EXPECT_GT(o.ops.programmer().pulse_timing().late, 0u);
}
