#include "link/Link.h"
#include "link/Lines.h"

namespace brennix::link {

namespace {
constexpr std::uint8_t without(std::uint8_t v, std::uint8_t mask)
{
    return static_cast<std::uint8_t>(v & ~mask);
}
}  // namespace

// MSB first; the register takes the serial line on the rising clock edge.
void Link::shift_out(std::uint8_t value, std::uint8_t clock_mask, bool strobe_after)
{
    Lines lines = this->lines();
    for (int bit = 0; bit < 8; ++bit) {
        const auto v = static_cast<std::uint8_t>((lines.read() & 0x7F) | (value & 0x80));
        lines.phase(v);
        lines.phase(static_cast<std::uint8_t>(v | clock_mask));
        lines.phase(without(v, clock_mask));
        value = static_cast<std::uint8_t>(value << 1);
    }
    if (strobe_after)
        strobe();
}

// IC4 and IC5 share the serial line, so where both bytes have the same bit
// one clocking of both registers together does for two.
void Link::shift_out_pair(std::uint8_t high, std::uint8_t low, bool strobe_after)
{
    constexpr std::uint8_t both_clocks = line::ic4_clock | line::ic5_clock;
    Lines lines = this->lines();
    auto clocking = [&lines](std::uint8_t v, std::uint8_t mask) {
        lines.phase(v);
        lines.phase(static_cast<std::uint8_t>(v | mask));
        lines.phase(without(v, mask));
    };
    std::uint8_t eq = static_cast<std::uint8_t>(~(high ^ low));
    for (int bit = 0; bit < 8; ++bit) {
        const std::uint8_t base = lines.read() & 0x7F;
        if ((eq & 0x80) != 0) {
            clocking(static_cast<std::uint8_t>(base | (high & 0x80)), both_clocks);
        } else {
            clocking(static_cast<std::uint8_t>(base | (high & 0x80)), line::ic4_clock);
            clocking(static_cast<std::uint8_t>(base | (low & 0x80)), line::ic5_clock);
        }
        eq = static_cast<std::uint8_t>(eq << 1);
        high = static_cast<std::uint8_t>(high << 1);
        low = static_cast<std::uint8_t>(low << 1);
    }
    if (strobe_after)
        strobe();
}

// data_shadow mirrors IC2's shift stage; data_force says it cannot be trusted.
void Link::load_data(std::uint8_t v)
{
    if (state_.data_force) {
        state_.data_shadow = v;
        shift_out(v, line::ic2_clock, false);
        state_.data_force = false;
    } else if (v != state_.data_shadow) {
        state_.data_shadow = v;
        shift_out(v, line::ic2_clock, false);
    }
}

// An unchanged byte is not even strobed: the next strobe of any other load
// latches it.
void Link::set_data(std::uint8_t v)
{
    if (v != state_.data_shadow || state_.data_force) {
        state_.data_shadow = v;
        state_.data_force = false;
        shift_out(v, line::ic2_clock, true);
    }
}

void Link::load_high(std::uint8_t v) { shift_out(v, line::ic4_clock, false); }

void Link::load_low(std::uint8_t v) { shift_out(v, line::ic5_clock, false); }

void Link::set_low(std::uint8_t v) { shift_out(v, line::ic5_clock, true); }

void Link::set_control(std::int32_t address, std::uint8_t high_ctl, std::uint8_t low_ctl)
{
    const ControlWord w = control_word(state_.type_index, address, high_ctl, low_ctl);
    shift_out_pair(w.high, w.low, true);
}

// The 29EE010 keeps pin 27 high throughout.
void Link::control_reset(std::int32_t address)
{
    const bool keep_a14 = state_.type_index == 24;
    set_control(address, keep_a14 ? 0x8B : 0x0B, 0x02);
    set_control(address, keep_a14 ? 0x83 : 0x03, 0x02);
}

void Link::counter_pulse(std::uint8_t kind)
{
    Lines lines = this->lines();
    auto toggles = [&lines](int count) {
        for (int i = 0; i < count; ++i)
            lines.phase(static_cast<std::uint8_t>(lines.read() ^ line::counter_clock));
    };
    switch (kind) {
    case pulse::reset: {
        const std::uint8_t v = lines.read();
        lines.phase(static_cast<std::uint8_t>(v | line::counter_clear));
        lines.phase(without(v, line::counter_clear));
        break;
    }
    case pulse::step: {
        const std::uint8_t v = lines.read();
        lines.phase(static_cast<std::uint8_t>(v ^ line::counter_clock));
        lines.phase(v);
        break;
    }
    case pulse::steps_8:
        toggles(16);
        break;
    case pulse::steps_128:
        toggles(256);
        break;
    default:
        break;
    }
}

void Link::counter_reset() { counter_pulse(pulse::reset); }

void Link::step_address(std::int32_t address, std::uint8_t mode)
{
    const auto a = static_cast<std::uint32_t>(address);
    state_.addr_shadow = {static_cast<std::uint8_t>(a), static_cast<std::uint8_t>(a >> 8),
                          static_cast<std::uint8_t>(a >> 16)};
    switch (mode) {
    case step_mode::one:
    case step_mode::eight:
    case step_mode::hundred_twenty_eight:
        // At a 1 KB boundary the upper lines move to the next control word,
        // so the counter starts again from 0.
        counter_pulse((a & 0x3FF) == 0 ? pulse::reset : mode);
        break;
    case step_mode::walk_from_zero:
        // 64-bit so that the last address of the range cannot overflow i.
        for (std::int64_t i = 1; i <= address; ++i)
            counter_pulse(i % 1024 == 0 ? pulse::reset : pulse::step);
        break;
    default:
        break;
    }
}

}  // namespace brennix::link
