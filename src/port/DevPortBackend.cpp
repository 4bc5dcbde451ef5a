/*
 * Performs port access through an open device file. attach() opens it and returns 0 or an errno
 * value, which attach_problem() turns into advice for the user. inb() and outb() throw PortError
 * while the file is closed, which fd_ marks with -1, and also when a transfer fails.
 */
#include "port/DevPortBackend.h"

#include "core/ErrorText.h"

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
    // O_CLOEXEC keeps the descriptor from passing to a program started with exec.
    fd_ = ::open(path_.c_str(), O_RDWR | O_CLOEXEC);
    return fd_ < 0 ? errno : 0;
}

std::string DevPortBackend::attach_problem(int error) const
{
    std::string text = path_ + ": " + core::error_text(error) + ".";
    switch (error) {
    case ENOENT:
        return text + " Abhilfe: dieser Kernel stellt " + path_ +
               " nicht bereit; --port ppdev verwenden.";
    case EACCES:
    case EPERM:
        return text + " Abhilfe: " + path_ +
               " braucht root oder CAP_SYS_RAWIO (sudo setcap cap_sys_rawio+ep brennix-cli); "
               "ein Kernel im Lockdown-Modus sperrt es ganz (cat /sys/kernel/security/lockdown), "
               "dann --port ppdev verwenden.";
    }
    return text;
}

void DevPortBackend::detach()
{
    if (fd_ >= 0)
        ::close(fd_);
    // Resetting to -1 makes a second detach(), such as the destructor's, harmless: it cannot close
    // a descriptor number that has been reused.
    fd_ = -1;
}

std::uint8_t DevPortBackend::inb(std::uint16_t port)
{
    unsigned char value = 0;
    if (fd_ < 0)
        throw PortError(path_ + ": nicht geöffnet");
    // pread returns 0 at end of file without setting errno, so a zero here selects "Dateiende"
    // instead of some older error.
    errno = 0;
    if (::pread(fd_, &value, 1, port) != 1)
        throw PortError(path_ + ": Lesen von Port " + std::to_string(port) + " fehlgeschlagen: " +
                        (errno ? core::error_text(errno) : std::string("Dateiende")));
    return value;
}

void DevPortBackend::outb(std::uint16_t port, std::uint8_t value)
{
    if (fd_ < 0)
        throw PortError(path_ + ": nicht geöffnet");
    if (::pwrite(fd_, &value, 1, port) != 1)
        throw PortError(path_ + ": Schreiben auf Port " + std::to_string(port) + " fehlgeschlagen: " +
                        core::error_text(errno));
}

}  // namespace brennix::port
