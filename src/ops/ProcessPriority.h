#pragma once

#include <optional>
#include <string>

namespace brennix::ops {

// Chip operations run their pulses and busy loops at a raised process
// priority so that other programs disturb the timing less.
class ProcessPriority {
public:
    virtual ~ProcessPriority() = default;
    // Both answer false when the system refused the change.
    virtual bool raise() = 0;
    virtual bool lower() = 0;
    // For an operation that times programming pulses, once raise() has run:
    // real-time scheduling with the memory locked, until the lower() that
    // matches the outermost raise. False when the system refused it; the
    // raised nice value then stands.
    virtual bool raise_real_time() = 0;
};

// The system's scheduling calls, so that a test can refuse them.
class SchedulingCalls {
public:
    virtual ~SchedulingCalls() = default;
    // nullopt when it cannot be read.
    virtual std::optional<int> nice() = 0;
    virtual bool set_nice(int nice) = 0;
    // The calling thread under first-in-first-out real-time scheduling, or
    // back under the normal one.
    virtual bool set_real_time(bool on) = 0;
    // The pages the process has mapped kept in memory, or let go again.
    virtual bool lock_memory(bool on) = 0;
};

class LinuxSchedulingCalls final : public SchedulingCalls {
public:
    // Above every normal thread, below the kernel's interrupt threads (50),
    // whose work a port access may wait for.
    static constexpr int real_time_priority = 20;

    std::optional<int> nice() override;
    bool set_nice(int nice) override;
    bool set_real_time(bool on) override;
    bool lock_memory(bool on) override;
};

// Raising lowers the nice value towards raised_nice; lowering returns to the
// value the process had before the outermost raise, and to normal
// scheduling. Raises nest: a command that arrives while an operation runs
// raises and lowers again without dropping the running operation back to
// normal priority.
class LinuxProcessPriority final : public ProcessPriority {
public:
    static constexpr int raised_nice = -10;

    LinuxProcessPriority() : calls_(own_calls_) {}
    explicit LinuxProcessPriority(SchedulingCalls& calls) : calls_(calls) {}
    LinuxProcessPriority(const LinuxProcessPriority&) = delete;
    LinuxProcessPriority& operator=(const LinuxProcessPriority&) = delete;

    bool raise() override;
    bool lower() override;
    bool raise_real_time() override;

private:
    LinuxSchedulingCalls own_calls_;
    SchedulingCalls& calls_;
    int depth_ = 0;
    int saved_nice_ = 0;
    bool raised_ = false;
    bool real_time_ = false;
    bool locked_ = false;
};

// Where the running program lies, for the command that grants it real time;
// empty when the system does not say.
std::string running_program_path();

}  // namespace brennix::ops
