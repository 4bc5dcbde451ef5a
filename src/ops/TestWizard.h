#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/OperationState.h"
#include "core/Translate.h"
#include "core/UserHost.h"
#include "link/Link.h"

namespace brennix::ops {

// One step of the hardware test: a known pattern in the three shift registers
// so that a meter finds known levels on known socket pins.
struct Ttest_daten {
    std::string_view text;  // lines separated by "\r\n"
    std::uint8_t ic2;       // data latch
    std::uint8_t ic4;       // high control register
    std::uint8_t ic5;       // low control register
};

inline constexpr int last_test_step = 21;

// Step 0 introduces the test; its register bytes are never applied.
extern const std::array<Ttest_daten, last_test_step + 1> test_steps;

// The socket as the wizard's picture names its pins: 1 to 14 down the left
// side, 15 to 28 up the right. Index 0 is no pin.
inline constexpr int socket_pin_count = 28;
inline constexpr int socket_ground_pin = 14;
inline constexpr std::array<std::string_view, socket_pin_count + 1> socket_pin_names{
    "",    "Vpp,A15", "A12", "A7", "A6", "A5",  "A4",  "A3",      "A2",      "A1",
    "A0",  "D0",      "D1",  "D2", "GND", "D3", "D4",  "D5",      "D6",      "D7",
    "/CE", "A10",     "/OE,Vpp", "A11,Vpp", "A9", "A8", "A13,Vcc", "A14", "+5Volt",
};

// What the LED should do at a step, as its text says.
enum class LedCheck : std::uint8_t { none, lit, off };

// What a step's text asks the user to check with the meter from GND: the
// socket pins it names and the level it expects on all of them, or the LED.
// Read off the texts, so that the socket picture can point at the pins.
struct TestMeasurement {
    std::array<std::uint8_t, 8> pins{};  // socket pins; 0 ends the list
    float volts = 0.0f;
    LedCheck led = LedCheck::none;

    std::span<const std::uint8_t> measured_pins() const
    {
        std::size_t n = 0;
        while (n < pins.size() && pins[n] != 0)
            ++n;
        return std::span<const std::uint8_t>(pins.data(), n);
    }
};

namespace test_detail {
// D0-D7 in bit order; the ground pin 14 sits between D2 and D3.
inline constexpr std::array<std::uint8_t, 8> data_pins{11, 12, 13, 15, 16, 17, 18, 19};
// "/OE,Vpp  A11,Vpp  A15,Vpp": where the programming voltage is routed.
inline constexpr std::array<std::uint8_t, 8> vpp_pins{22, 23, 1};
constexpr TestMeasurement pin(std::uint8_t p, float volts)
{
    return {.pins = {p}, .volts = volts};
}
}  // namespace test_detail

inline constexpr std::array<TestMeasurement, last_test_step + 1> test_measurements{{
    {},                                                         // 0 introduction
    {.led = LedCheck::lit},                                     // 1
    {.led = LedCheck::off},                                     // 2
    test_detail::pin(1, 5.0f),                                  // 3 A15,Vpp
    test_detail::pin(1, 0.0f),                                  // 4
    test_detail::pin(27, 5.0f),                                 // 5 A14
    test_detail::pin(27, 0.0f),                                 // 6
    test_detail::pin(26, 5.0f),                                 // 7 A13,Vcc
    test_detail::pin(26, 0.0f),                                 // 8
    test_detail::pin(2, 5.0f),                                  // 9 A12
    test_detail::pin(2, 0.0f),                                  // 10
    test_detail::pin(23, 5.0f),                                 // 11 A11,Vpp
    test_detail::pin(23, 0.0f),                                 // 12
    test_detail::pin(21, 5.0f),                                 // 13 A10
    test_detail::pin(21, 0.0f),                                 // 14
    {.pins = test_detail::data_pins, .volts = 5.0f},            // 15 D0-D7
    {.pins = test_detail::data_pins, .volts = 0.0f},            // 16
    {.pins = test_detail::vpp_pins, .volts = 5.0f},             // 17 programming voltage
    {.pins = test_detail::vpp_pins, .volts = 12.5f},            // 18
    {.pins = test_detail::vpp_pins, .volts = 15.0f},            // 19
    {.pins = test_detail::vpp_pins, .volts = 21.0f},            // 20
    {.pins = test_detail::vpp_pins, .volts = 25.0f},            // 21
}};

// What step `step` asks to measure; nothing outside 0 to 21.
constexpr TestMeasurement test_step_measurements(int step)
{
    if (step < 0 || step > last_test_step)
        return {};
    return test_measurements[static_cast<std::size_t>(step)];
}

// Asked before the first step drives anything: the steps put levels on the
// data lines and up to 25 V on pins 1, 22 and 23, which a chip would suffer.
inline constexpr std::string_view empty_socket_text =
    core::tr_mark("Bitte den Textool-Sockel leeren !\rDie Tests legen Pegel an die Datenleitungen\r"
                  "und bis zu 25 V an die Pins 1, 22 und 23.");

// The stepping of the hardware test, for the desktop wizard and for
// brennix-cli selftest alike. While it is open the operation state is 1, so
// nothing else drives the board; leaving it always detects the board again,
// which clears whatever voltage the last step had switched on.
class TestWizard {
public:
    TestWizard(link::Link& link, core::UserHost& host, core::OperationState& op,
               std::optional<std::uint16_t> preferred_base = {});

    // Opening does nothing unless idle; nothing is sent to the board yet.
    bool open();
    // "&Vor". Into step 1 for the first time it asks for an empty socket
    // first; Cancel there leaves the wizard, with nothing driven.
    void forward();
    void back();      // "&Zurück"
    void leave();     // OK, Cancel, Escape or closing the window

    bool is_open() const { return open_; }
    int step() const { return step_; }
    // The step whose text the box shows; after "&Zurück" to the introduction
    // it stays 1, as do the board's registers.
    int shown_step() const { return shown_; }
    bool forward_enabled() const { return forward_enabled_; }
    bool back_enabled() const { return back_enabled_; }
    // What the text box shows.
    std::string text() const { return core::tr(test_steps[static_cast<std::size_t>(shown_)].text); }

private:
    void apply(int step, bool drive_data);

    link::Link& link_;
    core::UserHost& host_;
    core::OperationState& op_;
    std::optional<std::uint16_t> preferred_base_;
    bool open_ = false;
    bool socket_empty_ = false;  // the user said so since the opening
    int step_ = 0;
    int shown_ = 0;
    bool forward_enabled_ = true;
    bool back_enabled_ = false;
};

}  // namespace brennix::ops
