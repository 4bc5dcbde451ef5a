#include "sim/Eeprom.h"

#include <algorithm>

namespace brennix::sim {

Eeprom::Eeprom(const PartInfo& info, ChipOptions options) : SocketChip(info, options) {}

void Eeprom::apply(const SocketState& socket, core::Clock::Duration now, EventLog& log)
{
    const ChipPins p = decode(socket);
    check_voltages(socket, now, log, p.address);
    if (busy_ && now >= busy_until_)
        busy_ = false;

    Cycle cycle = Cycle::none;
    if (!p.powered) {
        mode_ = ChipMode::unpowered;
    } else if (p.ce) {
        mode_ = ChipMode::standby;
    } else if (!p.ctl) {
        if (p.oe_volts >= erase_volts_min) {
            mode_ = ChipMode::chip_erase;
            cycle = Cycle::erase;
        } else if (p.oe) {
            mode_ = ChipMode::write;
            cycle = Cycle::write;
        } else {
            mode_ = ChipMode::write_inhibit;
        }
    } else {
        mode_ = p.oe ? ChipMode::output_disable : ChipMode::read;
    }

    if (cycle_ != Cycle::none && cycle_ != cycle)
        finish(p, now, log);
    if (cycle != Cycle::none) {
        // The address is taken when the write begins, the data while it lasts.
        if (cycle_ == Cycle::none) {
            cycle_ = cycle;
            start_ = now;
            cycle_address_ = p.address;
            cycle_volts_ = cycle == Cycle::erase ? p.oe_volts : 5.0f;
        }
        cycle_data_ = p.data;
    }

    // Toggle bit: DQ6 changes with every read while a write cycle runs.
    const bool reading = mode_ == ChipMode::read || mode_ == ChipMode::write_inhibit;
    if (reading && !reading_ && busy_)
        toggle_ ^= 0x40;
    reading_ = reading;
    address_ = p.address;
}

void Eeprom::finish(const ChipPins& p, core::Clock::Duration now, EventLog& log)
{
    const Cycle cycle = cycle_;
    cycle_ = Cycle::none;
    const ProgrammingPulse pulse{.kind = cycle == Cycle::erase ? PulseKind::chip_erase : PulseKind::write,
                                 .start = start_, .length = now - start_, .address = cycle_address_,
                                 .data = cycle_data_, .volts = cycle_volts_};
    log.record(pulse);
    // Only a rising /CE or /WE completes a write; /OE falling (or the erase
    // voltage leaving /OE) or the power going away abandons it.
    const bool committed = p.powered && (p.ce || p.ctl);
    if (!committed)
        return;
    switch (cycle) {
    case Cycle::none:
        return;
    case Cycle::write:
        if (busy_)
            return;  // ignored while the previous write cycle runs
        contents_[cycle_address_] = cycle_data_;
        busy_ = true;
        busy_until_ = options_.write_never_finishes ? core::Clock::Duration::max() : now + info_.busy;
        busy_data_ = cycle_data_;
        return;
    case Cycle::erase:
        if (pulse.length_ms() < info_.min_pulse_ms) {
            log.record(HardwareEvent{.kind = HardwareEventKind::short_pulse, .at = now,
                                     .address = cycle_address_, .pin = 0, .volts = cycle_volts_});
            return;
        }
        if (cycle_data_ == 0xFF)
            std::fill(contents_.begin(), contents_.end(), 0xFF);
        return;
    }
}

ChipOutput Eeprom::output(core::Clock::Duration now)
{
    if (busy_ && now >= busy_until_)
        busy_ = false;
    if (mode_ != ChipMode::read && mode_ != ChipMode::write_inhibit)
        return {};
    if (busy_) {
        // Data polling: DQ7 answers the complement of the byte being written.
        const auto polled = static_cast<std::uint8_t>((~busy_data_ & 0x80) | toggle_ | (busy_data_ & 0x3F));
        return {.driving = true, .value = polled};
    }
    return {.driving = true, .value = deliver(contents_[address_])};
}

}  // namespace brennix::sim
