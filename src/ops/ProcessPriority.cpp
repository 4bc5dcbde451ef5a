#include "ops/ProcessPriority.h"

#include <sched.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <array>
#include <cerrno>

namespace brennix::ops {

std::optional<int> LinuxSchedulingCalls::nice()
{
    // getpriority answers -1 both as a value and as an error; only errno tells.
    errno = 0;
    const int n = getpriority(PRIO_PROCESS, 0);
    if (n == -1 && errno != 0)
        return std::nullopt;
    return n;
}

// Without CAP_SYS_NICE (or a generous RLIMIT_NICE) a raise fails with EACCES.
bool LinuxSchedulingCalls::set_nice(int nice) { return setpriority(PRIO_PROCESS, 0, nice) == 0; }

bool LinuxSchedulingCalls::set_real_time(bool on)
{
    sched_param p{};
    if (!on) {
        if (sched_setscheduler(0, SCHED_OTHER, &p) == 0)
            return true;
        // Only a privileged thread may clear the flag it was raised with.
        return sched_setscheduler(0, SCHED_OTHER | SCHED_RESET_ON_FORK, &p) == 0;
    }
    // A port server started later must not inherit real time.
    constexpr int policy = SCHED_FIFO | SCHED_RESET_ON_FORK;
    p.sched_priority = real_time_priority;
    if (sched_setscheduler(0, policy, &p) == 0)
        return true;
    // Without CAP_SYS_NICE an RLIMIT_RTPRIO (limits.conf "rtprio") may still
    // allow a lower real-time priority.
    rlimit limit{};
    if (getrlimit(RLIMIT_RTPRIO, &limit) != 0 || limit.rlim_cur < 1)
        return false;
    p.sched_priority = static_cast<int>(limit.rlim_cur);
    return sched_setscheduler(0, policy, &p) == 0;
}

bool LinuxSchedulingCalls::lock_memory(bool on)
{
    // Only what is mapped now: locking future mappings as well would make any
    // allocation beyond RLIMIT_MEMLOCK fail, and a pulse allocates nothing.
    if (on)
        return mlockall(MCL_CURRENT) == 0;
    return munlockall() == 0;
}

bool LinuxProcessPriority::raise()
{
    if (depth_++ > 0)
        return true;
    raised_ = false;
    const std::optional<int> nice = calls_.nice();
    if (!nice)
        return false;
    saved_nice_ = *nice;
    if (saved_nice_ <= raised_nice)
        return true;
    if (!calls_.set_nice(raised_nice))
        return false;
    raised_ = true;
    return true;
}

bool LinuxProcessPriority::raise_real_time()
{
    // Only the outermost operation decides; a command arriving inside it
    // leaves its scheduling alone.
    if (depth_ != 1)
        return depth_ > 1;
    if (real_time_)
        return true;
    if (!calls_.set_real_time(true))
        return false;
    real_time_ = true;
    // Real time without locked pages still beats the normal scheduler; a
    // page fault inside a pulse is rare next to being preempted.
    locked_ = calls_.lock_memory(true);
    return true;
}

bool LinuxProcessPriority::lower()
{
    if (depth_ == 0)
        return true;
    if (--depth_ > 0)
        return true;
    bool ok = true;
    if (locked_) {
        locked_ = false;
        calls_.lock_memory(false);
    }
    if (real_time_) {
        real_time_ = false;
        ok = calls_.set_real_time(false);
    }
    if (raised_) {
        raised_ = false;
        ok = calls_.set_nice(saved_nice_) && ok;
    }
    return ok;
}

std::string running_program_path()
{
    std::array<char, 4096> path{};
    const ssize_t n = readlink("/proc/self/exe", path.data(), path.size() - 1);
    if (n <= 0)
        return {};
    return std::string(path.data(), static_cast<std::size_t>(n));
}

}  // namespace brennix::ops
