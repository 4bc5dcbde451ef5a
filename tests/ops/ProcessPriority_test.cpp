#include <gtest/gtest.h>

#include <sys/resource.h>

#include <string>
#include <vector>

#include "OpsWorld.h"
#include "ops/ProcessPriority.h"

using brennix::ops::LinuxProcessPriority;

namespace {
int nice_now() { return getpriority(PRIO_PROCESS, 0); }

// The system's side of the scheduling, granting or refusing as told and
// noting what it was asked.
struct ScriptedCalls final : brennix::ops::SchedulingCalls {
    int nice_value = 0;
    bool refuse_nice = false;
    bool refuse_real_time = false;
    bool refuse_lock = false;
    bool real_time = false;
    bool locked = false;
    std::vector<std::string> calls;

    std::optional<int> nice() override { return nice_value; }
    bool set_nice(int n) override
    {
        calls.push_back("nice " + std::to_string(n));
        if (refuse_nice)
            return false;
        nice_value = n;
        return true;
    }
    bool set_real_time(bool on) override
    {
        calls.push_back(on ? "real time" : "normal");
        if (on && refuse_real_time)
            return false;
        real_time = on;
        return true;
    }
    bool lock_memory(bool on) override
    {
        calls.push_back(on ? "lock" : "unlock");
        if (on && refuse_lock)
            return false;
        locked = on;
        return true;
    }
};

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

// Granted, the operation runs under real time with its memory locked; the
// lower of the outermost raise undoes both and the nice value, and a command
// arriving inside the operation touches none of them.
TEST(LinuxProcessPriority, RealTimeWithLockedMemoryLastsUntilTheOutermostLower)
{
    ScriptedCalls sys;
    sys.nice_value = 5;
    LinuxProcessPriority p{sys};
    EXPECT_TRUE(p.raise());
    EXPECT_TRUE(p.raise_real_time());
    EXPECT_TRUE(sys.real_time);
    EXPECT_TRUE(sys.locked);

    EXPECT_TRUE(p.raise());
    EXPECT_TRUE(p.raise_real_time());
    EXPECT_TRUE(p.lower());
    EXPECT_TRUE(sys.real_time);
    EXPECT_TRUE(sys.locked);

    EXPECT_TRUE(p.lower());
    EXPECT_FALSE(sys.real_time);
    EXPECT_FALSE(sys.locked);
    EXPECT_EQ(sys.nice_value, 5);
    EXPECT_EQ(sys.calls, (std::vector<std::string>{"nice -10", "real time", "lock", "unlock",
                                                   "normal", "nice 5"}));
}

// Refused, the raised nice value stays for the operation and goes back after it.
TEST(LinuxProcessPriority, ARefusedRealTimeKeepsTheRaisedNiceValue)
{
    ScriptedCalls sys;
    sys.refuse_real_time = true;
    LinuxProcessPriority p{sys};
    EXPECT_TRUE(p.raise());
    EXPECT_FALSE(p.raise_real_time());
    EXPECT_EQ(sys.nice_value, LinuxProcessPriority::raised_nice);
    EXPECT_FALSE(sys.locked);
    EXPECT_TRUE(p.lower());
    EXPECT_EQ(sys.nice_value, 0);
    EXPECT_EQ(sys.calls, (std::vector<std::string>{"nice -10", "real time", "nice 0"}));
}

// Memory that may not be locked does not cost the real time.
TEST(LinuxProcessPriority, RealTimeStandsWhenMemoryMayNotBeLocked)
{
    ScriptedCalls sys;
    sys.refuse_lock = true;
    LinuxProcessPriority p{sys};
    EXPECT_TRUE(p.raise());
    EXPECT_TRUE(p.raise_real_time());
    EXPECT_TRUE(sys.real_time);
    EXPECT_TRUE(p.lower());
    EXPECT_FALSE(sys.real_time);
    EXPECT_EQ(sys.calls, (std::vector<std::string>{"nice -10", "real time", "lock", "normal",
                                                   "nice 0"}));
}

// Each programming run asks for real time anew, also after one that
// completed and gave it back; a read in between asks only for the nice value.
TEST(LinuxProcessPriority, EveryProgrammingRunAsksForRealTimeAgain)
{
    ScriptedCalls sys;
    LinuxProcessPriority priority{sys};
    brennix::testkit::SimWorld w{"2764"};
    brennix::buffer::ImageBuffer image{w.state, w.host, w.op};
    brennix::ops::ChipOperations ops{w.link, image, w.state, w.host, w.op, w.clock, priority};
    ASSERT_TRUE(ops.selection().choose_type(4));
    w.link.link_idle(w.host);

    using brennix::ops::Outcome;
    w.host.input_answers = {"4660", "66", "4661", "67"};
    EXPECT_EQ(ops.Action_EP_Einzelbyte(), Outcome::Passed);
    EXPECT_EQ(ops.Action_EP_Lesen(), Outcome::Passed);
    EXPECT_EQ(ops.Action_EP_Einzelbyte(), Outcome::Passed);
    EXPECT_EQ(w.chip().contents()[4660], 66);
    EXPECT_EQ(w.chip().contents()[4661], 67);
    EXPECT_EQ(sys.calls, (std::vector<std::string>{
                             "nice -10", "real time", "lock", "unlock", "normal", "nice 0",
                             "nice -10", "nice 0",
                             "nice -10", "real time", "lock", "unlock", "normal", "nice 0"}));
    EXPECT_FALSE(sys.real_time);
    EXPECT_FALSE(sys.locked);
}
