/*
 * Checks that virtual time moves only through explicit waits, and that an abort request has no
 * effect unless an operation is running.
 */
#include <gtest/gtest.h>

#include "core/Clock.h"
#include "core/OperationState.h"

using namespace std::chrono_literals;
using brennix::core::OperationState;
using brennix::core::VirtualClock;

TEST(VirtualClock, AdvancesOnlyWhenTold)
{
    VirtualClock clock;
    EXPECT_EQ(clock.now(), 0ns);
    clock.sleep_ms(1000);
    clock.delay_loop(16);
    clock.delay_loop(-5);
    clock.elapse(1us);
    // 1000 ms, then 16 counts of 20 ns (320 ns), then 1 us; the -5 counts add nothing.
    EXPECT_EQ(clock.now(), 1000ms + 16 * 20ns + 1us);
}

TEST(OperationState, EscapeOnlyTurnsRunningIntoAbort)
{
    OperationState s;
    s.request_abort();
    EXPECT_TRUE(s.is_idle());
    s.tag = OperationState::running;
    s.request_abort();
    EXPECT_TRUE(s.aborting());
    EXPECT_TRUE(s.busy());
}
