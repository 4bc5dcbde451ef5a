#include "files/ImageFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "files/RecordingFileCalls.h"
#include "files/SRecord.h"
#include "support/TempDir.h"

namespace brennix::files {
namespace {

namespace fs = std::filesystem;

class ImageFileTest : public ::testing::Test {
protected:
    std::string path(const std::string& name) const { return (dir / name).string(); }

    // Binary mode and the explicit length keep NUL and line-end bytes as given. The temporary
    // stream is closed at the end of the statement, so the file is complete before the next call
    // reads it.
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
        // Only ImageFileError counts as a refusal; another exception type passes through and fails
        // the test.
        try {
            f();
        } catch (const ImageFileError& e) {
            return e.what();
        }
        return "";
    }

    testkit::TempDir temp;
    fs::path dir = temp.path();
};

std::vector<std::uint8_t> bytes_of(std::string_view s) { return {s.begin(), s.end()}; }

// A raw image may start with ':' or "S1" and still be an image: only a file
// that is records throughout is read as a text format, unless its name or
// the caller says otherwise.
TEST_F(ImageFileTest, ContentChoosesATextFormatOnlyWhenItIsRecordsThroughout)
{
    // The length is given because a plain C string would end at the NUL and leave just ":1".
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
    // Offset 2 puts the five raw bytes at 2 to 6; the 0x11 on both sides must survive.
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
    // Columns count from 1: ':' is 1, '1' is 2, and the NUL in column 3 is the first character
    // that cannot be a hex digit.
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
    // The text is short enough for the pipe's buffer, so writing before anyone reads does not
    // block. The write end must be closed before the read, or the reader would wait for an end of
    // file that never comes.
    ASSERT_EQ(::write(p[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
    ::close(p[1]);
    // "-" has no extension, so the format here comes from the content.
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
    // The range is half open: the last byte is at FFFF, so end is 0x10000.
    EXPECT_EQ(file.file_range().first, 0xE000u);
    EXPECT_EQ(file.file_range().end, 0x10000u);

    std::vector<std::uint8_t> image(0x100000, 0xFF);
    // Without a base the window starts at file address 0 and covers 0 to 1FFF. The offset of 0x100
    // belongs to the image and does not show in the message.
    EXPECT_EQ(refusal([&] { file.place(image, {.offset = 0x100, .base = std::nullopt, .window = 0x2000}); }),
              path("rom.hex") + ": Daten an Adresse 00E000 bis 00FFFF passen nicht in den Baustein "
                                "(Adresse 000000 bis 001FFF).");
    // A refused placement must leave the image untouched.
    EXPECT_EQ(std::count(image.begin(), image.end(), 0xFF), 0x100000);
    // Here the upper end fits, but E000 lies below the base F000, so the lower bound is what
    // refuses.
    EXPECT_EQ(refusal([&] { file.place(image, {.offset = 0, .base = 0xF000, .window = 0x2000}); }),
              path("rom.hex") + ": Daten an Adresse 00E000 bis 00FFFF passen nicht in den Baustein "
                                "(Adresse 00F000 bis 010FFF).");

    // The target is address - base + offset: E000 goes to 0x100 and FFFE to 0x20FE. None of the
    // four data bytes is FF, so counting FF shows that the gap between them was not written.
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
    // Without O_APPEND the descriptor would start at position 0 and the first save would overwrite
    // "old".
    const int fd = ::open(path("log").c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    const auto one = bytes_of("AB");
    const auto two = bytes_of("CD");
    EXPECT_EQ(unwritable_reason("-", {.in = 0, .out = fd}), "");
    // The three saves name the same descriptor in three ways. Opening a path anew with truncation
    // would lose the earlier text, so the expected log holds all outputs in call order. The last
    // one starts at address 0x10, seen as 0010 in its S1 record.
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
    // The descriptor is open but read-only, and that is reported as an invalid descriptor.
    EXPECT_EQ(unwritable_reason("-", {.in = 0, .out = read_only}), "ungültiger Dateideskriptor");
    ::close(read_only);
}

// Text to text keeps the records' addresses and gaps over the whole 32-bit
// space; only binary output fills gaps, with erased bytes.
TEST_F(ImageFileTest, ConvertKeepsSparseDataAndFillsGapsOnlyInBinaryOutput)
{
    // Four bytes at 0x08000000, as a microcontroller's flash is linked.
    write("flash.hex", ":020000040800F2\n:04000000DEADBEEFC4\n:00000001FF\n");
    // The type 04 record supplies the upper address half, 0800. An address this high needs the
    // four-byte S3 form, which is closed by S7 instead of S9.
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
    // Addresses 0 to 0x10 make 17 bytes: 5 from the file and 12 fill bytes of FF, at 2 to 3 and 6
    // to 15.
    r = convert_image_file(path("gaps.hex"), path("gaps.bin"), std::nullopt, 0, std::nullopt);
    EXPECT_EQ(r.byte_count, 17u);
    EXPECT_EQ(contents("gaps.bin"), std::string("\xA1\xA2\xFF\xFF\x01\x02") + std::string(10, '\xFF') + "\x55");

    // A base moves the data down; the base itself lands at the offset.
    convert_image_file(path("flash.hex"), path("moved.hex"), std::nullopt, 0x10, 0x08000000);
    // 0x08000000 - 0x08000000 + 0x10 gives 0x10, which fits 16 bits, so no type 04 record is
    // written.
    EXPECT_EQ(contents("moved.hex"), ":04001000DEADBEEFB4\n:00000001FF\n");

    // Two bytes of data, but 128 MB apart. The span decides, not the byte count, and the refusal
    // must come before an output file is created.
    write("wide.hex", ":0100000011EE\n:020000040800F2\n:0100000022DD\n:00000001FF\n");
    EXPECT_EQ(refusal([&] { convert_image_file(path("wide.hex"), path("wide.bin"), std::nullopt, 0, std::nullopt); }),
              path("wide.hex") + ": Daten an Adresse 000000 bis 8000000 umfassen mehr als 1 MB und passen in "
                                 "keine Binärdatei.");
    EXPECT_FALSE(fs::exists(dir / "wide.bin"));
    write("empty.hex", ":00000001FF\n");
    EXPECT_EQ(refusal([&] { convert_image_file(path("empty.hex"), path("e.bin"), std::nullopt, 0, std::nullopt); }),
              path("empty.hex") + ": enthält keine Daten.");
}

// A file of no known extension whose first line is a whole record is meant
// as records: a damaged record further on refuses it by line, it does not
// pass for a raw image. A start that is no whole record stays an image.
TEST_F(ImageFileTest, RecordsThatStartWellAndThenBreakAreRefused)
{
    const struct {
        std::string name;
        std::string bytes;
        std::string refusal;  // "" when it loads as a raw image
    } cases[] = {
        {"firmware", ":02000000ABCD86\n:02000200ABCD00\n:00000001FF\n",
         ": beginnt wie eine Intel-HEX-Datei, Zeile 2: Prüfsumme falsch."},
        {"firmware.txt", ":02000000ABCD86\n", ": beginnt wie eine Intel-HEX-Datei, Zeile 2: Ende-Datensatz fehlt."},
        {"cut", ":02000000ABCD86\n\x01\x02",
         ": beginnt wie eine Intel-HEX-Datei, Zeile 2: Ungültiges Zeichen (Code 01) in Spalte 1."},
        {"moto", "S1050000ABCD82\r\nS1050002ABCD00\r\n",
         ": beginnt wie eine S-Record-Datei, Zeile 2: Prüfsumme falsch."},
        {"hex-start.img", std::string(":10000000\x3F\x46\x4D\x0A\x00", 14), ""},
        {"s-start.img", std::string("S1130000\xC3\x00\x10", 11), ""},
        {"bad-first.img", ":02000000ABCD87\n:00000001FF\n", ""},
    };
    for (const auto& c : cases) {
        write(c.name, c.bytes);
        if (c.refusal.empty()) {
            const auto file = ImageFile::read(path(c.name));
            EXPECT_EQ(file.format(), ImageFormat::Binary) << c.name;
            EXPECT_EQ(file.data().byte_count(), c.bytes.size()) << c.name;
            continue;
        }
        std::string what;
        try {
            ImageFile::read(path(c.name));
        } catch (const DamagedRecordsError& e) {
            what = e.what();
        }
        EXPECT_EQ(what, path(c.name) + c.refusal);
        // Named as binary, the same bytes are an image.
        EXPECT_EQ(ImageFile::read(path(c.name), ImageFormat::Binary).data().byte_count(), c.bytes.size());
    }
}

// Only the shell's streams and /dev/null are read that are no plain files:
// a FIFO would hold the open until a writer came.
TEST_F(ImageFileTest, FifosSocketsAndDevicesAreRefusedUnopened)
{
    ASSERT_EQ(::mkfifo(path("pipe").c_str(), 0600), 0);
    EXPECT_EQ(refusal([&] { ImageFile::read(path("pipe")); }),
              path("pipe") + ": kann nicht gelesen werden (ist eine FIFO (benannte Pipe), keine Datei).");
    EXPECT_EQ(refusal([&] { ImageFile::read("/dev/zero", ImageFormat::IntelHex); }),
              "/dev/zero: kann nicht gelesen werden (ist ein Gerät, keine Datei).");
    EXPECT_TRUE(ImageFile::read("/dev/null").data().empty());
    // Asked before a chip is read for minutes: the save would refuse at the end.
    EXPECT_EQ(unwritable_reason(path("pipe")), "ist eine FIFO (benannte Pipe), keine Datei");
    EXPECT_EQ(unwritable_reason("/dev/zero"), "ist ein Gerät, keine Datei");
    EXPECT_EQ(unwritable_reason("/dev/null"), "");
}

// Where the read of a chip will put its file must have room for all of it
// before the read starts; the text formats take more than the chip's size.
TEST_F(ImageFileTest, ARoomShortageIsFoundBeforeTheSave)
{
    EXPECT_EQ(saved_size(path("chip.bin"), std::nullopt, 2048), 2048u);
    EXPECT_EQ(saved_size(path("chip.hex"), std::nullopt, 2048), 5644u);
    EXPECT_EQ(saved_size(path("chip"), ImageFormat::SRecord, 16), 76u);

    test::RecordingFileCalls calls;
    calls.free_bytes = 5000;
    EXPECT_EQ(room_shortage(path("chip.hex"), 5644, calls),
              "kein Platz mehr auf dem Gerät: 5644 Bytes nötig, 5000 frei");
    EXPECT_EQ(room_shortage(path("chip.bin"), 2048, calls), "");
    EXPECT_EQ(room_shortage("-", 5644, calls), "");
    EXPECT_EQ(room_shortage("/dev/null", 5644, calls), "");

    // The room is held in an unnamed file through the read and given back
    // for the save; where it cannot be held, the free space decides.
    const struct {
        const char* what;
        std::map<std::string, int> fail;
        std::uint64_t free;
        std::string shortage;
        std::vector<std::string> calls;
    } cases[] = {
        {"held", {}, 100, "", {"open_unnamed temp", "allocate temp", "close temp"}},
        {"disk full", {{"allocate", ENOSPC}}, 300, "kein Platz mehr auf dem Gerät: 5644 Bytes nötig, 300 frei",
         {"open_unnamed temp", "allocate temp", "close temp"}},
        {"quota", {{"allocate", EDQUOT}}, 9000, "Speicherkontingent überschritten: 5644 Bytes nötig, 9000 frei",
         {"open_unnamed temp", "allocate temp", "close temp"}},
        {"no unnamed files", {{"open_unnamed", EOPNOTSUPP}}, 100,
         "kein Platz mehr auf dem Gerät: 5644 Bytes nötig, 100 frei", {"open_unnamed temp"}},
        {"no reservation", {{"allocate", EOPNOTSUPP}}, 6000, "", {"open_unnamed temp", "allocate temp", "close temp"}},
    };
    const bool unnamed = test::has_unnamed_files(dir);
    for (const auto& c : cases) {
        if (!unnamed && c.calls.size() > 1)
            continue;
        test::RecordingFileCalls room_calls;
        room_calls.fail = c.fail;
        room_calls.free_bytes = c.free;
        {
            SaveRoom room(path("chip.hex"), 5644, room_calls);
            EXPECT_EQ(room.shortage(), c.shortage) << c.what;
            room.release();
        }
        EXPECT_EQ(room_calls.log, c.calls) << c.what;
        EXPECT_TRUE(fs::is_empty(dir)) << c.what;
    }
}

// The same file through any name: a second hard link, a symbolic link, "-".
TEST_F(ImageFileTest, SameFileSeesThroughLinks)
{
    write("a.bin", "A");
    write("b.bin", "A");
    ASSERT_EQ(::link(path("a.bin").c_str(), path("hard.bin").c_str()), 0);
    fs::create_symlink("a.bin", dir / "soft.bin");
    const int in = ::open(path("a.bin").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(in, 0);
    const struct {
        std::string output;
        std::string input;
        bool same;
    } cases[] = {
        {path("a.bin"), path("a.bin"), true},
        {path("hard.bin"), path("a.bin"), true},
        {path("soft.bin"), path("hard.bin"), true},
        {"-", path("a.bin"), false},
        {path("soft.bin"), "-", true},
        {path("b.bin"), path("a.bin"), false},
        {path("new.bin"), path("a.bin"), false},
        {"/dev/null", "/dev/null", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(same_file(c.output, c.input, {.in = in, .out = 1}), c.same) << c.output << " " << c.input;
    ::close(in);
}

// The start address goes between the text formats: Intel HEX 05 and an
// S-record end record hold the linear address, HEX 03 a segment and an
// offset that stays 03 in HEX and becomes CS * 16 + IP in an S-record.
TEST_F(ImageFileTest, ConvertCarriesTheStartAddress)
{
    const struct {
        std::string input_name;
        std::string input;
        std::string output_name;
        std::string output;
    } cases[] = {
        {"linear.hex", ":02000000ABCD86\n:0400000500001234B1\n:00000001FF\n", "out.s19",
         "S0030000FC\nS1050000ABCD82\nS5030001FB\nS9031234B6\n"},
        {"segment.hex", ":02000000ABCD86\n:04000003F000FFF01A\n:00000001FF\n", "out.s28",
         "S0030000FC\nS206000000ABCD81\nS5030001FB\nS8040FFFF0FD\n"},
        {"segment2.hex", ":02000000ABCD86\n:04000003F000FFF01A\n:00000001FF\n", "out.hex",
         ":02000000ABCD86\n:04000003F000FFF01A\n:00000001FF\n"},
        {"s9.s19", "S1050000ABCD82\nS9031234B6\n", "out2.hex",
         ":02000000ABCD86\n:0400000500001234B1\n:00000001FF\n"},
        {"s7.s37", "S1050000ABCD82\nS705800010006A\n", "out3.hex",
         ":02000000ABCD86\n:040000058000100067\n:00000001FF\n"},
    };
    for (const auto& c : cases) {
        write(c.input_name, c.input);
        const auto r = convert_image_file(path(c.input_name), path(c.output_name), std::nullopt, 0, std::nullopt);
        EXPECT_EQ(contents(c.output_name), c.output) << c.input_name;
        EXPECT_TRUE(r.warnings.empty()) << c.input_name;
    }
    const auto r = convert_image_file(path("linear.hex"), path("out.bin"), std::nullopt, 0, std::nullopt);
    EXPECT_EQ(contents("out.bin"), "\xAB\xCD");
    EXPECT_EQ(r.warnings, std::vector<std::string>{path("linear.hex") +
                                                   ": die Startadresse 001234 hat in einer Binärdatei "
                                                   "keinen Platz und fällt weg."});
}

}  // namespace
}  // namespace brennix::files
