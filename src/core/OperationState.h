#pragma once

#include <atomic>
#include <cstdint>

namespace brennix::core {

// The guard against re-entry: 0 idle, 1 an operation runs, 3 the user asked
// to abort it. Owned by the main window (or the command-line front end) and
// handed by reference to whatever starts or watches an operation.
struct OperationState {
    static constexpr std::uint8_t idle = 0;
    static constexpr std::uint8_t running = 1;
    static constexpr std::uint8_t abort_requested = 3;

    std::uint8_t tag = idle;

    // Raised by a signal handler (Ctrl+C, SIGTERM, a closed terminal). A
    // running operation takes it as an abort at its very next check, not
    // only when it next lets the user interface run: the bytes in between
    // would otherwise still be written.
    const std::atomic<bool>* stop_signal = nullptr;

    bool is_idle() const { return tag == idle; }
    bool busy() const { return (tag & 1) != 0; }
    bool stop_signalled() const { return stop_signal != nullptr && stop_signal->load(); }
    bool aborting() const { return tag == abort_requested || (tag == running && stop_signalled()); }
    // What Escape does: only a running operation can be asked to stop.
    void request_abort()
    {
        if (tag == running)
            tag = abort_requested;
    }
};

}  // namespace brennix::core
