#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "core/OperationState.h"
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
    void forward();   // "&Vor"
    void back();      // "&Zurück"
    void leave();     // OK, Cancel, Escape or closing the window

    bool is_open() const { return open_; }
    int step() const { return step_; }
    bool forward_enabled() const { return forward_enabled_; }
    bool back_enabled() const { return back_enabled_; }
    // What the text box shows.
    std::string_view text() const { return test_steps[static_cast<std::size_t>(shown_)].text; }

private:
    void apply(int step, bool drive_data);

    link::Link& link_;
    core::UserHost& host_;
    core::OperationState& op_;
    std::optional<std::uint16_t> preferred_base_;
    bool open_ = false;
    int step_ = 0;
    int shown_ = 0;
    bool forward_enabled_ = true;
    bool back_enabled_ = false;
};

}  // namespace brennix::ops
