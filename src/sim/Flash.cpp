/*
 * Models a flash chip that is driven by sequences of bus writes and reports its own progress.
 * apply captures a write while it lasts and, when it ends, logs it and hands it to command, which
 * moves the command state one step and may start a program or erase. While one runs, output
 * returns status bits in place of the array. Both apply and output call settle first, so an
 * operation can end through time alone, with no pin change.
 */
#include "sim/Flash.h"

#include <algorithm>

namespace brennix::sim {

Flash::Flash(const PartInfo& info, ChipOptions options)
    : SocketChip(info, options), command_mask_(options.command_address_mask)
{
}

void Flash::settle(core::Clock::Duration now)
{
    // With busy_forever_ set, the deadline is ignored and the chip stays busy.
    if (busy_ != Busy::none && !busy_forever_ && now >= busy_until_)
        busy_ = Busy::none;
}

void Flash::apply(const SocketState& socket, core::Clock::Duration now, EventLog& log)
{
    const ChipPins p = decode(socket);
    check_voltages(socket, now, log, p.address);
    settle(now);

    bool write = false;
    if (!p.powered)
        mode_ = ChipMode::unpowered;
    else if (p.ce)
        mode_ = ChipMode::standby;
    else if (!p.oe)
        mode_ = ChipMode::read;  // /OE low locks writes out
    else if (!p.ctl) {
        mode_ = ChipMode::write;
        write = true;
    } else
        mode_ = ChipMode::output_disable;

    if (writing_ && !write) {
        writing_ = false;
        log.record(ProgrammingPulse{.kind = PulseKind::write, .start = start_, .length = now - start_,
                                    .address = write_address_, .data = write_data_, .volts = 5.0f});
        // A write counts when /CE or /WE rises with power on; /OE falling abandons it. Writes that
        // end while an operation runs are logged but not obeyed.
        if (p.powered && (p.ce || p.ctl) && busy_ == Busy::none)
            command(write_address_, write_data_, now);
    }
    if (write) {
        if (!writing_) {
            writing_ = true;
            start_ = now;
            // The address is held from the start of the write, while the data follows the bus
            // until the end.
            write_address_ = p.address;
        }
        write_data_ = p.data;
    }

    const bool reading = mode_ == ChipMode::read;
    // The bit flips on entry to read mode, so repeated calls within one read leave it steady and
    // two separate reads differ.
    if (reading && !reading_ && busy_ != Busy::none)
        toggle_ ^= 0x40;
    reading_ = reading;
    address_ = p.address;
}

void Flash::command(std::uint32_t address, std::uint8_t data, core::Clock::Duration now)
{
    // Must come before the reset test: here 0xF0 is a byte to store, not a command.
    if (command_ == Command::program) {
        command_ = Command::read;
        // Old 0xF0 with data 0x3C leaves 0x30. The array changes at once, but reads show status
        // until program_time is over.
        contents_[address] &= data;  // flash only clears bits
        busy_ = Busy::program;
        busy_until_ = now + program_time;
        busy_data_ = data;
        return;
    }
    if (data == 0xF0) {
        command_ = Command::read;
        return;
    }
    // Both sides are masked, so unused address lines don't matter. With mask 0x7FF the unlock
    // addresses become 0x555 and 0x2AA, and a write to 0x1555 matches the first.
    const std::uint32_t a = address & command_mask_;
    const bool at5555 = a == (0x5555 & command_mask_);
    const bool at2aaa = a == (0x2AAA & command_mask_);
    switch (command_) {
    case Command::read:
        command_ = at5555 && data == 0xAA ? Command::unlock1 : Command::read;
        return;
    case Command::unlock1:
        command_ = at2aaa && data == 0x55 ? Command::unlock2 : Command::read;
        return;
    // The third write picks the operation. A wrong address or byte drops the whole sequence, and
    // it must start again from the first unlock write.
    case Command::unlock2:
        command_ = !at5555 ? Command::read
                 : data == 0x80 ? Command::erase_setup
                 : data == 0xA0 ? Command::program
                                : Command::read;
        return;
    case Command::erase_setup:
        command_ = at5555 && data == 0xAA ? Command::erase_unlock1 : Command::read;
        return;
    case Command::erase_unlock1:
        command_ = at2aaa && data == 0x55 ? Command::erase_unlock2 : Command::read;
        return;
    case Command::erase_unlock2:
        command_ = Command::read;
        if (at5555 && data == 0x10) {
            busy_ = Busy::erase;
            busy_until_ = now + info_.busy;
            // An erase set never to finish leaves the contents untouched.
            busy_forever_ = options_.erase_never_finishes;
            // Nothing can read the array before the erase is done, so the
            // cells can take their final state at once.
            if (!busy_forever_)
                std::fill(contents_.begin(), contents_.end(), 0xFF);
        }
        return;
    case Command::program:
        return;
    }
}

ChipOutput Flash::output(core::Clock::Duration now)
{
    settle(now);
    if (mode_ != ChipMode::read)
        return {};
    switch (busy_) {
    case Busy::erase:
        return {.driving = true, .value = toggle_};  // DQ7 0 until the erase is done
    case Busy::program:
        // DQ7 is the complement of the requested byte's: for 0x35 it reads 1, so the status
        // alternates between 0x80 and 0xC0.
        return {.driving = true, .value = static_cast<std::uint8_t>((~busy_data_ & 0x80) | toggle_)};
    case Busy::none:
        break;
    }
    return {.driving = true, .value = deliver(contents_[address_])};
}

}  // namespace brennix::sim
