#pragma once

#include "core/Clock.h"

namespace brennix::core {

// Time as it passes, for the real board. Sleeps wake a little early and
// spin the rest, so a programming pulse is never shorter than asked and only
// a few percent longer; busy waits cannot be removed by the optimiser.
class RealClock final : public Clock {
public:
    Duration now() const override;
    void sleep_ms(std::uint32_t ms) override;
    void sleep_until(Duration deadline) override;
    void delay_loop(std::int32_t n) override;
    void elapse(Duration d) override;

    // How long before the deadline the sleep hands over to spinning: the
    // kernel's wake-up can be late by this much.
    static constexpr Duration spin_margin{std::chrono::microseconds(200)};

private:
    void spin_until(Duration deadline) const;
};

}  // namespace brennix::core
