#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/Translate.h"
#include "ops/ChipScan.h"
#include "ops/OperationContext.h"
#include "ops/StatusMessages.h"

namespace brennix::ops {

// How the pulses of a run came out on this port, measured as they were made.
struct PulseTiming {
    // The longest shifting of a word that ends a pulse; it runs inside the pulse.
    core::Clock::Duration longest_shifting{0};
    // Pulses longer than asked because that shifting outlasted them.
    std::uint32_t late = 0;
};

enum class ProgramResult {
    Verified,   // every byte of the range read back as written
    Failed,     // a byte did not verify, the range was refused, or it was aborted
    Cancelled,  // the user cancelled an input box; nothing was written
    Refused,    // the type cannot be programmed on this board; nothing was touched
};

inline constexpr std::string_view address_caption = core::tr_mark("Programmieren ab Eprom Adresse");
inline constexpr std::string_view value_caption = core::tr_mark("Hexwert als Dezimalzahl :");

// "EPROMFEHLER AN ADR. ..." with both the chip's and the image's byte.
std::string verify_error_text(std::int32_t address, std::uint8_t chip_byte, std::uint8_t image_byte);

// A decimal number as typed into an input box, blanks around it allowed; also
// "$1F" and "0x1F" as hexadecimal. nullopt for anything else or beyond 32 bits.
std::optional<std::int64_t> parse_number(std::string_view text);

// Writes the image into the chip: EPROMs by pulses with read-back and an
// over-program pulse as the mode says, EEPROMs by one write cycle each.
class ChipProgrammer {
public:
    ChipProgrammer(OperationContext ctx, ChipScan& scan);

    // The whole chip, or one byte at an address and a value the user enters.
    // Called with a type selected, the operation running and the data latch
    // shadow reset.
    ProgramResult program_chip(bool single);
    // Chip addresses start to end from the image, as the whole-chip run does
    // them but without its blank test. Failed for a range outside the chip.
    ProgramResult program_range(std::int32_t start, std::int32_t end);

    // What refuses a run before any chip is needed, with its box: the type,
    // and for the whole chip its place in the image. nullopt: it may run.
    std::optional<Refusal> refusal(bool single);

    // Both expect the counter at the address and the data latch holding d.
    std::uint8_t program_eprom_byte(std::int32_t address, std::uint8_t d);
    std::uint8_t write_eeprom_byte(std::int32_t address, std::uint8_t d);

    // "Leertest beim programmieren": run a blank test first.
    bool blank_test_first = false;
    // Set: bytes that fail the verify go here instead of the OK/Cancel box.
    MismatchObserver mismatch_observer;

    // Of the last run, from its set-up on.
    const PulseTiming& pulse_timing() const { return pulses_; }

private:
    struct Range {
        std::int32_t start;
        std::int32_t end;
        std::optional<std::uint8_t> value;  // single byte: what the user entered
    };
    bool refuse(core::BoxKind kind, std::string_view text);
    std::optional<Refusal> type_refusal();
    // nullopt: refused or cancelled; cancelled tells which.
    std::optional<Range> ask_single_byte(bool& cancelled);
    std::optional<Range> whole_chip();
    void set_up(std::int32_t start);
    ProgramResult run(const Range& range);
    // The byte handed to a port that programs it itself; false: not taken.
    bool program_ahead(std::int32_t address, std::uint8_t d);
    bool verify(std::int32_t address, std::uint8_t v, std::uint8_t d);
    void note(const link::LatchedWord& pulse_end);

    OperationContext ctx_;
    ChipScan& scan_;
    PulseTiming pulses_;
};

}  // namespace brennix::ops
