#include "port/DevPortBackend.h"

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
    fd_ = ::open(path_.c_str(), O_RDWR | O_CLOEXEC);
    return fd_ < 0 ? errno : 0;
}

void DevPortBackend::detach()
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
}

std::uint8_t DevPortBackend::inb(std::uint16_t port)
{
    unsigned char value = 0;
    if (fd_ < 0)
        throw PortError(path_ + ": not open");
    errno = 0;
    if (::pread(fd_, &value, 1, port) != 1)
        throw PortError(path_ + ": read of port " + std::to_string(port) + " failed: " +
                        (errno ? std::strerror(errno) : "end of file"));
    return value;
}

void DevPortBackend::outb(std::uint16_t port, std::uint8_t value)
{
    if (fd_ < 0)
        throw PortError(path_ + ": not open");
    if (::pwrite(fd_, &value, 1, port) != 1)
        throw PortError(path_ + ": write of port " + std::to_string(port) + " failed: " +
                        std::strerror(errno));
}

}  // namespace brennix::port
