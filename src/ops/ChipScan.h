#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "ops/OperationContext.h"

namespace brennix::ops {

enum class ScanKind : std::uint8_t { Read = 0, BlankTest = 1, Compare = 2, Checksum = 3, BitTest = 4 };

enum class ScanResult {
    Passed,        // every byte read passed (also when an abort ended the loop first)
    Failed,        // a byte failed its test
    OutsideImage,  // nothing was read: the chip placed at the offset does not fit the image
    Unreachable,   // nothing was read: the board cannot address the whole chip of this type
};

// "EPROMFEHLER AN ADR. 000123" and the chip byte, as the compare box shows it.
std::string compare_error_text(std::int32_t address, std::uint8_t chip_byte);

// A chip byte passes the bit test when every 1 of the image byte is still 1
// on the chip: programming can only turn ones into zeros.
constexpr bool bits_programmable(std::uint8_t chip_byte, std::uint8_t image_byte)
{
    return (image_byte & static_cast<std::uint8_t>(~chip_byte)) == 0;
}

// The one loop that walks the chip from address 0 to its last address, and
// keep_alive, the only place where a running operation lets the window run.
class ChipScan {
public:
    explicit ChipScan(OperationContext ctx);

    // Preconditions: a type is selected and the operation state is running.
    ScanResult scan(ScanKind kind) { return walk(kind, true); }
    bool scan_chip(ScanKind kind) { return scan(kind) == ScanResult::Passed; }
    // Whether every byte of the chip reads 0xFF, after an erase. The image
    // plays no part, so its offset cannot refuse it.
    ScanResult scan_erased() { return walk(ScanKind::BlankTest, false); }

    // After every byte of a scan or a programming run.
    void keep_alive(std::int32_t address);
    // Lets the window run with the three port registers saved around it, so
    // whatever runs meanwhile cannot leave the lines changed.
    void process_events_keeping_lines();

    // The refusal a scan that uses the image would meet, with its box;
    // nullopt when the scan may go on.
    std::optional<ScanResult> refusal(bool uses_image);

    // Added to by the checksum kind; the checksum report zeroes it.
    std::uint32_t checksum_total = 0;
    // Set: differing compare bytes go here instead of the OK/Cancel box.
    MismatchObserver mismatch_observer;

private:
    ScanResult walk(ScanKind kind, bool uses_image);
    bool walk_ahead(ScanKind kind, std::int32_t last);
    // false ends the loop.
    bool examine(ScanKind kind, std::int32_t address, std::uint8_t b, bool& result);

    OperationContext ctx_;
};

// Progress for the gauge: address div trunc(last / 100); ranges of 100 bytes
// or less have no progress.
constexpr int progress_of(std::int32_t address, std::int32_t last)
{
    const std::int32_t step = last / 100;
    return step > 0 ? static_cast<int>(address / step) : 0;
}
static_assert(progress_of(2047, 2047) == 102 && progress_of(0xFFFFF, 0xFFFFF) == 100);

}  // namespace brennix::ops
