#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>

namespace brennix::port {

// Where the per-user locks live: /tmp/brennix-UID, the same for every
// program of the user whatever its environment says, so that no TMPDIR or
// XDG_RUNTIME_DIR lets a second program past a lock.
std::filesystem::path default_lock_dir();

// One program's hold on something two programs must never drive at once: a
// port base, a port server, a simulated chip's file. A lock file in a
// per-user folder, locked with flock, so the kernel lets go of it however the
// holder ends (SIGKILL included); the file names the holder (its pid and
// program) for whoever is refused. The holder removes the file when it lets
// go; one left by a holder that died is simply taken over.
class PortLock {
public:
    PortLock() = default;
    ~PortLock() { release(); }
    PortLock(const PortLock&) = delete;
    PortLock& operator=(const PortLock&) = delete;
    PortLock(PortLock&& other) noexcept { *this = std::move(other); }
    PortLock& operator=(PortLock&& other) noexcept
    {
        if (this != &other) {
            release();
            fd_ = std::exchange(other.fd_, -1);
            path_ = std::move(other.path_);
            refusal_ = std::move(other.refusal_);
        }
        return *this;
    }

    // Takes the lock on `what` under `dir`; answers 0 or an errno value,
    // EBUSY when another program holds it. refusal() then says why in German.
    int take(const std::filesystem::path& dir, std::string_view what);
    void release();
    bool held() const { return fd_ >= 0; }

    // After a failed take(): "wird schon von brennix-cli (PID 1234) benutzt
    // (Sperre: PATH)" or what kept the lock from being taken.
    const std::string& refusal() const { return refusal_; }
    const std::filesystem::path& path() const { return path_; }

private:
    int fd_ = -1;
    std::filesystem::path path_;
    std::string refusal_;
};

// What every way to the printer port at `base` locks: ppdev, /dev/port and
// the port instructions alike.
std::string base_lock_key(std::uint16_t base);

// The German line for a way to the port whose lock another program holds.
std::string lock_refused_text(const std::string& what, const PortLock& lock);

}  // namespace brennix::port
