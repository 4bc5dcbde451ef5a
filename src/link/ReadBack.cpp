#include "link/Link.h"
#include "link/Lines.h"

namespace brennix::link {

// The read-back register shows D7 before the first clock and the next lower
// line after each one; the status bit is used as read.
std::uint8_t Link::shift_in_byte()
{
    Lines lines = this->lines();
    std::uint8_t r = 0;
    for (int bit = 0; bit < 8; ++bit) {
        std::uint8_t v = lines.read();
        r = static_cast<std::uint8_t>(r | lines.serial_bit());
        if (bit != 7)
            r = static_cast<std::uint8_t>(r << 1);
        v = static_cast<std::uint8_t>(v & ~line::data_drive);
        lines.write(v);
        v = static_cast<std::uint8_t>(v | line::read_clock);
        lines.phase(v);
        v = static_cast<std::uint8_t>(v & ~line::read_clock);
        lines.phase(v);
    }
    return r;
}

// The latch lets go of the data lines before the chip is enabled, and the
// chip is selected before its outputs are: /CE and /OE high, /CE low, then
// the stored read pattern.
std::uint8_t Link::read_byte(std::int32_t address)
{
    const auto [h, l] = row().read_ctl;
    data_drive(false);
    set_control(address, static_cast<std::uint8_t>(h | 0x03), l);
    set_control(address, static_cast<std::uint8_t>(h | 0x02), l);
    set_control(address, h, l);
    const std::uint8_t r = shift_in_byte();
    set_read_idle(address);
    return r;
}

// Types 1 to 3 keep their read pattern applied between bytes; the others
// deselect the chip.
void Link::set_read_idle(std::int32_t address)
{
    const auto [h, l] = row().read_ctl;
    const std::uint8_t high = state_.type_index >= 4 ? static_cast<std::uint8_t>(h | 0x03) : h;
    set_control(address, high, static_cast<std::uint8_t>(l | 0x02));
}

void Link::set_program_idle(std::int32_t address)
{
    const auto [h, l] = row().idle_ctl;
    set_control(address, static_cast<std::uint8_t>(h | 0x03), static_cast<std::uint8_t>(l | 0x02));
}

}  // namespace brennix::link
