#pragma once

#include <string>

#include "port/PortBackend.h"

namespace brennix::port {

// The kernel's /dev/port: the file offset is the port number, and every
// access is one pread or pwrite of a byte. Needs root (or CAP_SYS_RAWIO);
// direct access is refused.
class DevPortBackend final : public PortBackend {
public:
    explicit DevPortBackend(std::string path = "/dev/port");
    ~DevPortBackend() override;
    DevPortBackend(const DevPortBackend&) = delete;
    DevPortBackend& operator=(const DevPortBackend&) = delete;

    std::uint8_t inb(std::uint16_t port) override;
    void outb(std::uint16_t port, std::uint8_t value) override;
    int attach() override;
    void detach() override;
    std::string device_node() const override { return path_; }
    std::string attach_problem(int error) const override;

private:
    std::string path_;
    int fd_ = -1;
};

}  // namespace brennix::port
