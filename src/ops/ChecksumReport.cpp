/*
 * Cuts one 32-bit sum to its low 8, 16 and 32 bits: 0x12345 prints as 45, 2345 and 00012345.
 */
#include "ops/ChecksumReport.h"

#include <cstdio>

namespace brennix::ops {

std::string checksum_text(std::uint32_t total)
{
    char text[64];
    std::snprintf(text, sizeof text, "CRC:  8-Bit: %02X 16-Bit: %04X 32-Bit: %08X",
                  static_cast<unsigned>(total & 0xFFu), static_cast<unsigned>(total & 0xFFFFu),
                  static_cast<unsigned>(total));
    return text;
}

}  // namespace brennix::ops
