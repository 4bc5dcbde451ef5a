/*
 * Checks how a format is chosen from a name, an extension or content, and how ImageData collects
 * blocks and places them in the 1 MB image. The choice tests run tables through the single rules
 * first and then check which rule wins for loading and saving. The ImageData tests add blocks with
 * their line numbers, because a later overlap or placement error has to name the line at fault.
 * Placement is run once per offset, and each run compares the whole image.
 */
#include "files/ImageFormat.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "core/MemoryStream.h"

namespace brennix::files {
namespace {

constexpr auto none = std::nullopt;
constexpr std::size_t image_size = core::MemoryStream::image_size;

TEST(ImageFormatChoice, ByExtension)
{
    // Case does not matter, and the last dot of the last path component decides: dump.hex.bin is
    // binary, and the dot in /tmp/out.hex/image does not count. A leading dot as in ".hex" starts
    // a name, not an extension.
    const struct {
        std::string_view path;
        std::optional<ImageFormat> format;
    } cases[] = {
        {"firmware.hex", ImageFormat::IntelHex},  {"FIRMWARE.HEX", ImageFormat::IntelHex},
        {"a.ihx", ImageFormat::IntelHex},         {"a.iHex", ImageFormat::IntelHex},
        {"a.s19", ImageFormat::SRecord},          {"a.S28", ImageFormat::SRecord},
        {"a.s37", ImageFormat::SRecord},          {"a.srec", ImageFormat::SRecord},
        {"a.mot", ImageFormat::SRecord},          {"boot.s", ImageFormat::SRecord},
        {"NONAME.BIN", ImageFormat::Binary},      {"dump.hex.bin", ImageFormat::Binary},
        {"/tmp/out.v2/image.hex", ImageFormat::IntelHex},
        {"/tmp/out.hex/image", none},             {"image.rom", none},
        {"image", none},                          {"image.", none},
        {".hex", none},                           {"dir/.s19", none},
    };
    for (const auto& c : cases)
        EXPECT_EQ(format_from_extension(c.path), c.format) << c.path;
}

TEST(ImageFormatChoice, ByContent)
{
    using namespace std::string_view_literals;
    // Leading blanks and line ends are skipped, but a NUL is not. That row needs the sv suffix,
    // since a plain literal would end at the NUL and test empty content instead. An S counts only
    // in upper case and with a digit after it.
    const struct {
        std::string_view content;
        ImageFormat format;
    } cases[] = {
        {":00000001FF\n", ImageFormat::IntelHex},
        {" \t\r\n:00000001FF", ImageFormat::IntelHex},
        {"S9030000FC", ImageFormat::SRecord},
        {"\n\tS0030000FC", ImageFormat::SRecord},
        {"S", ImageFormat::Binary},
        {"SX", ImageFormat::Binary},
        {"s1", ImageFormat::Binary},
        {"\0:"sv, ImageFormat::Binary},
        {"\xFF\xFF\xFF", ImageFormat::Binary},
        {"", ImageFormat::Binary},
        {"   \n", ImageFormat::Binary},
    };
    for (const auto& c : cases)
        EXPECT_EQ(format_from_content(c.content), c.format) << c.content;
}

TEST(ImageFormatChoice, LoadAndSaveOrderOfPrecedence)
{
    // Load: option, then extension, then content.
    EXPECT_EQ(format_for_load("a.bin", ":00000001FF", ImageFormat::SRecord), ImageFormat::SRecord);
    // The extension beats content that is a valid record.
    EXPECT_EQ(format_for_load("a.bin", ":00000001FF"), ImageFormat::Binary);
    EXPECT_EQ(format_for_load("a.s19", ":00000001FF"), ImageFormat::SRecord);
    EXPECT_EQ(format_for_load("a.dat", ":00000001FF"), ImageFormat::IntelHex);
    EXPECT_EQ(format_for_load("a", "S9030000FC"), ImageFormat::SRecord);
    EXPECT_EQ(format_for_load("a", "\x01\x02"), ImageFormat::Binary);
    // Save: option, then extension, binary otherwise.
    EXPECT_EQ(format_for_save("a.bin", ImageFormat::IntelHex), ImageFormat::IntelHex);
    EXPECT_EQ(format_for_save("a.srec"), ImageFormat::SRecord);
    // Saving has no content to look at, so an unknown extension falls back to binary.
    EXPECT_EQ(format_for_save("a.dat"), ImageFormat::Binary);
    EXPECT_EQ(format_for_save("a"), ImageFormat::Binary);
}

TEST(ImageFormatChoice, OptionNames)
{
    EXPECT_EQ(format_from_name("HEX"), ImageFormat::IntelHex);
    EXPECT_EQ(format_from_name("ihex"), ImageFormat::IntelHex);
    EXPECT_EQ(format_from_name("Srec"), ImageFormat::SRecord);
    EXPECT_EQ(format_from_name("binary"), ImageFormat::Binary);
    EXPECT_EQ(format_from_name("elf"), none);
    EXPECT_EQ(format_from_name(""), none);
    // Each name that format_name gives must be accepted back by format_from_name.
    for (auto f : {ImageFormat::Binary, ImageFormat::IntelHex, ImageFormat::SRecord})
        EXPECT_EQ(format_from_name(format_name(f)), f);
}

TEST(ImageData, SegmentsAreSortedAndJoined)
{
    ImageData data;
    const std::vector<std::uint8_t> a{1, 2}, b{3}, c{9}, empty;
    // The third argument is the line in the file. Blocks arrive out of address order: 0x100 to
    // 0x101 and 0x102 touch and become one segment, while 0x200 stays apart. The empty block is
    // not counted, so four calls give three blocks.
    data.add(0x102, b, 2);
    data.add(0x100, a, 1);
    data.add(0x200, c, 3);
    data.add(0x300, empty, 4);
    EXPECT_EQ(data.block_count(), 3u);
    EXPECT_EQ(data.byte_count(), 4u);
    const std::vector<ImageData::Segment> want{{.address = 0x100, .bytes = {1, 2, 3}},
                                               {.address = 0x200, .bytes = {9}}};
    EXPECT_EQ(data.segments(), want);
    EXPECT_NO_THROW(data.check_overlaps());

    // One byte at the last 32-bit address still fits; two would run past it and are refused at
    // once.
    EXPECT_NO_THROW(data.add(0xFFFFFFFF, c, 5));
    EXPECT_THROW(data.add(0xFFFFFFFF, a, 6), std::invalid_argument);
}

TEST(ImageData, OverlapBetweenBlocksThatAreNotNeighboursInTheFile)
{
    ImageData data;
    const std::vector<std::uint8_t> wide(100), narrow(10);
    data.add(0, wide, 1);
    data.add(200, narrow, 2);
    data.add(50, narrow, 3);
    try {
        data.check_overlaps();
        ADD_FAILURE() << "overlap not found";
    } catch (const FormatError& e) {
        EXPECT_EQ(e.kind(), FormatErrorKind::Overlap);
        EXPECT_EQ(std::string(e.what()), "Zeile 3: Adresse 000032 ist schon in Zeile 1 belegt.");
    }
}

struct Placement {
    const char* name;
    std::int32_t offset;
    // Empty when the placement must succeed.
    std::optional<std::size_t> refused_line;
    std::string message;
};

void PrintTo(const Placement& c, std::ostream* os) { *os << c.name; }

class ImageDataPlace : public ::testing::TestWithParam<Placement> {};

TEST_P(ImageDataPlace, WritesOnlyTheFileBytesOrNothing)
{
    const Placement& c = GetParam();
    ImageData data;
    // The blocks sit at 0x10 and in the last four bytes of the image, so the offsets that fit run
    // from -0x10 to 0.
    const std::vector<std::uint8_t> low{0x11, 0x22}, high{0x33, 0x44, 0x55, 0x66};
    data.add(0x10, low, 3);
    data.add(0xFFFFC, high, 7);

    std::vector<std::uint8_t> image(image_size);
    // 31 is odd, so 256 neighbouring bytes all differ and a stray write is unlikely to go
    // unnoticed.
    for (std::size_t a = 0; a < image.size(); ++a)
        image[a] = static_cast<std::uint8_t>(a * 31);
    // Copied before placing: for a refused offset this stays the expected result.
    std::vector<std::uint8_t> want = image;
    if (!c.refused_line) {
        for (std::size_t i = 0; i < low.size(); ++i)
            want[0x10 + c.offset + i] = low[i];
        for (std::size_t i = 0; i < high.size(); ++i)
            want[0xFFFFC + c.offset + i] = high[i];
    }

    try {
        data.place(image, c.offset);
        EXPECT_FALSE(c.refused_line) << "placed";
    } catch (const FormatError& e) {
        EXPECT_EQ(e.kind(), FormatErrorKind::OutsideImage);
        EXPECT_EQ(std::optional(e.line()), c.refused_line);
        EXPECT_EQ(std::string(e.what()), c.message);
    }
    // With offset 1 the low block would fit and only the high one fails, so this catches code that
    // writes the first block before checking the second.
    EXPECT_TRUE(image == want);
}

INSTANTIATE_TEST_SUITE_P(
    Offsets, ImageDataPlace,
    ::testing::Values(
        Placement{"AtFileAddresses", 0, none, ""},
        Placement{"DownToAddressZero", -0x10, none, ""},
        Placement{"OnePastTheTop", 1, 7, "Zeile 7: Adresse 100000 liegt außerhalb des Speichers."},
        Placement{"OneBelowZero", -0x11, 3, "Zeile 3: Adresse -000001 liegt außerhalb des Speichers."},
        Placement{"FarBelow", std::numeric_limits<std::int32_t>::min(), 3,
                  "Zeile 3: Adresse -7FFFFFF0 liegt außerhalb des Speichers."},
        Placement{"FarAbove", std::numeric_limits<std::int32_t>::max(), 3,
                  "Zeile 3: Adresse 8000000F liegt außerhalb des Speichers."}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace brennix::files
