#pragma once

#include "link/Link.h"

namespace brennix::link {

// The data and status register of one shift or read loop, held in locals:
// after every port call the compiler would otherwise reload each member the
// call might have changed.
struct Link::Lines {
    port::TPortIO& io;
    core::Clock& clock;
    std::uint16_t data;
    std::uint16_t status;

    std::uint8_t read() { return static_cast<std::uint8_t>(~io.ReadPortByte(data)); }
    void write(std::uint8_t v) { io.WritePortByte(data, static_cast<std::uint8_t>(~v)); }
    // One phase of a clock line: the level, then its hold time.
    void phase(std::uint8_t v)
    {
        write(v);
        clock.delay_loop(clock_phase_delay);
    }
    std::uint8_t serial_bit()
    {
        return (io.ReadPortByte(status) & status_serial_out) != 0 ? 1 : 0;
    }
};

inline Link::Lines Link::lines() { return {io_, clock_, state_.port_data, state_.port_status}; }

}  // namespace brennix::link
