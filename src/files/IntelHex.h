#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "files/ImageFormat.h"

namespace brennix::files {

// Intel HEX as toolchains and programmers write it: data (00), end of file
// (01), extended segment address (02), start segment address (03), extended
// linear address (04), start linear address (05). A start address means
// nothing to a chip image; it is kept in the data for a conversion (the
// last one counts). Upper or lower case digits, LF,
// CR LF or CR line ends, blank lines and blanks around a record are taken.
//
// Refused, with the line: bad characters, short or long records, bad
// checksums, unknown record types, known types with the wrong length, a
// missing end-of-file record (the format has no count record, so a file cut
// between two lines could not be told from a whole one and must not load
// half an image), records after it, and two records for the same address.
ImageData read_intel_hex(std::string_view text);

struct IntelHexWriteOptions {
    std::size_t record_size = 16;  // data bytes per record, 1 to 255
    LineEnd line_end = LineEnd::Lf;
};

// Data records that never cross a 64 KB boundary, an extended linear address
// record wherever the upper 16 address bits change, and the end-of-file
// record; from ImageData also its start address, as the 03 record it came
// from or else a 05 record, before the end. Throws std::invalid_argument for
// a record size outside 1..255 or bytes past the 32-bit address space.
std::string write_intel_hex(std::span<const std::uint8_t> bytes, std::uint32_t address,
                            const IntelHexWriteOptions& options = {});
std::string write_intel_hex(const ImageData& data, const IntelHexWriteOptions& options = {});

}  // namespace brennix::files
