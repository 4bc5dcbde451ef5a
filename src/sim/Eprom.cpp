/*
 * Models programming and reading a UV EPROM from the pin states of its socket. Each apply call
 * picks a mode from the pin levels, works out the cell address and opens or closes the current
 * programming pulse. A closed pulse goes to end_pulse, which logs it and credits its length to the
 * bits it should clear; a bit flips once its collected time reaches a threshold computed from the
 * chip's seed. output answers from the mode and address that the last apply left behind, so a new
 * socket state has to be applied before it is read.
 */
#include "sim/Eprom.h"

#include <algorithm>
#include <cmath>

namespace brennix::sim {

Eprom::Eprom(const PartInfo& info, ChipOptions options) : SocketChip(info, options) {}

ChipMode Eprom::decode_mode(const ChipPins& p) const
{
    if (!p.powered)
        return ChipMode::unpowered;
    const bool hv = p.vpp >= high_voltage;
    switch (info_.style) {
    // With Vpp up, /CE is the pulse input and active high: high with /OE high programs, low with
    // /OE low verifies, and the two mixed cases inhibit.
    case EpromStyle::ce_pgm_high:
        if (!hv)
            return p.ce ? ChipMode::standby : p.oe ? ChipMode::output_disable : ChipMode::read;
        if (p.ce)
            return p.oe ? ChipMode::program : ChipMode::program_inhibit;
        return p.oe ? ChipMode::program_inhibit : ChipMode::program_verify;
    case EpromStyle::vpp_on_oe:
        // Vpp shares /OE, so verify is a plain read after the pulse.
        if (hv)
            return p.ce ? ChipMode::program_inhibit : ChipMode::program;
        return p.ce ? ChipMode::standby : p.oe ? ChipMode::output_disable : ChipMode::read;
    case EpromStyle::pgm_pin:
        if (!hv)
            return p.ce ? ChipMode::standby : p.oe ? ChipMode::output_disable : ChipMode::read;
        if (p.ce)
            return ChipMode::program_inhibit;
        // /OE low is tested before /PGM, so a verify wins even while /PGM is low.
        if (!p.oe)
            return ChipMode::program_verify;
        return p.ctl ? ChipMode::output_disable : ChipMode::program;
    case EpromStyle::ce_pulse:
        if (!hv)
            return p.ce ? ChipMode::standby : p.oe ? ChipMode::output_disable : ChipMode::read;
        if (!p.oe)
            return ChipMode::program_verify;
        return p.ce ? ChipMode::program_inhibit : ChipMode::program;
    case EpromStyle::paged:
        // Tested before Vpp, so the page register can be loaded with the programming voltage on or
        // off.
        if (!p.ce && p.oe && !p.ctl)
            return ChipMode::write;  // loads the page register
        if (!hv)
            return p.ce ? ChipMode::standby : p.oe ? ChipMode::output_disable : ChipMode::read;
        if (!p.oe)
            return ChipMode::program_verify;
        return p.ce ? ChipMode::program_inhibit : ChipMode::program;
    }
    return ChipMode::unpowered;
}

void Eprom::apply(const SocketState& socket, core::Clock::Duration now, EventLog& log)
{
    const ChipPins p = decode(socket);
    const bool was_powered = mode_ != ChipMode::unpowered;
    const std::uint32_t page_size = info_.size >> info_.page_bits;
    std::uint32_t address = p.address;
    // The page supplies the address bits above the pins. With size 65536 and page_bits 2,
    // page_size is 16384, so page 2 and pin address 0x0123 give 0x8123.
    if (info_.page_bits)
        address = (static_cast<std::uint32_t>(page_) * page_size) | (p.address & (page_size - 1));
    check_voltages(socket, now, log, address);

    mode_ = decode_mode(p);
    if (mode_ != ChipMode::unpowered && !was_powered)
        page_ = 0;

    // The page register takes the data lines on the rising edge of /WE or /CE.
    if (mode_ == ChipMode::write) {
        // Data is sampled again on each call while the write lasts, so the register gets the last
        // value seen before the edge.
        page_write_ = true;
        page_data_ = p.data;
    } else if (page_write_) {
        page_write_ = false;
        // If /CE and /WE are both still low, /OE falling ended the write and the page stays as it
        // was.
        if (p.ce || p.ctl)
            page_ = static_cast<std::uint8_t>(page_data_ & ((1u << info_.page_bits) - 1));
        // The address above was built with the old page and must be rebuilt before a read or pulse
        // uses it.
        address = (static_cast<std::uint32_t>(page_) * page_size) | (p.address & (page_size - 1));
    }
    address_ = address;

    if (mode_ == ChipMode::program) {
        // A change of address, data or voltage in mid-pulse splits it: the old part is credited to
        // the old values and a new pulse starts at the same instant. end_pulse must run first
        // because it reads pulse_.
        if (pulse_.active && (pulse_.address != address || pulse_.data != p.data ||
                              pulse_.volts != p.vpp))
            end_pulse(now, log);
        if (!pulse_.active)
            pulse_ = {.active = true, .start = now, .address = address, .data = p.data, .volts = p.vpp};
    } else if (pulse_.active) {
        // Leaving program mode for whatever reason, power loss included, ends the pulse and counts
        // its time.
        end_pulse(now, log);
    }
}

ChipOutput Eprom::output(core::Clock::Duration)
{
    if (mode_ != ChipMode::read && mode_ != ChipMode::program_verify)
        return {};
    return {.driving = true, .value = deliver(contents_[address_])};
}

void Eprom::end_pulse(core::Clock::Duration now, EventLog& log)
{
    pulse_.active = false;
    const auto length = now - pulse_.start;
    const ProgrammingPulse record{.kind = PulseKind::program, .start = pulse_.start, .length = length,
                                  .address = pulse_.address, .data = pulse_.data,
                                  .volts = pulse_.volts};
    log.record(record);
    const double ms = record.length_ms();
    // A short pulse is reported, but its time still counts towards the cells below.
    if (ms < info_.min_pulse_ms)
        log.record(HardwareEvent{.kind = HardwareEventKind::short_pulse, .at = now,
                                 .address = pulse_.address, .pin = 0, .volts = pulse_.volts});

    // Below its programming voltage a cell does not take charge worth
    // counting; above the rating it is damaged (check_voltages) but still
    // programs.
    if (pulse_.volts < info_.vpp - 0.5f)
        return;

    std::uint8_t& cell = contents_[pulse_.address];
    // Bits still 1 in the cell but 0 in the data. Cell 0xF0 with data 0x3C gives 0xC0, so bits 7
    // and 6 need charge; bits already 0 cannot return to 1 here.
    const auto to_clear = static_cast<std::uint8_t>(cell & ~pulse_.data);
    if (to_clear == 0)
        return;
    auto [it, fresh] = partial_.try_emplace(pulse_.address);
    auto& collected = it->second;
    if (fresh)
        collected.fill(0.0f);
    for (int bit = 0; bit < 8; ++bit) {
        if (!(to_clear & (1u << bit)))
            continue;
        // Time adds up over pulses at the same address: a bit that needs 2.5 ms stays 1 after two
        // 1 ms pulses and flips on the third.
        collected[bit] += static_cast<float>(ms);
        const double need = cell_need_ms(pulse_.address, bit);
        if (need >= 0 && collected[bit] >= need) {
            cell = static_cast<std::uint8_t>(cell & ~(1u << bit));
            collected[bit] = 0.0f;
        }
    }
    // The entry goes once no bit has time waiting. A weak bit keeps its time and so keeps the
    // entry.
    if (std::all_of(collected.begin(), collected.end(), [](float f) { return f == 0.0f; }))
        partial_.erase(it);
}

// Depends on seed, address and bit alone, so a cell has the same threshold at every pulse and
// weak_bits agrees with what programming does.
double Eprom::cell_need_ms(std::uint32_t address, int bit) const
{
    const std::uint64_t key = (static_cast<std::uint64_t>(address) << 3) | static_cast<unsigned>(bit);
    const std::uint64_t h = mix(options_.seed ^ mix(key));
    // The top 53 bits scaled to 0 up to, but not including, 1. A weak_cell_fraction of 0 therefore
    // makes no cell weak and 1 makes all of them weak.
    const double u = static_cast<double>(h >> 11) * 0x1.0p-53;
    const double w = static_cast<double>(mix(h) >> 11) * 0x1.0p-53;
    if (w < options_.weak_cell_fraction)
        return -1.0;
    // Most cells take a fraction of the typical time, a few need up to three
    // times, one in two hundred up to six times.
    double factor;
    // u = 0.475 gives factor 0.55, so with cell_ms 10 the bit needs 5.5 ms; u = 0.9725 gives
    // factor 2 and 20 ms.
    if (u < 0.95)
        factor = 0.2 + 0.7 * (u / 0.95);
    else if (u < 0.995)
        factor = 1.0 + 2.0 * ((u - 0.95) / 0.045);
    else
        factor = 3.0 + 3.0 * ((u - 0.995) / 0.005);
    return info_.cell_ms * factor;
}

std::uint8_t Eprom::weak_bits(std::uint32_t address) const
{
    if (options_.weak_cell_fraction <= 0.0 || address >= info_.size)
        return 0;
    std::uint8_t bits = 0;
    for (int bit = 0; bit < 8; ++bit)
        if (cell_need_ms(address, bit) < 0)
            bits = static_cast<std::uint8_t>(bits | (1u << bit));
    return bits;
}

void Eprom::uv_erase()
{
    // Collected pulse time must go with the contents, or half-programmed bits would flip early
    // after the erase. Damage and the page register are left alone.
    std::fill(contents_.begin(), contents_.end(), 0xFF);
    partial_.clear();
}

}  // namespace brennix::sim
