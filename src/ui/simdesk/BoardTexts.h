#pragma once

#include <QString>

#include <cstddef>
#include <cstdint>
#include <string>

#include "core/Clock.h"
#include "sim/Chip.h"
#include "sim/HardwareEvents.h"

namespace brennix::ui {

// How the simulator window writes what it reads off the board.

// A figure with `places` decimals cut at its decimal point, for a text that
// puts the language's decimal mark between the parts: "{1},{2} V".
struct DecimalParts {
    std::string whole;
    std::string fraction;
};
DecimalParts decimal_parts(double value, int places);

QString address_text(std::uint32_t address);
// Board time as seconds with microseconds, the way the pulses are timed.
QString board_time(core::Clock::Duration at);
QString event_text(sim::HardwareEventKind kind);
QString pulse_text(sim::PulseKind kind);
QString family_text(sim::ChipFamily family);
QString size_text(std::size_t bytes);
QString bits_text(std::uint8_t bits);
// A pulse's length in milliseconds with microseconds.
QString milliseconds_text(double ms);

}  // namespace brennix::ui
