/*
 * Checks the Intel HEX writer and reader against literal record text, then against each other. The
 * round trip writes a slice of a patterned image, counts the records, reads the text back and
 * places it into a second image, so one case passes through write_intel_hex, read_intel_hex,
 * segments() and place(). Two tables of small files cover what the reader takes and what it
 * refuses, the latter with error kind, line and German message. The last test checks that a failed
 * place() leaves the image as it was.
 */
#include "files/IntelHex.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "FormatCases.h"

namespace brennix::files {
namespace {

using namespace test;

// Returns the index of the first differing byte, or nullopt for equal vectors. In the image
// comparisons below the index is the image address, so a failed expectation prints where the first
// wrong byte lies.
std::optional<std::size_t> first_difference(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b)
{
    auto [x, y] = std::mismatch(a.begin(), a.end(), b.begin(), b.end());
    // Both ends must be reached: {1, 2} against {1, 2, 3} uses up only the first vector, and the
    // result is index 2, not equality.
    if (x == a.end() && y == b.end())
        return std::nullopt;
    return static_cast<std::size_t>(x - a.begin());
}

// Counts matches that do not overlap. The search resumes behind the whole match, so the text
// searched for must not be empty: a step of zero would find the same place without end.
std::size_t count_of(const std::string& text, std::string_view what)
{
    std::size_t n = 0;
    for (auto pos = text.find(what); pos != std::string::npos; pos = text.find(what, pos + what.size()))
        ++n;
    return n;
}

TEST(IntelHexWrite, SplitsAtTheSegmentBoundaryWithALinearAddressRecord)
{
    std::vector<std::uint8_t> bytes(20);
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<std::uint8_t>(i);
    // The start lies eight bytes below 0x10000, so the first record is cut to 8 bytes. A type 04
    // record then supplies the upper address half 0001, and the other 12 bytes start at offset
    // 0000. The checksum is the two's complement of the byte sum: 08 + FF + F8 + 00 and the data
    // 00 to 07 give 21B, and 100 - 1B = E5.
    EXPECT_EQ(write_intel_hex(bytes, 0xFFF8),
              ":08FFF8000001020304050607E5\n"
              ":020000040001F9\n"
              ":0C00000008090A0B0C0D0E0F1011121352\n"
              ":00000001FF\n");
    // An empty range still gets its end record, with no data or address record before it.
    EXPECT_EQ(write_intel_hex({}, 0, {.record_size = 16, .line_end = LineEnd::CrLf}), ":00000001FF\r\n");
}

TEST(IntelHexWrite, RefusesRecordSizesTheFormatCannotHold)
{
    const std::vector<std::uint8_t> bytes(4);
    // A size of 0 would never use up the data, and 256 does not fit the one-byte length field. 255
    // is the largest that does.
    EXPECT_THROW(write_intel_hex(bytes, 0, {.record_size = 0}), std::invalid_argument);
    EXPECT_THROW(write_intel_hex(bytes, 0, {.record_size = 256}), std::invalid_argument);
    EXPECT_NO_THROW(write_intel_hex(bytes, 0, {.record_size = 255}));
    // Four bytes from 0xFFFFFFFE would end at 0x100000001, which a 32-bit address cannot name.
    EXPECT_THROW(write_intel_hex(bytes, 0xFFFFFFFE), std::invalid_argument);
}

// One case of the write and read cycle. start picks the bytes in the source image, file_address is
// where the file says they belong; the two differ when a range is saved with a base address of its
// own.
struct RoundTrip {
    const char* name;
    std::size_t start;         // of the range in the image
    std::size_t length;
    std::uint32_t file_address;
    std::size_t record_size;
    LineEnd line_end;
    std::size_t lines;         // records in the written file
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// RoundTrip. Without it a failed case would be printed as the raw bytes of the struct.
void PrintTo(const RoundTrip& c, std::ostream* os) { *os << c.name; }

class IntelHexRoundTrip : public ::testing::TestWithParam<RoundTrip> {};

TEST_P(IntelHexRoundTrip, WriteThenReadRestoresTheRange)
{
    const RoundTrip& c = GetParam();
    std::vector<std::uint8_t> source(image_size);
    for (std::size_t a = 0; a < source.size(); ++a)
        source[a] = pattern(a);
    // A view, not a copy: source must stay alive and unchanged until the last use of range, the
    // copy into want.
    const std::span<const std::uint8_t> range = std::span(source).subspan(c.start, c.length);

    const std::string text =
        write_intel_hex(range, c.file_address, {.record_size = c.record_size, .line_end = c.line_end});
    EXPECT_EQ(count_of(text, line_end_text(c.line_end)), c.lines);
    // Counting line feeds alone would give the right number for CR LF text too, so the LF cases
    // rule out carriage returns separately.
    if (c.line_end == LineEnd::Lf) {
        EXPECT_EQ(count_of(text, "\r"), 0u);
    }

    const ImageData data = read_intel_hex(text);
    // One segment is expected however many records carried the data: neighbouring records must be
    // joined, also across a 64 KiB boundary.
    const Segments expected{{.address = c.file_address, .bytes = {range.begin(), range.end()}}};
    EXPECT_EQ(data.segments(), expected);

    std::vector<std::uint8_t> image(image_size, 0xA5);
    std::vector<std::uint8_t> want = image;
    std::copy(range.begin(), range.end(), want.begin() + static_cast<std::ptrdiff_t>(c.start));
    // place() adds the offset to the file addresses. Data taken from 0x8000 but saved with address
    // 0 needs +0x8000 to return to its place; where both are equal the offset is 0.
    data.place(image, static_cast<std::int32_t>(c.start) - static_cast<std::int32_t>(c.file_address));
    EXPECT_EQ(first_difference(image, want), std::nullopt);
}

// The last figure of a row is data records + type 04 records + the end record.
// UnalignedAcrossBoundary32 gives 6: 04 for 0x1FFF8, 8 bytes up to 0x1FFFF, 04 for 0x20000, then
// 32 and 24 bytes, and the end. A whole image crosses 15 boundaries and begins with upper half 0,
// which needs no type 04 record, hence 15 and not 16.
INSTANTIATE_TEST_SUITE_P(
    Ranges, IntelHexRoundTrip,
    ::testing::Values(
        RoundTrip{"EveryByteValueAtZero", 0, 256, 0, 16, LineEnd::Lf, 17},
        RoundTrip{"LastImageByte", 0xFFFFF, 1, 0xFFFFF, 16, LineEnd::Lf, 3},
        RoundTrip{"AcrossFirstSegmentBoundary", 0xFFF0, 0x20, 0xFFF0, 16, LineEnd::Lf, 4},
        RoundTrip{"UnalignedAcrossBoundary32", 0x1FFF8, 0x40, 0x1FFF8, 32, LineEnd::CrLf, 6},
        RoundTrip{"RangeWithItsOwnBaseAddress", 0x8000, 0x2000, 0, 32, LineEnd::Lf, 257},
        RoundTrip{"WholeImage16", 0, image_size, 0, 16, LineEnd::Lf, 65536 + 15 + 1},
        RoundTrip{"WholeImage32CrLf", 0, image_size, 0, 32, LineEnd::CrLf, 32768 + 15 + 1}),
    [](const auto& info) { return std::string(info.param.name); });

class IntelHexAccepts : public ::testing::TestWithParam<Accepted> {};

TEST_P(IntelHexAccepts, ReadsWhatToolchainsWrite)
{
    EXPECT_EQ(read_intel_hex(GetParam().text).segments(), GetParam().segments);
}

// Segment and linear addressing differ behind offset FFFF. After a type 02 record with 1000 the
// base is 0x1000 * 16 = 0x10000, and four bytes at offset FFFE go to 0x1FFFE, 0x1FFFF, 0x10000 and
// 0x10001, which makes two segments. Without that record the same data line runs on from 0xFFFE to
// 0x10001 as one. A type 04 record replaces the segment base instead of adding to it, so the
// result is 0x10010, not 0x20010.
INSTANTIATE_TEST_SUITE_P(
    Files, IntelHexAccepts,
    ::testing::Values(
        Accepted{"LowerCaseAndCrLf", ":04000000deadbeefc4\r\n:00000001ff\r\n",
                 {{.address = 0, .bytes = {0xDE, 0xAD, 0xBE, 0xEF}}}},
        Accepted{"CrOnlyLineEnds", ":04000000DEADBEEFC4\r:00000001FF\r",
                 {{.address = 0, .bytes = {0xDE, 0xAD, 0xBE, 0xEF}}}},
        Accepted{"BlanksBlankLinesNoFinalNewlineCtrlZ",
                 "\n  :04000000DEADBEEFC4\t\n\n :020010000102EB \n:00000001FF\n\x1A",
                 {{.address = 0, .bytes = {0xDE, 0xAD, 0xBE, 0xEF}}, {.address = 0x10, .bytes = {1, 2}}}},
        Accepted{"OnlyTheEndRecord", ":00000001FF\n", {}},
        Accepted{"RecordsOutOfOrderAreSorted", ":020010000102EB\n:04000000DEADBEEFC4\n:00000001FF\n",
                 {{.address = 0, .bytes = {0xDE, 0xAD, 0xBE, 0xEF}}, {.address = 0x10, .bytes = {1, 2}}}},
        Accepted{"ExtendedSegmentAddress", ":020000021000EC\n:020010000102EB\n:00000001FF\n",
                 {{.address = 0x10010, .bytes = {1, 2}}}},
        Accepted{"SegmentOffsetWrapsWithinItsSegment", ":020000021000EC\n:04FFFE0001020304F5\n:00000001FF\n",
                 {{.address = 0x10000, .bytes = {3, 4}}, {.address = 0x1FFFE, .bytes = {1, 2}}}},
        Accepted{"LinearAddressRunsOnAcrossTheSegment", ":04FFFE0001020304F5\n:00000001FF\n",
                 {{.address = 0xFFFE, .bytes = {1, 2, 3, 4}}}},
        Accepted{"LinearRecordEndsSegmentAddressing",
                 ":020000021000EC\n:020000040001F9\n:020010000102EB\n:00000001FF\n",
                 {{.address = 0x10010, .bytes = {1, 2}}}},
        Accepted{"StartAddressesIgnored",
                 ":0400000312345678E5\n:020010000102EB\n:04000005000123458E\n:00000001FF\n",
                 {{.address = 0x10, .bytes = {1, 2}}}}),
    [](const auto& info) { return std::string(info.param.name); });

class IntelHexRefuses : public ::testing::TestWithParam<Refused> {};

TEST_P(IntelHexRefuses, WithTheLineAndAGermanMessage)
{
    expect_refused(read_intel_hex, GetParam());
}

// Columns start at 1 and include leading blanks; blank lines count as lines. Rows about type,
// length, overlap and address space carry correct checksums, so the refusal comes from the rule
// they are named for; a new row needs the same care. A missing end record is reported for the line
// after the last line end: 3 for two finished records, 1 for empty text. In PastThe32BitSpace the
// record starts at 0xFFFFFFF8, so eight bytes fit and the ninth would need 0x100000000.
INSTANTIATE_TEST_SUITE_P(
    Files, IntelHexRefuses,
    ::testing::Values(
        Refused{"Checksum", ":04000000DEADBEEFC4\n:020010000102EC\n:00000001FF\n", FormatErrorKind::BadChecksum,
                2, "Zeile 2: Prüfsumme falsch."},
        Refused{"NonHexDigit", ":04000000DEADBEGFC4\n:00000001FF\n", FormatErrorKind::BadCharacter, 1,
                "Zeile 1: Ungültiges Zeichen 'G' in Spalte 16."},
        Refused{"NoColon", "\n  04000000DEADBEEFC4\n:00000001FF\n", FormatErrorKind::BadCharacter, 2,
                "Zeile 2: Ungültiges Zeichen '0' in Spalte 3."},
        Refused{"BlankInsideRecord", ":04000000 DEADBEEFC4\n:00000001FF\n", FormatErrorKind::BadCharacter, 1,
                "Zeile 1: Ungültiges Zeichen (Code 20) in Spalte 10."},
        Refused{"CtrlZBeforeTheEnd", ":04000000DEADBEEFC4\x1A\n:00000001FF\n", FormatErrorKind::BadCharacter, 1,
                "Zeile 1: Ungültiges Zeichen (Code 1A) in Spalte 20."},
        Refused{"TruncatedLine", ":04000000DEADBEEFC4\n:04001000DEAD\n", FormatErrorKind::ShortRecord, 2,
                "Zeile 2: Datensatz zu kurz."},
        Refused{"OddDigitCount", ":04000000DEADBEEFC\n:00000001FF\n", FormatErrorKind::ShortRecord, 1,
                "Zeile 1: Datensatz zu kurz."},
        Refused{"ColonAlone", ":\n", FormatErrorKind::ShortRecord, 1, "Zeile 1: Datensatz zu kurz."},
        Refused{"ExtraDigits", ":04000000DEADBEEFC400\n:00000001FF\n", FormatErrorKind::LongRecord, 1,
                "Zeile 1: Datensatz zu lang."},
        Refused{"UnknownType", ":00000006FA\n:00000001FF\n", FormatErrorKind::BadRecordType, 1,
                "Zeile 1: Unbekannter Satztyp 06."},
        Refused{"LinearAddressOfOneByte", ":0100000401FA\n:00000001FF\n", FormatErrorKind::BadRecordLength, 1,
                "Zeile 1: Falsche Länge für Satztyp 04."},
        Refused{"EndRecordWithData", ":0100000100FE\n", FormatErrorKind::BadRecordLength, 1,
                "Zeile 1: Falsche Länge für Satztyp 01."},
        // Start records carry exactly four bytes: CS:IP or EIP.
        Refused{"StartSegmentAddressOfTwoBytes", ":020000031234B5\n:00000001FF\n",
                FormatErrorKind::BadRecordLength, 1, "Zeile 1: Falsche Länge für Satztyp 03."},
        Refused{"StartSegmentAddressOfFiveBytes", ":05000003123456789A4A\n:00000001FF\n",
                FormatErrorKind::BadRecordLength, 1, "Zeile 1: Falsche Länge für Satztyp 03."},
        Refused{"StartLinearAddressOfThreeBytes", ":03000005000123D4\n:00000001FF\n",
                FormatErrorKind::BadRecordLength, 1, "Zeile 1: Falsche Länge für Satztyp 05."},
        Refused{"StartLinearAddressWithoutBytes", ":00000005FB\n:00000001FF\n",
                FormatErrorKind::BadRecordLength, 1, "Zeile 1: Falsche Länge für Satztyp 05."},
        Refused{"NoEndRecord", ":04000000DEADBEEFC4\n:020010000102EB\n", FormatErrorKind::MissingEnd, 3,
                "Zeile 3: Ende-Datensatz fehlt."},
        Refused{"EmptyText", "", FormatErrorKind::MissingEnd, 1, "Zeile 1: Ende-Datensatz fehlt."},
        Refused{"RecordAfterTheEnd", ":00000001FF\n\n:020010000102EB\n", FormatErrorKind::DataAfterEnd, 3,
                "Zeile 3: Daten nach dem Ende-Datensatz."},
        Refused{"SameAddressTwice", ":04000000DEADBEEFC4\n:02000200556641\n:00000001FF\n", FormatErrorKind::Overlap,
                2, "Zeile 2: Adresse 000002 ist schon in Zeile 1 belegt."},
        Refused{"EarlierRecordOverlapsALaterOne", ":02000200556641\n:04000000DEADBEEFC4\n:00000001FF\n",
                FormatErrorKind::Overlap, 2, "Zeile 2: Adresse 000002 ist schon in Zeile 1 belegt."},
        Refused{"PastThe32BitSpace", ":02000004FFFFFC\n:10FFF800000102030405060708090A0B0C0D0E0F81\n:00000001FF\n",
                FormatErrorKind::OutsideImage, 2, "Zeile 2: Adresse 100000000 liegt außerhalb des Speichers."}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(IntelHexPlace, RecordOutsideTheImageNamesItsLineAndChangesNothing)
{
    // 0xFFFFC..0xFFFFF: the last four bytes of the image.
    const ImageData data = read_intel_hex(":020010000102EB\n:02000004000FEB\n:04FFFC0001020304F7\n:00000001FF\n");
    std::vector<std::uint8_t> image(image_size, 0xA5);
    const std::vector<std::uint8_t> before = image;
    try {
        data.place(image, 1);
        ADD_FAILURE() << "placed past the image";
    } catch (const FormatError& e) {
        EXPECT_EQ(e.kind(), FormatErrorKind::OutsideImage);
        EXPECT_EQ(std::string(e.what()), "Zeile 3: Adresse 100000 liegt außerhalb des Speichers.");
    }
    // The segment at 0x10 fits, so a place() that checked each segment just before writing it
    // could fail here.
    EXPECT_EQ(first_difference(image, before), std::nullopt);

    // The failed call must leave data usable as well: without a shift both segments fit, up to the
    // last byte of the image.
    data.place(image, 0);
    EXPECT_EQ(image[0x10], 1);
    EXPECT_EQ(image[0xFFFFF], 4);
}

}  // namespace
}  // namespace brennix::files
