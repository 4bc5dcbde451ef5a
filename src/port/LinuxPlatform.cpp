/*
 * Plays the driver device on top of a port backend: opening attaches the backend, control requests
 * become port accesses on it, and closing detaches it. The flag open_ ties these together, since
 * requests and closes are turned away without it or with a handle other than the fixed one. A
 * failed request gives just false, while a failed open also reports an errno value.
 */
#include "port/LinuxPlatform.h"

#include <cerrno>
#include <cstring>

namespace brennix::port {

LinuxPlatform::LinuxPlatform(PortBackend& backend, std::filesystem::path root)
    : backend_(backend), services_(std::move(root))
{
}

// The backend is held by reference and may still be attached here, so it must outlive this object.
LinuxPlatform::~LinuxPlatform()
{
    if (open_)
        close_device(device_handle);
}

std::string LinuxPlatform::driver_file_path(std::string_view) const
{
    return backend_.device_node();
}

DeviceHandle LinuxPlatform::open_device(std::string_view name, SystemError& last_error)
{
    if (name != DriverDeviceName) {
        last_error = ENOENT;
        return INVALID_HANDLE_VALUE;
    }
    // Opened without sharing, as the driver device is.
    if (open_) {
        last_error = EBUSY;
        return INVALID_HANDLE_VALUE;
    }
    // The flag open_ is set after attach has succeeded, so a failed open leaves nothing to close
    // and can be tried again.
    last_open_error_ = backend_.attach();
    if (last_open_error_ != 0) {
        last_error = static_cast<SystemError>(last_open_error_);
        return INVALID_HANDLE_VALUE;
    }
    open_ = true;
    last_error = 0;
    return device_handle;
}

void LinuxPlatform::close_device(DeviceHandle device)
{
    if (!open_ || device != device_handle)
        return;
    open_ = false;
    // The grant belongs to the open device; detach drops what is left of it.
    backend_.grant_direct_access(false);
    backend_.detach();
}

bool LinuxPlatform::device_io_control(DeviceHandle device, std::uint32_t code, const void* in,
                                      std::uint32_t in_size, void* out, std::uint32_t out_size,
                                      std::uint32_t& bytes_returned)
{
    bytes_returned = 0;
    if (!open_ || device != device_handle)
        return false;
    switch (code) {
    case IOCTL_READ_PORT: {
        if (in == nullptr || in_size < PortRequestSize || out == nullptr ||
            out_size < PortReadReplySize)
            return false;
        const PortRequest r = decode_port_request(static_cast<const std::uint8_t*>(in));
        // port_in would answer 0 for such an access, which the caller could not tell from a port
        // that reads 0.
        if (!port_access_valid(r.port, r.width))
            return false;
        std::uint8_t reply[PortReadReplySize];
        put_le32(reply, port_in(backend_, r.port, r.width));
        std::memcpy(out, reply, sizeof reply);
        bytes_returned = PortReadReplySize;
        return true;
    }
    case IOCTL_WRITE_PORT: {
        if (in == nullptr || in_size < PortRequestSize)
            return false;
        const PortRequest r = decode_port_request(static_cast<const std::uint8_t*>(in));
        if (!port_access_valid(r.port, r.width))
            return false;
        port_out(backend_, r.port, r.width, r.value);
        return true;
    }
    case IOCTL_DIRECT_ON: return backend_.grant_direct_access(true);
    // A backend that keeps the default grant_direct_access fails the request above and succeeds
    // here.
    case IOCTL_DIRECT_OFF: return backend_.grant_direct_access(false);
    }
    return false;
}

}  // namespace brennix::port
