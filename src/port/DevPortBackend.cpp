/*
 * Reaches I/O ports through a device file, using the port number as the file offset. attach()
 * first takes the locks for both printer-port bases, if a lock directory is set, and then opens
 * the file; a failure at either stage leaves nothing held. inb() and outb() need that open
 * descriptor and throw PortError without it. A failed attach() returns an errno value, which
 * attach_problem() turns into text with a remedy.
 */
#include "port/DevPortBackend.h"

#include "core/ErrorText.h"
#include "core/Translate.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace brennix::port {

DevPortBackend::DevPortBackend(std::string path) : path_(std::move(path)) {}

DevPortBackend::~DevPortBackend() { detach(); }

int DevPortBackend::attach()
{
    if (fd_ >= 0)
        return 0;
    refused_ = nullptr;
    if (!lock_dir_.empty()) {
        const std::array<std::uint16_t, 2> bases = {0x278, 0x378};
        for (std::size_t i = 0; i < bases.size(); ++i) {
            if (const int e = locks_[i].take(lock_dir_, base_lock_key(bases[i])); e != 0) {
                // Remembered so that attach_problem() can tell a lock refusal from a failed open,
                // whatever the error number.
                refused_ = &locks_[i];
                refused_what_ = path_ + " (" + base_lock_key(bases[i]) + ")";
                // If 0x378 is refused, the lock on 0x278 was already taken and must go back too.
                for (auto& l : locks_)
                    l.release();
                return e;
            }
        }
    }
    fd_ = ::open(path_.c_str(), O_RDWR | O_CLOEXEC);
    if (fd_ >= 0)
        return 0;
    // Saved first, because releasing the locks may change errno.
    const int e = errno;
    for (auto& l : locks_)
        l.release();
    return e;
}

std::string DevPortBackend::attach_problem(int error) const
{
    if (refused_ != nullptr)
        return lock_refused_text(refused_what_, *refused_);
    std::string text = path_ + ": " + core::error_text(error) + ".";
    switch (error) {
    case ENOENT:
        return text + core::tr(" Abhilfe: dieser Kernel stellt {1} nicht bereit; --port ppdev verwenden.", {path_});
    case EACCES:
    case EPERM:
        return text + core::tr(" Abhilfe: {1} braucht root oder CAP_SYS_RAWIO (sudo setcap cap_sys_rawio+ep brennix-cli); "
                               "ein Kernel im Lockdown-Modus sperrt es ganz (cat /sys/kernel/security/lockdown), "
                               "dann --port ppdev verwenden.",
                               {path_});
    }
    return text;
}

void DevPortBackend::detach()
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    for (auto& l : locks_)
        l.release();
}

std::uint8_t DevPortBackend::inb(std::uint16_t port)
{
    unsigned char value = 0;
    if (fd_ < 0)
        throw PortError(core::tr("{1}: nicht geöffnet", {path_}));
    // pread() returns 0 at end of file without setting errno. Clearing it beforehand lets the
    // message say "Dateiende" rather than report a stale error.
    errno = 0;
    if (::pread(fd_, &value, 1, port) != 1)
        throw PortError(core::tr("{1}: Lesen von Port {2} fehlgeschlagen: {3}",
                                 {path_, std::to_string(port), errno ? core::error_text(errno) : core::tr("Dateiende")}));
    return value;
}

void DevPortBackend::outb(std::uint16_t port, std::uint8_t value)
{
    if (fd_ < 0)
        throw PortError(core::tr("{1}: nicht geöffnet", {path_}));
    if (::pwrite(fd_, &value, 1, port) != 1)
        throw PortError(core::tr("{1}: Schreiben auf Port {2} fehlgeschlagen: {3}",
                                 {path_, std::to_string(port), core::error_text(errno)}));
}

}  // namespace brennix::port
