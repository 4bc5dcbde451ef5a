#include "ops/ProcessPriority.h"

#include <cerrno>
#include <sys/resource.h>

namespace brennix::ops {

namespace {

// getpriority answers -1 both as a value and as an error; only errno tells.
bool current_nice(int& nice)
{
    errno = 0;
    const int n = getpriority(PRIO_PROCESS, 0);
    if (n == -1 && errno != 0)
        return false;
    nice = n;
    return true;
}

}  // namespace

bool LinuxProcessPriority::raise()
{
    if (depth_++ > 0)
        return true;
    raised_ = false;
    if (!current_nice(saved_nice_))
        return false;
    if (saved_nice_ <= raised_nice)
        return true;
    // Without CAP_SYS_NICE (or a generous RLIMIT_NICE) this fails with EACCES.
    if (setpriority(PRIO_PROCESS, 0, raised_nice) != 0)
        return false;
    raised_ = true;
    return true;
}

bool LinuxProcessPriority::lower()
{
    if (depth_ == 0)
        return true;
    if (--depth_ > 0)
        return true;
    if (!raised_)
        return true;
    raised_ = false;
    return setpriority(PRIO_PROCESS, 0, saved_nice_) == 0;
}

}  // namespace brennix::ops
