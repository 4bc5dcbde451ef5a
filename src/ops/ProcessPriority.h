#pragma once

namespace brennix::ops {

// Chip operations run their pulses and busy loops at a raised process
// priority so that other programs disturb the timing less.
class ProcessPriority {
public:
    virtual ~ProcessPriority() = default;
    // Both answer false when the system refused the change.
    virtual bool raise() = 0;
    virtual bool lower() = 0;
};

// Raising lowers the nice value towards raised_nice; lowering returns to the
// value the process had before the outermost raise. Raises nest: a command
// that arrives while an operation runs raises and lowers again without
// dropping the running operation back to normal priority.
class LinuxProcessPriority final : public ProcessPriority {
public:
    static constexpr int raised_nice = -10;

    bool raise() override;
    bool lower() override;

private:
    int depth_ = 0;
    int saved_nice_ = 0;
    bool raised_ = false;
};

}  // namespace brennix::ops
