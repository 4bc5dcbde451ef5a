#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <string_view>

#include "core/Translate.h"
#include "ops/ChipScan.h"
#include "ops/OperationContext.h"

namespace brennix::ops {

inline constexpr std::string_view no_eeprom_28xx_text = core::tr_mark("KEIN EEPROM .... AUSGEWÄHLT, \rDAHER ABBRUCH.");
inline constexpr std::string_view no_eeprom_29xx_text = core::tr_mark("Kein EEprom ausgewählt, daher Abbruch.");
inline constexpr std::string_view erase_unfinished_text =
    core::tr_mark("DER EEPROM HAT DAS LÖSCHEN NICHT BEENDET.\rBITTE EEPROM UND BRENNIX PRÜFEN.");
inline constexpr std::string_view erase_not_started_text =
    core::tr_mark("DER EEPROM HAT DAS LÖSCHEN NICHT BEGONNEN.\rBITTE EEPROM UND BRENNIX PRÜFEN.");
inline constexpr std::string_view eeprom_silent_text =
    core::tr_mark("KEIN EEPROM HAT SICH GEMELDET.\rBITTE EEPROM UND BRENNIX PRÜFEN.");

// A 28xx part finishes a byte write in at most 10 ms.
inline constexpr std::chrono::milliseconds write_poll_limit{20};

// The 29EE010 erases its whole array in at most 20 ms; a chip that has not
// finished after a hundred times that never will.
inline constexpr std::chrono::milliseconds data_poll_limit{2000};

constexpr bool erasable_28xx(std::uint8_t t) { return t >= 17 && t <= 23; }
// Of the 29xx rows only the 29EE010's carries address lines above A9 to the
// chip (A11-A13); A10 and A14 of the unlock addresses still do not reach it,
// so the erase takes only on a part that decodes its commands on A0-A9.
constexpr bool erasable_29xx(std::uint8_t t) { return t == 24; }

// How long a control word of the 28xx erase stands before the next.
enum class EraseWait : std::uint8_t {
    None,
    Switch,  // the programming voltage settles on /OE
    Settle,  // the board's supply settles before the erase
    Pulse,   // the erase pulse itself; longer for the 28C256 and 28C512
};

constexpr std::uint32_t erase_wait_ms(EraseWait wait, std::uint8_t t)
{
    switch (wait) {
    case EraseWait::None: return 0;
    case EraseWait::Switch: return 1;
    case EraseWait::Settle: return 1000;
    case EraseWait::Pulse: return t == 21 || t == 22 ? 20 : 10;
    }
    return 0;
}

// One control word of the 28xx erase: high voltage on /OE while /WE pulses.
struct EraseStep {
    std::uint8_t high_ctl;
    std::uint8_t low_ctl;
    EraseWait wait;
};

inline constexpr std::array<EraseStep, 6> erase_28xx_steps{{
    {.high_ctl = 0x81, .low_ctl = 0x02, .wait = EraseWait::Settle},
    {.high_ctl = 0x86, .low_ctl = 0x06, .wait = EraseWait::Switch},
    {.high_ctl = 0x06, .low_ctl = 0x06, .wait = EraseWait::Pulse},
    {.high_ctl = 0x86, .low_ctl = 0x06, .wait = EraseWait::None},
    {.high_ctl = 0x83, .low_ctl = 0x02, .wait = EraseWait::None},
    {.high_ctl = 0x03, .low_ctl = 0x00, .wait = EraseWait::None},
}};

// One bus write of the JEDEC chip-erase command.
struct CommandCycle {
    std::int32_t address;
    std::uint8_t value;
    std::uint8_t closing_low_ctl;
};

inline constexpr std::array<CommandCycle, 6> chip_erase_cycles{{
    {.address = 0x5555, .value = 0xAA, .closing_low_ctl = 0x02},
    {.address = 0x2AAA, .value = 0x55, .closing_low_ctl = 0x02},
    {.address = 0x5555, .value = 0x80, .closing_low_ctl = 0x12},
    {.address = 0x5555, .value = 0xAA, .closing_low_ctl = 0x12},
    {.address = 0x2AAA, .value = 0x55, .closing_low_ctl = 0x12},
    {.address = 0x5555, .value = 0x10, .closing_low_ctl = 0x12},
}};

enum class EraseResult {
    Erased,      // the chip reads 0xFF
    NotBlank,    // it finished but does not read 0xFF
    NotStarted,  // no chip reported the erase (or the proving write) as running
    Unfinished,  // Data# polling gave up
    Aborted,     // the user asked to stop while polling or reading back
};

// The two whole-chip erases. The callers check the type and run the frame.
class EepromErase {
public:
    EepromErase(OperationContext ctx, ChipScan& scan);

    // Timed control words with the data lines at 0xFF, then the chip read back.
    EraseResult erase_28xx();
    // The six-cycle command, then Data# polling on DQ7.
    EraseResult erase_29xx();

private:
    EraseResult prove_chip_present();
    EraseResult prove_by_written_byte();
    // DQ7 read until the chip is done: set at the first read, NotStarted; the
    // last byte 0xFF, Erased, else NotBlank; the limit passed, Unfinished.
    // Where the user may stop it, Escape is seen and the window kept running.
    EraseResult poll_dq7(core::Clock::Duration limit, bool user_may_stop);
    // The write cycle of d to address 0 started, and the chip enabled to be read.
    void start_write_at_zero(std::uint8_t d);
    // One write cycle of d to address 0, then the byte read once the
    // longest cycle is surely over.
    std::uint8_t write_and_read_back(std::uint8_t d);
    void report(EraseResult result, std::string_view not_started_text);
    void write_cycle(const CommandCycle& cycle);
    void position_counter(std::int32_t address);

    OperationContext ctx_;
    ChipScan& scan_;
};

}  // namespace brennix::ops
