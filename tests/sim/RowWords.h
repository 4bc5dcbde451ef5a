#pragma once

#include <cstdint>

#include "BoardDriver.h"
#include "devices/DeviceTable.h"

namespace brennix::sim::testing {

// The IC4/IC5 bytes a device row's control pair becomes on the board for an
// address: the program's address layout per row, pin 26 handling, then the
// pair OR-ed in.
inline Word row_word(std::uint8_t t, std::int32_t address, std::uint8_t high, std::uint8_t low)
{
    const auto a = static_cast<std::uint32_t>(address);
    const auto bit = [&](int n) { return static_cast<std::uint8_t>((a >> n) & 1); };
    std::uint8_t h = 0;
    std::uint8_t l = 0;
    bool uses_low = true;
    if (t == 0 || t > 24) {
        uses_low = false;
    } else if (t == 15 || t == 16) {
        h = static_cast<std::uint8_t>(bit(16) << 5 | bit(17) << 6 | bit(18) << 7);
        uses_low = false;
    } else if (t == 21 || t == 24) {
        h = static_cast<std::uint8_t>(((a >> 10) & 0x0F) << 3);
        l = t == 21 ? bit(14) : bit(15);
    } else {
        h = static_cast<std::uint8_t>(((a >> 10) & 0x1F) << 3);
        l = bit(15);
    }
    if (t == 13 || t == 14)
        h &= 0x77;
    if (t == 15 || t == 16 || t == 23 || t == 24)
        h &= 0xF7;
    if (devices::device_row(t).a13_address)
        h ^= 0x40;
    else
        h &= 0xBF;
    h = static_cast<std::uint8_t>((h & 0xF8) | high);
    l = uses_low ? static_cast<std::uint8_t>(l | low) : 0;
    return {h, l};
}

inline Word row_word(std::uint8_t t, std::int32_t address, const std::array<std::uint8_t, 2>& pair)
{
    return row_word(t, address, pair[0], pair[1]);
}

}  // namespace brennix::sim::testing
