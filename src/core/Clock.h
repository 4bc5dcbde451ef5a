#pragma once

#include <chrono>
#include <cstdint>

namespace brennix::core {

// Every wait of the program goes through a Clock, so that the simulated board
// and the tests can run on virtual time while the real board gets real time.
class Clock {
public:
    using Duration = std::chrono::nanoseconds;

    virtual ~Clock() = default;

    // Monotonic time since an arbitrary start.
    virtual Duration now() const = 0;
    // Never shorter than asked.
    virtual void sleep_ms(std::uint32_t ms) = 0;
    // Returns once now() has reached the deadline, at once if it has passed;
    // a pulse timed from one now() to the next does not gather the lateness
    // of every step in between. Lines set before the call are at their
    // levels from the call on.
    virtual void sleep_until(Duration deadline) = 0;
    // Busy wait of n counts, at least 20 ns each; n <= 0 returns at once.
    virtual void delay_loop(std::int32_t n) = 0;
    // Time that passes on its own, such as a port access on real hardware.
    // A virtual clock moves on by it; a real clock waits it out.
    virtual void elapse(Duration d) = 0;
};

// One count of delay_loop lasts at least this long, as on the slowest
// machine the board was meant for.
inline constexpr Clock::Duration delay_count_duration{20};

// Time that runs only when somebody says so: a 1000 ms sleep costs nothing.
class VirtualClock final : public Clock {
public:
    Duration now() const override { return now_; }
    void sleep_ms(std::uint32_t ms) override { now_ += std::chrono::milliseconds(ms); }
    void sleep_until(Duration deadline) override
    {
        if (deadline > now_)
            now_ = deadline;
    }
    void delay_loop(std::int32_t n) override
    {
        if (n > 0)
            now_ += delay_count_duration * n;
    }
    void elapse(Duration d) override { now_ += d; }

private:
    Duration now_{0};
};

}  // namespace brennix::core
