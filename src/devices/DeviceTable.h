/*
 * Describes the chip types as one compile-time table in which the type number is the row index,
 * with row 0 standing for nothing selected. A row gives the chip's size and one pair of control
 * bytes each for reading, idling, programming and verifying. The size functions turn a row's
 * kilobytes into byte figures, and the save commands cut their block from the image with
 * chip_size. The checks in detail run while compiling, so a repeated name or a chip larger than
 * the image stops the build. Nothing here changes at run time.
 */
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "core/MemoryStream.h"
#include "core/Translate.h"

namespace brennix::devices {

// One chip type. The control pairs carry only control lines (high byte: IC4,
// low byte: IC5); set_control adds the address bits and the pin-26 handling.
struct Teprom_daten {
    std::string_view name;   // exactly as shown in the status bar, spaces included
    // In units of 1024 bytes: 2 to 1024 in the chip rows, 0 in row 0. Both size functions derive
    // from it, so a wrong figure shifts the saved block and the last address together.
    std::uint16_t size_kb;
    // Non-zero in two rows: 8 for the 27513 and 16 for the 27011.
    std::uint8_t divisor;    // informational only
    // It is 0 in exactly the five rows whose size_kb is 2 or 4; row 0 carries 1.
    std::uint8_t a13_address;  // non-zero: pin 26 is A13; 0: pin 26 is +5 V (24-pin parts)
    // Element 0 is the IC4 byte and element 1 the IC5 byte. The 2816 row shows the order: the 5 V
    // route, IC5 bit 3, is set in the 0x0A for reading and clear in the 0x02 for programming.
    std::array<std::uint8_t, 2> read_ctl;
    // The 2816 keeps IC5 bit 3 set here too (0x0B), so its /WE stays high between operations.
    std::array<std::uint8_t, 2> idle_ctl;
    // Often a small step away from idle_ctl: on the 2764 the IC4 byte goes from 0x82 to 0x02,
    // which clears bit 7 alone, while the IC5 byte stays 0x52.
    std::array<std::uint8_t, 2> program_ctl;
    // The EEPROM rows repeat read_ctl here. The 2764 mixes two states instead: the IC4 byte 0x80
    // of reading with the IC5 byte 0x52 of programming.
    std::array<std::uint8_t, 2> verify_ctl;
    std::array<std::uint8_t, 8> reserved;
};

// The highest valid type number, not the number of rows: with row 0 the table has 28 entries.
// Change it together with the rows, because an array given too few rows fills up with entries of
// empty name and size 0, while too many do not compile.
inline constexpr std::uint8_t type_count = 27;

// The position of a row is its type number, so reordering rows changes the chip that a given
// type_index selects. The initialisers must name the fields in the order of their declaration.
inline constexpr std::array<Teprom_daten, type_count + 1> device_table{{
    {.name = core::tr_mark("Kein Typ ausgewählt. "), .size_kb = 0, .divisor = 0, .a13_address = 1,
     .read_ctl = {0x03, 0x02}, .idle_ctl = {0x03, 0x02}, .program_ctl = {0x03, 0x02},
     .verify_ctl = {0x03, 0x02}, .reserved = {0, 0, 0, 0, 0, 0, 0x03, 0x02}},
    {.name = "2kB     2716    25.0V", .size_kb = 2, .divisor = 0, .a13_address = 0,
     .read_ctl = {0x00, 0x02}, .idle_ctl = {0x02, 0x82}, .program_ctl = {0x03, 0x8A},
     .verify_ctl = {0x00, 0x8A}, .reserved = {}},
    {.name = "4kB     2732    25.0V", .size_kb = 4, .divisor = 0, .a13_address = 0,
     .read_ctl = {0x00, 0x02}, .idle_ctl = {0x01, 0x82}, .program_ctl = {0x04, 0x82},
     .verify_ctl = {0x00, 0x82}, .reserved = {}},
    {.name = "4kB     2732A   21.0V", .size_kb = 4, .divisor = 0, .a13_address = 0,
     .read_ctl = {0x00, 0x02}, .idle_ctl = {0x01, 0x42}, .program_ctl = {0x04, 0x42},
     .verify_ctl = {0x00, 0x42}, .reserved = {}},
    {.name = "8kB     2764    21.0V", .size_kb = 8, .divisor = 0, .a13_address = 1,
     .read_ctl = {0x80, 0x02}, .idle_ctl = {0x82, 0x52}, .program_ctl = {0x02, 0x52},
     .verify_ctl = {0x80, 0x52}, .reserved = {}},
    {.name = "8kB     2764A   12.5V", .size_kb = 8, .divisor = 0, .a13_address = 1,
     .read_ctl = {0x80, 0x02}, .idle_ctl = {0x82, 0x32}, .program_ctl = {0x02, 0x32},
     .verify_ctl = {0x80, 0x32}, .reserved = {}},
    {.name = "16kB    27128   21.0V", .size_kb = 16, .divisor = 0, .a13_address = 1,
     .read_ctl = {0x80, 0x02}, .idle_ctl = {0x82, 0x52}, .program_ctl = {0x02, 0x52},
     .verify_ctl = {0x80, 0x52}, .reserved = {}},
    {.name = "16kB    27128A  12.5V", .size_kb = 16, .divisor = 0, .a13_address = 1,
     .read_ctl = {0x80, 0x02}, .idle_ctl = {0x82, 0x22}, .program_ctl = {0x02, 0x32},
     .verify_ctl = {0x80, 0x22}, .reserved = {}},
    {.name = "32kB    27256   12.5V", .size_kb = 32, .divisor = 0, .a13_address = 1,
     .read_ctl = {0x00, 0x02}, .idle_ctl = {0x03, 0x32}, .program_ctl = {0x02, 0x32},
     .verify_ctl = {0x01, 0x32}, .reserved = {0, 0, 0, 0, 0, 0x12, 0, 0}},
    {.name = "32kB    27256A  21.0V", .size_kb = 32, .divisor = 0, .a13_address = 1,
     .read_ctl = {0x00, 0x03}, .idle_ctl = {0x03, 0x52}, .program_ctl = {0x02, 0x52},
     .verify_ctl = {0x01, 0x52}, .reserved = {0, 0, 0, 0, 0, 0x03, 0, 0}},
    {.name = "64kB    27512   12.5V", .size_kb = 64, .divisor = 0, .a13_address = 1,
     .read_ctl = {0x00, 0x02}, .idle_ctl = {0x01, 0x22}, .program_ctl = {0x04, 0x22},
     .verify_ctl = {0x00, 0x22}, .reserved = {0, 0, 0, 0, 0, 0x03, 0, 0}},
    {.name = "64kB    27513   12.5V", .size_kb = 64, .divisor = 8, .a13_address = 1,
     .read_ctl = {0x00, 0x02}, .idle_ctl = {0x42, 0x22}, .program_ctl = {0x46, 0x22},
     .verify_ctl = {0x00, 0x02}, .reserved = {}},
    {.name = "128kB   27011   12.5V", .size_kb = 128, .divisor = 16, .a13_address = 1,
     .read_ctl = {0x02, 0x02}, .idle_ctl = {0x43, 0x22}, .program_ctl = {0x46, 0x22},
     .verify_ctl = {0x02, 0x02}, .reserved = {}},
    {.name = "128kB  271001   12.5V", .size_kb = 128, .divisor = 0, .a13_address = 1,
     .read_ctl = {0x80, 0x02}, .idle_ctl = {0x82, 0x32}, .program_ctl = {0x02, 0x32},
     .verify_ctl = {0x80, 0x32}, .reserved = {}},
    {.name = "256kB  272001   12.5V", .size_kb = 256, .divisor = 0, .a13_address = 1,
     .read_ctl = {0x80, 0x02}, .idle_ctl = {0x82, 0x22}, .program_ctl = {0x02, 0x32},
     .verify_ctl = {0x80, 0x32}, .reserved = {0x03, 0x02, 0x03, 0x02, 0, 0, 0, 0}},
    {.name = "512kB  274001   12.5V", .size_kb = 512, .divisor = 0, .a13_address = 1,
     .read_ctl = {0x00, 0x02}, .idle_ctl = {0x03, 0x22}, .program_ctl = {0x02, 0x32},
     .verify_ctl = {0x01, 0x32}, .reserved = {}},
    {.name = "1MB    278001   12.5V", .size_kb = 1024, .divisor = 0, .a13_address = 1,
     .read_ctl = {0x00, 0x02}, .idle_ctl = {0x03, 0x22}, .program_ctl = {0x06, 0x22},
     .verify_ctl = {0x00, 0x02}, .reserved = {}},
    {.name = "0,5kB  2804    EEPROM", .size_kb = 2, .divisor = 0, .a13_address = 0,
     .read_ctl = {0x10, 0x02}, .idle_ctl = {0x13, 0x02}, .program_ctl = {0x02, 0x02},
     .verify_ctl = {0x10, 0x02}, .reserved = {0, 0, 0, 0, 0, 0, 0x8B, 0x02}},
    // The 2816's /WE is socket pin 23: the 5 V route (IC5 bit 3) holds it
    // high, and without the route the A11 line, 0 on a 2 KB part, pulls it
    // low for the write. IC4 bit 3 is A10 and stays with the address.
    {.name = "2kB    2816    EEPROM", .size_kb = 2, .divisor = 0, .a13_address = 0,
     .read_ctl = {0x00, 0x0A}, .idle_ctl = {0x04, 0x0B}, .program_ctl = {0x02, 0x02},
     .verify_ctl = {0x00, 0x0A}, .reserved = {0, 0, 0, 0, 0, 0, 0x83, 0x02}},
    {.name = "8kB    2864    EEPROM", .size_kb = 8, .divisor = 0, .a13_address = 1,
     .read_ctl = {0x80, 0x02}, .idle_ctl = {0x83, 0x03}, .program_ctl = {0x02, 0x02},
     .verify_ctl = {0x80, 0x02}, .reserved = {0, 0, 0, 0, 0, 0, 0x83, 0x02}},
    {.name = "8kB    28C64   EEPROM", .size_kb = 8, .divisor = 0, .a13_address = 1,
     .read_ctl = {0x80, 0x02}, .idle_ctl = {0x83, 0x02}, .program_ctl = {0x02, 0x02},
     .verify_ctl = {0x80, 0x02}, .reserved = {0, 0, 0, 0, 0, 0, 0, 0x02}},
    {.name = "32kB   28C256   EEPROM", .size_kb = 32, .divisor = 0, .a13_address = 1,
     .read_ctl = {0x80, 0x02}, .idle_ctl = {0x83, 0x02}, .program_ctl = {0x02, 0x02},
     .verify_ctl = {0x80, 0x02}, .reserved = {0, 0, 0, 0, 0, 0, 0, 0x02}},
    {.name = "64kB    28C512  EEPROM", .size_kb = 64, .divisor = 0, .a13_address = 1,
     .read_ctl = {0x80, 0x02}, .idle_ctl = {0x83, 0x02}, .program_ctl = {0x02, 0x02},
     .verify_ctl = {0x80, 0x02}, .reserved = {0, 0, 0, 0, 0, 0, 0, 0x02}},
    {.name = "128kB  28F001  EEPROM", .size_kb = 128, .divisor = 0, .a13_address = 1,
     .read_ctl = {0x80, 0x02}, .idle_ctl = {0x83, 0x02}, .program_ctl = {0x02, 0x02},
     .verify_ctl = {0x80, 0x02}, .reserved = {0, 0, 0, 0, 0, 0, 0, 0x02}},
    {.name = "128kB  29EE010 EEPROM", .size_kb = 128, .divisor = 0, .a13_address = 1,
     .read_ctl = {0x80, 0x02}, .idle_ctl = {0x82, 0x02}, .program_ctl = {0x02, 0x02},
     .verify_ctl = {0x80, 0x02}, .reserved = {}},
    {.name = "256kB  29EE020 EEPROM", .size_kb = 256, .divisor = 0, .a13_address = 1,
     .read_ctl = {0x80, 0x02}, .idle_ctl = {0x82, 0x02}, .program_ctl = {0x02, 0x02},
     .verify_ctl = {0x80, 0x02}, .reserved = {}},
    {.name = "512kB  29EE040 EEPROM", .size_kb = 512, .divisor = 0, .a13_address = 1,
     .read_ctl = {0x80, 0x02}, .idle_ctl = {0x82, 0x02}, .program_ctl = {0x02, 0x02},
     .verify_ctl = {0x80, 0x02}, .reserved = {}},
    {.name = "1  MB  29EE080 EEPROM", .size_kb = 1024, .divisor = 0, .a13_address = 1,
     .read_ctl = {0x80, 0x02}, .idle_ctl = {0x82, 0x02}, .program_ctl = {0x02, 0x02},
     .verify_ctl = {0x80, 0x02}, .reserved = {}},
}};

// Callers pass 0..27 only: type_index is set from the type menu alone.
constexpr const Teprom_daten& device_row(std::uint8_t t) { return device_table[t]; }

// size_kb * 1024 - 1: 0x7FF for a 2 KB part, -1 for row 0.
constexpr std::int32_t chip_last_address(std::uint8_t t)
{
    // The signed result lets row 0 give 0 * 1024 - 1 = -1, so a signed loop up to and including
    // this address does nothing when no type is chosen.
    return static_cast<std::int32_t>(device_table[t].size_kb) * 1024 - 1;
}

// Bytes in a chip image of type t.
constexpr std::uint32_t chip_size(std::uint8_t t) { return device_table[t].size_kb * 1024u; }

namespace detail {
// Compares the full text, so names that differ only in their spacing count as different.
constexpr bool names_unique()
{
    // j starts behind i, so no row is compared with itself and each pair is looked at once: 28 *
    // 27 / 2 = 378 comparisons, all made by the compiler for the assertion below.
    for (std::size_t i = 0; i < device_table.size(); ++i)
        for (std::size_t j = i + 1; j < device_table.size(); ++j)
            if (device_table[i].name == device_table[j].name)
                return false;
    return true;
}
// chip_block in the file commands relies on this: it falls back to address 0 when the offset
// leaves too little room, and the block from there stays inside the image only if every chip is no
// larger than the image.
constexpr bool sizes_fit_image()
{
    // A chip exactly as large as the image passes: 1024 * 1024u is 1048576 bytes, which is not
    // above 1 MB.
    for (const auto& row : device_table)
        if (row.size_kb * 1024u > core::MemoryStream::image_size)
            return false;
    return true;
}
}  // namespace detail

// chip_size(0) is therefore 0 and a block cut for it is empty, which is why a save asks for a type
// first.
static_assert(device_table[0].size_kb == 0, "row 0 stands for no type and has no size");
static_assert(detail::names_unique(), "every row needs its own name");
static_assert(detail::sizes_fit_image(), "every chip fits the 1 MB image");
// Pins both ends of the table. A row inserted in the middle would move the 512 kB 29EE040 to index
// 27 and stop the build here, so new types belong at the end.
static_assert(chip_last_address(0) == -1 && chip_last_address(27) == 0xFFFFF);

}  // namespace brennix::devices
