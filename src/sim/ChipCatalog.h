#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "core/Clock.h"
#include "sim/Chip.h"

namespace brennix::sim {

// What a package pin carries. Address and data lines first, so that
// a0 + n and d0 + n name line n.
enum class Signal : std::uint8_t {
    a0, a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12, a13, a14, a15, a16, a17, a18, a19,
    d0, d1, d2, d3, d4, d5, d6, d7,
    gnd, vcc,
    ce,      // /CE (the 2716's /CE/PGM, whose programming pulse is active high)
    oe,      // /OE
    oe_vpp,  // /OE that doubles as programming-voltage input
    we,      // /WE
    pgm,     // /PGM
    vpp,     // programming-voltage input
    nc,
};

// How an EPROM takes its programming pulse.
enum class EpromStyle : std::uint8_t {
    ce_pgm_high,  // /CE/PGM pulsed high with /OE high (2716)
    vpp_on_oe,    // Vpp on /OE, /CE pulsed low; verify is a plain read (2732, 27512)
    pgm_pin,      // /PGM pulsed low with /CE low, /OE high (2764, 27128)
    ce_pulse,     // /CE pulsed low, verify with /CE high and /OE low (27256)
    paged,        // as ce_pulse with /WE high; /WE loads the page register (27513)
};

struct PartInfo {
    std::string_view part;      // part number, upper case
    std::string_view row_name;  // the program's device row name
    ChipFamily family;
    std::span<const Signal> pinout;  // package pin 1 first
    std::uint32_t size;              // bytes
    EpromStyle style;
    float vpp;                     // nominal programming voltage (EPROMs)
    float vpp_max;                 // above this the programming pin is damaged
    double min_pulse_ms;           // shortest pulse the datasheet algorithm uses
    double cell_ms;                // time a typical cell takes to program
    std::uint8_t page_bits;        // paged EPROMs: width of the page register
    core::Clock::Duration busy;    // EEPROM write cycle, flash chip-erase time
};

// Socket pin (1-28) that a package pin reaches through the board, 0 when the
// 32-pin adapter ties it to ground. 24-pin parts sit at the bottom of the socket.
std::uint8_t socket_pin(std::size_t package_pins, std::size_t package_pin);

std::span<const PartInfo> part_table();
const PartInfo* find_part(std::string_view name);

}  // namespace brennix::sim
