/*
 * Walks the test wizard over a simulated board and compares every step's text and register bytes
 * with a table written out here, independent of the wizard's own. Opening shows step 0 and each
 * forward press moves one step on, so the number of presses is also the row to compare with.
 * Separate tests cover the way forward, the way back and the programming voltages, each with its
 * own board and wizard.
 */
#include <gtest/gtest.h>

#include <array>
#include <string_view>

#include "ops/TestWizard.h"
#include "support/SimWorld.h"

using brennix::ops::TestWizard;
using brennix::sim::ShiftRegister;
using brennix::testkit::SimWorld;

namespace {

// The row's position in the array is its step number, so rows must stay in order and none may be
// left out.
struct Step {
    std::string_view text;
    // Neighbouring rows differ by the line under test. Step 3 raises ic5 from 0x02 to 0x12, so bit
    // 4 puts +5 V on A15,Vpp, and step 4 takes it back. A13,Vcc is inverted: ic4 rests at 0x40,
    // and step 7 clears that bit to 0x00 to get +5 V.
    std::uint8_t ic2, ic4, ic5;
};

// What the text box shows and what the data latch, the high and the low
// control register hold at each step.
constexpr std::array<Step, 22> steps{{
    {"- - - - -  T e s t - B r e n n i x  - - - - -\r\n\r\n"
     "Mit diesen Testroutinen wird der\r\n"
     "Eprombrenner überprüft.\r\n\r\n"
     "Version 1.01 vom 06.10.1997",
     0x00, 0x40, 0x00},  // 0
    {"Test Nr. 1\r\n\r\n"
     "Überpürfen ob die LED leuchtet.\r\n\r\n"
     "Wenn nicht, dann Spannungsversorgung überprüfen oder\r\n"
     "IC5 4094 Pin 5 überprüfen.",
     0x00, 0x40, 0x02},  // 1
    {"Test Nr. 2\r\n\r\n"
     "Überprüfen ob die LED aus ist.\r\n\r\n"
     "Bei einem Fehler, bitte bei Test Nr. 1 nachlesen",
     0x00, 0x40, 0x00},  // 2
    {"Test Nr. 3\r\n\r\n"
     "Mit einem Meßgerät von GND an A15,Vpp die Spannung +5Volt überprüfen.\r\n\r\n"
     "Wenn keine 5Volt vorhanden sind, dann IC5 4094 Pin 4 überprüfen.",
     0x00, 0x40, 0x12},  // 3
    {"Test Nr. 4\r\n\r\n"
     "Mit einem Meßgerät von GND an A15,Vpp die Spannung 0Volt überprüfen.",
     0x00, 0x40, 0x02},  // 4
    {"Test Nr. 5\r\n\r\n"
     "Mit einem Meßgerät von GND an A14 die Spannung +5Volt überprüfen.\r\n\r\n"
     "Wenn keine 5Volt vorhanden sind, dann IC4 4094 Pin 11 überprüfen.",
     0x00, 0xC0, 0x02},  // 5
    {"Test Nr. 6\r\n\r\n"
     "Mit einem Meßgerät von GND an A14 die Spannung 0Volt überprüfen.",
     0x00, 0x40, 0x02},  // 6
    {"Test Nr. 7\r\n\r\n"
     "Mit einem Meßgerät von GND an A13,Vcc die Spannung +5Volt überprüfen.\r\n\r\n"
     "Wenn keine 5Volt vorhanden sind, dann IC4 4094 Pin 12 überprüfen.\r\n"
     "ACHTUNG !! das Signal ist invertiert.",
     0x00, 0x00, 0x02},  // 7
    {"Test Nr. 8\r\n\r\n"
     "Mit einem Meßgerät von GND an A13,Vcc die Spannung 0Volt überprüfen.",
     0x00, 0x40, 0x02},  // 8
    {"Test Nr. 9\r\n\r\n"
     "Mit einem Meßgerät von GND an A12 die Spannung +5Volt überprüfen.\r\n\r\n"
     "Wenn keine 5Volt vorhanden sind, dann IC4 4094 Pin 13 überprüfen.",
     0x00, 0x60, 0x02},  // 9
    {"Test Nr. 10\r\n\r\n"
     "Mit einem Meßgerät von GND an A12 die Spannung 0Volt überprüfen.",
     0x00, 0x40, 0x02},  // 10
    {"Test Nr. 11\r\n\r\n"
     "Mit einem Meßgerät von GND an A11,Vpp die Spannung +5Volt überprüfen.\r\n\r\n"
     "Wenn keine 5Volt vorhanden sind, dann IC4 4094 Pin 14 überprüfen.",
     0x00, 0x50, 0x02},  // 11
    {"Test Nr. 12\r\n\r\n"
     "Mit einem Meßgerät von GND an A11,Vpp die Spannung 0Volt überprüfen.",
     0x00, 0x40, 0x02},  // 12
    {"Test Nr. 13\r\n\r\n"
     "Mit einem Meßgerät von GND an A10 die Spannung +5Volt überprüfen.\r\n\r\n"
     "Wenn keine 5Volt vorhanden sind, dann IC4 4094 Pin 7 überprüfen.",
     0x00, 0x48, 0x02},  // 13
    {"Test Nr. 14\r\n\r\n"
     "Mit einem Meßgerät von GND an A10 die Spannung 0Volt überprüfen.",
     0x00, 0x40, 0x02},  // 14
    {"Test Nr. 15\r\n\r\n"
     "Mit einem Meßgerät von GND an D0-D7 die Spannung +5Volt überprüfen.\r\n\r\n"
     "Wenn keine 5Volt vorhanden sind, dann IC2 4094 Pin (4,5,6,7,14,13,12,11) überprüfen.\r\n"
     "Die Pinreihenfolge ist D0-D7.",
     0xFF, 0x40, 0x02},  // 15
    {"Test Nr. 16\r\n\r\n"
     "Mit einem Meßgerät von GND an D0-D7 die Spannung 0Volt überprüfen.",
     0x00, 0x40, 0x02},  // 16
    {"Test Nr. 17\r\n\r\n"
     "Mit einem Meßgerät von GND an /OE,Vpp  A11,Vpp  A15,Vpp die Brennspannung auf 5V überprüfen.",
     0x00, 0x44, 0x1A},  // 17
    {"Test Nr. 18\r\n\r\n"
     "Mit einem Meßgerät von GND an /OE,Vpp  A11,Vpp  A15,Vpp die Brennspannung auf 12.5V überprüfen.",
     0x00, 0x56, 0x3B},  // 18
    {"Test Nr. 19\r\n\r\n"
     "Mit einem Meßgerät von GND an /OE,Vpp  A11,Vpp  A15,Vpp die Brennspannung auf 15V überprüfen.",
     0x00, 0x56, 0x1F},  // 19
    {"Test Nr. 20\r\n\r\n"
     "Mit einem Meßgerät von GND an /OE,Vpp  A11,Vpp  A15,Vpp die Brennspannung auf 21V überprüfen.",
     0x00, 0x56, 0x5B},  // 20
    {"Test Nr. 21\r\n\r\n"
     "Mit einem Meßgerät von GND an /OE,Vpp  A11,Vpp  A15,Vpp die Brennspannung auf 25V überprüfen.",
     0x00, 0x56, 0x9B},  // 21
}};

// Reads the outputs in the same order as bytes_of, ic2, ic4, ic5, so the two arrays compare
// element by element. Changing the order in one of them means changing it in both.
std::array<std::uint8_t, 3> latched(const SimWorld& w)
{
    return {w.board.outputs(ShiftRegister::ic2), w.board.outputs(ShiftRegister::ic4),
            w.board.outputs(ShiftRegister::ic5)};
}

std::array<std::uint8_t, 3> bytes_of(const Step& s) { return {s.ic2, s.ic4, s.ic5}; }

// Socket pins of D0-D7.
constexpr std::array<int, 8> data_pins{11, 12, 13, 15, 16, 17, 18, 19};

}  // namespace

// Covers the steps one press at a time, checking after each press that the text, the three
// registers and the voltage on the data pins all belong to the same step.
TEST(TestSteps, ForwardShowsEachStepsTextAndLatchesItsBytesWithTheDataLinesDriven)
{
    SimWorld w{""};
    // Brings the board to a state with the data lines not driven. The assertion below guards that
    // precondition, since otherwise the drive seen after the first press would prove nothing about
    // the wizard.
    w.link.link_idle(w.host);
    ASSERT_FALSE(w.board.data_drive());
    TestWizard wizard(w.link, w.host, w.op);
    ASSERT_TRUE(wizard.open());
    // Only the text of row 0 is compared, because opening shows the introduction without latching
    // anything.
    EXPECT_EQ(wizard.text(), steps[0].text);
    for (int n = 1; n <= 21; ++n) {
        SCOPED_TRACE(n);
        wizard.forward();
        const Step& s = steps[static_cast<std::size_t>(n)];
        EXPECT_EQ(wizard.text(), s.text);
        EXPECT_EQ(latched(w), bytes_of(s));
        EXPECT_TRUE(w.board.data_drive());
        // The ic2 column holds just 0x00 or 0xFF, so one level is right for all eight pins. Step
        // 15 is the one row that expects 5 V; the others expect 0 V.
        for (int pin : data_pins)
            EXPECT_EQ(w.board.pin_volts(pin), s.ic2 == 0xFF ? 5.0f : 0.0f) << "pin " << pin;
    }
}

TEST(TestSteps, BackShowsAndLatchesTheStepBeforeWithoutTouchingTheDataDrive)
{
    SimWorld w{""};
    TestWizard wizard(w.link, w.host, w.op);
    ASSERT_TRUE(wizard.open());
    // Climbs to step 21 first, so that the first back press below lands on step 20.
    for (int n = 1; n <= 21; ++n)
        wizard.forward();
    // Forward switches the data drive on, so it is switched off by hand here. If back touched it,
    // the check in the loop would find it on again.
    w.link.data_drive(false);
    // The loop ends at step 1 because one more press would keep the text and bytes of step 1,
    // which do not match row 0.
    for (int n = 20; n >= 1; --n) {
        SCOPED_TRACE(n);
        wizard.back();
        const Step& s = steps[static_cast<std::size_t>(n)];
        EXPECT_EQ(wizard.text(), s.text);
        EXPECT_EQ(latched(w), bytes_of(s));
        EXPECT_FALSE(w.board.data_drive());
    }
}

// The last five steps put each programming level on the three Vpp pins.
TEST(TestSteps, TheLastFiveStepsRouteEachProgrammingLevelToPinsOneTwentyTwoAndTwentyThree)
{
    SimWorld w{""};
    TestWizard wizard(w.link, w.host, w.op);
    ASSERT_TRUE(wizard.open());
    // Sixteen presses reach step 16, so the presses in the next loop apply steps 17 to 21.
    for (int n = 1; n <= 16; ++n)
        wizard.forward();
    // The levels are in step order, from 5 V at step 17 to 25 V at step 21. In the table the last
    // four share 0x1B in ic5 and add one bit each, for example 0x3B for 12.5 V and 0x9B for 25 V.
    // All five values are exact as floats, so equality is a fair check.
    for (float volts : {5.0f, 12.5f, 15.0f, 21.0f, 25.0f}) {
        SCOPED_TRACE(volts);
        wizard.forward();
        EXPECT_EQ(w.board.programming_voltage(), volts);
        // These are the pins the socket picture names A15,Vpp, /OE,Vpp and A11,Vpp.
        for (int pin : {1, 22, 23})
            EXPECT_EQ(w.board.pin_volts(pin), volts) << "pin " << pin;
    }
}
