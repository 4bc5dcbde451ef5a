#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/UserHost.h"

namespace brennix::ops {

// Panel 2 of the status bar shows this prefix followed directly by a text.
inline constexpr std::string_view status_prefix = "EPROM, EEPROM ...";

inline constexpr std::array<std::string_view, 20> status_texts{
    " LEERTEST AUSFÜHREN.",
    " IST LEER.",
    " NICHT LEER.",
    " LESEN.",
    " GELESEN.",
    " VERGLEICH MIT SPEICHER.",
    " VERGLEICH IST OK.",
    " IST NICHT GLEICH MIT SPEICHER.",
    " PROGRAMMIEREN.",
    " PROGRAMMIERUNG IST OK.",
    " EINZELBYTE PROGR.",
    " NICHT PROGR.",
    " ABBRUCH DURCH DEN ANWENDER.",
    " CHECKSUMME ERMITTELN.",
    " BIT-TEST PRÜFEN.",
    " IST ZU PROGR. MIT DIESEN DATEN.",
    " NICHT ZU PROGR. MIT DIESEN DATEN.",
    " NICHT AUSGEWÄHLT.",
    " WIRD GELÖSCHT.",
    " IST GELÖSCHT.",
};

// Names for the indices the operations use, so call sites read as what they report.
namespace status {
inline constexpr std::uint8_t blank_test = 0;
inline constexpr std::uint8_t blank = 1;
inline constexpr std::uint8_t not_blank = 2;
inline constexpr std::uint8_t reading = 3;
inline constexpr std::uint8_t read_done = 4;
inline constexpr std::uint8_t comparing = 5;
inline constexpr std::uint8_t compare_ok = 6;
inline constexpr std::uint8_t compare_differs = 7;
inline constexpr std::uint8_t programming = 8;
inline constexpr std::uint8_t programmed_ok = 9;
inline constexpr std::uint8_t single_byte = 10;
inline constexpr std::uint8_t not_programmed = 11;
inline constexpr std::uint8_t aborted = 12;
inline constexpr std::uint8_t checksum = 13;
inline constexpr std::uint8_t bit_test = 14;
inline constexpr std::uint8_t programmable = 15;
inline constexpr std::uint8_t not_programmable = 16;
inline constexpr std::uint8_t no_type = 17;
inline constexpr std::uint8_t erasing = 18;
inline constexpr std::uint8_t erased = 19;
// Not a text: the beep and the box that asks for the chip to be taken out.
inline constexpr std::uint8_t remove_chip = 30;
}  // namespace status

inline constexpr std::string_view remove_chip_text =
    "EPROM, EEPROM ......\rAUS DEN TEXTOOL-SOCKEL NEHMEN.";

static_assert([] {
    for (auto t : status_texts)
        if (t.empty() || t.front() != ' ')
            return false;
    return true;
}(), "every status text starts with the blank that separates it from the prefix");

// Why an operation was refused before the chip was asked for.
enum class Refusal : std::uint8_t { OutsideImage, Unreachable, NoWriteCycle };

// Panel 2 after such a refusal: what stopped it, not the work it never began.
std::string refusal_line(Refusal why);

// The full panel text for indices 0 to 19, empty for any other index.
std::string status_line(std::uint8_t index);

// 0-19 set panel 2 (12 beeps first); 30 beeps, asks for the chip to be taken
// out and repaints the image; every other index does nothing.
void show_status(core::UserHost& host, std::uint8_t index);

}  // namespace brennix::ops
