/*
 * Runs the real clock against actual time: waits must last at least as long as asked, and readings
 * must not go backwards.
 */
#include <gtest/gtest.h>

#include "core/RealClock.h"

using namespace std::chrono_literals;
using brennix::core::RealClock;

// Lower bounds only: a wait may take longer on a busy machine, never less.
TEST(RealClock, WaitsAreNeverShorterThanAsked)
{
    RealClock clock;
    struct Case {
        const char* what;
        // A plain function pointer is enough, because the lambdas capture nothing and get the
        // clock as an argument.
        void (*wait)(RealClock&);
        RealClock::Duration at_least;
    };
    for (const Case& c : {Case{"sleep 3 ms", [](RealClock& k) { k.sleep_ms(3); }, 3ms},
                         Case{"sleep 1 ms", [](RealClock& k) { k.sleep_ms(1); }, 1ms},
                         Case{"1000 counts", [](RealClock& k) { k.delay_loop(1000); }, 20us},
                         Case{"elapse", [](RealClock& k) { k.elapse(150us); }, 150us}}) {
        const auto start = clock.now();
        c.wait(clock);
        const auto end = clock.now();
        EXPECT_GE(end - start, c.at_least) << c.what;
    }
}

TEST(RealClock, NowIsMonotonic)
{
    RealClock clock;
    auto last = clock.now();
    for (int i = 0; i < 1000; ++i) {
        const auto t = clock.now();
        // Equal readings pass. ASSERT ends the test at the first step backwards instead of
        // reporting every later one.
        ASSERT_GE(t, last);
        last = t;
    }
}
