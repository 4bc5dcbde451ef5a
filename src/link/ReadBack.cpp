/*
 * Reads chip bytes back through the board's serial register and packs the same work for a port
 * that can run it itself. The register accesses of a read are made either way; when the port
 * accepts the sequence, the byte comes from its answer queue instead of the status bit. That queue
 * is shared by reads and byte programming, so answers must be taken in the order they were asked
 * for. The control words sent as arguments have to match the ones the accesses latch.
 */
#include "link/Link.h"
#include "link/Lines.h"

#include <algorithm>
#include <array>

namespace brennix::link {

// The read-back register shows D7 before the first clock and the next lower
// line after each one; the status bit is used as read.
std::uint8_t Link::shift_in_byte()
{
    const bool described = io_.PortBeginSequence(port::PortBackend::Sequence::ShiftIn, nullptr, 0);
    Lines lines = this->lines();
    std::uint8_t r = 0;
    for (int bit = 0; bit < 8; ++bit) {
        std::uint8_t v = lines.read();
        r = static_cast<std::uint8_t>(r | lines.serial_bit());
        // No shift follows the last bit, so the first bit read ends up as D7: 1,0,1,0,1,0,1,0
        // builds 1, 2, 5, 10, 21, 42, 85 and then 170, which is 0xAA.
        if (bit != 7)
            r = static_cast<std::uint8_t>(r << 1);
        v = static_cast<std::uint8_t>(v & ~line::data_drive);
        lines.write(v);
        v = static_cast<std::uint8_t>(v | line::read_clock);
        lines.phase(v);
        v = static_cast<std::uint8_t>(v & ~line::read_clock);
        lines.phase(v);
    }
    // When the port took the sequence, the bits gathered above are not the result and r is
    // dropped.
    if (described) {
        io_.PortEndSequence();
        return io_.PortNextAnswer();
    }
    return r;
}

// The latch lets go of the data lines before the chip is enabled, and the
// chip is selected before its outputs are: /CE and /OE high, /CE low, then
// the stored read pattern.
std::uint8_t Link::read_byte(std::int32_t address)
{
    // The answer taken is the oldest one waiting, so bytes requested earlier must be collected
    // first or this returns one of them.
    std::uint8_t r = 0;
    return request_byte(address, r) ? io_.PortNextAnswer() : r;
}

// Without a port that takes the sequence, the byte read here is lost and no answer is queued for
// it.
void Link::request_byte(std::int32_t address)
{
    std::uint8_t unused = 0;
    request_byte(address, unused);
}

std::uint8_t Link::take_byte() { return io_.PortNextAnswer(); }

void Link::request_bytes(std::int32_t first, std::int32_t count, bool step_first, std::uint8_t keep_mask,
                         std::uint8_t keep_value)
{
    // One set of words serves the whole run because control_word looks only at A10 and above:
    // 0x1C00 to 0x1FFF give the same words, while the board's counter supplies the lower lines.
    const auto w = read_words(first);
    const std::uint8_t args[] = {w[0], w[1], w[2], w[3], w[4], w[5], w[6], w[7],
                                 static_cast<std::uint8_t>(first), static_cast<std::uint8_t>(first >> 8),
                                 static_cast<std::uint8_t>(count), step_first ? std::uint8_t{1} : std::uint8_t{0},
                                 keep_mask, keep_value};
    const bool described = io_.PortBeginSequence(port::PortBackend::Sequence::ReadRun, args, sizeof args);
    for (std::int32_t address = first; address < first + count; ++address) {
        if (address != first || step_first)
            step_address(address, step_mode::one);
        request_byte(address);
        // With a mask of 0x3F and a value of 0 this holds at every 64th address; a value with bits
        // outside the mask never matches.
        if ((address & keep_mask) == keep_value) {
            port_write(state_.port_data, port_read(state_.port_data));
            port_write(state_.port_control, port_read(state_.port_control));
        }
    }
    if (described)
        io_.PortEndSequence();
}

// The order must stay that of the latches in request_byte: both select bits high, one high, the
// plain read pattern, then idle.
std::array<std::uint8_t, 8> Link::read_words(std::int32_t address) const
{
    const auto [h, l] = row().read_ctl;
    const ControlWord w3 = control_word(state_.type_index, address, static_cast<std::uint8_t>(h | 0x03), l);
    const ControlWord w2 = control_word(state_.type_index, address, static_cast<std::uint8_t>(h | 0x02), l);
    const ControlWord w = control_word(state_.type_index, address, h, l);
    const ControlWord idle = read_idle_word(address);
    return {w3.high, w3.low, w2.high, w2.low, w.high, w.low, idle.high, idle.low};
}

// The byte in r counts only when this answers false.
bool Link::request_byte(std::int32_t address, std::uint8_t& r)
{
    const auto [h, l] = row().read_ctl;
    const auto args = read_words(address);
    const bool described = io_.PortBeginSequence(port::PortBackend::Sequence::ReadByte, args.data(), args.size());
    data_drive(false);
    set_control(address, static_cast<std::uint8_t>(h | 0x03), l);
    set_control(address, static_cast<std::uint8_t>(h | 0x02), l);
    set_control(address, h, l);
    r = shift_in_byte();
    set_read_idle(address);
    if (described)
        io_.PortEndSequence();
    return described;
}

// Types 1 to 3 keep their read pattern applied between bytes; the others
// deselect the chip.
void Link::set_read_idle(std::int32_t address)
{
    const ControlWord w = read_idle_word(address);
    shift_out_pair(w.high, w.low, true);
}

ControlWord Link::read_idle_word(std::int32_t address) const
{
    const auto [h, l] = row().read_ctl;
    // The 0x02 added to the low byte is lost for layouts that drop that byte, such as types 15 and
    // 16.
    const std::uint8_t high = state_.type_index >= 4 ? static_cast<std::uint8_t>(h | 0x03) : h;
    return control_word(state_.type_index, address, high, static_cast<std::uint8_t>(l | 0x02));
}

void Link::set_program_idle(std::int32_t address)
{
    const auto [h, l] = row().idle_ctl;
    set_control(address, static_cast<std::uint8_t>(h | 0x03), static_cast<std::uint8_t>(l | 0x02));
}

port::PortBackend::ByteProgramming Link::begin_program_byte(const ByteProgram& p)
{
    // Three bytes, lowest first: 50 ms is 50000 or 0xC350, sent as 0x50, 0xC3, 0x00. Times beyond
    // 0xFFFFFF microseconds, about 16.8 s, are sent as that limit.
    const auto us = [](std::chrono::microseconds t) {
        const auto n = static_cast<std::uint32_t>(std::min<std::int64_t>(t.count(), 0xFFFFFF));
        return std::array<std::uint8_t, 3>{static_cast<std::uint8_t>(n), static_cast<std::uint8_t>(n >> 8),
                                           static_cast<std::uint8_t>(n >> 16)};
    };
    // As pause() takes delay_loop's time: whole microseconds, rounded up.
    const auto settle = [](std::int32_t n) {
        const auto t = std::chrono::ceil<std::chrono::microseconds>(core::delay_count_duration * n).count();
        return static_cast<std::uint8_t>(std::clamp<std::int64_t>(t, 0, 255));
    };
    // Both counts travel as single bytes, so a value that would be cut is refused before anything
    // reaches the port.
    if (p.attempts < 1 || p.attempts > 255 || p.over_below < 0 || p.over_below > 255)
        return port::PortBackend::ByteProgramming::Unavailable;
    const auto pulse = us(p.pulse);
    const auto over = us(p.over);
    const std::uint8_t args[port::PortBackend::program_byte_args] = {
        p.idle.high, p.idle.low, p.program.high, p.program.low, p.verify.high, p.verify.low,
        p.over_end.high, p.over_end.low, p.byte, pulse[0], pulse[1], pulse[2], over[0], over[1], over[2],
        static_cast<std::uint8_t>(p.attempts), static_cast<std::uint8_t>(p.over_below),
        settle(p.drive_settle), settle(p.verify_settle)};
    return io_.PortBeginProgramByte(args);
}

Link::ProgramAnswer Link::take_program_answer()
{
    // A programmed byte uses up two answers, the value first; taking only one would shift every
    // later answer by one place.
    const std::uint8_t value = io_.PortNextAnswer();
    const std::uint8_t attempt = io_.PortNextAnswer();
    return {.value = value, .attempt = attempt};
}

}  // namespace brennix::link
