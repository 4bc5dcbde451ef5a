#include <gtest/gtest.h>

#include <map>

#include "OpsWorld.h"

using namespace brennix;
using namespace brennix::testkit;
using ops::Outcome;

namespace {

constexpr std::uint8_t t27256 = 8;
// A pulse lasts what was asked plus the control word that ends it.
constexpr double pulse_slack_ms = 0.3;

bool lasts(const sim::ProgrammingPulse& p, double ms)
{
    return p.length_ms() >= ms && p.length_ms() < ms + pulse_slack_ms;
}

// Program pulses per chip address of a run that burns 0x00 into the first
// 0x400 bytes of a blank 27256 in the given mode.
std::map<std::uint32_t, std::vector<double>> zeros_burnt_in_mode(std::uint8_t mode)
{
    OpsWorld o{"27C256", t27256};
    EXPECT_TRUE(o.ops.selection().choose_mode(mode));
    o.put_image(0, std::vector<std::uint8_t>(0x400, 0x00));
    o.w.op.tag = core::OperationState::running;
    EXPECT_EQ(o.ops.programmer().program_range(0, 0x3FF), ops::ProgramResult::Verified);
    o.w.op.tag = core::OperationState::idle;
    std::map<std::uint32_t, std::vector<double>> m;
    for (const auto& p : o.pulses(sim::PulseKind::program))
        m[p.address].push_back(p.length_ms());
    return m;
}

}  // namespace

// A cell that takes well under 1 ms verifies at its first pulse; what follows
// it is the mode's over-program pulse, or nothing.
TEST(ModePulses, AByteThatVerifiesAtOnceGetsTheModesPulseAndOverProgramPulse)
{
    struct Case {
        std::uint8_t mode;
        std::vector<double> pulses_ms;
    };
    const Case cases[] = {
        {0, {1, 5}},  // "Auto"
        {1, {39}},    // "50 ms"
        {2, {1, 4}},  // "1 ms/ 4x"
        {3, {1, 2}},  // "1 ms/ 3x"
        {4, {1, 1}},  // "1 ms/ 1x"
        {5, {1, 1}},  // "Quick"
        {6, {10}},    // "10ms / EEP"
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.mode));
        OpsWorld o{"27C256", t27256};
        ASSERT_TRUE(o.ops.selection().choose_mode(c.mode));
        o.host().input_answers = {"291", "254"};
        EXPECT_EQ(o.ops.Action_EP_Einzelbyte(), Outcome::Passed);
        const auto pulses = o.pulses(sim::PulseKind::program);
        ASSERT_EQ(pulses.size(), c.pulses_ms.size());
        for (std::size_t i = 0; i < pulses.size(); ++i) {
            EXPECT_EQ(pulses[i].address, 0x123u);
            EXPECT_EQ(pulses[i].data, 0xFE);
            EXPECT_TRUE(lasts(pulses[i], c.pulses_ms[i]))
                << "pulse " << i << " lasted " << pulses[i].length_ms() << " ms";
        }
        EXPECT_EQ(o.chip_bytes()[0x123], 0xFE);
    }
}

// "1 ms/ 4x" tells how many 1 ms pulses each byte needs (its over-program
// pulse is the only 4 ms one). The same chip in "Quick" gets exactly those,
// plus one 1 ms over-program pulse only for bytes that verified before the
// 6th pulse; "1 ms/ 1x" gives that pulse up to the 24th.
TEST(ModePulses, QuickOverProgramsOnlyBytesThatVerifiedBeforeTheSixthPulse)
{
    const auto reference = zeros_burnt_in_mode(2);
    const auto quick = zeros_burnt_in_mode(5);
    const auto one_x = zeros_burnt_in_mode(4);
    ASSERT_EQ(reference.size(), 0x400u);
    std::map<std::size_t, int> bytes_needing;
    for (const auto& [address, ref] : reference) {
        ASSERT_GE(ref.size(), 2u) << address;
        ASSERT_NEAR(ref.back(), 4.0, pulse_slack_ms) << address;
        const std::size_t needed = ref.size() - 1;
        ++bytes_needing[needed];
        const std::size_t quick_expected = needed < 6 ? needed + 1 : needed;
        const std::size_t one_x_expected = needed < 25 ? needed + 1 : needed;
        ASSERT_EQ(quick.at(address).size(), quick_expected) << address << " needed " << needed;
        ASSERT_EQ(one_x.at(address).size(), one_x_expected) << address << " needed " << needed;
        for (double ms : quick.at(address))
            ASSERT_NEAR(ms, 1.0, pulse_slack_ms) << address;
    }
    EXPECT_GT(bytes_needing[1], 0);
    EXPECT_GT(bytes_needing[5], 0) << "no byte verified at the 5th pulse: the case is not exercised";
    EXPECT_GT(bytes_needing[6], 0) << "no byte verified at the 6th pulse: the case is not exercised";
}
