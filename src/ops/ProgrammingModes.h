#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace brennix::ops {

// One programming mode: its "&Modus" caption and how an EPROM byte is pulsed.
struct ProgrammingMode {
    std::string_view caption;
    std::uint32_t pulse_ms;         // each programming pulse; also the EEPROM write pulse
    int max_attempts;               // pulses before a byte counts as failed
    int overprogram_below;          // over-program only when it verified at an attempt below this
    std::uint32_t overprogram_ms;   // length of that one extra pulse
};

inline constexpr std::uint8_t mode_count = 7;

// "1 ms/ 3x" over-programs 2 ms: the captions are the menu's, the numbers
// what the algorithm has always done. "50 ms" once asked for 39 ms, which a
// whole-millisecond sleep on a 15.6 ms system tick stretched to some 47 ms;
// timed precisely that is below the 45 ms a 2716 or 2732 needs, so it asks
// for what its caption says. Each time is the pulse as the chip sees it.
inline constexpr std::array<ProgrammingMode, mode_count> programming_modes{{
    {.caption = "Auto", .pulse_ms = 1, .max_attempts = 50, .overprogram_below = 25,
     .overprogram_ms = 5},
    {.caption = "50 ms", .pulse_ms = 50, .max_attempts = 1, .overprogram_below = 1,
     .overprogram_ms = 0},
    {.caption = "1 ms/ 4x", .pulse_ms = 1, .max_attempts = 50, .overprogram_below = 25,
     .overprogram_ms = 4},
    {.caption = "1 ms/ 3x", .pulse_ms = 1, .max_attempts = 50, .overprogram_below = 25,
     .overprogram_ms = 2},
    {.caption = "1 ms/ 1x", .pulse_ms = 1, .max_attempts = 50, .overprogram_below = 25,
     .overprogram_ms = 1},
    {.caption = "Quick", .pulse_ms = 1, .max_attempts = 50, .overprogram_below = 6,
     .overprogram_ms = 1},
    {.caption = "10ms / EEP", .pulse_ms = 10, .max_attempts = 1, .overprogram_below = 1,
     .overprogram_ms = 0},
}};

namespace detail {
constexpr bool modes_consistent()
{
    for (const auto& m : programming_modes) {
        if (m.caption.empty() || m.pulse_ms == 0 || m.max_attempts < 1)
            return false;
        // A mode that can over-program needs a pulse for it, and one that cannot needs none.
        if ((m.overprogram_below > 1) != (m.overprogram_ms > 0))
            return false;
        if (m.overprogram_below > m.max_attempts)
            return false;
    }
    return true;
}
}  // namespace detail
static_assert(detail::modes_consistent());

}  // namespace brennix::ops
