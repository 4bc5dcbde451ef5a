/*
 * Splits a port access into single byte accesses at rising port numbers, lowest byte first: a
 * two-byte write of 0x1234 at 0x378 puts 0x34 at 0x378, then 0x12 at 0x379.
 */
#include "port/Platform.h"

namespace brennix::port {

std::uint32_t port_in(PortBackend& ports, std::uint32_t port, std::uint32_t width)
{
    if (!port_access_valid(port, width))
        return 0;
    std::uint32_t value = 0;
    const unsigned n = width_bytes(width);
    // The check above keeps port + i within 16 bits.
    for (unsigned i = 0; i < n; ++i)
        value |= std::uint32_t{ports.inb(static_cast<std::uint16_t>(port + i))} << (8 * i);
    return value;
}

void port_out(PortBackend& ports, std::uint32_t port, std::uint32_t width, std::uint32_t value)
{
    if (!port_access_valid(port, width))
        return;
    const unsigned n = width_bytes(width);
    for (unsigned i = 0; i < n; ++i)
        ports.outb(static_cast<std::uint16_t>(port + i), static_cast<std::uint8_t>(value >> (8 * i)));
}

}  // namespace brennix::port
