#pragma once

#include <filesystem>

#include "port/LinuxServiceManager.h"
#include "port/Platform.h"
#include "port/PortBackend.h"

namespace brennix::port {

// The port component's platform on Linux. A user program needs a driver
// here, so the component opens the "driver device", which is the chosen
// backend: the four control requests are decoded and carried out with the
// backend's byte accesses (word and double word as consecutive byte ports,
// little-endian). Direct access is what the backend grants; where it refuses
// (ppdev, /dev/port, a port server) the request fails and the component
// stays on requests.
class LinuxPlatform final : public Platform {
public:
    explicit LinuxPlatform(PortBackend& backend, std::filesystem::path root = "/");
    ~LinuxPlatform() override;

    bool needs_driver() const override { return true; }
    std::string driver_file_path(std::string_view service_name) const override;
    ServiceManager& service_manager() override { return services_; }
    DeviceHandle open_device(std::string_view name, SystemError& last_error) override;
    void close_device(DeviceHandle device) override;
    bool device_io_control(DeviceHandle device, std::uint32_t code, const void* in,
                           std::uint32_t in_size, void* out, std::uint32_t out_size,
                           std::uint32_t& bytes_returned) override;
    PortBackend& port_instructions() override { return backend_; }

    LinuxServiceManager& services() { return services_; }
    bool device_open() const { return open_; }
    // What the last failed open of the device met: the backend's attach
    // error, 0 when the last open worked.
    int last_open_error() const { return last_open_error_; }

private:
    static constexpr DeviceHandle device_handle = 1;

    PortBackend& backend_;
    LinuxServiceManager services_;
    bool open_ = false;
    int last_open_error_ = 0;
};

}  // namespace brennix::port
