#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "port/PortBackend.h"
#include "port/PortLock.h"

namespace brennix::port {

// A path to the ports over one non-blocking stream descriptor (a port
// server's socket, the USB bridge's serial line), and how such a path
// breaks. An answer that was no answer leaves it Unanswered: the other end
// may still take writes, and the board may be under programming voltage, so
// the idle sequence still goes out. A lost line leaves it Broken. The
// reason the user is told is always the first one; give_up() ends both
// states, and every later access raises PortError until detach and attach.
class StreamBackend : public PortBackend {
public:
    // Hands on what is kept back unless the line is broken, closes the
    // descriptor and lets go of the lock.
    void detach() override;
    void give_up() override;

    // While attached, hold the lock on this path under `dir`, so that no
    // second program drives the board behind it.
    void lock_under(std::filesystem::path dir) { lock_dir_ = std::move(dir); }

protected:
    using Clock = std::chrono::steady_clock;
    enum class Health { Sound, Unanswered, Broken };

    explicit StreamBackend(std::chrono::milliseconds timeout) : timeout_(timeout) {}

    // The path as the user named it, to begin every message.
    virtual std::string describe() const = 0;
    // Forgets the writes kept back.
    virtual void discard_writes() = 0;
    // After the last writes were handed on at detach, before closing.
    virtual void drain() {}
    // After the descriptor was closed at detach.
    virtual void closed() {}
    // Added to the first reason the line broke for.
    virtual std::string broken_detail() { return {}; }
    // One try at handing on bytes (write or send, as the descriptor wants),
    // and what a try that failed with `error` is reported as.
    virtual ssize_t put(const void* data, std::size_t size) = 0;
    virtual std::string lost(int error) const = 0;

    // Starts an attach afresh.
    void reset_health();
    // Raises PortError for a path that is broken or not attached.
    void check_usable();
    // The line is lost or gone: nothing more is sent.
    [[noreturn]] void fail(const std::string& why);
    // The answers cannot be trusted, though the other end may still listen.
    [[noreturn]] void fail_answer(const std::string& why);
    // Hands on all `size` bytes, or fails once the other end took nothing
    // for the timeout.
    void send_all(const void* data, std::size_t size);
    // Waits until the descriptor can be read; false once `deadline` passed.
    bool wait_readable(Clock::time_point deadline);
    static int remaining_ms(Clock::time_point deadline);

    std::chrono::milliseconds timeout_;
    int fd_ = -1;
    Health health_ = Health::Sound;
    std::string broken_reason_;
    std::filesystem::path lock_dir_;
    PortLock lock_;

private:
    // Waits for `events` on the descriptor; false once `deadline` passed.
    bool wait_for(short events, Clock::time_point deadline);
};

}  // namespace brennix::port
