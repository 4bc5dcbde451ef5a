/*
 * Maps socket pins to chip signals and keeps the contents and damage state the chip models share.
 * The constructor builds the pin map and masks once from the part's pinout; decode and
 * check_voltages then use them on each socket state. High voltage in the wrong place or above the
 * rating sets damaged_, after which deliver corrupts the bytes passing through it. Contents
 * themselves are not changed by damage.
 */
#include "sim/SocketChip.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace brennix::sim {

SocketChip::SocketChip(const PartInfo& info, ChipOptions options)
    : info_(info), options_(options), contents_(info.size, 0xFF)
{
    const std::size_t n = info.pinout.size();
    for (std::size_t pin = 1; pin <= n; ++pin) {
        const std::uint8_t s = socket_pin(n, pin);
        const Signal sig = info.pinout[pin - 1];
        if (s == 0)
            continue;
        // Bit n stands for socket pin n, so bit 0 is unused and 28 pins fit in 32 bits.
        package_pins_ |= 1u << s;
        const auto code = static_cast<std::uint8_t>(sig);
        if (sig <= Signal::a19)
            address_pin_[code] = s;
        else if (sig <= Signal::d7)
            data_pin_[code - static_cast<std::uint8_t>(Signal::d0)] = s;
        else if (sig == Signal::ce)
            ce_pin_ = s;
        else if (sig == Signal::oe || sig == Signal::oe_vpp)
            oe_pin_ = s;
        else if (sig == Signal::we || sig == Signal::pgm)
            ctl_pin_ = s;
        else if (sig == Signal::vcc)
            vcc_pin_ = s;
        // Kept out of the chain above because a combined /OE and Vpp pin has to set both oe_pin_
        // and vpp_pin_.
        if (sig == Signal::vpp || sig == Signal::oe_vpp)
            vpp_pin_ = s;
        // 28xx chip erase takes its high voltage on /OE.
        if (sig == Signal::vpp || sig == Signal::oe_vpp ||
            (sig == Signal::oe && info.family == ChipFamily::eeprom))
            hv_allowed_ |= 1u << s;
        // Supply pins count as signals too; high voltage on an unconnected or ground pin is logged
        // without causing damage.
        if (sig != Signal::nc && sig != Signal::gnd)
            signal_pins_ |= 1u << s;
    }
}

void SocketChip::load(std::span<const std::uint8_t> bytes)
{
    // Checked before anything is copied, so a refused image leaves the contents as they were. A
    // shorter one is padded with 0xFF, and an empty one blanks the chip.
    if (bytes.size() > contents_.size())
        throw std::invalid_argument(std::string(info_.part) + " holds " +
                                    std::to_string(contents_.size()) + " bytes, not " +
                                    std::to_string(bytes.size()));
    std::fill(std::copy(bytes.begin(), bytes.end(), contents_.begin()), contents_.end(), 0xFF);
}

ChipPins SocketChip::decode(const SocketState& socket) const
{
    const auto& v = socket.volts;
    // A control the part lacks reads high, which is inactive for the active-low inputs.
    const auto level = [&](std::uint8_t pin) { return pin == 0 || v[pin] >= logic_threshold; };
    ChipPins p;
    p.powered = vcc_pin_ != 0 && v[vcc_pin_] >= 4.5f;
    for (std::size_t i = 0; i < address_pin_.size(); ++i)
        if (address_pin_[i] != 0 && v[address_pin_[i]] >= logic_threshold)
            p.address |= 1u << i;
    // The mask works for sizes that are powers of two: 2048 keeps 11 address bits. It also keeps
    // the address inside contents_.
    p.address &= info_.size - 1;
    p.data = socket.data;
    p.ce = level(ce_pin_);
    p.oe = level(oe_pin_);
    p.ctl = level(ctl_pin_);
    p.vpp = vpp_pin_ ? v[vpp_pin_] : 0.0f;
    p.oe_volts = oe_pin_ ? v[oe_pin_] : 0.0f;
    return p;
}

void SocketChip::check_voltages(const SocketState& socket, core::Clock::Duration now,
                                EventLog& log, std::uint32_t address)
{
    std::uint32_t wrong = 0;
    bool over = false;
    float over_volts = 0;
    std::uint8_t over_pin = 0;
    for (std::uint8_t pin = 1; pin <= socket_pins; ++pin) {
        const std::uint32_t bit = 1u << pin;
        // Voltages on socket pins the package doesn't reach are ignored.
        if (!(package_pins_ & bit) || socket.volts[pin] < high_voltage)
            continue;
        if (!(hv_allowed_ & bit)) {
            wrong |= bit;
        } else if (socket.volts[pin] > info_.vpp_max) {
            over = true;
            over_volts = socket.volts[pin];
            over_pin = pin;
        }
    }

    // Only newly wrong pins are reported. If pin 2 was wrong before and pins 2 and 3 are now, pin
    // 3 alone is logged; a pin that recovers and goes wrong again is logged again.
    const std::uint32_t fresh = wrong & ~wrong_now_;
    for (std::uint8_t pin = 1; pin <= socket_pins; ++pin) {
        if (!(fresh & (1u << pin)))
            continue;
        log.record(HardwareEvent{.kind = HardwareEventKind::vpp_on_wrong_pin, .at = now,
                                 .address = address, .pin = pin, .volts = socket.volts[pin]});
        // An input rated for logic levels does not survive a programming voltage.
        if (signal_pins_ & (1u << pin)) {
            damaged_ = true;
            log.record(HardwareEvent{.kind = HardwareEventKind::overvoltage_damage, .at = now,
                                     .address = address, .pin = pin, .volts = socket.volts[pin]});
        }
    }
    // An overvoltage that lasts over many calls is logged once, when it begins.
    if (over && !over_now_) {
        damaged_ = true;
        log.record(HardwareEvent{.kind = HardwareEventKind::overvoltage_damage, .at = now,
                                 .address = address, .pin = over_pin, .volts = over_volts});
    }
    // Stored after the comparisons, which need the previous call's state.
    wrong_now_ = wrong;
    over_now_ = over;
}

// The SplitMix64 mixing step. It keeps no state, and neighbouring inputs such as adjacent
// addresses give unrelated results.
std::uint64_t SocketChip::mix(std::uint64_t x)
{
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

std::uint8_t SocketChip::deliver(std::uint8_t value)
{
    if (!damaged_)
        return value;
    // The counter makes repeated reads of one byte differ, while the same seed and order of reads
    // repeat the same errors.
    const std::uint64_t r = mix(options_.seed ^ mix(++read_count_));
    // Each bit wrong one time in eight.
    const auto flips = static_cast<std::uint8_t>(r & (r >> 8) & (r >> 16));
    return static_cast<std::uint8_t>(value ^ flips);
}

}  // namespace brennix::sim
