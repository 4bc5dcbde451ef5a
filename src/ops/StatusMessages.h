#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/Translate.h"
#include "core/UserHost.h"

namespace brennix::ops {

// Panel 2 of the status bar shows this prefix followed directly by a text.
inline constexpr std::string_view status_prefix = "EPROM, EEPROM ...";

inline constexpr std::array<std::string_view, 20> status_texts{
    core::tr_mark(" LEERTEST AUSFÜHREN."),
    core::tr_mark(" IST LEER."),
    core::tr_mark(" NICHT LEER."),
    core::tr_mark(" LESEN."),
    core::tr_mark(" GELESEN."),
    core::tr_mark(" VERGLEICH MIT SPEICHER."),
    core::tr_mark(" VERGLEICH IST OK."),
    core::tr_mark(" IST NICHT GLEICH MIT SPEICHER."),
    core::tr_mark(" PROGRAMMIEREN."),
    core::tr_mark(" PROGRAMMIERUNG IST OK."),
    core::tr_mark(" EINZELBYTE PROGR."),
    core::tr_mark(" NICHT PROGR."),
    core::tr_mark(" ABBRUCH DURCH DEN ANWENDER."),
    core::tr_mark(" CHECKSUMME ERMITTELN."),
    core::tr_mark(" BIT-TEST PRÜFEN."),
    core::tr_mark(" IST ZU PROGR. MIT DIESEN DATEN."),
    core::tr_mark(" NICHT ZU PROGR. MIT DIESEN DATEN."),
    core::tr_mark(" NICHT AUSGEWÄHLT."),
    core::tr_mark(" WIRD GELÖSCHT."),
    core::tr_mark(" IST GELÖSCHT."),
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
    core::tr_mark("EPROM, EEPROM ......\rAUS DEN TEXTOOL-SOCKEL NEHMEN.");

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
