#include "core/RealClock.h"

#include <time.h>

#include <cerrno>

namespace brennix::core {

namespace {

Clock::Duration monotonic_now()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return std::chrono::seconds(ts.tv_sec) + std::chrono::nanoseconds(ts.tv_nsec);
}

timespec to_timespec(Clock::Duration d)
{
    const auto s = std::chrono::duration_cast<std::chrono::seconds>(d);
    timespec ts{};
    ts.tv_sec = static_cast<time_t>(s.count());
    ts.tv_nsec = static_cast<long>((d - s).count());
    return ts;
}

}  // namespace

Clock::Duration RealClock::now() const { return monotonic_now(); }

void RealClock::spin_until(Duration deadline) const
{
    while (monotonic_now() < deadline) {
    }
}

void RealClock::sleep_ms(std::uint32_t ms)
{
    if (ms == 0)
        return;
    sleep_until(monotonic_now() + std::chrono::milliseconds(ms));
}

void RealClock::sleep_until(Duration deadline)
{
    const Duration wake = deadline - spin_margin;
    // An absolute deadline, so that interruptions by signals do not add up.
    const timespec ts = to_timespec(wake);
    while (monotonic_now() < wake &&
           clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
    }
    spin_until(deadline);
}

void RealClock::delay_loop(std::int32_t n)
{
    if (n <= 0)
        return;
    // Measured against the clock rather than counted, so it lasts at least
    // its n counts on any processor however fast; reading the clock is what
    // keeps the optimiser from dropping it.
    spin_until(monotonic_now() + delay_count_duration * n);
}

void RealClock::elapse(Duration d)
{
    if (d > Duration::zero())
        spin_until(monotonic_now() + d);
}

}  // namespace brennix::core
