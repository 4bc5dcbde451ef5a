#include <gtest/gtest.h>

#include <sys/resource.h>

#include "ops/ProcessPriority.h"

using brennix::ops::LinuxProcessPriority;

namespace {
int nice_now() { return getpriority(PRIO_PROCESS, 0); }
}  // namespace

// Runs as whoever runs the tests: privileged, the raise takes effect and
// nests; unprivileged, it is refused and nothing changes. Either way the
// process ends at the priority it started with.
TEST(LinuxProcessPriority, LowerReturnsToThePriorityBeforeTheOutermostRaise)
{
    const int before = nice_now();
    LinuxProcessPriority p;
    const bool raised = p.raise();
    const int during = nice_now();
    if (raised)
        EXPECT_LE(during, std::min(before, LinuxProcessPriority::raised_nice));
    else
        EXPECT_EQ(during, before);

    // A command arriving inside the operation raises and lowers again.
    EXPECT_TRUE(p.raise());
    EXPECT_TRUE(p.lower());
    EXPECT_EQ(nice_now(), during);

    EXPECT_TRUE(p.lower());
    EXPECT_EQ(nice_now(), before);
    // An unmatched lower leaves the priority alone.
    EXPECT_TRUE(p.lower());
    EXPECT_EQ(nice_now(), before);
}
