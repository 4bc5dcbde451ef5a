/*
 * Checks the S-record writer and reader, first against exact text, then by writing an image range,
 * reading it back and placing it. In the files written here the highest address picks one data
 * record type for the whole file and with it the end record, and a count record follows the data.
 * Two tables cover accepted and refused files. The final test covers the lenient case: a missing
 * end record is only a warning, unless a count record contradicts the data.
 */
#include "files/SRecord.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "FormatCases.h"

namespace brennix::files {
namespace {

using namespace test;

// Splits text at line_end and drops the separators. A final line end adds no empty entry, so the
// size can be compared with a record count; empty lines in between are kept. line_end must not be
// empty, or pos would never advance.
std::vector<std::string> lines_of(const std::string& text, std::string_view line_end)
{
    std::vector<std::string> lines;
    for (std::size_t pos = 0; pos < text.size();) {
        auto end = text.find(line_end, pos);
        // Text without a final line end still yields its last line; pos then passes the end and
        // stops the loop.
        if (end == std::string::npos)
            end = text.size();
        lines.push_back(text.substr(pos, end - pos));
        pos = end + line_end.size();
    }
    return lines;
}

TEST(SRecordWrite, HeaderDataCountAndEndRecords)
{
    std::vector<std::uint8_t> bytes(20);
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<std::uint8_t>(i);
    // The count byte covers address, data and checksum: 2 + 16 + 1 = 0x13 for the first data
    // record, 2 + 4 + 1 = 07 for the second. The checksum is the ones' complement of the sum from
    // the count byte on, not the two's complement of Intel HEX: in S0, 06 + 48 + 44 + 52 = E4
    // gives 1B. S5 holds 2, the data records without the header.
    EXPECT_EQ(write_srecord(bytes, 0x1000, {.record_size = 16, .header = "HDR", .line_end = LineEnd::Lf}),
              "S00600004844521B\n"
              "S1131000000102030405060708090A0B0C0D0E0F64\n"
              "S10710101011121392\n"
              "S5030002FA\n"
              "S9030000FC\n");

    // The last byte at 0x10001 no longer fits 16 bits: S2 and S8.
    const std::vector<std::uint8_t> high{0xAA, 0x55, 0x00, 0xFF};
    // The start address alone would fit S1, but the type follows the last address, and the count
    // becomes 3 + 4 + 1 = 08. An empty header still gives an S0 record, with no text in it.
    EXPECT_EQ(write_srecord(high, 0xFFFE, {.record_size = 16, .header = "", .line_end = LineEnd::CrLf}),
              "S0030000FC\r\n"
              "S20800FFFEAA5500FFFC\r\n"
              "S5030001FB\r\n"
              "S804000000FB\r\n");
}

TEST(SRecordWrite, RefusesWhatTheFormatCannotHold)
{
    const std::vector<std::uint8_t> bytes(4);
    // The count byte holds at most 255. The widest address takes 4 of that and the checksum 1,
    // which leaves 250 for data. The limit applies at address 0 too, although an S1 record with
    // its 2 address bytes would have room for 252.
    EXPECT_THROW(write_srecord(bytes, 0, {.record_size = 0, .header = "", .line_end = LineEnd::Lf}), std::invalid_argument);
    EXPECT_THROW(write_srecord(bytes, 0, {.record_size = 251, .header = "", .line_end = LineEnd::Lf}), std::invalid_argument);
    EXPECT_NO_THROW(write_srecord(bytes, 0, {.record_size = 250, .header = "", .line_end = LineEnd::Lf}));
    // The header shares its record with 2 address bytes and a checksum, so 253 characters would
    // make a count of 256, one more than a byte holds.
    EXPECT_THROW(write_srecord(bytes, 0, {.record_size = 16, .header = std::string(253, 'x'), .line_end = LineEnd::Lf}),
                 std::invalid_argument);
    EXPECT_THROW(write_srecord(bytes, 0xFFFFFFFE), std::invalid_argument);
}

TEST(SRecordWrite, ThirtyTwoBitAddressesUseS3AndS7)
{
    ImageData data;
    const std::vector<std::uint8_t> top{1, 2, 3, 4, 5, 6, 7, 8};
    const std::vector<std::uint8_t> bottom{0xFF, 0x00};
    // This segment ends at 0xFFFFFFFF, the highest 32-bit address. One past its end no longer fits
    // 32 bits, so an end computed in that width would come out as 0.
    data.add(0xFFFFFFF8, top, 1);
    data.add(0, bottom, 2);

    const std::string text = write_srecord(data, {.record_size = 4, .header = "x", .line_end = LineEnd::Lf});
    const auto lines = lines_of(text, "\n");
    // 8 bytes in records of 4 make two, and the 2 bytes at address 0 make the third. The number
    // must be right before the lines are indexed below.
    ASSERT_EQ(lines.size(), 6u);  // S0, three S3, S5, S7
    EXPECT_EQ(lines[1].substr(0, 2), "S3");
    EXPECT_EQ(lines[4], "S5030003F9");
    EXPECT_EQ(lines[5], "S70500000000FA");
    // The header text must not turn up as data, and the two segments must stay apart.
    EXPECT_EQ(read_srecord(text).segments(), data.segments());
}

// Shares its name with the struct of the Intel HEX tests; the unnamed namespace keeps the two
// types apart.
struct RoundTrip {
    const char* name;
    std::size_t start;
    std::size_t length;
    std::uint32_t file_address;
    std::size_t record_size;
    LineEnd line_end;
    // Without the header, count and end records; the test adds these 3 itself.
    std::size_t data_records;
    char data_type;   // S1, S2 or S3
    char count_type;  // S5 or S6
};

void PrintTo(const RoundTrip& c, std::ostream* os) { *os << c.name; }

class SRecordRoundTrip : public ::testing::TestWithParam<RoundTrip> {};

TEST_P(SRecordRoundTrip, WriteThenReadRestoresTheRange)
{
    const RoundTrip& c = GetParam();
    std::vector<std::uint8_t> source(image_size);
    for (std::size_t a = 0; a < source.size(); ++a)
        source[a] = pattern(a);
    const std::span<const std::uint8_t> range = std::span(source).subspan(c.start, c.length);

    const std::string text = write_srecord(
        range, c.file_address, {.record_size = c.record_size, .header = "brennix", .line_end = c.line_end});
    const auto lines = lines_of(text, line_end_text(c.line_end));
    // Has to stop the test on a mismatch, because the lines are indexed up to data_records + 1
    // below.
    ASSERT_EQ(lines.size(), c.data_records + 3);
    EXPECT_EQ(lines.front().substr(0, 2), "S0");
    for (std::size_t i = 1; i <= c.data_records; ++i)
        ASSERT_EQ(lines[i].substr(0, 2), std::string("S") + c.data_type) << "line " << i + 1;
    EXPECT_EQ(lines[c.data_records + 1].substr(0, 2), std::string("S") + c.count_type);
    // Data and end types add up to 10: S1 ends with S9, S2 with S8, S3 with S7. The cast turns the
    // int result back into a digit, since an int cannot be appended to a string.
    EXPECT_EQ(lines.back().substr(0, 2), std::string("S") + static_cast<char>('0' + 10 - (c.data_type - '0')));

    const ImageData data = read_srecord(text);
    const Segments expected{{.address = c.file_address, .bytes = {range.begin(), range.end()}}};
    EXPECT_EQ(data.segments(), expected);

    std::vector<std::uint8_t> image(image_size, 0xA5);
    std::vector<std::uint8_t> want = image;
    std::copy(range.begin(), range.end(), want.begin() + static_cast<std::ptrdiff_t>(c.start));
    data.place(image, static_cast<std::int32_t>(c.start) - static_cast<std::int32_t>(c.file_address));
    // Compared as a bool, so a failure prints no vector contents.
    EXPECT_TRUE(image == want);
}

// The type depends on the highest file address, not on where the bytes lay in the image:
// RangeWithItsOwnBaseAddress covers 0 to 0x1FFF in the file and stays S1, though taken from
// 0x8000. AcrossFirstSegmentBoundary ends at 0x1000F, so both its records are S2, even the one at
// 0xFFF0 that would fit S1. WholeImage16NeedsS6 has 0x100000 / 16 = 65536 records, one more than
// the 16 bits of S5 can count; with 32 bytes per record there are 32768 and S5 is enough.
INSTANTIATE_TEST_SUITE_P(
    Ranges, SRecordRoundTrip,
    ::testing::Values(
        RoundTrip{"EveryByteValueAtZero", 0, 256, 0, 16, LineEnd::Lf, 16, '1', '5'},
        RoundTrip{"LastImageByte", 0xFFFFF, 1, 0xFFFFF, 16, LineEnd::Lf, 1, '2', '5'},
        RoundTrip{"AcrossFirstSegmentBoundary", 0xFFF0, 0x20, 0xFFF0, 16, LineEnd::CrLf, 2, '2', '5'},
        RoundTrip{"RangeWithItsOwnBaseAddress", 0x8000, 0x2000, 0, 32, LineEnd::Lf, 256, '1', '5'},
        RoundTrip{"WholeImage16NeedsS6", 0, image_size, 0, 16, LineEnd::Lf, 65536, '2', '6'},
        RoundTrip{"WholeImage32CrLf", 0, image_size, 0, 32, LineEnd::CrLf, 32768, '2', '5'}),
    [](const auto& info) { return std::string(info.param.name); });

class SRecordAccepts : public ::testing::TestWithParam<Accepted> {};

TEST_P(SRecordAccepts, ReadsWhatToolchainsWrite)
{
    EXPECT_EQ(read_srecord(GetParam().text).segments(), GetParam().segments);
}

// A start address in S9, such as 1234, adds no data. Address widths may be mixed: one row has S2
// and S3 data closed by S8, so the reader must not tie the end type to the data type as the writer
// does. A lone CR ends a line, and Ctrl-Z after the end record is passed over, even twice.
INSTANTIATE_TEST_SUITE_P(
    Files, SRecordAccepts,
    ::testing::Values(
        Accepted{"LowerCaseDigitsAndCrLf", "S1070000deadbeefc0\r\nS9030000fc\r\n",
                 {{.address = 0, .bytes = {0xDE, 0xAD, 0xBE, 0xEF}}}},
        Accepted{"HeaderCountAndStartAddress",
                 "S00700007465737438\nS1070000DEADBEEFC0\nS10500100102E7\nS5030002FA\nS9031234B6\n",
                 {{.address = 0, .bytes = {0xDE, 0xAD, 0xBE, 0xEF}}, {.address = 0x10, .bytes = {1, 2}}}},
        Accepted{"TwentyFourAndThirtyTwoBitAddresses", "S20601234501028D\nS30600ABCDEF0989\nS804000000FB\n",
                 {{.address = 0x12345, .bytes = {1, 2}}, {.address = 0xABCDEF, .bytes = {9}}}},
        Accepted{"TwentyFourBitCount", "S1070000DEADBEEFC0\nS10500100102E7\nS604000002F9\nS70500000000FA\n",
                 {{.address = 0, .bytes = {0xDE, 0xAD, 0xBE, 0xEF}}, {.address = 0x10, .bytes = {1, 2}}}},
        Accepted{"BlanksBlankLinesCrOnlyCtrlZ", "\r  S1070000DEADBEEFC0 \r\r\tS9030000FC\r\x1A\x1A",
                 {{.address = 0, .bytes = {0xDE, 0xAD, 0xBE, 0xEF}}}},
        Accepted{"OnlyTheEndRecord", "S9030000FC", {}}),
    [](const auto& info) { return std::string(info.param.name); });

class SRecordRefuses : public ::testing::TestWithParam<Refused> {};

TEST_P(SRecordRefuses, WithTheLineAndAGermanMessage)
{
    expect_refused(read_srecord, GetParam());
}

// Hex digits may be lower case, the leading S may not. Codes and columns go by bytes: a two-byte
// umlaut is refused at its first byte, C3, in column 19 behind 18 valid characters. In
// AddressCutShort the checksum FD is right for 02 + 00, but a count of 2 leaves one address byte
// where S1 needs two. PastThe32BitSpace fills 0xFFFFFFFE and 0xFFFFFFFF, and its third byte would
// need 0x100000000.
INSTANTIATE_TEST_SUITE_P(
    Files, SRecordRefuses,
    ::testing::Values(
        Refused{"Checksum", "S00700007465737438\nS1070000DEADBEEFC1\nS9030000FC\n", FormatErrorKind::BadChecksum, 2,
                "Zeile 2: Prüfsumme falsch."},
        Refused{"NonHexDigit", "S1070000DEADBEXFC0\nS9030000FC\n", FormatErrorKind::BadCharacter, 1,
                "Zeile 1: Ungültiges Zeichen 'X' in Spalte 15."},
        Refused{"LowerCaseS", "s1070000DEADBEEFC0\nS9030000FC\n", FormatErrorKind::BadCharacter, 1,
                "Zeile 1: Ungültiges Zeichen 's' in Spalte 1."},
        Refused{"NoTypeDigit", "SX070000DEADBEEFC0\nS9030000FC\n", FormatErrorKind::BadCharacter, 1,
                "Zeile 1: Ungültiges Zeichen 'X' in Spalte 2."},
        Refused{"UmlautInRecord", "S1070000DEADBEEFC0\xC3\xA4\nS9030000FC\n", FormatErrorKind::BadCharacter, 1,
                "Zeile 1: Ungültiges Zeichen (Code C3) in Spalte 19."},
        Refused{"SAlone", "S\n", FormatErrorKind::ShortRecord, 1, "Zeile 1: Datensatz zu kurz."},
        Refused{"NoCount", "S1\n", FormatErrorKind::ShortRecord, 1, "Zeile 1: Datensatz zu kurz."},
        Refused{"TruncatedLine", "S1070000DEADBEEFC0\nS1070000DEAD\n", FormatErrorKind::ShortRecord, 2,
                "Zeile 2: Datensatz zu kurz."},
        Refused{"ExtraDigits", "S1070000DEADBEEFC000\nS9030000FC\n", FormatErrorKind::LongRecord, 1,
                "Zeile 1: Datensatz zu lang."},
        Refused{"ReservedS4", "S4030000FC\nS9030000FC\n", FormatErrorKind::BadRecordType, 1,
                "Zeile 1: Unbekannter Satztyp S4."},
        Refused{"AddressCutShort", "S10200FD\nS9030000FC\n", FormatErrorKind::BadRecordLength, 1,
                "Zeile 1: Falsche Länge für Satztyp S1."},
        Refused{"EndRecordWithData", "S904000000FB\n", FormatErrorKind::BadRecordLength, 1,
                "Zeile 1: Falsche Länge für Satztyp S9."},
        Refused{"CountRecordWithData", "S1070000DEADBEEFC0\nS504000100FA\nS9030000FC\n",
                FormatErrorKind::BadRecordLength, 2, "Zeile 2: Falsche Länge für Satztyp S5."},
        Refused{"WrongCount", "S1070000DEADBEEFC0\nS10500100102E7\nS5030003F9\nS9030000FC\n",
                FormatErrorKind::CountMismatch, 3, "Zeile 3: Satzzähler falsch (3 angegeben, 2 Datensätze)."},
        Refused{"RecordAfterTheEnd", "S9030000FC\nS1070000DEADBEEFC0\n", FormatErrorKind::DataAfterEnd, 2,
                "Zeile 2: Daten nach dem Ende-Datensatz."},
        Refused{"SameAddressTwice", "S1070000DEADBEEFC0\nS105000255663D\nS9030000FC\n", FormatErrorKind::Overlap,
                2, "Zeile 2: Adresse 000002 ist schon in Zeile 1 belegt."},
        Refused{"PastThe32BitSpace", "S308FFFFFFFE010203F6\nS70500000000FA\n", FormatErrorKind::OutsideImage, 1,
                "Zeile 1: Adresse 100000000 liegt außerhalb des Speichers."}),
    [](const auto& info) { return std::string(info.param.name); });

// Files without S7/S8/S9 are common and load with a warning; the count
// record, when there is one, says the file is whole. A record cut short is
// still refused (TruncatedLine above).
TEST(SRecordRead, AMissingEndRecordLoadsWithAWarning)
{
    const struct {
        std::string_view text;
        std::string_view warning;
    } cases[] = {
        {"S1070000DEADBEEFC0\nS5030001FB\n", "Zeile 3: Ende-Datensatz fehlt; der Satzzähler (1) stimmt."},
        {"S00700007465737438\nS1070000DEADBEEFC0\n",
         "Zeile 3: Ende-Datensatz fehlt; ohne Satzzähler ist nicht sicher, dass die Datei vollständig ist."},
    };
    for (const auto& c : cases) {
        const ImageData data = read_srecord(c.text);
        EXPECT_EQ(data.segments(),
                  (std::vector<ImageData::Segment>{{.address = 0, .bytes = {0xDE, 0xAD, 0xBE, 0xEF}}}))
            << c.text;
        EXPECT_EQ(data.warnings(), (std::vector<std::string>{std::string(c.warning)}));
    }
    // The same data with its end record must load without a warning.
    EXPECT_TRUE(read_srecord("S1070000DEADBEEFC0\nS9030000FC\n").warnings().empty());
    // A count that does not match is no proof and stays a refusal.
    EXPECT_THROW(read_srecord("S1070000DEADBEEFC0\nS5030002FA\n"), FormatError);
}

}  // namespace
}  // namespace brennix::files
