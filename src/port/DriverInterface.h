#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "port/ddkint.h"

namespace brennix::port {

// What the port component and the port driver agree on: the device, the
// service, the four control requests and the 12-byte port request.

inline constexpr std::string_view DriverDeviceName = "\\\\.\\PIODRV";
inline constexpr std::string_view DriverServiceName = "piodrv";

// Access widths; the ordinal travels in the port request.
enum class TPIOCode : std::uint32_t { PIO_BYTE = 0, PIO_WORD = 1, PIO_DWORD = 2 };

inline constexpr std::uint32_t PortDeviceType = 0x80FF;
inline constexpr std::uint32_t MethodBuffered = 0;
inline constexpr std::uint32_t AnyAccess = 0;

enum class PortRequestFunction : std::uint32_t {
    ReadPort = 1,
    WritePort = 2,
    DirectAccessOn = 3,
    DirectAccessOff = 4,
};

constexpr std::uint32_t port_control_code(PortRequestFunction f)
{
    return CTL_CODE(PortDeviceType, static_cast<std::uint32_t>(f), MethodBuffered, AnyAccess);
}

inline constexpr std::uint32_t IOCTL_READ_PORT = port_control_code(PortRequestFunction::ReadPort);
inline constexpr std::uint32_t IOCTL_WRITE_PORT = port_control_code(PortRequestFunction::WritePort);
inline constexpr std::uint32_t IOCTL_DIRECT_ON =
    port_control_code(PortRequestFunction::DirectAccessOn);
inline constexpr std::uint32_t IOCTL_DIRECT_OFF =
    port_control_code(PortRequestFunction::DirectAccessOff);

static_assert(IOCTL_READ_PORT == 0x80FF0004 && IOCTL_WRITE_PORT == 0x80FF0008 &&
              IOCTL_DIRECT_ON == 0x80FF000C && IOCTL_DIRECT_OFF == 0x80FF0010);

inline constexpr std::uint32_t PortRequestSize = 12;
inline constexpr std::uint32_t PortReadReplySize = 4;

using PortRequestBytes = std::array<std::uint8_t, PortRequestSize>;

// Little-endian, whatever the host's byte order.
constexpr void put_le32(std::uint8_t* at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        at[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

constexpr std::uint32_t get_le32(const std::uint8_t* at)
{
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
        v |= std::uint32_t{at[i]} << (8 * i);
    return v;
}

struct PortRequest {
    std::uint32_t port = 0;
    std::uint32_t width = 0;  // TPIOCode ordinal, passed on unchecked
    std::uint32_t value = 0;
};

constexpr PortRequestBytes encode_port_request(const PortRequest& r)
{
    PortRequestBytes bytes{};
    put_le32(bytes.data() + 0, r.port);
    put_le32(bytes.data() + 4, r.width);
    put_le32(bytes.data() + 8, r.value);
    return bytes;
}

constexpr PortRequest decode_port_request(const std::uint8_t* bytes)
{
    return {get_le32(bytes + 0), get_le32(bytes + 4), get_le32(bytes + 8)};
}

// Number of consecutive byte ports an access of this width covers; 0 for a
// width that is none of the three.
constexpr unsigned width_bytes(std::uint32_t width)
{
    switch (width) {
    case static_cast<std::uint32_t>(TPIOCode::PIO_BYTE): return 1;
    case static_cast<std::uint32_t>(TPIOCode::PIO_WORD): return 2;
    case static_cast<std::uint32_t>(TPIOCode::PIO_DWORD): return 4;
    }
    return 0;
}

}  // namespace brennix::port
