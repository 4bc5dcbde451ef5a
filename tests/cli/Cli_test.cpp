/*
 * Runs complete brennix-cli command lines inside the test process, mostly against the simulated
 * board, and checks what a user would notice: exit code, German messages, standard output and
 * files on disk. Each run goes through cli(), which feeds the typed input and collects the
 * streams. The chip lives in a file named by --sim-image; with --sim-persist its contents are
 * written back, so the runs of one test build on each other and their order matters. Cases about
 * the port itself use real sockets, child processes and a small server thread. Message texts are
 * compared literally, so rewording one breaks its test.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <thread>

#include "cli/Cli.h"
#include "cli/TypeNames.h"
#include "core/RealClock.h"
#include "setup/Options.h"
#include "setup/SimulatedBoard.h"
#include "sim/Board.h"
#include "support/CommandLine.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;
using brennix::cli::ExitCode;

namespace {

// One brennix-cli run inside the test process, with its three streams
// captured; `input` is what the user types.
struct Run {
    ExitCode code;
    std::string out;
    std::string err;
};

// Takes the stream over: it goes back to the start, reads to the end and closes it, so f must not
// be used afterwards. Bytes are appended by count, not as a C string, so a chip image containing
// zero bytes comes back whole from standard output.
std::string slurp(std::FILE* f)
{
    std::string s;
    std::rewind(f);
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
        s.append(buf, n);
    std::fclose(f);
    return s;
}

// Puts the program name in front as argv[0], stores the input in a temporary file that serves as
// standard input, and calls run() directly. With the default empty input, the first prompt meets
// the end of the file. The interrupted argument presets the flag handed to run(), as if Ctrl-C had
// come before the start. A test that replaces file system calls passes its own object as
// file_calls and keeps it alive until cli() returns.
Run cli(std::vector<std::string> words, const std::string& input = "", bool interrupted = false,
        brennix::files::FileSystemCalls* file_calls = nullptr)
{
    words.insert(words.begin(), "brennix-cli");
    brennix::testkit::CommandLine line(std::move(words));
    brennix::cli::Streams s;
    s.in = std::tmpfile();
    s.out = std::tmpfile();
    s.err = std::tmpfile();
    s.file_calls = file_calls;
    std::fwrite(input.data(), 1, input.size(), s.in);
    // Writing left the position behind the input; without going back, the run would find the end
    // of the file at once.
    std::rewind(s.in);
    std::atomic<bool> flag{interrupted};
    ExitCode code = brennix::cli::run(line.argc(), line.argv(), s, flag);
    std::fclose(s.in);
    // run() has returned by now, so both streams hold their full output when slurp() reads and
    // closes them. The input stream is not read back and was closed just before.
    return {code, slurp(s.out), slurp(s.err)};
}

// A file that is missing gives an empty vector, not an error. Tests that index into the result
// therefore check its size with ASSERT_EQ first, while a comparison with a whole expected image
// fails by itself.
std::vector<std::uint8_t> read_file(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Opening for output empties an existing file, so a test can call this again to put its chip file
// back into a known state between runs.
void write_file(const fs::path& p, const std::vector<std::uint8_t>& bytes)
{
    std::ofstream out(p, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Test data in which a wrong address shows. Seven is odd, so each full page of 256 bytes holds
// every byte value once, and i / 256 shifts each page by one against the page before: index 0
// gives 0x00, index 1 gives 0x07, and index 256 gives 1792 + 1, cut to 0x01. Without the shift all
// pages would be equal, and a mix-up of the higher address lines would go unnoticed.
std::vector<std::uint8_t> pattern(std::size_t n)
{
    std::vector<std::uint8_t> v(n);
    for (std::size_t i = 0; i < n; ++i)
        v[i] = static_cast<std::uint8_t>((i * 7 + i / 256) & 0xFF);
    return v;
}

// Gives each test its own folder for chip, image and output files, and builds the options shared
// by runs on the simulated board. Tests put the command and its arguments in front of sim() with
// the operator+ below. gtest creates a new fixture object for each test, so no chip file carries
// over from one test to the next.
class CliOnSim : public ::testing::Test {
protected:
    std::string path(const std::string& name) const { return (dir / name).string(); }

    // The common options of a run on the simulated board whose chip keeps
    // its contents in `chip_file` between runs.
    std::vector<std::string> sim(const std::string& type, const std::string& chip_file,
                                 std::vector<std::string> more = {}) const
    {
        // The --yes here answers the questions in advance, so tests about prompts must write out
        // their options themselves. The chip file has to exist with the wanted contents before the
        // run, and because of --sim-persist it is also the place to look for what the run did to
        // the chip.
        std::vector<std::string> w = {"--port", "sim", "--type", type, "--yes",
                                      "--sim-image", chip_file, "--sim-persist"};
        w.insert(w.end(), more.begin(), more.end());
        return w;
    }

    // Must stay declared before dir: members are initialised in order of declaration, and dir
    // takes its value from temp.path().
    brennix::testkit::TempDir temp;
    fs::path dir = temp.path();
};

// Joins command words and options into one argument list. The left side is taken by value, so the
// case tables that are reused in loops stay unchanged. A braced list cannot stand as an operand,
// which is why the tests spell out std::vector<std::string>{...} before the plus sign.
std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

}  // namespace

// Looks types up by number, by name in either case and by the complete row text. Near names must
// stay apart: 2864 is type 19, while 28C64 is type 20.
TEST(CliNames, TypesByPartNumberRowNameAndCmosAlias)
{
    using brennix::cli::find_type;
    EXPECT_EQ(find_type("2764").type, 4);
    EXPECT_EQ(find_type("27c256").type, 8);
    EXPECT_EQ(find_type("28C64").type, 20);
    EXPECT_EQ(find_type("2864").type, 19);
    EXPECT_EQ(find_type("8kB    28C64   EEPROM").type, 20);
    EXPECT_EQ(find_type("2732a").type, 3);
    // A part of a name that fits several rows gives type 0 together with the rows it could mean,
    // whereas an unknown name gives no candidates at all. The caller needs that difference to say
    // "nicht eindeutig" in one case and "unbekannt" in the other.
    auto ambiguous = find_type("28C");
    EXPECT_EQ(ambiguous.type, 0);
    EXPECT_EQ(ambiguous.candidates, (std::vector<std::uint8_t>{20, 21, 22}));
    EXPECT_TRUE(find_type("4711").candidates.empty());
    // Every row is found again by its own part number, including the one whose
    // size is written with a blank ("1  MB  29EE080 EEPROM").
    for (std::uint8_t t = 1; t <= 27; ++t) {
        // The cast matters for the trace text: std::uint8_t is a character type and would be
        // printed as a character instead of a number.
        SCOPED_TRACE(static_cast<int>(t));
        EXPECT_EQ(find_type(brennix::cli::part_number(t)).type, t);
    }
    EXPECT_EQ(brennix::cli::part_number(27), "29EE080");
    EXPECT_EQ(brennix::cli::part_number(13), "271001");
    EXPECT_EQ(brennix::cli::find_mode("quick"), 5);
    // The same mode is found with and without the blanks of its row name. A plain number is
    // accepted as well, but 7 lies past the last mode and gives -1; 0 could not serve as the error
    // value because it is a mode of its own.
    EXPECT_EQ(brennix::cli::find_mode("1 ms/ 4x"), 2);
    EXPECT_EQ(brennix::cli::find_mode("1ms/4x"), 2);
    EXPECT_EQ(brennix::cli::find_mode("6"), 6);
    EXPECT_EQ(brennix::cli::find_mode("7"), -1);
}

TEST(Cli, UsageErrorsExitWithOneAndSayWhy)
{
    struct Case {
        std::vector<std::string> words;
        std::string expected;
    };
    // Each row is a command line and a piece of the message it must produce. Most rows break one
    // rule and are otherwise complete, so that the message can be traced to that rule. The offset
    // row is arithmetic: F8000 plus the 10000 (hex) bytes of a 27512 ends at 108000, beyond the 1
    // MB buffer, which ends at 100000.
    const std::vector<Case> cases = {
        {{}, "Kein Befehl"},
        {{"burn"}, "Unbekannter Befehl"},
        {{"read"}, "erwartet DATEI"},
        {{"read", "x.bin", "--port", "sim"}, "braucht einen Bausteintyp"},
        {{"blank", "--type", "28C", "--port", "sim"}, "nicht eindeutig"},
        {{"blank", "--type", "4711", "--port", "sim"}, "unbekannt"},
        {{"blank", "--type", "2764", "--mode", "turbo", "--port", "sim"}, "--mode"},
        {{"blank", "--type", "2764", "--port", "lpt1"}, "--port"},
        {{"blank", "--type", "27512", "--offset", "F8000", "--port", "sim"}, "passen nicht"},
        {{"blank", "--type", "27256A", "--port", "sim"}, "gesperrt"},
        {{"blank", "--type", "2764", "--frobnicate"}, "Unbekannte Option"},
        {{"read", "/nonexistent-dir/rom.bin", "--port", "sim", "--type", "2764", "--yes"},
         "/nonexistent-dir/rom.bin: kann nicht geschrieben werden"},
        {{"detect", "--port", "sim", "--trace", "/nonexistent-dir/trace.log"},
         "--trace: /nonexistent-dir/trace.log: kann nicht geschrieben werden"},
        {{"blank", "--type", "2764", "--port", "sim", "--yes=no"}, "--yes nimmt keinen Wert"},
        {{"program", "x.bin", "--type", "2764", "--blank-first=0"}, "--blank-first nimmt keinen"},
        {{"convert", "/nonexistent-brennix/in.hex", "out.bin"},
         "kann nicht gelesen werden (Datei oder Verzeichnis nicht vorhanden)"},
        {{"convert", fs::temp_directory_path().string(), "out.bin"}, "(ist ein Verzeichnis)"},
        {{"blank", "--type", "2764", "--port", "sim", "--sim-image", "/nonexistent-brennix/c.bin"},
         "--sim-image: /nonexistent-brennix/c.bin: kann nicht gelesen werden"},
        // Simulator options without --port sim would quietly drive a real board.
        {{"program", "x.bin", "--type", "2764", "--sim-chip", "2764"},
         "--sim-chip gilt nur für den simulierten Brenner (--port sim)"},
        {{"blank", "--type", "2764", "--port", "devport", "--trace", "t.log"},
         "--trace gilt nur für den simulierten Brenner"},
        {{"detect", "--sim-fault", "empty-socket"}, "--sim-fault gilt nur"},
        {{"detect", "--sim-persist", "--port=ppdev"}, "--sim-persist gilt nur"},
        // The second of two values is no more likely to be meant than the first.
        {{"blank", "--type", "2764", "--type", "27256", "--port", "sim"},
         "--type ist mehrfach angegeben."},
        {{"blank", "--type", "2764", "--port", "sim", "--port=sim"}, "--port ist mehrfach angegeben."},
        {{"blank", "--type", "2764", "--port", "sim", "-y", "--yes"}, "--yes ist mehrfach angegeben."},
        {{"program", "x.bin", "--type", "2764", "--port", "sim", "--mode", "0", "--mode=1"},
         "--mode ist mehrfach angegeben."},
    };
    // Uses EXPECT and not ASSERT, so one failing row does not hide those after it; the trace names
    // the message that the failing row was waiting for.
    for (const auto& c : cases) {
        auto r = cli(c.words);
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(r.code, ExitCode::Usage);
        EXPECT_NE(r.err.find(c.expected), std::string::npos) << r.err;
    }
}

// Neither command names a port or a type, so both must finish without opening anything.
TEST(Cli, HelpAndListNeedNoBoard)
{
    auto help = cli({"--help"});
    EXPECT_EQ(help.code, ExitCode::Success);
    EXPECT_NE(help.out.find("selftest"), std::string::npos);
    EXPECT_NE(help.out.find("--port"), std::string::npos);
    EXPECT_NE(help.out.find("--base HEX"), std::string::npos);
    EXPECT_NE(help.out.find("Lücken werden mit FF gefüllt"), std::string::npos);

    auto list = cli({"list"});
    EXPECT_EQ(list.code, ExitCode::Success);
    EXPECT_NE(list.out.find("29EE010"), std::string::npos);
    EXPECT_NE(list.out.find("\"1  MB  29EE080 EEPROM\""), std::string::npos);
    // Of the 29xx rows the board erases only the 29EE010; the list must not promise more.
    auto row = [&](const std::string& start) {
        // Searching for the newline as well ties the match to the start of a line, so a part
        // number inside another row's text is not taken for the row. The result runs up to the
        // next newline. A row that is not found gives an empty string, which then fails the
        // comparison with a readable message.
        auto at = list.out.find("\n" + start);
        return at == std::string::npos ? std::string()
                                       : list.out.substr(at + 1, list.out.find('\n', at + 1) - at - 1);
    };
    auto commands = [&](const std::string& start) {
        // The last column: the only one whose words are set apart by single blanks.
        const std::string r = row(start);
        // The last pair of blanks ends the gap before the final column. Where that gap is wider
        // than two, rfind still lands on its last pair, so adding 2 gives the first letter of the
        // commands.
        const auto at = r.rfind("  ");
        return at == std::string::npos ? r : r.substr(at + 2);
    };
    // The leading blank belongs to the search text, because one-digit type numbers are set to the
    // right in a column of two.
    EXPECT_EQ(commands(" 4  2764"), "lesen leertest vergleichen bittest checksum programmieren einzelbyte")
        << list.out;
    EXPECT_EQ(commands("20  28C64"),
              "lesen leertest vergleichen bittest checksum programmieren einzelbyte löschen")
        << list.out;
    EXPECT_EQ(commands("24  29EE010"), "lesen leertest vergleichen bittest checksum löschen") << list.out;
    EXPECT_EQ(commands("25  29EE020"), "keine (Adressen nicht alle erreichbar)") << list.out;
    EXPECT_EQ(commands("27  29EE080"), "keine (Adressen nicht alle erreichbar)") << list.out;
    EXPECT_EQ(commands("15  274001"), "keine (Typ gesperrt)") << list.out;
    EXPECT_EQ(commands(" 9  27256A"), "keine (Typ gesperrt)") << list.out;
    // The one 29xx erase the program tries is stated with what the board cannot do.
    EXPECT_NE(list.out.find("29EE010: löschen sendet den Löschbefehl an 5555/2AAA; der Brenner führt "
                            "A10 und A14 nicht"),
              std::string::npos)
        << list.out;
}

// The ending of the output name picks the format. The hex file is checked by converting it back to
// binary with the program itself and comparing that with the chip, so the test needs no record
// parser of its own.
TEST_F(CliOnSim, ReadSavesTheChipInTheFormatItsNameAsksFor)
{
    auto chip = pattern(2048);
    write_file(path("chip.bin"), chip);
    auto r = cli(std::vector<std::string>{"read", path("out.bin")} + sim("2716", path("chip.bin")));
    ASSERT_EQ(r.code, ExitCode::Success) << r.err;
    EXPECT_EQ(read_file(path("out.bin")), chip);
    EXPECT_NE(r.err.find("GELESEN."), std::string::npos);

    r = cli(std::vector<std::string>{"read", path("out.hex")} + sim("2716", path("chip.bin")));
    ASSERT_EQ(r.code, ExitCode::Success) << r.err;
    auto back = cli({"convert", path("out.hex"), path("back.bin")});
    ASSERT_EQ(back.code, ExitCode::Success) << back.err;
    EXPECT_EQ(read_file(path("back.bin")), chip);
}

TEST_F(CliOnSim, VerifyListsTheFirstTwentyDifferencesThenACount)
{
    auto chip = pattern(8192);
    write_file(path("chip.bin"), chip);
    auto image = chip;
    // Changes 25 bytes, five more than the list shows. The listed ones run from 000100 to 000113,
    // since 0x100 + 19 is 0x113; 000114 would be the twenty-first and must be missing, and 25 - 20
    // leaves the 5 in the closing count.
    for (std::size_t a = 0x100; a < 0x100 + 25; ++a)
        image[a] ^= 0x01;
    write_file(path("image.bin"), image);

    // The chip's own image file serves as the file to compare. That is allowed for verify although
    // --sim-persist is set; for program the same pair is refused, as
    // AnOutputThatIsAnInputIsRefusedBeforeAnythingIsWritten checks.
    auto same = cli(std::vector<std::string>{"verify", path("chip.bin")} + sim("2764", path("chip.bin")));
    EXPECT_EQ(same.code, ExitCode::Success) << same.err;

    auto r = cli(std::vector<std::string>{"verify", path("image.bin")} + sim("2764", path("chip.bin")));
    EXPECT_EQ(r.code, ExitCode::NotAsExpected) << r.err;
    EXPECT_NE(r.out.find("000100   $" ), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("000113"), std::string::npos);
    EXPECT_EQ(r.out.find("000114"), std::string::npos) << "only the first twenty are listed";
    EXPECT_NE(r.out.find("5 weitere Abweichungen (25 insgesamt)"), std::string::npos) << r.out;
}

TEST_F(CliOnSim, ProgramThenBlankAndBitTestTellTheChipsState)
{
    write_file(path("chip.bin"), std::vector<std::uint8_t>(8192, 0xFF));
    auto image = pattern(8192);
    write_file(path("image.bin"), image);

    auto blank = cli(std::vector<std::string>{"blank"} + sim("2764", path("chip.bin")));
    EXPECT_EQ(blank.code, ExitCode::Success) << blank.err;

    auto prog = cli(std::vector<std::string>{"program", path("image.bin"), "--blank-first"} +
                    sim("2764", path("chip.bin")));
    ASSERT_EQ(prog.code, ExitCode::Success) << prog.err;
    // The chip file now holds the image, and the runs below depend on it: the blank test must fail
    // on exactly this content, and the bit test needs cells that are already 0.
    EXPECT_EQ(read_file(path("chip.bin")), image);

    auto not_blank = cli(std::vector<std::string>{"blank"} + sim("2764", path("chip.bin")));
    EXPECT_EQ(not_blank.code, ExitCode::NotAsExpected);

    // Bits only fall: an all-0xFF image cannot be programmed over the pattern.
    write_file(path("ones.bin"), std::vector<std::uint8_t>(8192, 0xFF));
    auto bits = cli(std::vector<std::string>{"bittest", path("ones.bin")} + sim("2764", path("chip.bin")));
    EXPECT_EQ(bits.code, ExitCode::NotAsExpected);
}

TEST_F(CliOnSim, SingleByteAndEraseOnAnEeprom)
{
    write_file(path("chip.bin"), pattern(8192));
    // The old value at 0x1F0 is 0x91 and the new one 0x12, so bit 1 has to rise from 0 to 1. An
    // EEPROM can do that with a byte write, an EPROM cannot.
    auto byte = cli(std::vector<std::string>{"byte", "0x1F0", "0x12"} + sim("28C64", path("chip.bin")));
    ASSERT_EQ(byte.code, ExitCode::Success) << byte.err;
    auto after = read_file(path("chip.bin"));
    // Stops here if the chip file is missing or short, since the next lines index into it.
    ASSERT_EQ(after.size(), 8192u);
    EXPECT_EQ(after[0x1F0], 0x12);
    // The neighbour just below must keep its old value, which shows that a single byte was written
    // and not a block around it.
    EXPECT_EQ(after[0x1EF], pattern(8192)[0x1EF]);

    // 0xFF over a cell holding 0x00 is written as any other value.
    write_file(path("zeros.bin"), std::vector<std::uint8_t>(8192, 0x00));
    auto ones = cli(std::vector<std::string>{"byte", "0", "0xFF"} + sim("28C64", path("zeros.bin")));
    ASSERT_EQ(ones.code, ExitCode::Success) << ones.err;
    const auto zeros_after = read_file(path("zeros.bin"));
    ASSERT_EQ(zeros_after.size(), 8192u);
    EXPECT_EQ(zeros_after[0], 0xFF);
    EXPECT_EQ(zeros_after[1], 0x00);

    // Taken as hexadecimal, 8192 is 33170 in decimal, far behind the last address 0x1FFF. Even as
    // a decimal number it would be one too many, so the refusal does not hang on the number base.
    auto bad = cli(std::vector<std::string>{"byte", "8192", "1"} + sim("28C64", path("chip.bin")));
    EXPECT_EQ(bad.code, ExitCode::Usage);
    EXPECT_NE(bad.err.find("liegt nicht im Baustein"), std::string::npos);

    auto erase = cli(std::vector<std::string>{"erase"} + sim("28C64", path("chip.bin")));
    ASSERT_EQ(erase.code, ExitCode::Success) << erase.err;
    EXPECT_EQ(read_file(path("chip.bin")), std::vector<std::uint8_t>(8192, 0xFF));

    // The chip file is all 0xFF at this point, so the refusal comes from the type, not from what
    // the chip holds.
    auto eprom = cli(std::vector<std::string>{"erase"} + sim("2764", path("chip.bin")));
    EXPECT_EQ(eprom.code, ExitCode::Usage);
}

// ADDRESS and VALUE are hexadecimal, as --base, --port-base and --offset
// are: "byte 10 55" writes 0x55 at 0x10, not 0x37 at 0x0A.
TEST_F(CliOnSim, ByteTakesBothNumbersAsHexadecimal)
{
    const auto before = pattern(8192);
    const struct {
        const char* address;
        const char* value;
        std::size_t at;
        // Every accepted spelling appears once: bare digits, the prefixes 0x, 0X and $, and digits
        // in either case. The address 1FFF is the last one of an 8192-byte chip, and 0 is the
        // first.
        std::uint8_t written;
    } taken[] = {
        {"10", "55", 0x10, 0x55},
        {"0x10", "0x55", 0x10, 0x55},
        {"$10", "$55", 0x10, 0x55},
        {"0X1fF", "aB", 0x1FF, 0xAB},
        {"1FFF", "0", 0x1FFF, 0x00},
        {"0", "c3", 0x0, 0xC3},
    };
    // The chip is reset for each row, so a row cannot profit from the write before it. Comparing
    // the whole chip catches both a missing write and one that went to another address.
    for (const auto& c : taken) {
        SCOPED_TRACE(std::string(c.address) + " " + c.value);
        write_file(path("chip.bin"), before);
        auto run = cli(std::vector<std::string>{"byte", c.address, c.value} + sim("28C64", path("chip.bin")));
        ASSERT_EQ(run.code, ExitCode::Success) << run.err;
        auto expected = before;
        expected[c.at] = c.written;
        EXPECT_EQ(read_file(path("chip.bin")), expected);
    }

    // The rows sit at the edges: 2000 (hex) is 8192, the first address past the chip, and 100
    // (hex) is 256, the first value too big for a byte. A prefix without digits, a letter O in
    // place of a zero and an empty word are no numbers. A -1 does not get as far as the number
    // check, because the leading dash makes it an option.
    const struct {
        const char* address;
        const char* value;
        const char* message;
    } refused[] = {
        {"2000", "55", "Adresse \"2000\" liegt nicht im Baustein (hexadezimal 0 bis 001FFF)."},
        {"0x", "55", "Adresse \"0x\" liegt nicht im Baustein (hexadezimal 0 bis 001FFF)."},
        {"-1", "55", "Unbekannte Option -1."},
        {"1O", "55", "Adresse \"1O\" liegt nicht im Baustein (hexadezimal 0 bis 001FFF)."},
        {"10", "100", "Wert \"100\" ist kein Byte (hexadezimal 0 bis FF)."},
        {"10", "$", "Wert \"$\" ist kein Byte (hexadezimal 0 bis FF)."},
        {"10", "5 5", "Wert \"5 5\" ist kein Byte (hexadezimal 0 bis FF)."},
        {"10", "", "Wert \"\" ist kein Byte (hexadezimal 0 bis FF)."},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(std::string(c.address) + " " + c.value);
        write_file(path("chip.bin"), before);
        auto run = cli(std::vector<std::string>{"byte", c.address, c.value} + sim("28C64", path("chip.bin")));
        EXPECT_EQ(run.code, ExitCode::Usage);
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        // A refused command must not touch the chip, even when one of its two numbers was valid.
        EXPECT_EQ(read_file(path("chip.bin")), before);
    }

    auto help = cli({"byte", "--help"});
    EXPECT_EQ(help.code, ExitCode::Success);
    EXPECT_NE(help.out.find("ADRESSE und WERT sind hexadezimal"), std::string::npos) << help.out;
    EXPECT_NE(help.out.find("\"byte 10 55\" programmiert 55 (hex) an Adresse 10 (hex)."),
              std::string::npos)
        << help.out;
}

TEST_F(CliOnSim, ChecksumGoesToStandardOutput)
{
    auto r = cli({"checksum", "--port", "sim", "--type", "2716", "--yes"});
    ASSERT_EQ(r.code, ExitCode::Success) << r.err;
    // No chip file is given, and the simulated 2716 reads as erased: 2048 bytes of 0xFF add up to
    // 2048 * 255 = 522240, which is 0007F800. The 16-bit and 8-bit sums are the lower digits of
    // that number, F800 and 00. Comparing the whole stream also shows that nothing else is printed
    // there.
    EXPECT_EQ(r.out, "CRC:  8-Bit: 00 16-Bit: F800 32-Bit: 0007F800\n");
}

TEST_F(CliOnSim, NoBoardAndBrokenPortsExitWithThree)
{
    // The messages are compared as a whole, so they must be the complete error output. An address
    // given with --port-base is searched in addition to the two usual ones and is named first.
    auto none = cli({"detect", "--port", "sim", "--sim-fault", "no-board-low"});
    EXPECT_EQ(none.code, ExitCode::NoProgrammer);
    EXPECT_EQ(none.err, "brennix-cli: Kein Brenner gefunden (gesucht an 0278 und 0378).\n");
    auto named = cli({"detect", "--port", "sim", "--sim-fault", "no-board-low", "--port-base", "D010"});
    EXPECT_EQ(named.code, ExitCode::NoProgrammer);
    EXPECT_EQ(named.err, "brennix-cli: Kein Brenner gefunden (gesucht an D010, 0278 und 0378).\n");

    auto unreachable = cli({"detect", "--port", "unix:" + path("no-such-socket")});
    EXPECT_EQ(unreachable.code, ExitCode::NoProgrammer);

    // Moves the simulated board to 0278; the detection has to find it there and report that
    // address.
    auto found = cli({"detect", "--port", "sim", "--sim-base", "278"});
    EXPECT_EQ(found.code, ExitCode::Success);
    EXPECT_NE(found.out.find("0278"), std::string::npos);
}

// A port that cannot be opened: the component's box once, then once, in
// German, what was tried, why it failed and what to do.
TEST_F(CliOnSim, PortFailuresSayWhyOnce)
{
    const std::string stale = path("stale.sock");
    {
        // A socket file without a listener is what a crashed port server leaves behind. bind()
        // creates the file and closing the descriptor does not delete it, so a later connect is
        // refused.
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", stale.c_str());
        ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr), 0);
        ::close(fd);  // the file stays, nobody listens
    }
    const std::string plain = path("plain-file");
    // An ordinary file at the socket path. On Linux connecting to it is refused with the same
    // error as for the stale socket, so the two messages can differ only if the kind of file is
    // looked at. The exec row uses the file too: it has no execute permission, which stops even
    // root from starting it.
    write_file(plain, {0x41});

    const struct {
        std::string port;
        std::string reason;
    } cases[] = {
        {"unix:/nonexistent",
         "Portserver unix:/nonexistent: Datei oder Verzeichnis nicht vorhanden. Abhilfe: unter "
         "diesem Pfad ist kein Socket; den Portserver starten oder den Pfad prüfen."},
        {"unix:" + stale,
         "Portserver unix:" + stale + ": Verbindung abgelehnt. Abhilfe: der Socket ist übrig "
         "geblieben, niemand hört dort zu; den Portserver starten."},
        {"unix:" + plain,
         "Portserver unix:" + plain + ": kein Socket. Abhilfe: unter diesem Pfad liegt eine Datei, "
         "kein Socket; den Pfad prüfen."},
        {"exec:/nonexistent --baud 9600",
         "Portserver exec:/nonexistent --baud 9600: Programm \"/nonexistent\" nicht gestartet: "
         "Datei oder Verzeichnis nicht vorhanden. Abhilfe: das Programm gibt es nicht; den Pfad "
         "prüfen oder es in den PATH legen."},
        {"exec:" + plain,
         "Portserver exec:" + plain + ": Programm \"" + plain + "\" nicht gestartet: keine "
         "Berechtigung. Abhilfe: das Programm ist nicht ausführbar (chmod +x " + plain + ")."},
        {"ppdev:" + path("parport9"),
         "ppdev über " + path("parport9") + ": Datei oder Verzeichnis nicht vorhanden. Abhilfe: das "
         "Modul ppdev laden (sudo modprobe ppdev); fehlt " + path("parport9") + " danach noch, hat "
         "der Kernel dort keinen Parallelport (ls /proc/sys/dev/parport/)."},
    };
    // Counts instead of merely searching, because the point is that each message appears exactly
    // once; a second copy from another layer would pass a plain find().
    const auto count = [](const std::string& text, const std::string& part) {
        std::size_t n = 0;
        for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
            ++n;
        return n;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.port);
        auto r = cli({"read", path("out.bin"), "--type", "2764", "--yes", "--port", c.port});
        EXPECT_EQ(r.code, ExitCode::NoProgrammer);
        EXPECT_EQ(count(r.err, "Could not start driver. Something wrong !"), 1u) << r.err;
        EXPECT_EQ(count(r.err, "Please, check your path or filename"), 1u) << r.err;
        EXPECT_EQ(count(r.err, "IOActive"), 0u) << r.err;
        // The reason is matched up to its newline, so extra text behind the advice would fail as
        // well.
        EXPECT_EQ(count(r.err, "brennix-cli: Kein Zugang zum Druckerport:\n" + c.reason + "\n"), 1u)
            << r.err;
        EXPECT_EQ(count(r.err, "Kein Zugang"), 1u) << r.err;
        // The port is opened before the output file comes into being; a failed run must not leave
        // an empty out.bin that looks like a result.
        EXPECT_FALSE(fs::exists(path("out.bin")));
    }
}

TEST_F(CliOnSim, CtrlCBeforeTheStartLeavesTheChipAsItWas)
{
    write_file(path("chip.bin"), std::vector<std::uint8_t>(8192, 0xFF));
    write_file(path("image.bin"), pattern(8192));
    // The flag is already set when the run begins, so the run has to look at it before the first
    // programming pulse and not just between bytes.
    auto r = cli(std::vector<std::string>{"program", path("image.bin")} + sim("2764", path("chip.bin")),
                 "", true);
    EXPECT_EQ(r.code, ExitCode::Aborted);
    EXPECT_EQ(r.err.find("PROGRAMMIERUNG IST OK"), std::string::npos) << r.err;
    EXPECT_EQ(read_file(path("chip.bin")), std::vector<std::uint8_t>(8192, 0xFF));
}

// Only Enter (or a plain yes) goes on at the insert prompt; "n", anything
// else and the end of standard input stop before the chip is touched, and no
// verdict is shown about a chip that was never read.
TEST_F(CliOnSim, OnlyGoingOnAtTheInsertPromptTouchesTheChip)
{
    struct Case {
        std::string input;
        ExitCode code;
    };
    // An empty input means standard input ended without an answer. It must count as a refusal, not
    // as Enter, or a run from a script without a terminal would program the chip unasked.
    const std::vector<Case> cases = {
        {"\n\n", ExitCode::Success}, {"j\n\n", ExitCode::Success}, {"n\n", ExitCode::Aborted},
        {"N\n", ExitCode::Aborted},   {"nein\n", ExitCode::Aborted},  {"x\n", ExitCode::Aborted},
        {"", ExitCode::Aborted},
    };
    const auto image = pattern(8192);
    for (const auto& c : cases) {
        SCOPED_TRACE("input \"" + c.input + "\"");
        write_file(path("chip.bin"), std::vector<std::uint8_t>(8192, 0xFF));
        write_file(path("image.bin"), image);
        // Written out without sim(), whose --yes would skip the very prompt that is tested here.
        std::vector<std::string> words = {"program", path("image.bin"), "--port", "sim",
                                          "--type",  "2764",            "--sim-image",
                                          path("chip.bin"), "--sim-persist"};
        auto r = cli(words, c.input);
        EXPECT_EQ(r.code, c.code) << r.err;
        EXPECT_NE(r.err.find("EINLEGEN. [Enter = weiter, n = abbrechen] "), std::string::npos);
        if (c.code == ExitCode::Success) {
            EXPECT_EQ(read_file(path("chip.bin")), image);
        } else {
            // After a refusal the chip file must still be as erased as it was set up, and the
            // message must speak of the user's stop, not of a result.
            EXPECT_EQ(read_file(path("chip.bin")), std::vector<std::uint8_t>(8192, 0xFF));
            EXPECT_NE(r.err.find("ABBRUCH DURCH DEN ANWENDER."), std::string::npos) << r.err;
            EXPECT_EQ(r.err.find("PROGRAMMIERUNG IST OK"), std::string::npos) << r.err;
        }
    }
    // A blank test declined says nothing about the chip.
    auto closed = cli({"blank", "--port", "sim", "--type", "2716"}, "");
    EXPECT_EQ(closed.code, ExitCode::Aborted) << closed.err;
    EXPECT_EQ(closed.err.find("IST LEER"), std::string::npos) << closed.err;
}

TEST_F(CliOnSim, EraseAsksFirstUnlessYes)
{
    write_file(path("chip.bin"), pattern(8192));
    std::vector<std::string> words = {"erase", "--port", "sim", "--type", "28C64", "--sim-image",
                                      path("chip.bin"), "--sim-persist"};
    auto declined = cli(words, "n\n");
    EXPECT_EQ(declined.code, ExitCode::Aborted) << declined.err;
    EXPECT_NE(declined.err.find("wird vollständig gelöscht. [Enter = weiter, n = abbrechen]"),
              std::string::npos)
        << declined.err;
    EXPECT_EQ(read_file(path("chip.bin")), pattern(8192));

    // Same command line as before, with Enter as the answer: the pair shows that the answer alone
    // decides whether the chip is erased.
    auto erased = cli(words, "\n");
    EXPECT_EQ(erased.code, ExitCode::Success) << erased.err;
    EXPECT_EQ(read_file(path("chip.bin")), std::vector<std::uint8_t>(8192, 0xFF));
}

// An empty socket fails at its first byte; going on would pulse every
// address for minutes.
TEST_F(CliOnSim, ProgrammingStopsAtTheFirstByteThatWillNotTake)
{
    write_file(path("image.bin"), pattern(8192));
    auto r = cli({"program", path("image.bin"), "--port", "sim", "--type", "2764", "--yes",
                  "--sim-fault", "empty-socket"});
    EXPECT_EQ(r.code, ExitCode::NotAsExpected);
    // pattern(8192)[0] is 0x00; an empty socket reads 0xFF.
    EXPECT_NE(r.err.find("bei Adresse 000000 beendet"), std::string::npos) << r.err;
    // The row shows the value read, then the value wanted. The byte at 000001 would be 0x07 and
    // could not take in an empty socket either, so its absence from the list proves that
    // programming stopped after the first one.
    EXPECT_NE(r.out.find("000000   $FF       $00"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("000001"), std::string::npos) << r.out;

    // Verify lists every difference all the same.
    auto v = cli({"verify", path("image.bin"), "--port", "sim", "--type", "2764", "--yes"});
    EXPECT_EQ(v.code, ExitCode::NotAsExpected);
    EXPECT_NE(v.out.find("weitere Abweichungen"), std::string::npos) << v.out;
}

TEST_F(CliOnSim, SelftestStepsThroughAllPatternsAndLeavesTheBoardIdle)
{
    auto r = cli({"selftest", "--port", "sim", "--yes"});
    ASSERT_EQ(r.code, ExitCode::Success) << r.err;
    EXPECT_NE(r.err.find("Test Nr. 21"), std::string::npos);

    // Enter past the introduction, Enter at the question for an empty socket.
    auto stopped = cli({"selftest", "--port", "sim"}, "\n\nq\n");
    EXPECT_EQ(stopped.code, ExitCode::Aborted);
    EXPECT_NE(stopped.err.find("Bitte den Textool-Sockel leeren !"), std::string::npos);
    // The newline belongs to the search text: without it, "Test Nr. 2" would also be found in
    // "Test Nr. 21", and "Test Nr. 1" in the numbers from 10 to 19.
    EXPECT_NE(stopped.err.find("Test Nr. 1\n"), std::string::npos);
    EXPECT_EQ(stopped.err.find("Test Nr. 2\n"), std::string::npos);

    // A socket not said to be empty gets no step.
    auto declined = cli({"selftest", "--port", "sim"}, "\nn\n");
    EXPECT_EQ(declined.code, ExitCode::Aborted);
    EXPECT_NE(declined.err.find("und bis zu 25 V an die Pins 1, 22 und 23."), std::string::npos)
        << declined.err;
    EXPECT_EQ(declined.err.find("Test Nr. 1\n"), std::string::npos) << declined.err;
}

TEST_F(CliOnSim, ConvertRefusesBrokenFilesWithTheLine)
{
    std::ofstream(path("bad.hex")) << ":0400000001020304F3\n:00000001FE\n";
    auto r = cli({"convert", path("bad.hex"), path("out.bin")});
    EXPECT_EQ(r.code, ExitCode::Usage);
    EXPECT_NE(r.err.find("Zeile 1"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(path("out.bin")));

    write_file(path("in.bin"), pattern(300));
    // Sends 300 bytes through S-records and back. They carry on past index 255, and the binary
    // file at the end must hold just these 300 bytes, with no filler in front because of the
    // offset.
    auto ok = cli({"convert", path("in.bin"), path("out.s19"), "--offset", "100"});
    ASSERT_EQ(ok.code, ExitCode::Success) << ok.err;
    auto back = cli({"convert", path("out.s19"), path("back.bin")});
    ASSERT_EQ(back.code, ExitCode::Success) << back.err;
    EXPECT_EQ(read_file(path("back.bin")), pattern(300));
}

TEST_F(CliOnSim, BytesAFileDoesNotSetAreLeftErased)
{
    write_file(path("chip.bin"), std::vector<std::uint8_t>(8192, 0xFF));
    const auto half = pattern(4096);
    write_file(path("half.bin"), half);
    auto prog = cli(std::vector<std::string>{"program", path("half.bin")} + sim("2764", path("chip.bin")));
    ASSERT_EQ(prog.code, ExitCode::Success) << prog.err;
    auto chip = read_file(path("chip.bin"));
    ASSERT_EQ(chip.size(), 8192u);
    EXPECT_TRUE(std::equal(half.begin(), half.end(), chip.begin()));
    EXPECT_TRUE(std::all_of(chip.begin() + 4096, chip.end(), [](auto b) { return b == 0xFF; }));
    // The file sets 000000 to 000FFF of an 8 KB chip. Verifying with it must succeed although it
    // is only half as long as the chip.
    auto verify = cli(std::vector<std::string>{"verify", path("half.bin")} + sim("2764", path("chip.bin")));
    EXPECT_EQ(verify.code, ExitCode::Success) << verify.out;
}

TEST_F(CliOnSim, FilesThatDoNotFitTheChipAreNamed)
{
    // 9000 bytes cannot be the contents of a 2764 with its 8192, so the simulated chip itself is
    // refused here, before any command data come into play.
    write_file(path("chip.bin"), std::vector<std::uint8_t>(9000, 0xFF));
    auto too_big = cli({"blank", "--port", "sim", "--type", "2764", "--yes", "--sim-image",
                        path("chip.bin")});
    EXPECT_EQ(too_big.code, ExitCode::Usage);
    EXPECT_NE(too_big.err.find("größer als der Baustein"), std::string::npos) << too_big.err;

    // A file bigger than the chip (a wrong --type) is refused before the
    // board is touched, for every command that writes or compares it.
    write_file(path("chip.bin"), std::vector<std::uint8_t>(2048, 0xFF));
    // Twice the size of a 2716: the data end at 000FFF, the chip at 0007FF, and the message must
    // give both ranges so that the user can spot a wrong type.
    write_file(path("image.bin"), pattern(4096));
    for (const std::string command : {"program", "verify", "bittest"}) {
        auto r = cli(std::vector<std::string>{command, path("image.bin")} + sim("2716", path("chip.bin")));
        SCOPED_TRACE(command);
        EXPECT_EQ(r.code, ExitCode::Usage);
        EXPECT_NE(r.err.find(path("image.bin") + ": Daten an Adresse 000000 bis 000FFF passen nicht in "
                                                 "den Baustein (Adresse 000000 bis 0007FF)."),
                  std::string::npos)
            << r.err;
        // The insert text is printed even when --yes answers it, so its absence shows that the
        // refusal came before that point.
        EXPECT_EQ(r.err.find("EINLEGEN"), std::string::npos) << "the chip was not asked for";
        EXPECT_EQ(read_file(path("chip.bin")), std::vector<std::uint8_t>(2048, 0xFF));
    }
}

TEST_F(CliOnSim, AnUnwritableOutputIsRefusedBeforeTheChipIsRead)
{
    fs::create_directory(path("folder"));
    // Two ways a path cannot become a file: its folder does not exist, or the name already belongs
    // to a folder.
    for (const std::string& out : {path("missing/rom.bin"), path("folder")}) {
        auto r = cli({"read", out, "--port", "sim", "--type", "2764", "--yes"});
        SCOPED_TRACE(out);
        EXPECT_EQ(r.code, ExitCode::Usage);
        EXPECT_NE(r.err.find("kann nicht geschrieben werden"), std::string::npos) << r.err;
        // This text is also the end of "GELESEN.", so one search rules out both the start of
        // reading and its success message.
        EXPECT_EQ(r.err.find("LESEN."), std::string::npos) << "nothing was read";
    }
}

// A file linked where the chip sits in the target's memory: refused until
// --base says which file address is chip address 0, and nothing reaches the
// chip before that.
TEST_F(CliOnSim, FileLinkedAboveTheChipNeedsABase)
{
    const std::vector<std::uint8_t> blank(8192, 0xFF);
    write_file(path("chip.bin"), blank);
    // Sets four bytes at E000 and two at FFFE, the first and last places of an 8 KB window that
    // ends at FFFF. The gap between them is not data, but the range in the message spans it.
    std::ofstream(path("rom.hex")) << ":04E00000DEADBEEFE4\n:02FFFE001122CE\n:00000001FF\n";

    for (const std::string command : {"program", "verify", "bittest"}) {
        auto r = cli(std::vector<std::string>{command, path("rom.hex")} + sim("2764", path("chip.bin")));
        SCOPED_TRACE(command);
        EXPECT_EQ(r.code, ExitCode::Usage);
        EXPECT_NE(r.err.find(path("rom.hex") + ": Daten an Adresse 00E000 bis 00FFFF passen nicht in den "
                                               "Baustein (Adresse 000000 bis 001FFF)."),
                  std::string::npos)
            << r.err;
        EXPECT_NE(r.err.find("--base"), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("PROGRAMMIERUNG IST OK"), std::string::npos);
        EXPECT_EQ(read_file(path("chip.bin")), blank);
    }

    auto prog = cli(std::vector<std::string>{"program", path("rom.hex"), "--base", "E000"} +
                    sim("2764", path("chip.bin")));
    ASSERT_EQ(prog.code, ExitCode::Success) << prog.err;
    auto expected = blank;
    // With base E000 a file address becomes a chip address by subtraction: E000 gives 0000, and
    // FFFE gives 1FFE, so the second record fills the last two bytes of the chip. All the bytes
    // between stay 0xFF.
    expected[0] = 0xDE, expected[1] = 0xAD, expected[2] = 0xBE, expected[3] = 0xEF;
    expected[0x1FFE] = 0x11, expected[0x1FFF] = 0x22;
    EXPECT_EQ(read_file(path("chip.bin")), expected);
    auto verify = cli(std::vector<std::string>{"verify", path("rom.hex"), "--base", "e000"} +
                      sim("2764", path("chip.bin")));
    EXPECT_EQ(verify.code, ExitCode::Success) << verify.err;

    // A raw image has no addresses to move, and read writes no addresses.
    write_file(path("rom.bin"), expected);
    // The contents match the chip byte for byte, so the refusal can only come from combining
    // --base with a raw file.
    auto raw = cli(std::vector<std::string>{"verify", path("rom.bin"), "--base", "E000"} +
                   sim("2764", path("chip.bin")));
    EXPECT_EQ(raw.code, ExitCode::Usage);
    EXPECT_NE(raw.err.find(path("rom.bin") + ": eine Binärdatei hat keine Dateiadressen"), std::string::npos)
        << raw.err;
    auto read = cli(std::vector<std::string>{"read", path("out.hex"), "--base", "E000"} +
                    sim("2764", path("chip.bin")));
    EXPECT_EQ(read.code, ExitCode::Usage);
    EXPECT_NE(read.err.find("--base gilt nur für program, verify, bittest und convert."), std::string::npos);
    auto bad = cli(std::vector<std::string>{"program", path("rom.hex"), "--base", "E0G0"} +
                   sim("2764", path("chip.bin")));
    EXPECT_EQ(bad.code, ExitCode::Usage);
    EXPECT_NE(bad.err.find("--base: \"E0G0\" ist keine Adresse"), std::string::npos) << bad.err;
    // One check for all three refused commands since the successful programming: none of them
    // changed the chip.
    EXPECT_EQ(read_file(path("chip.bin")), expected);
}

// What the program wrote it reads back, whatever the first bytes are.
TEST_F(CliOnSim, ABinaryImageThatStartsLikeRecordsRoundTrips)
{
    // The ending .img says nothing about the format, so the first bytes are all there is to go by.
    // Here a record-like start is followed by pattern bytes, and the file must be taken as raw.
    // DamagedRecordsWithoutAKnownExtensionAreRefused holds the other side: real record text with
    // one wrong checksum is refused. A change to the detection must satisfy both.
    for (const std::string start : {":10000000", "S1130000"}) {
        auto chip = pattern(2048);
        std::copy(start.begin(), start.end(), chip.begin());
        write_file(path("chip.bin"), chip);
        auto r = cli(std::vector<std::string>{"read", path("out.img")} + sim("2716", path("chip.bin")));
        ASSERT_EQ(r.code, ExitCode::Success) << r.err;
        EXPECT_EQ(read_file(path("out.img")), chip);
        auto verify = cli(std::vector<std::string>{"verify", path("out.img")} + sim("2716", path("chip.bin")));
        EXPECT_EQ(verify.code, ExitCode::Success) << verify.err;

        write_file(path("blank.bin"), std::vector<std::uint8_t>(2048, 0xFF));
        auto prog = cli(std::vector<std::string>{"program", path("out.img")} + sim("2716", path("blank.bin")));
        ASSERT_EQ(prog.code, ExitCode::Success) << prog.err;
        // Completes the circle: the chip was read to a file, and that file makes a second, empty
        // chip equal to the first.
        EXPECT_EQ(read_file(path("blank.bin")), chip);
    }

    // --format names the input's format too: valid records taken as raw bytes.
    const std::string text = ":00000001FF\n";
    std::ofstream(path("end.hex")) << text;
    write_file(path("blank.bin"), std::vector<std::uint8_t>(2048, 0xFF));
    auto raw = cli(std::vector<std::string>{"program", path("end.hex"), "--format", "bin"} +
                   sim("2716", path("blank.bin")));
    ASSERT_EQ(raw.code, ExitCode::Success) << raw.err;
    auto chip = read_file(path("blank.bin"));
    // The record text is 12 characters long including its newline, so as raw bytes it fills
    // addresses 0 to 11, and address 12 is the first one left erased.
    EXPECT_EQ(std::string(chip.begin(), chip.begin() + 12), text);
    EXPECT_EQ(chip[12], 0xFF);
}

// "-" is standard output for read and convert, standard input where a file
// is read; messages stay on stderr and no file named "-" appears.
TEST_F(CliOnSim, DashMeansTheStandardStreams)
{
    const auto chip = pattern(2048);
    write_file(path("chip.bin"), chip);
    auto r = cli(std::vector<std::string>{"read", "-"} + sim("2716", path("chip.bin")));
    ASSERT_EQ(r.code, ExitCode::Success) << r.err;
    // Must match to the byte: one message on standard output would corrupt an image that is piped
    // onwards. The pattern starts with a zero byte, so output written as a C string would fail
    // too.
    EXPECT_EQ(r.out, std::string(chip.begin(), chip.end()));
    EXPECT_NE(r.err.find("2048 Bytes in Standardausgabe gespeichert."), std::string::npos) << r.err;

    auto hex = cli({"convert", "-", "-", "--format", "hex"}, std::string("\x01\x02\x03", 3));
    ASSERT_EQ(hex.code, ExitCode::Success) << hex.err;
    // The record's bytes 03 + 01 + 02 + 03 add up to 09, and the checksum F7 brings the sum to 100
    // (hex), which is 0 in one byte.
    EXPECT_EQ(hex.out, ":03000000010203F7\n:00000001FF\n");
    EXPECT_NE(hex.err.find("Standardeingabe -> Standardausgabe: 3 Bytes ab 000000 (hex)."), std::string::npos)
        << hex.err;

    auto verify = cli(std::vector<std::string>{"verify", "-"} + sim("2716", path("chip.bin")),
                      std::string(chip.begin(), chip.end()));
    EXPECT_EQ(verify.code, ExitCode::Success) << verify.err;
    // Looks in the current folder, where a file literally named "-" would have been created, and
    // then in the test's folder.
    EXPECT_FALSE(fs::exists("-"));
    EXPECT_FALSE(fs::exists(dir / "-"));
}

TEST_F(CliOnSim, InputsWithoutAnEndAreRefusedByNameBeforeTheChip)
{
    const std::vector<std::uint8_t> blank(8192, 0xFF);
    write_file(path("chip.bin"), blank);
    // An endless stream from the shell, as "< /dev/zero" gives it.
    const int zero_fd = ::open("/dev/zero", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(zero_fd, 0);
    // The path names a descriptor of this process, which works because cli() runs in the same
    // process. The descriptor therefore has to stay open until the second run below is over. Both
    // runs can share it, since /dev/zero does not run out.
    const std::string zero_path = "/dev/fd/" + std::to_string(zero_fd);
    auto zero = cli(std::vector<std::string>{"program", zero_path} + sim("2764", path("chip.bin")));
    EXPECT_EQ(zero.code, ExitCode::Usage);
    EXPECT_NE(zero.err.find(zero_path + ": länger als der 1-MB-Speicher (mehr als 1048576 Bytes)."),
              std::string::npos)
        << zero.err;
    auto convert = cli({"convert", zero_path, path("out.hex")});
    ::close(zero_fd);
    EXPECT_EQ(convert.code, ExitCode::Usage);
    EXPECT_NE(convert.err.find(zero_path + ": länger als"), std::string::npos) << convert.err;
    EXPECT_FALSE(fs::exists(dir / "out.hex"));

    // An S-record file with a count but no end record is whole: it loads,
    // with a warning. A record cut short is still refused.
    std::ofstream(path("counted.s19")) << "S1070000DEADBEEFC0\nS5030001FB\n";
    auto counted = cli(std::vector<std::string>{"program", path("counted.s19")} + sim("2764", path("chip.bin")));
    ASSERT_EQ(counted.code, ExitCode::Success) << counted.err;
    EXPECT_NE(counted.err.find("Warnung: " + path("counted.s19") +
                               ": Zeile 3: Ende-Datensatz fehlt; der Satzzähler (1) stimmt."),
              std::string::npos)
        << counted.err;
    auto after = blank;
    after[0] = 0xDE, after[1] = 0xAD, after[2] = 0xBE, after[3] = 0xEF;
    EXPECT_EQ(read_file(path("chip.bin")), after);

    // The second record announces 07 bytes after its count but brings four. The first record is
    // valid, and still nothing may be programmed: the whole file has to be accepted before the
    // chip is touched.
    std::ofstream(path("cut.s19")) << "S1070000DEADBEEFC0\nS1070004DEAD\n";
    // The run before left four bytes in the chip file, so it is erased again to make the last
    // comparison meaningful.
    write_file(path("chip.bin"), blank);
    auto cut = cli(std::vector<std::string>{"program", path("cut.s19")} + sim("2764", path("chip.bin")));
    EXPECT_EQ(cut.code, ExitCode::Usage);
    EXPECT_NE(cut.err.find(path("cut.s19") + ": Zeile 2: Datensatz zu kurz."), std::string::npos) << cut.err;
    EXPECT_EQ(read_file(path("chip.bin")), blank);
}

TEST_F(CliOnSim, ConvertKeepsSparseRecordsAboveOneMegabyte)
{
    // The first record sets the upper half of the address to 0800, so the data lie at 08000000,
    // far above the 1 MB a chip image can have. Conversion must carry the records over without
    // building an image from address 0.
    std::ofstream(path("flash.hex")) << ":020000040800F2\n:04000000DEADBEEFC4\n:00000001FF\n";
    auto r = cli({"convert", path("flash.hex"), path("flash.srec")});
    ASSERT_EQ(r.code, ExitCode::Success) << r.err;
    std::ifstream in(path("flash.srec"));
    // The address needs four bytes, hence S3 records and the matching S7 at the end. The data
    // record's count of 09 is made of 4 address bytes, 4 data bytes and 1 checksum.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}),
              "S0030000FC\nS30908000000DEADBEEFB6\nS5030001FB\nS70500000000FA\n");
    EXPECT_NE(r.err.find("4 Bytes ab 8000000 (srec)."), std::string::npos) << r.err;

    auto bin = cli({"convert", path("flash.hex"), path("flash.bin")});
    ASSERT_EQ(bin.code, ExitCode::Success) << bin.err;
    // A raw file holds no addresses and starts with the first byte that is set; counted from
    // address 0 it would be 128 MB long.
    EXPECT_EQ(read_file(path("flash.bin")), (std::vector<std::uint8_t>{0xDE, 0xAD, 0xBE, 0xEF}));
}

// Gives both processes the same path without passing it between them: the child calls it with
// getppid(), the parent with getpid().
fs::path read_only_top(pid_t test_process)
{
    return fs::temp_directory_path() / ("brennix-cli-ro-" + std::to_string(test_process));
}

// Runs in a child that gives up root first, since root may write anywhere;
// answers 0 when a file in a folder that takes no new files is saved in
// place, with the warning, and holds the new bytes.
int convert_into_read_only_folder()
{
    // Named after the test process that forked this child, which cleans up.
    const std::string top = read_only_top(::getppid()).string();
    // Clears what an earlier process with the same number may have left behind.
    fs::remove_all(top);
    fs::create_directories(top);
    const fs::path folder = fs::path(top) / "ro";
    fs::create_directory(folder);
    write_file(fs::path(top) / "in.bin", {1, 2, 3});
    // Five old bytes against three new ones: overwriting in place without cutting the file would
    // leave two 9s at the end, which the comparison below would catch.
    write_file(folder / "out.bin", {9, 9, 9, 9, 9});
    fs::permissions(top, fs::perms(0755));
    // The order counts. The file must exist and be writable by others before the folder is closed
    // to new entries, because the folder's mode decides about creating files and the file's own
    // mode about overwriting it.
    fs::permissions(folder / "out.bin", fs::perms(0666));
    fs::permissions(folder, fs::perms(0555));
    // The group goes first, since a process that has given up user 0 may no longer change its
    // group. The numbers returned from here on become the exit code, so a failing test shows which
    // step went wrong.
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
        return 2;
    auto r = cli({"convert", top + "/in.bin", (folder / "out.bin").string()});
    if (r.code != ExitCode::Success)
        return 3;
    if (r.err.find("Warnung: " + (folder / "out.bin").string() +
                   ": direkt überschrieben, der Ordner nimmt keine Zwischendatei an (nicht atomar "
                   "gespeichert).") == std::string::npos)
        return 4;
    if (read_file(folder / "out.bin") != std::vector<std::uint8_t>{1, 2, 3})
        return 5;
    // The folder must hold just out.bin; a temporary file left over from a failed attempt would
    // make it two entries and give 6.
    return std::distance(fs::directory_iterator(folder), fs::directory_iterator()) == 1 ? 0 : 6;
}

TEST(CliFiles, AFileInAReadOnlyFolderIsOverwrittenInPlaceWithAWarning)
{
    // In this style gtest starts the test program anew for the child instead of continuing in a
    // bare fork, which suits a process that has had threads. The child gives up its rights for
    // itself alone; the parent keeps them for the cleanup.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::_Exit(convert_into_read_only_folder()), ::testing::ExitedWithCode(0), "");
    std::error_code ec;
    // Entries cannot be removed from a folder without write permission, so the owner gets it back
    // first. Both calls take an error code, so they do not throw when the child failed before
    // creating the folder.
    fs::permissions(read_only_top(::getpid()) / "ro", fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(read_only_top(::getpid()), ec);
}

TEST_F(CliOnSim, TypesTheBoardCannotAddressAreRefusedWithoutAVerdict)
{
    const std::string unreachable = "ADRESSEN ERREICHBAR, DAHER ABBRUCH.";
    struct Case {
        std::vector<std::string> words;
        std::string refusal;
    };
    // Two kinds of refusal: types with more address lines than the board can drive, and types that
    // are locked. Every command that looks at the chip appears at least once with a type of the
    // first kind.
    const std::vector<Case> cases = {
        {{"blank", "--type", "29EE020"}, unreachable},
        {{"blank", "--type", "29EE040"}, unreachable},
        {{"blank", "--type", "29EE080"}, unreachable},
        {{"blank", "--type", "274001"}, "ist gesperrt"},
        {{"blank", "--type", "278001"}, "ist gesperrt"},
        {{"read", path("out.bin"), "--type", "29EE020"}, unreachable},
        {{"verify", path("image.bin"), "--type", "29EE040"}, unreachable},
        {{"bittest", path("image.bin"), "--type", "29EE080"}, unreachable},
        {{"checksum", "--type", "29EE020"}, unreachable},
        {{"program", path("image.bin"), "--type", "29EE020"}, unreachable},
    };
    // The file has to exist, or the commands that take one could fail because of it and not
    // because of the type.
    write_file(path("image.bin"), std::vector<std::uint8_t>(1024, 0xFF));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.words[0] + " " + c.words.back());
        auto r = cli(c.words + std::vector<std::string>{"--port", "sim", "--yes"});
        EXPECT_EQ(r.code, ExitCode::Usage);
        EXPECT_NE(r.err.find(c.refusal), std::string::npos) << r.err;
        // None of the result phrases may appear on either stream, since a result for a chip that
        // cannot be fully addressed would be wrong even if it sounded negative.
        for (const char* verdict : {"NICHT LEER.", "IST LEER.", "GELESEN.", "VERGLEICH IST OK.",
                                    "NICHT GLEICH", "ZU PROGR. MIT DIESEN DATEN.", "NICHT PROGR.",
                                    "CRC:"}) {
            EXPECT_EQ(r.err.find(verdict), std::string::npos) << verdict << "\n" << r.err;
            EXPECT_EQ(r.out.find(verdict), std::string::npos) << verdict << "\n" << r.out;
        }
        EXPECT_FALSE(fs::exists(path("out.bin")));
    }
}

TEST_F(CliOnSim, The28xxEraseOfAnEmptySocketIsNotASuccess)
{
    auto r = cli({"erase", "--type", "28C64", "--port", "sim", "--sim-fault", "empty-socket", "--yes"});
    EXPECT_EQ(r.code, ExitCode::NotAsExpected);
    EXPECT_NE(r.err.find("EPROM, EEPROM ... NICHT LEER."), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("KEIN EEPROM HAT SICH GEMELDET."), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("IST GELÖSCHT."), std::string::npos) << r.err;

    // A UV EPROM in the socket keeps its bytes.
    write_file(path("chip.bin"), pattern(8192));
    auto eprom = cli({"erase", "--type", "28C64", "--port", "sim", "--sim-chip", "2764",
                      "--sim-image", path("chip.bin"), "--sim-persist", "--yes"});
    EXPECT_EQ(eprom.code, ExitCode::NotAsExpected);
    EXPECT_EQ(eprom.err.find("IST GELÖSCHT."), std::string::npos) << eprom.err;
    EXPECT_EQ(read_file(path("chip.bin")), pattern(8192));
}

TEST_F(CliOnSim, APortServerThatDiesDuringAnOperationEndsWithThree)
{
    // The simulated board behind a port server that stops answering after
    // `n` reads: past the detection, in the middle of the blank test.
    std::ofstream(path("dying.sh"))
        << "#!/bin/sh\n"
        << BRENNIX_BINARY_DIR "/bin/brennix-portsim --sim-chip 2764 | {\n"
        << "  n=0\n"
        << "  while IFS= read -r answer; do\n"
        << "    echo \"$answer\"\n"
        << "    n=$((n + 1))\n"
        << "    [ \"$n\" -ge 3000 ] && exit 0\n"
        << "  done\n"
        << "}\n";
    // The requests go straight to brennix-portsim, which inherits the script's standard input;
    // just its answers pass through the counting loop, one line for each read. After 3000 answers
    // the loop exits, the pipe closes, and the client finds its server gone.
    auto r = cli({"blank", "--type", "2764", "--yes", "--port", "exec:/bin/sh " + path("dying.sh")});
    EXPECT_EQ(r.code, ExitCode::NoProgrammer);
    EXPECT_NE(r.err.find("EINLEGEN."), std::string::npos) << "the failure came during the blank test\n"
                                                          << r.err;
    EXPECT_NE(r.err.find("Fehler: PORTFEHLER: Portserver exec:/bin/sh " + path("dying.sh")),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("DER BRENNIX IST NICHT ERREICHBAR, DAHER ABBRUCH."), std::string::npos)
        << r.err;
    // The ending is shared by "IST LEER." and "NICHT LEER.", so a half-finished blank test may
    // report neither.
    EXPECT_EQ(r.err.find("LEER."), std::string::npos) << r.err;
}

namespace {

// A port server on a Unix-domain socket serving a simulated board with a
// 2764, which answers the first read while the programming voltage is
// routed with garbage instead of a value. With `deaf` it stops taking
// anything just before that answer, so nothing sent after it arrives.
struct GarblingServer {
    const std::string socket_path =
        (fs::temp_directory_path() / ("brennix-garble-" + std::to_string(getpid()) + ".sock")).string();
    // Declared before the board, which is created with it, so that it is destroyed after the
    // board.
    brennix::core::RealClock clock;
    std::unique_ptr<brennix::sim::Board> board;
    int listener = -1;
    std::thread thread;
    // This flag and the two counters are changed by the server thread without a lock. The test may
    // read them only after finish() has joined that thread.
    bool garbled = false;
    std::size_t writes_after = 0;
    std::size_t reads_after = 0;

    explicit GarblingServer(bool deaf)
    {
        brennix::setup::PortOptions options;
        options.sim_chip = "2764";
        board = brennix::setup::make_simulated_board(options, clock, brennix::core::Clock::Duration{0});
        // bind() fails if the path already exists, for example after a run that was killed, so an
        // old socket file is removed first.
        fs::remove(socket_path);
        listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        // addr starts as all zeros and one byte less than its size is copied, so the path is
        // terminated at any length.
        std::strncpy(addr.sun_path, socket_path.c_str(), sizeof addr.sun_path - 1);
        if (::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
            ::listen(listener, 1) != 0)
            ADD_FAILURE() << "no socket at " << socket_path;
        // The socket is listening before the thread starts, so a client can connect at once even
        // if accept() has not been reached. Had bind() or listen() failed, accept() would fail too
        // and the thread would end at once.
        thread = std::thread([this, deaf] { serve(deaf); });
    }
    ~GarblingServer()
    {
        // Ends the thread before the socket is closed and the members go away, since destroying a
        // std::thread that is still joinable terminates the process. After an earlier finish() in
        // the test this one has nothing left to join.
        finish();
        ::close(listener);
        fs::remove(socket_path);
    }
    // After the client is gone: its connection has ended, or it never came.
    void finish()
    {
        ::shutdown(listener, SHUT_RDWR);
        // The shutdown wakes an accept() still waiting for a client, and a client that has closed
        // its connection ends the receive loop, so join() returns in both cases. With a client
        // still connected it would wait.
        if (thread.joinable())
            thread.join();
    }

    void serve(bool deaf)
    {
        const int fd = ::accept(listener, nullptr, nullptr);
        if (fd < 0)
            return;
        std::string pending;
        char buf[4096];
        for (;;) {
            const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            if (n <= 0)
                break;
            // A stream socket keeps no message borders: one recv() may bring half a line or
            // several. The bytes are collected here, and the inner loop takes out complete lines
            // while the rest waits for the next call.
            pending.append(buf, static_cast<std::size_t>(n));
            for (std::size_t nl; (nl = pending.find('\n')) != std::string::npos;) {
                const std::string line = pending.substr(0, nl);
                pending.erase(0, nl + 1);
                // The lines have fixed positions: the kind at 0, four hex digits of the port from
                // 2 and, for a write, two hex digits of the value from 7. A write to port 0378
                // with value A5 thus yields 0x378 and 0xA5.
                const auto port = static_cast<std::uint16_t>(std::stoul(line.substr(2, 4), nullptr, 16));
                if (line[0] == 'W') {
                    // Writes reach the board even after the wrong answer and get no reply. That is
                    // how the test can see whether the client still switches the board to idle.
                    board->write(port, static_cast<std::uint8_t>(std::stoul(line.substr(7, 2), nullptr, 16)));
                    writes_after += garbled ? 1 : 0;
                    continue;
                }
                if (garbled) {
                    // Counted and left without an answer: a client that went on asking would be
                    // caught by this number.
                    ++reads_after;
                    continue;
                }
                const auto v = board->vpp_routing();
                // Any of the three pins carrying programming voltage marks the dangerous moment;
                // reads before that, during detection for instance, are answered normally.
                if (v.pin1 || v.pin22 || v.pin23) {
                    garbled = true;
                    // Has to come before the wrong answer is sent. The other way round, the client
                    // could react first and its idle writes might still slip through. MSG_NOSIGNAL
                    // on the sends keeps a vanished client from ending the whole test process with
                    // SIGPIPE.
                    if (deaf)
                        ::shutdown(fd, SHUT_RD);
                    ::send(fd, "Z?\n", 3, MSG_NOSIGNAL);
                    continue;
                }
                char answer[8];
                // Two hex digits and the newline make the three bytes that are sent; the closing
                // zero byte stays behind.
                std::snprintf(answer, sizeof answer, "%02X\n", board->read(port));
                ::send(fd, answer, 3, MSG_NOSIGNAL);
            }
        }
        ::close(fd);
    }
};

}  // namespace

// One wrong answer in the middle of programming: the idle sequence still
// reaches the board, as writes the server need not answer, and then the
// port is given up. Where not even those writes get through, the user is
// told that the programming voltage may still be on.
TEST_F(CliOnSim, AWrongAnswerDuringProgrammingStillIdlesTheBoard)
{
    // All bytes are 0x00, so none matches an erased cell and programming starts with the very
    // first address.
    write_file(path("image.bin"), std::vector<std::uint8_t>(8192, 0x00));
    const std::string not_idled =
        "DER BRENNIX KONNTE NICHT IN RUHE GESCHALTET WERDEN: DIE PROGRAMMIERSPANNUNG KANN NOCH "
        "ANLIEGEN. ERST DEN BRENNER AUSSCHALTEN, DANN DEN CHIP ENTNEHMEN.";
    for (const bool deaf : {false, true}) {
        SCOPED_TRACE(deaf ? "the server takes nothing more" : "the server still listens");
        GarblingServer server(deaf);
        const auto r = cli({"program", path("image.bin"), "--type", "2764", "--yes", "--port",
                           "unix:" + server.socket_path});
        // Joins the server thread, which makes the board and the counters below safe to read from
        // this one.
        server.finish();
        // Stops if the voltage was not routed during any read, because without the wrong answer
        // the remaining checks would say nothing.
        ASSERT_TRUE(server.garbled) << r.err;
        EXPECT_EQ(r.code, ExitCode::NoProgrammer);
        EXPECT_NE(r.err.find("PORTFEHLER: Portserver unix:" + server.socket_path +
                             ": fehlerhafte Antwort\nDER BRENNIX IST NICHT ERREICHBAR, DAHER ABBRUCH."),
                  std::string::npos)
            << r.err;
        // Works in both directions: the warning must appear when the idle writes could not get
        // through, and must be absent when they did, since a false alarm would send the user to
        // the power switch for nothing.
        EXPECT_EQ(r.err.find(not_idled) != std::string::npos, deaf) << r.err;
        EXPECT_EQ(r.err.find("PROGRAMMIERUNG IST OK."), std::string::npos) << r.err;
        // Nothing was asked of the server after its wrong answer.
        EXPECT_EQ(server.reads_after, 0u);
        const auto v = server.board->vpp_routing();
        if (deaf) {
            EXPECT_EQ(server.writes_after, 0u);
            // Confirms that the warning was true: with no write arriving, the simulated board
            // still has the voltage on a pin.
            EXPECT_TRUE(v.pin1 || v.pin22 || v.pin23);
        } else {
            EXPECT_GT(server.writes_after, 0u);
            EXPECT_FALSE(v.pin1 || v.pin22 || v.pin23);
            EXPECT_FALSE(server.board->led());
            EXPECT_FALSE(server.board->data_drive());
        }
    }
}

TEST_F(CliOnSim, EraseAndProgramOfFlashTypesEndAsTheManualPageSays)
{
    struct Case {
        std::vector<std::string> words;
        ExitCode code;
        std::string says;
    };
    write_file(path("image.bin"), std::vector<std::uint8_t>(16, 0x00));
    // The first two rows send the same erase and differ only in the simulated fault, so the
    // failure of the first lies in how the chip sees the addresses and not in the command being
    // left out. The remaining rows are refused as wrong usage, each with its own reason.
    const std::vector<Case> cases = {
        // The chip-erase command needs A10 and A14, which the board does not carry.
        {{"erase", "--type", "29EE010"}, ExitCode::NotAsExpected, "EPROM, EEPROM ... NICHT LEER."},
        {{"erase", "--type", "29EE010", "--sim-fault", "flash-a9-decode"}, ExitCode::Success,
         "EPROM, EEPROM ... IST GELÖSCHT."},
        {{"erase", "--type", "29EE020"}, ExitCode::Usage, "Kein EEprom ausgewählt, daher Abbruch."},
        {{"erase", "--type", "2764"}, ExitCode::Usage, "UV-EPROMs werden mit UV-Licht gelöscht"},
        {{"program", path("image.bin"), "--type", "29EE010"}, ExitCode::Usage,
         "KANN NICHT PROGRAMMIERT\nWERDEN, DAHER ABBRUCH."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.says);
        auto r = cli(c.words + std::vector<std::string>{"--port", "sim", "--yes"});
        EXPECT_EQ(r.code, c.code) << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    }
}

// A damaged record file without a known extension is refused by its line,
// and the message says how to program its bytes as they are.
TEST_F(CliOnSim, DamagedRecordsWithoutAKnownExtensionAreRefused)
{
    const std::vector<std::uint8_t> blank(2048, 0xFF);
    write_file(path("chip.bin"), blank);
    std::ofstream(path("firmware")) << ":02000000ABCD86\n:02000200ABCD00\n:00000001FF\n";
    for (const std::string command : {"program", "verify", "bittest"}) {
        auto r = cli(std::vector<std::string>{command, path("firmware")} + sim("2716", path("chip.bin")));
        EXPECT_EQ(r.code, ExitCode::Usage) << command;
        EXPECT_NE(r.err.find("brennix-cli: " + path("firmware") +
                             ": beginnt wie eine Intel-HEX-Datei, Zeile 2: Prüfsumme falsch.\n"
                             "Mit --format bin wird die Datei als Binärdatei gelesen."),
                  std::string::npos)
            << r.err;
        EXPECT_EQ(read_file(path("chip.bin")), blank) << command;
    }
    auto raw = cli(std::vector<std::string>{"program", path("firmware"), "--format", "bin"} +
                   sim("2716", path("chip.bin")));
    ASSERT_EQ(raw.code, ExitCode::Success) << raw.err;
    const auto chip = read_file(path("chip.bin"));
    // The chip now starts with the characters of the record text, not with AB CD, so --format bin
    // really overruled what the contents look like.
    EXPECT_EQ(std::string(chip.begin(), chip.begin() + 4), ":020");
}

// A file that sets no byte programs nothing: no success to report.
TEST_F(CliOnSim, InputsWithoutDataAreRefused)
{
    const std::vector<std::uint8_t> blank(2048, 0xFF);
    write_file(path("chip.bin"), blank);
    write_file(path("empty.bin"), {});
    std::ofstream(path("end.hex")) << ":00000001FF\n";
    // Four ways to have no data: a file of no bytes, a device that ends at once, a record file
    // with nothing but its end record, and an empty standard input. The last is named in words in
    // the message, because "-" would tell the user little.
    const struct {
        std::string file;
        std::string name;
    } cases[] = {
        {path("empty.bin"), path("empty.bin")},
        {"/dev/null", "/dev/null"},
        {path("end.hex"), path("end.hex")},
        {"-", "Standardeingabe"},
    };
    for (const auto& c : cases)
        for (const std::string command : {"program", "verify", "bittest"}) {
            auto r = cli(std::vector<std::string>{command, c.file} + sim("2716", path("chip.bin")));
            EXPECT_EQ(r.code, ExitCode::Usage) << command << " " << c.file;
            EXPECT_NE(r.err.find("brennix-cli: " + c.name + ": enthält keine Daten."), std::string::npos)
                << r.err;
            EXPECT_EQ(r.err.find("PROGRAMMIERUNG IST OK."), std::string::npos) << r.err;
        }
    // Checked once after all twelve runs; the chip file is not rewritten in between, so a single
    // byte programmed by any of them would show here.
    EXPECT_EQ(read_file(path("chip.bin")), blank);
}

// A file written by the run that is also one it reads is refused before
// anything is opened for writing: whatever the name, link or hard link.
TEST_F(CliOnSim, AnOutputThatIsAnInputIsRefusedBeforeAnythingIsWritten)
{
    const auto image = pattern(2048);
    const std::vector<std::uint8_t> blank(2048, 0xFF);
    write_file(path("img.bin"), image);
    write_file(path("chip.bin"), blank);
    // A hard link is a second name for the same file, with nothing in the path to give it away.
    // Comparing names or resolving links would miss it, so the files themselves have to be
    // compared.
    ASSERT_EQ(::link(path("chip.bin").c_str(), path("chip-hard.bin").c_str()), 0);
    // The target is relative and is resolved from the folder that holds the link, so it leads to
    // the img.bin beside it.
    fs::create_symlink("img.bin", dir / "img-link.bin");
    const struct {
        std::vector<std::string> words;
        std::string message;
    } cases[] = {
        {{"program", path("img.bin"), "--trace", path("img-link.bin")},
         "--trace " + path("img-link.bin") + " ist dieselbe Datei wie die Eingabe " + path("img.bin") +
             "; sie würde überschrieben."},
        {{"program", path("img.bin"), "--trace", path("chip-hard.bin")},
         "--trace " + path("chip-hard.bin") + " ist dieselbe Datei wie --sim-image " + path("chip.bin") +
             "; sie würde überschrieben."},
        {{"read", path("chip-hard.bin")},
         "Die Ausgabe " + path("chip-hard.bin") + " ist dieselbe Datei wie --sim-image " + path("chip.bin") +
             "; sie würde überschrieben."},
        {{"program", path("chip-hard.bin")},
         "--sim-persist " + path("chip.bin") + " ist dieselbe Datei wie die Eingabe " + path("chip-hard.bin") +
             "; sie würde überschrieben."},
    };
    // Covers the outputs a run can have: the trace, the file read from the chip, and the chip file
    // itself through --sim-persist. Both files are compared after each row, because opening one
    // for writing would already have emptied it.
    for (const auto& c : cases) {
        auto r = cli(c.words + sim("2716", path("chip.bin")));
        EXPECT_EQ(r.code, ExitCode::Usage) << c.words[0];
        EXPECT_NE(r.err.find("brennix-cli: " + c.message), std::string::npos) << r.err;
        EXPECT_EQ(read_file(path("img.bin")), image);
        EXPECT_EQ(read_file(path("chip.bin")), blank);
    }
    auto convert = cli({"convert", path("img.bin"), path("img-link.bin"), "--format", "hex"});
    EXPECT_EQ(convert.code, ExitCode::Usage);
    EXPECT_NE(convert.err.find("Die Ausgabe " + path("img-link.bin") + " ist dieselbe Datei wie die Eingabe"),
              std::string::npos)
        << convert.err;
    EXPECT_EQ(read_file(path("img.bin")), image);

    // A trace of its own, and a new output, are no inputs.
    auto fine = cli(std::vector<std::string>{"program", path("img.bin"), "--trace", path("t.txt")} +
                    sim("2716", path("chip.bin")));
    EXPECT_EQ(fine.code, ExitCode::Success) << fine.err;
    EXPECT_EQ(read_file(path("chip.bin")), image);
}

// A FIFO as the file to program or as the chip's image would hold the open
// until a writer came: refused unopened, in time for the user to see why.
TEST_F(CliOnSim, FifosAreRefusedUnopened)
{
    write_file(path("chip.bin"), std::vector<std::uint8_t>(2048, 0xFF));
    // Nobody opens the other end of this pipe. If the program opened it for reading or writing in
    // the usual way, the run would hang here instead of failing.
    ASSERT_EQ(::mkfifo(path("pipe").c_str(), 0600), 0);
    auto program = cli(std::vector<std::string>{"program", path("pipe")} + sim("2716", path("chip.bin")));
    EXPECT_EQ(program.code, ExitCode::Usage);
    EXPECT_NE(program.err.find(path("pipe") + ": kann nicht gelesen werden (ist eine FIFO (benannte Pipe), "
                                              "keine Datei)."),
              std::string::npos)
        << program.err;
    // Neither this run nor the next has --yes or any input, so a usage error also shows that the
    // refusal came before the insert prompt.
    auto image = cli({"blank", "--port", "sim", "--type", "2716", "--sim-image", path("pipe")});
    EXPECT_EQ(image.code, ExitCode::Usage);
    EXPECT_NE(image.err.find("--sim-image: " + path("pipe") +
                             ": kann nicht gelesen werden (ist eine FIFO (benannte Pipe), keine Datei)."),
              std::string::npos)
        << image.err;
    auto trace = cli({"blank", "--port", "sim", "--type", "2716", "--trace", path("pipe")});
    EXPECT_EQ(trace.code, ExitCode::Usage);
    EXPECT_NE(trace.err.find("--trace: " + path("pipe") +
                             ": kann nicht geschrieben werden (ist eine FIFO (benannte Pipe), keine Datei)."),
              std::string::npos)
        << trace.err;
}

// A disk without room for the file is found before the chip is read, not
// after minutes of reading: no register is touched, nothing is written.
TEST_F(CliOnSim, AReadIsRefusedBeforeTheChipWhenTheDiskHasNoRoom)
{
    // Stands in for a disk with 1000 bytes left: reserving more gives ENOSPC, up to that 0 for
    // success. The other calls are inherited and work on the real file system, so the rest of the
    // run behaves as usual.
    struct NearlyFull : brennix::files::LinuxFileSystemCalls {
        int allocate(int, std::uint64_t size) override { return size > 1000 ? ENOSPC : 0; }
        std::optional<std::uint64_t> free_space(const std::string&) override { return 1000; }
    } nearly_full;
    write_file(path("chip.bin"), pattern(2048));
    auto r = cli(std::vector<std::string>{"read", path("out.hex"), "--trace", path("trace.txt")} +
                     sim("2716", path("chip.bin")),
                 "", false, &nearly_full);
    EXPECT_EQ(r.code, ExitCode::Usage);
    // The size needed is that of the hex text, not of the chip. 2048 bytes make 128 records of 16,
    // each 44 characters with its newline, which is 5632; the end record adds 12 and gives 5644.
    EXPECT_NE(r.err.find("brennix-cli: " + path("out.hex") +
                         ": kann nicht geschrieben werden (kein Platz mehr auf dem Gerät: 5644 Bytes "
                         "nötig, 1000 frei)."),
              std::string::npos)
        << r.err;
    EXPECT_FALSE(fs::exists(dir / "out.hex"));
    // The trace file is opened before the space is checked, so it exists, but its length of 0
    // shows that no register access was recorded.
    EXPECT_EQ(fs::file_size(dir / "trace.txt"), 0u) << "the board was not touched";

    auto fits = cli(std::vector<std::string>{"read", path("small.bin")} + sim("2716", path("chip.bin")), "", false,
                    &nearly_full);
    EXPECT_EQ(fits.code, ExitCode::Usage) << "2048 bytes do not fit into 1000 either";
    // The other edge: exactly as many bytes free as the image needs. The comparison must let
    // equality pass, or a file that just fits would be refused.
    struct Roomy : brennix::files::LinuxFileSystemCalls {
        std::optional<std::uint64_t> free_space(const std::string&) override { return 2048; }
    } roomy;
    auto exact = cli(std::vector<std::string>{"read", path("exact.bin")} + sim("2716", path("chip.bin")), "", false,
                     &roomy);
    EXPECT_EQ(exact.code, ExitCode::Success) << exact.err;
    EXPECT_EQ(read_file(path("exact.bin")), pattern(2048));
}
