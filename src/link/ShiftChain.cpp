#include "link/Link.h"
#include "link/Lines.h"

#include <algorithm>

namespace brennix::link {

namespace {
constexpr std::uint8_t without(std::uint8_t v, std::uint8_t mask)
{
    return static_cast<std::uint8_t>(v & ~mask);
}
using Sequence = port::PortBackend::Sequence;
}  // namespace

// MSB first; the register takes the serial line on the rising clock edge.
void Link::shift_out(std::uint8_t value, std::uint8_t clock_mask, bool strobe_after)
{
    const std::uint8_t args[] = {value, clock_mask, strobe_after ? std::uint8_t{1} : std::uint8_t{0}};
    const bool described = io_.PortBeginSequence(Sequence::ShiftOut, args, sizeof args);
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
    if (described)
        io_.PortEndSequence();
}

// IC4 and IC5 share the serial line, so where both bytes have the same bit
// one clocking of both registers together does for two.
void Link::shift_out_pair(std::uint8_t high, std::uint8_t low, bool strobe_after)
{
    constexpr std::uint8_t both_clocks = line::ic4_clock | line::ic5_clock;
    const std::uint8_t args[] = {high, low, strobe_after ? std::uint8_t{1} : std::uint8_t{0}};
    const bool described = io_.PortBeginSequence(Sequence::ShiftPair, args, sizeof args);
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
    if (described)
        io_.PortEndSequence();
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

LatchedWord Link::latch_control(std::int32_t address, std::uint8_t high_ctl, std::uint8_t low_ctl)
{
    const ControlWord w = control_word(state_.type_index, address, high_ctl, low_ctl);
    shift_out_pair(w.high, w.low, false);
    const core::Clock::Duration asked = clock_.now();
    const auto control = static_cast<std::uint8_t>(port_read(state_.port_control) & ~control_strobe);
    const core::Clock::Duration answered = clock_.now();
    note_read(answered - asked);
    return {.at_latest = strobe_at(answered, control), .word = w, .control = control};
}

LatchedWord Link::latch_control_after(const LatchedWord& standing, core::Clock::Duration length,
                                      std::int32_t address, std::uint8_t high_ctl,
                                      std::uint8_t low_ctl)
{
    const ControlWord w = control_word(state_.type_index, address, high_ctl, low_ctl);
    const core::Clock::Duration began = clock_.now();
    shift_stages(standing.word, w);
    const core::Clock::Duration shifted = clock_.now();
    // The ending strobe cannot be taken before its write begins, and that is
    // never before it is due: timed from the latest moment the standing
    // word can have been latched, even the shortest the word can have stood
    // is its length.
    const core::Clock::Duration due = standing.at_latest + length;
    // A port that times waits itself ends the word from the strobe that
    // latched it, whatever the line between here and the board does.
    if (io_.PortTimesWaits()) {
        io_.PortWaitAfterStrobe(length);
        port_write(state_.port_control, static_cast<std::uint8_t>(standing.control | control_strobe));
        delay_loop(clock_phase_delay);
        port_write(state_.port_control, standing.control);
        delay_loop(clock_phase_delay);
        return {.at_latest = clock_.now(), .word = w, .control = standing.control,
                .shifting = shifted - began, .late = false};
    }
    return {.at_latest = strobe_at(due, standing.control), .word = w, .control = standing.control,
            .shifting = shifted - began, .late = shifted > due};
}

// Within a word that must stand its time nothing else touches the data
// register, so it is read once, and a write that would change no line is
// left out: on a slow port every access counts against the pulse.
void Link::shift_stages(ControlWord from, ControlWord to)
{
    const std::uint8_t args[] = {from.high, from.low, to.high, to.low};
    const bool described = io_.PortBeginSequence(Sequence::ShiftStages, args, sizeof args);
    Lines lines = this->lines();
    std::uint8_t v = lines.read();
    auto serial = [&](std::uint8_t bit) {
        const auto want = static_cast<std::uint8_t>(bit != 0 ? v | line::serial_data
                                                             : without(v, line::serial_data));
        if (want != v) {
            v = want;
            lines.phase(v);
        }
    };
    auto clocking = [&](std::uint8_t mask) {
        lines.phase(static_cast<std::uint8_t>(v | mask));
        lines.phase(v);
    };
    const bool high = from.high != to.high;
    const bool low = from.low != to.low;
    std::uint8_t h = to.high;
    std::uint8_t l = to.low;
    for (int bit = 0; bit < 8; ++bit) {
        const std::uint8_t hb = h & 0x80;
        const std::uint8_t lb = l & 0x80;
        if (high && low && hb == lb) {
            serial(hb);
            clocking(line::ic4_clock | line::ic5_clock);
        } else if (high && low) {
            // The register whose bit the serial line already carries goes first.
            const bool high_first = (hb != 0) == ((v & line::serial_data) != 0);
            serial(high_first ? hb : lb);
            clocking(high_first ? line::ic4_clock : line::ic5_clock);
            serial(high_first ? lb : hb);
            clocking(high_first ? line::ic5_clock : line::ic4_clock);
        } else if (high) {
            serial(hb);
            clocking(line::ic4_clock);
        } else if (low) {
            serial(lb);
            clocking(line::ic5_clock);
        }
        h = static_cast<std::uint8_t>(h << 1);
        l = static_cast<std::uint8_t>(l << 1);
    }
    if (described)
        io_.PortEndSequence();
}

void Link::note_read(core::Clock::Duration took)
{
    // A read held up by the scheduler says little of the port. Rounded away
    // from zero, so that a port that always takes the same settles on it.
    const core::Clock::Duration capped = std::min(took, max_usual_read);
    if (usual_read_ == core::Clock::Duration::zero()) {
        usual_read_ = capped;
        return;
    }
    const core::Clock::Duration d = capped - usual_read_;
    usual_read_ += (d + (d.count() > 0 ? core::Clock::Duration{7} : core::Clock::Duration{-7})) / 8;
}

// The board takes the strobe somewhere between the start of the latching
// write and the answer of the next read: a port server or bridge may keep
// the write back or carry it out late, but it answers in order.
core::Clock::Duration Link::strobe_at(core::Clock::Duration when, std::uint8_t control)
{
    // A port server idle for a pulse's length (a process woken by a pipe, a
    // bridge's own sleep) takes the strobe later than one it gets right
    // after answering a read. Reading the control register until the
    // strobe is due keeps it answering as it did at the start of the pulse.
    if (slow_port()) {
        clock_.sleep_until(when - awake_window - 4 * usual_read_);
        core::Clock::Duration read_took{0};
        for (int reads = 0; reads < awake_reads; ++reads) {
            const core::Clock::Duration t = clock_.now();
            if (t + read_took >= when)
                break;
            port_read(state_.port_control);
            read_took = clock_.now() - t;
            note_read(read_took);
        }
    }
    clock_.sleep_until(when);
    port_write(state_.port_control, static_cast<std::uint8_t>(control | control_strobe));
    // Hands the strobe on at once where a port keeps writes back; the
    // deadline has passed, so nothing is waited.
    clock_.sleep_until(when);
    const core::Clock::Duration asked = clock_.now();
    port_read(state_.port_control);
    const core::Clock::Duration answered = clock_.now();
    note_read(answered - asked);
    delay_loop(clock_phase_delay);
    port_write(state_.port_control, control);
    delay_loop(clock_phase_delay);
    return answered;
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
    const bool described = io_.PortBeginSequence(Sequence::Counter, &kind, 1);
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
    if (described)
        io_.PortEndSequence();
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
