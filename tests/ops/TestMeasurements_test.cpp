#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <vector>

#include "ops/TestWizard.h"
#include "support/SimWorld.h"

using brennix::ops::LedCheck;
using brennix::ops::TestWizard;
using brennix::testkit::SimWorld;

namespace {

// Read off each step's text: where it puts the probe (socket pin numbers of
// the picture's names) and what it says the meter shows there, or what the
// LED does.
struct Measured {
    std::vector<int> pins;
    float volts;
    LedCheck led;
};

const std::vector<int> data_pins{11, 12, 13, 15, 16, 17, 18, 19};  // "D0-D7"
const std::vector<int> vpp_pins{1, 22, 23};  // "/OE,Vpp  A11,Vpp  A15,Vpp"

const std::array<Measured, 22> from_texts{{
    {{}, 0.0f, LedCheck::none},        // 0: the introduction
    {{}, 0.0f, LedCheck::lit},         // 1: "ob die LED leuchtet"
    {{}, 0.0f, LedCheck::off},         // 2: "ob die LED aus ist"
    {{1}, 5.0f, LedCheck::none},       // 3: "an A15,Vpp die Spannung +5Volt"
    {{1}, 0.0f, LedCheck::none},       // 4: "an A15,Vpp die Spannung 0Volt"
    {{27}, 5.0f, LedCheck::none},      // 5: "an A14 ... +5Volt"
    {{27}, 0.0f, LedCheck::none},      // 6
    {{26}, 5.0f, LedCheck::none},      // 7: "an A13,Vcc ... +5Volt" (inverted)
    {{26}, 0.0f, LedCheck::none},      // 8
    {{2}, 5.0f, LedCheck::none},       // 9: "an A12 ... +5Volt"
    {{2}, 0.0f, LedCheck::none},       // 10
    {{23}, 5.0f, LedCheck::none},      // 11: "an A11,Vpp ... +5Volt"
    {{23}, 0.0f, LedCheck::none},      // 12
    {{21}, 5.0f, LedCheck::none},      // 13: "an A10 ... +5Volt"
    {{21}, 0.0f, LedCheck::none},      // 14
    {data_pins, 5.0f, LedCheck::none}, // 15: "an D0-D7 ... +5Volt"
    {data_pins, 0.0f, LedCheck::none}, // 16
    {vpp_pins, 5.0f, LedCheck::none},  // 17: "die Brennspannung auf 5V"
    {vpp_pins, 12.5f, LedCheck::none}, // 18: "auf 12.5V"
    {vpp_pins, 15.0f, LedCheck::none}, // 19: "auf 15V"
    {vpp_pins, 21.0f, LedCheck::none}, // 20: "auf 21V"
    {vpp_pins, 25.0f, LedCheck::none}, // 21: "auf 25V"
}};

}  // namespace

// The board, stepped by the wizard, shows at every step the levels its text
// tells the user to find: the step patterns checked against the texts.
TEST(TestMeasurements, EveryStepPutsTheLevelItsTextNamesOnTheNamedPins)
{
    SimWorld w{""};
    w.link.detect_programmer(w.host);
    TestWizard wizard(w.link, w.host, w.op);
    ASSERT_TRUE(wizard.open());
    for (int step = 1; step <= brennix::ops::last_test_step; ++step) {
        wizard.forward();
        ASSERT_EQ(wizard.shown_step(), step);
        SCOPED_TRACE(step);
        const Measured& m = from_texts[static_cast<std::size_t>(step)];
        for (const int pin : m.pins)
            EXPECT_NEAR(w.board.pin_volts(pin), m.volts, 0.05) << "pin " << pin;
        if (m.led != LedCheck::none) {
            EXPECT_EQ(w.board.led(), m.led == LedCheck::lit);
        }
    }
}

// The table the socket picture marks from says what the texts say.
TEST(TestMeasurements, TheMarkedPinsAndLevelsAreThoseTheTextsName)
{
    for (int step = 0; step <= brennix::ops::last_test_step; ++step) {
        SCOPED_TRACE(step);
        const Measured& want = from_texts[static_cast<std::size_t>(step)];
        const brennix::ops::TestMeasurement got = brennix::ops::test_step_measurements(step);
        std::vector<int> pins(got.measured_pins().begin(), got.measured_pins().end());
        std::vector<int> expected = want.pins;
        std::ranges::sort(pins);
        std::ranges::sort(expected);
        EXPECT_EQ(pins, expected);
        if (!want.pins.empty()) {
            EXPECT_FLOAT_EQ(got.volts, want.volts);
        }
        EXPECT_EQ(got.led, want.led);
    }
    EXPECT_TRUE(brennix::ops::test_step_measurements(22).measured_pins().empty());
    EXPECT_TRUE(brennix::ops::test_step_measurements(-1).measured_pins().empty());
}

// The socket picture's names: pins 1 to 14 down the left side, 15 to 28 up
// the right.
TEST(TestMeasurements, PinNamesOfTheSocketPicture)
{
    const std::array<const char*, 29> names{
        "",    "Vpp,A15", "A12", "A7", "A6", "A5",  "A4",  "A3",      "A2",      "A1",
        "A0",  "D0",      "D1",  "D2", "GND", "D3", "D4",  "D5",      "D6",      "D7",
        "/CE", "A10",     "/OE,Vpp", "A11,Vpp", "A9", "A8", "A13,Vcc", "A14", "+5Volt"};
    for (std::size_t pin = 1; pin < names.size(); ++pin)
        EXPECT_EQ(brennix::ops::socket_pin_names[pin], names[pin]) << pin;
}
