#pragma once

#include <cstdint>
#include <string_view>

#include "core/MemoryStream.h"
#include "core/Translate.h"
#include "devices/DeviceTable.h"

namespace brennix::ops {

inline constexpr std::int32_t image_last_address =
    static_cast<std::int32_t>(core::MemoryStream::image_size) - 1;

inline constexpr std::string_view outside_image_text =
    core::tr_mark("Offset + Epromgröße außerhalb von der\rmaximalen Speichergröße.");
inline constexpr std::string_view unreachable_text =
    core::tr_mark("MIT DIESEM EE-, EPROMTYP SIND NICHT ALLE\rADRESSEN ERREICHBAR, DAHER ABBRUCH.");
inline constexpr std::string_view no_write_cycle_text =
    core::tr_mark("DIESER EEPROMTYP KANN NICHT PROGRAMMIERT\rWERDEN, DAHER ABBRUCH.");

// Image address offset + chip_address lies in the image. The offset is entered
// as up to eight hex digits, so it can be negative or close to the 32-bit limit.
constexpr bool image_holds(std::int32_t offset, std::int32_t chip_address)
{
    const std::int64_t a = std::int64_t{offset} + chip_address;
    return a >= 0 && a <= image_last_address;
}

// Every byte of a chip of type t placed at offset lies in the image.
constexpr bool image_holds_chip(std::int32_t offset, std::uint8_t t)
{
    return image_holds(offset, 0) && image_holds(offset, devices::chip_last_address(t));
}

// The control word gives types 25 to 27 nothing above A9, and types 15 and 16
// only A16 to A18: every byte above the first kilobyte would alias a lower one.
constexpr bool whole_chip_reachable(std::uint8_t t)
{
    return t != 15 && t != 16 && t < 25;
}

// The 29xx flash parts have no byte write cycle here, only the chip erase.
constexpr bool has_write_cycle(std::uint8_t t) { return t >= 1 && t <= 23; }
constexpr bool is_eprom(std::uint8_t t) { return t >= 1 && t <= 16; }

static_assert(image_holds_chip(0, 27) && !image_holds_chip(1, 27));
static_assert(image_holds_chip(0xF0000, 10) && !image_holds_chip(0xF0001, 10));
static_assert(!image_holds_chip(-1, 1) && !image_holds_chip(0x7FFFFFFF, 1));

}  // namespace brennix::ops
