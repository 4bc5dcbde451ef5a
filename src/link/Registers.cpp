/*
 * Keeps the port addresses in the shared state and changes single lines by read-modify-write,
 * which the shift chain and read-back build on.
 */
#include "link/Link.h"

namespace brennix::link {

Link::Link(port::TPortIO& io, core::Clock& clock, core::AppState& state)
    : io_(io), clock_(clock), state_(state)
{
}

void Link::set_port_base(std::uint16_t base)
{
    // Base 0x378 puts status at 0x379 and control at 0x37A.
    state_.port_data = base;
    state_.port_status = static_cast<std::uint16_t>(base + 1);
    state_.port_control = static_cast<std::uint16_t>(base + 2);
}

// The other control bits are the port's own; they go back as read.
void Link::set_strobe_line(bool level)
{
    std::uint8_t v = port_read(state_.port_control);
    v = level ? static_cast<std::uint8_t>(v | control_strobe)
              : static_cast<std::uint8_t>(v & ~control_strobe);
    port_write(state_.port_control, v);
}

// One pulse latches IC2, IC4 and IC5 together, so a byte loaded earlier without a strobe reaches
// the outputs too.
void Link::strobe()
{
    set_strobe_line(true);
    delay_loop(clock_phase_delay);
    set_strobe_line(false);
    delay_loop(clock_phase_delay);
}

void Link::data_drive(bool on)
{
    // Read and write both complement, so the other seven lines keep their levels.
    std::uint8_t v = read_data_lines();
    v = on ? static_cast<std::uint8_t>(v | line::data_drive)
           : static_cast<std::uint8_t>(v & ~line::data_drive);
    write_data_lines(v);
    delay_loop(data_drive_delay);
}

void Link::settle_wait() { delay_loop(settle_delay); }

const devices::Teprom_daten& Link::row() const
{
    // An index past the table falls back to row 0, as in control_word.
    const std::uint8_t t = state_.type_index;
    return devices::device_row(t < devices::device_table.size() ? t : 0);
}

}  // namespace brennix::link
