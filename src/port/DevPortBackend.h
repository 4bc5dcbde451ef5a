#pragma once

#include <array>
#include <filesystem>
#include <string>

#include "port/PortBackend.h"
#include "port/PortLock.h"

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
    // While attached, hold the locks on the printer ports it reaches under
    // `dir`, so that no second program drives the board there.
    void lock_under(std::filesystem::path dir) { lock_dir_ = std::move(dir); }

private:
    std::string path_;
    int fd_ = -1;
    std::filesystem::path lock_dir_;
    // Both bases detection looks at: /dev/port reaches every port.
    std::array<PortLock, 2> locks_;
    const PortLock* refused_ = nullptr;
    std::string refused_what_;
};

}  // namespace brennix::port
