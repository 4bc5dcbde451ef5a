#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "files/ImageFormat.h"

namespace brennix::files {

// Motorola S-records: S0 header (read and ignored), S1/S2/S3 data with 16-,
// 24- and 32-bit addresses, S5/S6 record counts (checked against the data
// records before them), S7/S8/S9 termination with a start address that a
// chip image has no use for. Upper or lower case digits, LF, CR LF or CR line
// ends, blank lines and blanks around a record are taken.
//
// Refused, with the line: bad characters, short or long records, bad
// checksums, S4 and other unknown types, records too short for their
// address, counts that do not match, records after the termination record,
// and two records for the same address. A missing termination record is
// taken with a warning in the data (many tools write none); a record cut
// short is still refused.
ImageData read_srecord(std::string_view text);

struct SRecordWriteOptions {
    std::size_t record_size = 16;  // data bytes per record, 1 to 250
    std::string header;            // text of the S0 record, at most 252 bytes
    LineEnd line_end = LineEnd::Lf;
};

// S0, then S1 data records while every address fits 16 bits, S2 while it fits
// 24 bits, S3 beyond; an S5 count (S6 above 65535 records), and the matching
// S9, S8 or S7 end, which holds the start address of ImageData (its linear
// one; 0 without one). A start address wider than the data's addresses
// widens the data records with it, so that data and end record match. Throws std::invalid_argument for a record size outside
// 1..250, a header over 252 bytes, or bytes past the 32-bit address space.
std::string write_srecord(std::span<const std::uint8_t> bytes, std::uint32_t address,
                          const SRecordWriteOptions& options = {});
std::string write_srecord(const ImageData& data, const SRecordWriteOptions& options = {});

}  // namespace brennix::files
