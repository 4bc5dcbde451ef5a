#include "files/ImageFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "files/SRecord.h"

namespace brennix::files {
namespace {

namespace fs = std::filesystem;

class ImageFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string t = (fs::temp_directory_path() / "brennix-imagefile-XXXXXX").string();
        ASSERT_NE(::mkdtemp(t.data()), nullptr);
        dir = t;
    }
    void TearDown() override { fs::remove_all(dir); }

    std::string path(const std::string& name) const { return (dir / name).string(); }

    void write(const std::string& name, std::string_view bytes) const
    {
        std::ofstream(path(name), std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    std::string contents(const std::string& name) const
    {
        std::ifstream in(path(name), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    // The refusal's text, or "" when there was none.
    template <class F>
    static std::string refusal(F&& f)
    {
        try {
            f();
        } catch (const ImageFileError& e) {
            return e.what();
        }
        return "";
    }

    fs::path dir;
};

std::vector<std::uint8_t> bytes_of(std::string_view s) { return {s.begin(), s.end()}; }

// A raw image may start with ':' or "S1" and still be an image: only a file
// that is records throughout is read as a text format, unless its name or
// the caller says otherwise.
TEST_F(ImageFileTest, ContentChoosesATextFormatOnlyWhenItIsRecordsThroughout)
{
    const std::string raw(":1\x00\xFF:", 5);
    const std::string s_raw("S1\x02\x03", 4);
    const std::string hex = ":02000000ABCD86\n:00000001FF\n";
    write("raw.img", raw);
    write("s.img", s_raw);
    write("records.img", hex);
    write("records.bin", hex);

    auto raw_file = ImageFile::read(path("raw.img"));
    EXPECT_EQ(raw_file.format(), ImageFormat::Binary);
    std::vector<std::uint8_t> image(16, 0x11);
    EXPECT_EQ(raw_file.place(image, {.offset = 2, .base = std::nullopt, .window = std::nullopt}).first, 2u);
    EXPECT_EQ(image, (std::vector<std::uint8_t>{0x11, 0x11, ':', '1', 0x00, 0xFF, ':', 0x11, 0x11, 0x11, 0x11,
                                                0x11, 0x11, 0x11, 0x11, 0x11}));
    EXPECT_EQ(ImageFile::read(path("s.img")).format(), ImageFormat::Binary);

    auto records = ImageFile::read(path("records.img"));
    EXPECT_EQ(records.format(), ImageFormat::IntelHex);
    EXPECT_EQ(records.data().segments(),
              (std::vector<ImageData::Segment>{{.address = 0, .bytes = {0xAB, 0xCD}}}));
    // The name and an explicit choice win over the content.
    EXPECT_EQ(ImageFile::read(path("records.bin")).data().byte_count(), hex.size());
    EXPECT_EQ(ImageFile::read(path("records.img"), ImageFormat::Binary).format(), ImageFormat::Binary);
    EXPECT_EQ(refusal([&] { ImageFile::read(path("raw.img"), ImageFormat::IntelHex); }),
              path("raw.img") + ": Zeile 1: Ungültiges Zeichen (Code 00) in Spalte 3.");
}

TEST_F(ImageFileTest, HugeInputsAreRefusedWithNameAndSizeWithoutReadingThemWhole)
{
    // Sparse: 3 GB of nothing on disk, refused by its size alone.
    for (const std::string name : {"huge.bin", "huge.hex"}) {
        write(name, "");
        ASSERT_EQ(::truncate(path(name).c_str(), 3221225472), 0);
    }
    write("big.dat", std::string(0x100001, '\x01'));
    // An endless stream the shell hands over; /dev/zero by its own name is
    // a device and no image.
    const int zero_fd = ::open("/dev/zero", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(zero_fd, 0);
    const std::string zero = "/dev/fd/" + std::to_string(zero_fd);
    const struct {
        std::string path;
        std::optional<ImageFormat> format;
        std::string message;
    } cases[] = {
        {path("huge.bin"), std::nullopt, path("huge.bin") + ": länger als der 1-MB-Speicher (3221225472 Bytes)."},
        {path("huge.hex"), std::nullopt,
         path("huge.hex") + ": zu groß für eine Bilddatei (3221225472 Bytes, höchstens 67108864)."},
        {path("big.dat"), std::nullopt, path("big.dat") + ": länger als der 1-MB-Speicher (1048577 Bytes)."},
        // No size: reading stops one byte past what the format can need.
        {zero, std::nullopt, zero + ": länger als der 1-MB-Speicher (mehr als 1048576 Bytes)."},
        {zero, ImageFormat::SRecord, zero + ": zu groß für eine Bilddatei (mehr als 67108864 Bytes)."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(refusal([&] { ImageFile::read(c.path, c.format); }), c.message);
    ::close(zero_fd);

    // Exactly 1 MB is an image.
    write("full.bin", std::string(0x100000, '\x02'));
    EXPECT_EQ(ImageFile::read(path("full.bin")).data().byte_count(), 0x100000u);
}

TEST_F(ImageFileTest, DashReadsTheGivenStandardInput)
{
    int p[2];
    ASSERT_EQ(::pipe(p), 0);
    const std::string text = "S1070000DEADBEEFC0\nS9030000FC\n";
    ASSERT_EQ(::write(p[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
    ::close(p[1]);
    auto file = ImageFile::read("-", std::nullopt, {.in = p[0], .out = STDOUT_FILENO});
    ::close(p[0]);
    EXPECT_EQ(file.format(), ImageFormat::SRecord);
    EXPECT_EQ(file.data().segments(),
              (std::vector<ImageData::Segment>{{.address = 0, .bytes = {0xDE, 0xAD, 0xBE, 0xEF}}}));
}

// A file linked at E000 for an 8 KB chip: refused until the base says where
// chip address 0 is, and then placed there.
TEST_F(ImageFileTest, PlacementInAChipWindowNamesBothRanges)
{
    write("rom.hex", ":02E00000AA551F\n:02FFFE001122CE\n:00000001FF\n");
    auto file = ImageFile::read(path("rom.hex"));
    EXPECT_EQ(file.file_range().first, 0xE000u);
    EXPECT_EQ(file.file_range().end, 0x10000u);

    std::vector<std::uint8_t> image(0x100000, 0xFF);
    EXPECT_EQ(refusal([&] { file.place(image, {.offset = 0x100, .base = std::nullopt, .window = 0x2000}); }),
              path("rom.hex") + ": Daten an Adresse 00E000 bis 00FFFF passen nicht in den Baustein "
                                "(Adresse 000000 bis 001FFF).");
    EXPECT_EQ(std::count(image.begin(), image.end(), 0xFF), 0x100000);
    EXPECT_EQ(refusal([&] { file.place(image, {.offset = 0, .base = 0xF000, .window = 0x2000}); }),
              path("rom.hex") + ": Daten an Adresse 00E000 bis 00FFFF passen nicht in den Baustein "
                                "(Adresse 00F000 bis 010FFF).");

    const auto set = file.place(image, {.offset = 0x100, .base = 0xE000, .window = 0x2000});
    EXPECT_EQ(set.first, 0x100u);
    EXPECT_EQ(set.end, 0x2100u);
    EXPECT_EQ(image[0x100], 0xAA);
    EXPECT_EQ(image[0x101], 0x55);
    EXPECT_EQ(image[0x20FE], 0x11);
    EXPECT_EQ(image[0x20FF], 0x22);
    EXPECT_EQ(std::count(image.begin(), image.end(), 0xFF), 0x100000 - 4);

    write("rom.bin", "abc");
    EXPECT_EQ(refusal([&] { ImageFile::read(path("rom.bin")).place(image, {.offset = 0, .base = 0xE000, .window = std::nullopt}); }),
              path("rom.bin") + ": eine Binärdatei hat keine Dateiadressen; eine Basisadresse gilt nur "
                                "für HEX- und S-Record-Dateien.");
}

// Standard output and the shell's redirections are written where they
// stand: nothing that was there before is lost.
TEST_F(ImageFileTest, DashAndOwnDescriptorsAreWrittenAtTheirPosition)
{
    write("log", "old\n");
    const int fd = ::open(path("log").c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    const auto one = bytes_of("AB");
    const auto two = bytes_of("CD");
    EXPECT_EQ(unwritable_reason("-", {.in = 0, .out = fd}), "");
    save_image_file("-", std::nullopt, one, 0, {.in = 0, .out = fd});
    save_image_file("/dev/fd/" + std::to_string(fd), std::nullopt, two);
    save_image_file("/proc/self/fd/" + std::to_string(fd), ImageFormat::SRecord, one, 0x10);
    ::close(fd);
    EXPECT_EQ(contents("log"), "old\nABCDS0030000FC\nS1050010414267\nS5030001FB\nS9030000FC\n");
    EXPECT_TRUE(fs::is_regular_file(dir / "log"));
    EXPECT_FALSE(fs::exists(dir / "-"));

    EXPECT_EQ(unwritable_reason(path("missing/out.bin")), "Datei oder Verzeichnis nicht vorhanden");
    EXPECT_EQ(unwritable_reason(dir.string()), "ist ein Verzeichnis");
    const int read_only = ::open(path("log").c_str(), O_RDONLY | O_CLOEXEC);
    EXPECT_EQ(unwritable_reason("-", {.in = 0, .out = read_only}), "ungültiger Dateideskriptor");
    ::close(read_only);
}

// Text to text keeps the records' addresses and gaps over the whole 32-bit
// space; only binary output fills gaps, with erased bytes.
TEST_F(ImageFileTest, ConvertKeepsSparseDataAndFillsGapsOnlyInBinaryOutput)
{
    // Four bytes at 0x08000000, as a microcontroller's flash is linked.
    write("flash.hex", ":020000040800F2\n:04000000DEADBEEFC4\n:00000001FF\n");
    auto r = convert_image_file(path("flash.hex"), path("flash.srec"), std::nullopt, 0, std::nullopt);
    EXPECT_EQ(r.output_format, ImageFormat::SRecord);
    EXPECT_EQ(r.byte_count, 4u);
    EXPECT_EQ(contents("flash.srec"), "S0030000FC\nS30908000000DEADBEEFB6\nS5030001FB\nS70500000000FA\n");

    write("gaps.hex", ":02000000A1A2BB\n:020004000102F7\n:01001000559A\n:00000001FF\n");
    convert_image_file(path("gaps.hex"), path("gaps.s19"), std::nullopt, 0, std::nullopt);
    EXPECT_EQ(read_srecord(contents("gaps.s19")).segments(),
              (std::vector<ImageData::Segment>{{.address = 0, .bytes = {0xA1, 0xA2}},
                                               {.address = 4, .bytes = {0x01, 0x02}},
                                               {.address = 0x10, .bytes = {0x55}}}));
    r = convert_image_file(path("gaps.hex"), path("gaps.bin"), std::nullopt, 0, std::nullopt);
    EXPECT_EQ(r.byte_count, 17u);
    EXPECT_EQ(contents("gaps.bin"), std::string("\xA1\xA2\xFF\xFF\x01\x02") + std::string(10, '\xFF') + "\x55");

    // A base moves the data down; the base itself lands at the offset.
    convert_image_file(path("flash.hex"), path("moved.hex"), std::nullopt, 0x10, 0x08000000);
    EXPECT_EQ(contents("moved.hex"), ":04001000DEADBEEFB4\n:00000001FF\n");

    write("wide.hex", ":0100000011EE\n:020000040800F2\n:0100000022DD\n:00000001FF\n");
    EXPECT_EQ(refusal([&] { convert_image_file(path("wide.hex"), path("wide.bin"), std::nullopt, 0, std::nullopt); }),
              path("wide.hex") + ": Daten an Adresse 000000 bis 8000000 umfassen mehr als 1 MB und passen in "
                                 "keine Binärdatei.");
    EXPECT_FALSE(fs::exists(dir / "wide.bin"));
    write("empty.hex", ":00000001FF\n");
    EXPECT_EQ(refusal([&] { convert_image_file(path("empty.hex"), path("e.bin"), std::nullopt, 0, std::nullopt); }),
              path("empty.hex") + ": enthält keine Daten.");
}

}  // namespace
}  // namespace brennix::files
