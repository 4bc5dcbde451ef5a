/*
 * Steps a TestWizard through its test steps on a simulated board and compares the bytes latched in
 * the three shift registers with the rows of test_steps. A SimWorld supplies the link, the host
 * that answers message boxes and the operation state w.op, whose tag is 1 while a wizard is open
 * and 0 once it has closed. The calls run open(), forward() and back(), then leave(), and the
 * wizard can be opened again afterwards.
 */
#include <gtest/gtest.h>

#include <vector>

#include "ops/TestWizard.h"
#include "port/PortBackend.h"
#include "support/SimWorld.h"

using brennix::ops::last_test_step;
using brennix::ops::test_steps;
using brennix::ops::TestWizard;
using brennix::sim::ShiftRegister;
using brennix::testkit::SimWorld;
namespace core = brennix::core;

namespace {

// Comparing the three bytes as one value makes a step fail if it reaches just one or two of the
// registers.
struct Latched {
    std::uint8_t ic2, ic4, ic5;
    bool operator==(const Latched&) const = default;
};

Latched latched(const SimWorld& w)
{
    return {w.board.outputs(ShiftRegister::ic2), w.board.outputs(ShiftRegister::ic4),
            w.board.outputs(ShiftRegister::ic5)};
}

// The step is not range-checked here, so it has to lie between 0 and last_test_step.
Latched of_step(int step)
{
    const auto& s = test_steps[static_cast<std::size_t>(step)];
    return {s.ic2, s.ic4, s.ic5};
}

}  // namespace

TEST(TestWizard, OpeningShowsTheIntroductionAndTouchesNoPort)
{
    SimWorld w{""};
    w.link.detect_programmer(w.host);
    // Taken after detection, so that whatever detection writes is not counted against open().
    const Latched before = latched(w);
    const auto data = w.board.data_register();
    TestWizard wizard(w.link, w.host, w.op);
    ASSERT_TRUE(wizard.open());
    EXPECT_EQ(w.op.tag, 1);
    EXPECT_EQ(wizard.text().substr(0, 5), "- - -");
    EXPECT_TRUE(wizard.forward_enabled());
    EXPECT_FALSE(wizard.back_enabled());
    EXPECT_EQ(latched(w), before);
    EXPECT_EQ(w.board.data_register(), data);

    // A second opening while the first runs does nothing.
    TestWizard other(w.link, w.host, w.op);
    EXPECT_FALSE(other.open());
}

TEST(TestWizard, EveryStepLatchesItsThreeBytesTogether)
{
    SimWorld w{""};
    TestWizard wizard(w.link, w.host, w.op);
    wizard.open();
    // The first forward() asks about the empty socket. No answer is scripted here, so the test
    // relies on the host's default answer letting step 1 go ahead.
    wizard.forward();
    EXPECT_EQ(latched(w), (Latched{0x00, 0x40, 0x02}));
    EXPECT_TRUE(w.board.led()) << "test 1 lights the LED";
    EXPECT_TRUE(wizard.back_enabled());
    for (int step = 2; step <= last_test_step; ++step) {
        wizard.forward();
        SCOPED_TRACE(step);
        EXPECT_EQ(wizard.step(), step);
        EXPECT_EQ(latched(w), of_step(step));
        EXPECT_EQ(wizard.text(), test_steps[static_cast<std::size_t>(step)].text);
    }
    // After 21 presses the wizard stands on step 21 with forward still enabled; arriving at the
    // last step does not disable it.
    EXPECT_TRUE(wizard.forward_enabled());
    // A 22nd press disables "Vor" and applies step 21 once more.
    wizard.forward();
    EXPECT_FALSE(wizard.forward_enabled());
    EXPECT_EQ(wizard.step(), last_test_step);
    EXPECT_EQ(latched(w), of_step(last_test_step));
    EXPECT_GT(w.board.programming_voltage(), 20.0f) << "step 21 selects 25 V";

    // The extra press did not raise the step count, so a single back() goes from 21 to 20 and
    // enables forward again.
    wizard.back();
    EXPECT_TRUE(wizard.forward_enabled());
    EXPECT_EQ(latched(w), of_step(20));
}

// The steps drive the data lines and up to 25 V onto pins 1, 22 and 23: the
// socket has to be empty before the first of them, and the user says so.
TEST(TestWizard, TheQuestionForAnEmptySocketComesBeforeStepOneDrivesAnything)
{
    for (const core::Answer answer : {core::Answer::Ok, core::Answer::Cancel}) {
        SCOPED_TRACE(answer == core::Answer::Ok ? "OK" : "Cancel");
        SimWorld w{""};
        w.link.detect_programmer(w.host);
        TestWizard wizard(w.link, w.host, w.op);
        ASSERT_TRUE(wizard.open());
        std::vector<std::uint64_t> accesses_at_box;
        // Notes the access count at the moment a box appears. A result of {0} shows both that one
        // box came up and that no port access preceded it.
        w.host.on_box = [&](const auto&) { accesses_at_box.push_back(w.faults.accesses()); };
        w.host.box_answers = {answer};
        // Drops the accesses made by detection and opening, leaving those of forward() to be
        // counted.
        w.faults.reset_count();
        wizard.forward();
        ASSERT_EQ(w.host.box_texts(),
                  std::vector<std::string>{"Bitte den Textool-Sockel leeren !\rDie Tests legen "
                                           "Pegel an die Datenleitungen\rund bis zu 25 V an die "
                                           "Pins 1, 22 und 23."});
        EXPECT_EQ(w.host.boxes[0].kind, core::BoxKind::Warning);
        EXPECT_EQ(w.host.boxes[0].buttons, core::Buttons::OkCancel);
        EXPECT_EQ(accesses_at_box, std::vector<std::uint64_t>{0}) << "asked before any port access";
        if (answer == core::Answer::Ok) {
            EXPECT_TRUE(wizard.is_open());
            EXPECT_EQ(wizard.step(), 1);
            EXPECT_EQ(latched(w), (Latched{0x00, 0x40, 0x02}));
            // Asked once per opening, not again on the way back and forth.
            wizard.back();
            wizard.forward();
            wizard.forward();
            EXPECT_EQ(w.host.boxes.size(), 1u);
            wizard.leave();
        } else {
            // Cancel closes the wizard instead of leaving it on the introduction, so the tag
            // returns to 0 and the open() below succeeds.
            EXPECT_FALSE(wizard.is_open());
            EXPECT_EQ(w.op.tag, 0);
            EXPECT_FALSE(w.board.led()) << "step 1 never lit the LED";
            EXPECT_FALSE(w.board.data_drive());
        }
        ASSERT_TRUE(wizard.open());
        wizard.forward();
        EXPECT_EQ(w.host.boxes.size(), 2u) << "a new opening asks again";
        wizard.leave();
    }
}

TEST(TestWizard, BackFromStepOneKeepsItsPatternAndLeavingDetectsAgain)
{
    SimWorld w{""};
    TestWizard wizard(w.link, w.host, w.op);
    wizard.open();
    for (int i = 0; i < last_test_step; ++i)
        wizard.forward();
    // Goes from step 21 down to 1 in 20 presses. The bound on i ends the loop even if back()
    // stopped lowering the step.
    for (int i = 0; i < last_test_step && wizard.step() > 1; ++i)
        wizard.back();
    // The count falls to 0, yet text and registers stay those of step 1: step() alone does not
    // tell what is being shown.
    wizard.back();
    EXPECT_FALSE(wizard.back_enabled());
    EXPECT_EQ(wizard.step(), 0);
    EXPECT_EQ(wizard.text(), test_steps[1].text);
    EXPECT_EQ(latched(w), of_step(1));

    // Counting from 0, 21 presses end on step 21, which puts 25 V on pins 1, 22 and 23, so leave()
    // has a voltage to take away.
    for (int i = 0; i < last_test_step; ++i)
        wizard.forward();
    wizard.leave();
    EXPECT_EQ(w.op.tag, 0);
    EXPECT_FALSE(w.board.vpp_routing().pin1 || w.board.vpp_routing().pin22 ||
                 w.board.vpp_routing().pin23);
    EXPECT_FALSE(w.board.led());
    EXPECT_EQ(w.state.port_data, 0x378) << "leaving ran detection, which found the board";

    ASSERT_TRUE(wizard.open());
    EXPECT_EQ(wizard.step(), 0);
    EXPECT_TRUE(wizard.forward_enabled());
}

// A port that dies while the wizard is left must not lock every command out
// behind operation state 1.
TEST(TestWizard, APortFailureOnLeavingStillClosesTheWizard)
{
    SimWorld w{""};
    TestWizard wizard(w.link, w.host, w.op);
    ASSERT_TRUE(wizard.open());
    wizard.forward();
    // Set after step 1 has been applied, so the failure falls into leave() and not into the steps
    // before it.
    w.faults.fail_from(1);
    // The error still reaches the caller, but the wizard has to be closed and the tag cleared by
    // then, or the next open() would be refused.
    EXPECT_THROW(wizard.leave(), brennix::port::PortError);
    EXPECT_FALSE(wizard.is_open());
    EXPECT_EQ(w.op.tag, 0);
    w.faults.heal();
    ASSERT_TRUE(wizard.open());
    EXPECT_EQ(wizard.step(), 0);
}
