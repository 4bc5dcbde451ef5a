#pragma once

#include <array>
#include <cstdint>

#include "port/PortBackend.h"

namespace brennix::port {

// Ports that are plain memory: every port reads back what was last written
// to it. In-process, so direct access is a plain call. For tests and
// benchmarks, and for trying the program with nothing attached.
class MemoryBackend final : public PortBackend {
public:
    std::uint8_t inb(std::uint16_t port) override
    {
        ++reads;
        return memory[port];
    }
    void outb(std::uint16_t port, std::uint8_t value) override
    {
        ++writes;
        memory[port] = value;
    }
    bool grant_direct_access(bool) override { return true; }

    std::array<std::uint8_t, 0x10000> memory{};
    std::uint64_t reads = 0;
    std::uint64_t writes = 0;
};

}  // namespace brennix::port
