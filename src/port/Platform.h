#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "port/DriverInterface.h"
#include "port/PortBackend.h"
#include "port/ddkint.h"

namespace brennix::port {

using DeviceHandle = std::intptr_t;
inline constexpr DeviceHandle INVALID_HANDLE_VALUE = -1;

// What the port component needs from the operating system: the family test,
// the driver service register, the driver device with its control requests,
// and the processor's port instructions for when the process may run them.
class Platform {
public:
    virtual ~Platform() = default;

    // True where a user program may not execute port instructions of its own
    // and goes through the driver device; false where it may.
    virtual bool needs_driver() const = 0;

    // The driver file registered for the service of that name.
    virtual std::string driver_file_path(std::string_view service_name) const = 0;
    virtual ServiceManager& service_manager() = 0;

    // Returns the device handle, or INVALID_HANDLE_VALUE, and sets last_error
    // to 0 or the error code of the open.
    virtual DeviceHandle open_device(std::string_view name, SystemError& last_error) = 0;
    virtual void close_device(DeviceHandle device) = 0;

    // One synchronous control request. True when the device carried it out;
    // bytes_returned counts what it wrote to out. A port path that broke
    // raises PortError instead of answering.
    virtual bool device_io_control(DeviceHandle device, std::uint32_t code, const void* in,
                                   std::uint32_t in_size, void* out, std::uint32_t out_size,
                                   std::uint32_t& bytes_returned) = 0;

    // The port instructions this process runs itself once direct access is
    // granted (or always, where no driver is needed).
    virtual PortBackend& port_instructions() = 0;
};

// A port access of the given width as consecutive byte ports, little-endian.
// A width that is none of the three, or an access reaching past port 0xFFFF,
// touches nothing; such a read gives 0.
std::uint32_t port_in(PortBackend& ports, std::uint32_t port, std::uint32_t width);
void port_out(PortBackend& ports, std::uint32_t port, std::uint32_t width, std::uint32_t value);
// Whether an access of that width at that port is one port_in/port_out carries out.
constexpr bool port_access_valid(std::uint32_t port, std::uint32_t width)
{
    const unsigned n = width_bytes(width);
    return n != 0 && port <= 0x10000u - n;
}

}  // namespace brennix::port
