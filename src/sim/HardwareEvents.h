#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "core/Clock.h"

namespace brennix::sim {

// What real hardware would suffer. Tests count these instead of guessing
// from read-backs whether the program treated the board well.
enum class HardwareEventKind : std::uint8_t {
    bus_contention,       // the data latch and the chip drive D0-D7 at once
    vpp_on_wrong_pin,     // a programming voltage on a pin that cannot take it
    short_pulse,          // a programming pulse below the chip's minimum width
    overvoltage_damage,   // a voltage above the chip's rating; the chip is now damaged
};

struct HardwareEvent {
    HardwareEventKind kind;
    core::Clock::Duration at;
    std::uint32_t address;  // chip address at the time, where it matters
    std::uint8_t pin;       // socket pin (1-28), 0 when no single pin is meant
    float volts;
};

enum class PulseKind : std::uint8_t {
    program,     // EPROM programming pulse
    write,       // EEPROM or flash bus write cycle (/WE or /CE low)
    chip_erase,  // EEPROM chip erase pulse (high voltage on /OE)
};

struct ProgrammingPulse {
    PulseKind kind;
    core::Clock::Duration start;
    core::Clock::Duration length;
    std::uint32_t address;
    std::uint8_t data;
    float volts;  // programming voltage of the pulse (5 V for plain writes)

    double length_ms() const { return std::chrono::duration<double, std::milli>(length).count(); }
};

class EventLog {
public:
    void record(const HardwareEvent& e) { events_.push_back(e); }
    void record(const ProgrammingPulse& p) { pulses_.push_back(p); }

    std::span<const HardwareEvent> events() const { return events_; }
    std::span<const ProgrammingPulse> pulses() const { return pulses_; }

    std::size_t count(HardwareEventKind kind) const
    {
        std::size_t n = 0;
        for (const auto& e : events_)
            n += e.kind == kind;
        return n;
    }
    std::size_t count(PulseKind kind) const
    {
        std::size_t n = 0;
        for (const auto& p : pulses_)
            n += p.kind == kind;
        return n;
    }

    void clear()
    {
        events_.clear();
        pulses_.clear();
    }

private:
    std::vector<HardwareEvent> events_;
    std::vector<ProgrammingPulse> pulses_;
};

}  // namespace brennix::sim
