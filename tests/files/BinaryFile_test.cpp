/*
 * Tests loading, saving and deleting binary files, both through the commands of BinaryFile and
 * through write_file_replacing, which does the writing. FileWorld sets up an image, a scripted
 * host and a temporary folder; a test queues the answers of the dialogs, calls a command and then
 * compares the memory, the boxes shown and the folder's contents. RecordingFileCalls takes the
 * place of the system's file calls where a test needs a full disk, a refusing folder or the exact
 * order of calls. Tests that need lower rights or a file size limit do their work in a child
 * process, as neither can be undone.
 */
#include "files/BinaryFile.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/resource.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <thread>

#include "support/ImageWorld.h"
#include "support/TempDir.h"
#include "files/RecordingFileCalls.h"

namespace brennix::files {
namespace {

namespace fs = std::filesystem;
using buffer::test::first_difference;

using testkit::TempDir;

// Makes test data that depends on position and seed. As 131 is odd, each run of 256 bytes holds
// every value once, and i >> 8 shifts the next run by one, so a block copied to the wrong place
// shows up. With seed 3, byte 0 is 21, byte 1 is 152 and byte 256 is 22.
std::vector<std::uint8_t> pattern(std::size_t n, unsigned seed)
{
    std::vector<std::uint8_t> v(n);
    for (std::size_t i = 0; i < n; ++i)
        v[i] = static_cast<std::uint8_t>((i * 131 + seed * 7 + (i >> 8)) & 0xFF);
    return v;
}

// Creates the file or replaces its contents. The stream closes at the end of the statement, so the
// data can be read right afterwards.
void write_bytes(const std::string& path, const std::vector<std::uint8_t>& data)
{
    std::ofstream(path, std::ios::binary)
        .write(
            reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
}

// Answers nullopt for a file that cannot be opened and an empty vector for an empty one. Compared
// directly with a vector, a missing file therefore counts as different, not as empty.
std::optional<std::vector<std::uint8_t>> read_bytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// The image and the file commands of a started program; the device type
// check answers as the test says.
struct FileWorld : buffer::test::ImageWorld {
    TempDir dir;
    // A start folder of the test's own, so that the first dialog does not depend on the user's
    // home.
    DialogDirectory directory{"/start/here"};
    bool type_selected = true;
    // Counts how often the commands ask for the device type, which shows whether the question came
    // before the other checks.
    int type_checks = 0;
    // Declared last because it is built from the members above it and those of the base class. The
    // type check captures this, so a FileWorld must stay where it was created and not be copied.
    BinaryFile file{state, host, operation, image, directory, [this] {
                        ++type_checks;
                        return type_selected;
                    }};

    // Queues the file name for the next dialog. Queuing nullopt instead stands for a cancelled
    // dialog.
    void choose(const std::string& path) { host.file_answers.emplace_back(path); }
};

// The whole file must lie inside the memory of 0x100000 bytes; nothing is cut off to make it fit.
TEST(BinaryFileLoad, PlacesTheFileAtTheOffsetOrRefusesAFileThatDoesNotFit)
{
    struct Case {
        std::size_t size;
        std::int32_t offset;
        // Where the first byte of the file should land in memory.
        std::optional<std::int64_t> placed;  // nullopt: refused
        const char* ranges;                  // the refusal's last line
    };
    // The last address is offset + size - 1. 65536 bytes at 0xF8000 would end at 0x107FFF and are
    // refused, while 16 bytes at 0xFFFF0 end exactly at 0xFFFFF and fit. With offset -1 the file
    // would start before the memory and is refused as well.
    const std::array cases{
        Case{2048, 0x1000, 0x1000, nullptr},
        Case{65536, 0xF8000, std::nullopt, "Datei: 0F8000 bis 107FFF\rSpeicher: 000000 bis 0FFFFF."},
        Case{0x100000, 0, 0, nullptr},
        Case{0x100000, 1, std::nullopt, "Datei: 000001 bis 100000\rSpeicher: 000000 bis 0FFFFF."},
        Case{16, -1, std::nullopt, "Datei: -000001 bis 00000E\rSpeicher: 000000 bis 0FFFFF."},
        Case{16, 0xFFFF0, 0xFFFF0, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.size << " at " << c.offset);
        FileWorld w;
        w.scramble();
        w.image.set_offset(c.offset);
        const auto data = pattern(c.size, 3);
        write_bytes(w.dir / "in.bin", data);
        // Copies the full memory before the load. Only the file's bytes are put into the copy, so
        // a single byte written anywhere else is found too.
        auto want = w.bytes();
        if (c.placed)
            std::copy(data.begin(), data.end(), want.begin() + *c.placed);

        w.choose(w.dir / "in.bin");
        // The command returns the number of bytes loaded, 0 when it refused.
        EXPECT_EQ(w.file.load_command(), c.placed ? c.size : 0u);
        // -1 stands for no difference.
        EXPECT_EQ(first_difference(w.bytes(), want), -1);
        if (c.placed) {
            EXPECT_TRUE(w.host.boxes.empty());
            EXPECT_FALSE(w.image.grid().view_stale()) << "the grid is bound anew";
        } else {
            // ASSERT and not EXPECT, since the lines below index the first box.
            ASSERT_EQ(w.host.boxes.size(), 1u);
            EXPECT_EQ(w.host.boxes[0].kind, core::BoxKind::Warning);
            EXPECT_EQ(w.host.boxes[0].text,
                      std::string("Offset + Dateigröße außerhalb von der\rmaximalen "
                                  "Speichergröße.\r") + c.ranges);
        }
    }
}

// An empty file is no error and overwrites nothing, and neither does a cancelled dialog. Both stay
// without a box.
TEST(BinaryFileLoad, EmptyFileOrCancelledDialogChangesNothing)
{
    FileWorld w;
    w.scramble();
    const auto before = w.bytes();
    write_bytes(w.dir / "empty.bin", {});
    w.choose(w.dir / "empty.bin");
    w.file.load_command();
    w.host.file_answers.emplace_back(std::nullopt);
    w.file.load_command();
    EXPECT_EQ(first_difference(w.bytes(), before), -1);
    EXPECT_TRUE(w.host.boxes.empty());
    // Both commands got as far as the dialog, so neither was turned away earlier.
    EXPECT_EQ(w.host.dialogs.size(), 2u);
}

// A socket cannot be opened like a file, not even by root.
void make_socket(const std::string& path)
{
    // Binding creates the socket's entry in the folder, and that entry remains after the
    // descriptor is closed. No one has to listen for the test.
    const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // One byte less than the field holds is copied; as the structure was zeroed, the path always
    // ends in a zero.
    std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
    // The ASSERT macros return without a value, so a helper that uses them must be void. It leaves
    // only the helper, not the calling test.
    ASSERT_EQ(::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0) << path;
    ::close(s);
}

TEST(BinaryFileLoad, FilesThatCannotBeLoadedAreNamedWithTheReason)
{
    struct Case {
        const char* name;
        const char* box;
    };
    // The expected box names only the last part of the path, zero for /dev/zero and mem for
    // /proc/self/mem, followed by the reason where the file exists but cannot be read. A folder is
    // reported like a missing file.
    const std::array cases{
        Case{"gone.bin", "Die Datei ist nicht vorhanden !!!\rgone.bin"},
        Case{"big.bin", "Die Datei ist größer als 1 MB und wird nicht geladen !\rbig.bin"},
        Case{"folder.bin", "Die Datei ist nicht vorhanden !!!\rfolder.bin"},
        // Refused before any open: a FIFO's would wait for a writer.
        Case{"sock.bin", "Die Datei kann nicht gelesen werden !\rsock.bin\rist ein Socket, keine Datei"},
        Case{"pipe.bin",
             "Die Datei kann nicht gelesen werden !\rpipe.bin\rist eine FIFO (benannte Pipe), keine Datei"},
        Case{"/dev/zero", "Die Datei kann nicht gelesen werden !\rzero\rist ein Gerät, keine Datei"},
        // Opens, but reading from address 0 of the own memory fails.
        Case{"/proc/self/mem", "Die Datei kann nicht gelesen werden !\rmem\rEin-/Ausgabefehler"},
    };
    for (const auto& c : cases) {
        FileWorld w;
        w.scramble();
        const auto before = w.bytes();
        // 0x100001 bytes, one more than the memory holds.
        write_bytes(w.dir / "big.bin", pattern(0x100001, 1));
        fs::create_directory(w.dir / "folder.bin");
        make_socket(w.dir / "sock.bin");
        ASSERT_EQ(::mkfifo((w.dir / "pipe.bin").c_str(), 0600), 0);

        w.choose(w.dir / c.name);
        w.file.load_command();
        // Also covers the file that opens and then fails while being read: what was in memory
        // before must still be there.
        EXPECT_EQ(first_difference(w.bytes(), before), -1) << c.name;
        ASSERT_EQ(w.host.boxes.size(), 1u) << c.name;
        EXPECT_EQ(w.host.boxes[0].kind, core::BoxKind::Error);
        EXPECT_EQ(w.host.boxes[0].caption, "Fehler");
        EXPECT_EQ(w.host.boxes[0].text, c.box);
    }
}

// Checks the block twice, first with the running mark set by hand and then from inside a real
// operation. No file name is queued, since no dialog may open.
TEST(BinaryFileLoad, DoesNothingWhileAnOperationRuns)
{
    FileWorld w;
    write_bytes(w.dir / "in.bin", pattern(16, 1));
    w.operation.tag = core::OperationState::running;
    w.file.load_command();
    // The mark is taken back so that the second half depends on what the fill itself does.
    w.operation.tag = core::OperationState::idle;
    // The host calls this when events are processed, the moment at which a user could start a load
    // while FillRange is still at work.
    w.host.on_process_events = [&] { w.file.load_command(); };
    ASSERT_TRUE(w.image.grid().FillRange(0, 0x3FF, 0x11));
    EXPECT_TRUE(w.host.dialogs.empty());
}

TEST(BinaryFileDialogs, OpenAtHomeThenWhereTheLastFileWas)
{
    const char* saved = std::getenv("HOME");
    ::setenv("HOME", "/home/somebody", 1);
    // Without an argument the dialogs start in the folder that HOME names.
    EXPECT_EQ(DialogDirectory().get(), "/home/somebody");
    ::unsetenv("HOME");
    EXPECT_FALSE(home_directory().empty()) << "the password database knows a home";
    // The environment belongs to the whole process, so later tests must find the old value again.
    if (saved != nullptr)
        ::setenv("HOME", saved, 1);

    FileWorld w;
    // Saving needs a selected type; without one the second dialog might not come up.
    w.state.type_index = 1;
    write_bytes(w.dir / "a.bin", pattern(16, 1));
    w.choose(w.dir / "a.bin");
    w.file.load_command();
    // Cancels the save, as only the dialog's settings are looked at.
    w.host.file_answers.emplace_back(std::nullopt);
    w.file.save_command(SaveMode::SaveAs);
    ASSERT_EQ(w.host.dialogs.size(), 2u);

    const auto& open = w.host.dialogs[0];
    EXPECT_EQ(open.title, "Binärdaten in den Speicher laden.");
    EXPECT_EQ(open.file_name, "NONAME.BIN");
    EXPECT_EQ(open.filter, "Binärdateien (*.BIN)|*.BIN|Alle Dateien (*.*)|*.*");
    EXPECT_EQ(open.directory, "/start/here");
    // Loading and saving keep one common folder. The first dialog shows the start folder, and the
    // second the folder of the file just loaded.
    EXPECT_TRUE(open.prompt_create);
    EXPECT_FALSE(open.prompt_overwrite) << "the save asks itself";
    EXPECT_EQ(w.host.dialogs[1].title, "Binärdaten speichern als");
    EXPECT_EQ(w.host.dialogs[1].directory, w.dir.path().string());
}

// The amount saved follows from the chosen chip and not from what was loaded. The range from the
// offset to offset + chip size - 1 must lie inside the memory.
TEST(BinaryFileSave, WritesTheChipSizedBlockAtTheOffsetOrRefusesAChipThatDoesNotFit)
{
    struct Case {
        std::uint8_t type;
        std::int32_t offset;
        SaveMode mode;
        std::size_t size;
        const char* title;
        const char* ranges;  // the refusal's last line; nullptr: saved
    };
    // For the 2716 at -0x100 the range runs from -256 to -256 + 2047 = 1791, which the message
    // shows as -000100 to 0006FF. Type 16 fills the whole memory, so it fits at offset 0 and at no
    // other.
    constexpr std::array cases{
        Case{1, 0x100, SaveMode::Save, 2048, "Binärdaten speichern", nullptr},  // 2716
        Case{10, 0xF0000, SaveMode::SaveAs, 65536, "Binärdaten speichern als", nullptr},  // 27512
        Case{10, 0xF8000, SaveMode::SaveAs, 65536, "Binärdaten speichern als",
             "Eprom: 0F8000 bis 107FFF\rSpeicher: 000000 bis 0FFFFF."},
        Case{16, 0, SaveMode::Save, 0x100000, "Binärdaten speichern", nullptr},
        Case{16, 1, SaveMode::Save, 0x100000, "Binärdaten speichern",
             "Eprom: 000001 bis 100000\rSpeicher: 000000 bis 0FFFFF."},
        Case{1, -0x100, SaveMode::Save, 2048, "Binärdaten speichern",
             "Eprom: -000100 bis 0006FF\rSpeicher: 000000 bis 0FFFFF."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << int(c.type) << " at " << c.offset);
        FileWorld w;
        w.scramble();
        w.state.type_index = c.type;
        w.image.set_offset(c.offset);
        w.choose(w.dir / "out.bin");
        // True means that the file was written.
        EXPECT_EQ(w.file.save_command(c.mode), c.ranges == nullptr);

        if (c.ranges) {
            // Refused before the dialog: no name asked for, nothing written.
            EXPECT_TRUE(w.host.dialogs.empty());
            // The list of names in the folder is empty: no target and no leftover temporary file.
            EXPECT_TRUE(w.dir.names().empty());
            ASSERT_EQ(w.host.boxes.size(), 1u);
            EXPECT_EQ(w.host.boxes[0].kind, core::BoxKind::Warning);
            EXPECT_EQ(w.host.boxes[0].text,
                      std::string("Offset + Epromgröße außerhalb von der\rmaximalen "
                                  "Speichergröße.\r") + c.ranges);
            // The name queued before the call was not asked for, so it is taken out of the queue
            // again.
            w.host.file_answers.clear();
            continue;
        }
        const auto written = read_bytes(w.dir / "out.bin");
        ASSERT_TRUE(written) << c.title;
        // The saved cases have offsets of 0 or more, so these iterators stay inside the memory;
        // the refused ones do not get this far.
        const std::vector<std::uint8_t> want(w.bytes().begin() + c.offset,
                                             w.bytes().begin() + c.offset + c.size);
        EXPECT_EQ(first_difference(*written, want), -1);
        EXPECT_EQ(w.host.dialogs.at(0).title, c.title);
        EXPECT_TRUE(w.host.boxes.empty());
        // The target is alone in the folder, so the temporary file used for saving is gone.
        EXPECT_EQ(w.dir.names(), std::vector<std::string>{"out.bin"});
    }
}

TEST(BinaryFileSave, WithoutTypeOrWhileAnOperationRunsNothingIsWritten)
{
    for (SaveMode mode : {SaveMode::Save, SaveMode::SaveAs}) {
        FileWorld w;
        w.type_selected = false;
        w.file.save_command(mode);
        // The command asked for the type once and stopped there, without a dialog.
        EXPECT_EQ(w.type_checks, 1);

        w.type_selected = true;
        w.state.type_index = 1;
        w.operation.tag = core::OperationState::running;
        w.file.save_command(mode);
        // With an operation running the type is still checked, which raises the count to 2, and
        // only then does the command give up.
        EXPECT_EQ(w.type_checks, 2) << "the type check comes first";
        // Deleting is blocked by a running operation as well.
        w.file.delete_command();
        EXPECT_TRUE(w.host.dialogs.empty());
        EXPECT_TRUE(w.dir.names().empty());
    }
}

TEST(BinaryFileSave, AsksBeforeReplacingAndThenReplacesCompletely)
{
    FileWorld w;
    w.scramble();
    w.state.type_index = 1;
    const std::string target = w.dir / "old.bin";
    // Four times as long as the 2048 bytes of the new contents, so a remainder of the old file
    // would be noticed.
    const auto old = pattern(8192, 5);
    write_bytes(target, old);
    ::chmod(target.c_str(), 0640);

    w.choose(target);
    // Answering No must leave the old file as it is, byte for byte.
    w.host.box_answers.push_back(core::Answer::No);
    w.file.save_command(SaveMode::Save);
    ASSERT_EQ(w.host.boxes.size(), 1u);
    EXPECT_EQ(w.host.boxes[0].kind, core::BoxKind::Error);
    EXPECT_EQ(w.host.boxes[0].buttons, core::Buttons::YesNo);
    EXPECT_EQ(w.host.boxes[0].text,
              "Datei schon vorhanden !\rSoll diese Datei überschrieben werden ?\rold.bin");
    EXPECT_EQ(read_bytes(target), old);

    w.choose(target);
    w.host.box_answers.push_back(core::Answer::Yes);
    w.file.save_command(SaveMode::Save);
    const std::vector<std::uint8_t> want(w.bytes().begin(), w.bytes().begin() + 2048);
    EXPECT_EQ(read_bytes(target), want);
    struct stat st {};
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    // The permissions set on the old file are found on the new one, even though saving puts
    // another file in its place. The mask leaves out the bits for the file type.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(w.dir.names(), std::vector<std::string>{"old.bin"});
}

TEST(BinaryFileSave, DeleteAsksNothing)
{
    FileWorld w;
    write_bytes(w.dir / "a.bin", pattern(16, 1));
    w.choose(w.dir / "a.bin");
    w.file.delete_command();
    // Deleting a file that does not exist also passes without a message.
    w.choose(w.dir / "never.bin");
    w.file.delete_command();
    EXPECT_TRUE(w.dir.names().empty());
    EXPECT_TRUE(w.host.boxes.empty());
    EXPECT_EQ(w.host.dialogs.at(0).title, "Binärdaten löschen");
}

TEST(BinaryFileSave, SavingThroughALinkReplacesTheFileItNames)
{
    FileWorld w;
    w.scramble();
    w.state.type_index = 1;
    write_bytes(w.dir / "real.bin", pattern(16, 1));
    // The link is relative, so the save has to resolve it from the link's own folder.
    fs::create_symlink("real.bin", w.dir / "link.bin");
    w.choose(w.dir / "link.bin");
    w.file.save_command(SaveMode::Save);
    // Renaming the new file onto the link would have turned it into a plain file and left real.bin
    // with its old contents.
    EXPECT_TRUE(fs::is_symlink(w.dir / "link.bin"));
    EXPECT_EQ(read_bytes(w.dir / "real.bin"),
              std::vector<std::uint8_t>(w.bytes().begin(), w.bytes().begin() + 2048));
}

// A FIFO, a socket or a device other than /dev/null is refused before it is
// opened: a FIFO's open would wait for a reader, and a plain file must not
// take its place either. The shell's streams (/dev/fd/N) are written into.
TEST(BinaryFileSave, APipeOrDeviceIsRefusedUnopenedAndStaysWhatItIs)
{
    TempDir dir;
    const std::string fifo = dir / "pipe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Our own reader: should the save open the FIFO after all, it would
    // neither wait nor go unnoticed.
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    const auto data = pattern(3000, 7);
    const auto e = write_file_replacing(fifo, data.data(), data.size());
    // The returned error carries a German reason, which the boxes print on their last line.
    EXPECT_EQ(failure_text(e), "ist eine FIFO (benannte Pipe), keine Datei");
    char byte = 0;
    // Data written to the FIFO would stay there while the reader holds it open, and read would
    // return 1.
    EXPECT_EQ(::read(reader, &byte, 1), 0) << "nobody opened the FIFO for writing";
    ::close(reader);
    struct stat st {};
    ASSERT_EQ(::stat(fifo.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));

    EXPECT_EQ(failure_text(write_file_replacing("/dev/zero", data.data(), data.size())),
              "ist ein Gerät, keine Datei");
    // An error code that tests false means success: /dev/null takes the data and is accepted.
    EXPECT_FALSE(write_file_replacing("/dev/null", data.data(), data.size()));

    int p[2];
    ASSERT_EQ(::pipe(p), 0);
    // The path names the writing end of the test's own pipe. Only 100 bytes are sent because the
    // same thread reads them afterwards; more than the pipe can hold would block the write for
    // good.
    const auto into_pipe =
        write_file_replacing("/dev/fd/" + std::to_string(p[1]), data.data(), 100);
    EXPECT_FALSE(into_pipe) << into_pipe.message();
    std::vector<std::uint8_t> received(100);
    EXPECT_EQ(::read(p[0], received.data(), received.size()), 100);
    EXPECT_EQ(received, std::vector<std::uint8_t>(data.begin(), data.begin() + 100));
    ::close(p[0]);
    ::close(p[1]);
}

TEST(BinaryFileSave, FailedSaveKeepsTheOldFileAndSaysWhy)
{
    struct Case {
        const char* what;
        const char* name;
        const char* reason;
    };
    constexpr std::array cases{
        Case{"disk full", "old.bin", "kein Platz mehr auf dem Gerät"},
        Case{"the name is a folder", "folder", "ist ein Verzeichnis"},
    };
    for (const auto& c : cases) {
        FileWorld w;
        w.state.type_index = 16;
        // Room for the first 1000 bytes of the 1 MB, as a nearly full disk.
        test::RecordingFileCalls full_disk;
        // The 1 MB of type 16 cannot fit, so the write breaks off after part of the data has gone
        // through.
        full_disk.disk_room = 1000;
        w.file.set_file_calls(full_disk);
        const auto old = pattern(4096, 9);
        write_bytes(w.dir / "old.bin", old);
        fs::create_directory(w.dir / "folder");

        w.choose(w.dir / c.name);
        w.file.save_command(SaveMode::SaveAs);
        ASSERT_FALSE(w.host.boxes.empty()) << c.what;
        EXPECT_EQ(w.host.boxes.back().kind, core::BoxKind::Error);
        // The failure is the last box; for old.bin the question about overwriting comes before it.
        EXPECT_EQ(w.host.boxes.back().text,
                  std::string("Die Datei kann nicht gespeichert werden !\r") + c.name + "\r" +
                      c.reason);
        EXPECT_EQ(read_bytes(w.dir / "old.bin"), old) << c.what;
        EXPECT_TRUE(fs::is_directory(w.dir / "folder")) << c.what;
        // The half-written temporary file has to be removed after the failure.
        EXPECT_EQ(w.dir.names(), (std::vector<std::string>{"folder", "old.bin"})) << c.what;
    }
}

// Runs in a child that gives up root first, since root may write anywhere
// (the child sets up its own folder, so it also looks at the result): saves
// the cleared image of a 2716 and answers 0 when the second box (after the
// overwrite question) is `expected`, the target then holds `after` and the
// folder nothing else.
int save_into(const std::string& target, core::BoxKind kind, const std::string& expected,
              const std::vector<std::uint8_t>& after)
{
    // The group is given up first, because a process that is no longer root may not change it. A
    // run that is not root skips both steps. The return values 2 to 5 tell which stage failed, as
    // the parent sees nothing but the exit code.
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
        return 2;
    // Created after the change of user, so its temporary folder belongs to the user who then works
    // in it.
    FileWorld w;
    w.state.type_index = 1;
    w.choose(target);
    w.file.save_command(SaveMode::Save);
    // Two boxes are expected: the question about overwriting, which has no answer queued and does
    // not stop the save, and then the one under test.
    if (w.host.boxes.size() != 2 || w.host.boxes[1].kind != kind || w.host.boxes[1].text != expected)
        return 3;
    if (read_bytes(target) != after)
        return 4;
    const fs::path folder = fs::path(target).parent_path();
    // Counts the entries of the folder; more than the one target means that a temporary file was
    // left.
    return std::distance(fs::directory_iterator(folder), fs::directory_iterator()) == 1 ? 0 : 5;
}

// The folder takes no temporary file, the file itself may be written: it
// is overwritten in place, and the user hears that this save was not atomic.
TEST(BinaryFileSave, ReadOnlyFolderWritesTheFileInPlaceWithAWarning)
{
    // In this style the child starts the test program afresh and runs this test from the top up to
    // EXPECT_EXIT. The folder and file above it are therefore made a second time, by the child for
    // itself.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    TempDir dir;
    // Lets the child still enter the folder after it has given up root.
    fs::permissions(dir.path(), fs::perms(0755));
    const fs::path folder = dir.path() / "ro";
    fs::create_directory(folder);
    const std::string target = (folder / "old.bin").string();
    write_bytes(target, pattern(4096, 2));
    ::chmod(target.c_str(), 0666);
    // Comes after the file has been written, because the folder takes no new entries from then on.
    fs::permissions(folder, fs::perms(0555));

    // The old 4096 bytes must shrink to the 2048 of the chip, so an in-place save also has to cut
    // the file. _Exit ends the child with the result as its code, without the program's usual
    // clean-up at exit.
    EXPECT_EXIT(std::_Exit(save_into(target, core::BoxKind::Warning,
                                     "Die Datei wurde direkt überschrieben, ohne Zwischendatei im "
                                     "Ordner (nicht atomar).\rold.bin",
                                     std::vector<std::uint8_t>(2048, 0x00))),
                ::testing::ExitedWithCode(0), "");
}

// A folder that refuses the temporary file, as a read-only folder does.
test::RecordingFileCalls refusing_folder()
{
    test::RecordingFileCalls calls;
    // The calls named here fail with the given error. Both ways of making a temporary file are
    // covered, so only overwriting the target is left.
    calls.fail = {{"open_unnamed", EACCES}, {"open_temp", EACCES}};
    return calls;
}

// In place, the write must still be checked: a file size limit lets the
// first bytes through and then fails, as a full disk would.
int write_in_place_past_a_size_limit(const std::string& target)
{
    // By default the signal for exceeding the limit ends the process. Ignored, it lets the write
    // fail with EFBIG, which the save can then report.
    std::signal(SIGXFSZ, SIG_IGN);
    // Half of the 100 bytes. The hard limit is lowered too and cannot be raised again without
    // privileges, so this has to run in a process of its own.
    const rlimit limit{.rlim_cur = 50, .rlim_max = 50};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
        return 2;
    const auto data = pattern(100, 4);
    auto calls = refusing_folder();
    SaveWay way;
    const auto e = write_file_replacing(target, data.data(), data.size(), calls, &way);
    // The save must report the error, that it wrote in place, and that the old file has been
    // damaged by the bytes already written.
    return e.value() == EFBIG && way.in_place && way.old_damaged ? 0 : 1;
}

TEST(BinaryFileSave, InPlaceWritesAreCheckedAndSaySo)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    TempDir dir;
    const std::string target = dir / "old.bin";
    write_bytes(target, pattern(10, 1));
    const auto data = pattern(100, 4);
    auto calls = refusing_folder();
    SaveWay way;
    const auto ok = write_file_replacing(target, data.data(), data.size(), calls, &way);
    EXPECT_FALSE(ok) << ok.message();
    // Tells the caller that the file was overwritten directly, which is what the warning to the
    // user rests on.
    EXPECT_TRUE(way.in_place);
    EXPECT_EQ(read_bytes(target), data);

    // No file there: nothing to overwrite, so the refusal stands.
    const auto missing = write_file_replacing(dir / "new.bin", data.data(), data.size(), calls, &way);
    EXPECT_EQ(missing.value(), EACCES);
    // The same object still held true from the call before, so the save has to reset it.
    EXPECT_FALSE(way.in_place);
    EXPECT_FALSE(fs::exists(dir / "new.bin"));

    EXPECT_EXIT(std::_Exit(write_in_place_past_a_size_limit(target)), ::testing::ExitedWithCode(0), "");
}

TEST(BinaryFileSave, WriteProtectedFileIsNotReplaced)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    TempDir dir;
    // The folder itself allows new files and renaming, so only the file's own mode of 0444 can
    // stop the save. Without a check of that mode the rename would succeed, as it needs rights on
    // the folder alone.
    fs::permissions(dir.path(), fs::perms(0777));
    const std::string target = (dir.path() / "old.bin").string();
    const auto old = pattern(4096, 3);
    write_bytes(target, old);
    ::chmod(target.c_str(), 0444);

    EXPECT_EXIT(std::_Exit(save_into(target, core::BoxKind::Error,
                                     "Die Datei kann nicht gespeichert werden !\rold.bin\rkeine Berechtigung",
                                     old)),
                ::testing::ExitedWithCode(0), "");
}

// The order of a save's calls decides what a crash or a full disk leaves:
// the new data reaches the disk before it replaces the old file, and an
// in-place save reserves its room before the first byte and cuts the file
// only after the last.
TEST(BinaryFileSave, CallsComeInTheOrderThatKeepsAWholeFile)
{
    struct Case {
        const char* way;
        // The error number that each named call should fail with; an empty map lets all of them
        // through.
        std::map<std::string, int> fail;
        std::vector<std::string> calls;
    };
    // The error decides the next step. EOPNOTSUPP for the unnamed file leads to a named temporary
    // file, EACCES straight to writing in place. If the unnamed file cannot be given a name, the
    // data is written a second time into a named one. The folder is synced after the rename so
    // that the new entry itself survives a crash.
    const std::array cases{
        Case{"unnamed file", {},
             {"open_unnamed temp", "write temp", "sync temp", "name_unnamed temp", "rename temp",
              "close temp", "open folder", "sync folder", "close folder"}},
        Case{"named temporary file", {{"open_unnamed", EOPNOTSUPP}},
             {"open_unnamed temp", "open_temp temp", "write temp", "sync temp", "close temp",
              "rename temp", "open folder", "sync folder", "close folder"}},
        // Without /proc, and without the right to link by descriptor.
        Case{"unnamed file that cannot be named", {{"name_unnamed", ENOENT}},
             {"open_unnamed temp", "write temp", "sync temp", "name_unnamed temp", "close temp",
              "open_temp temp", "write temp", "sync temp", "close temp", "rename temp", "open folder",
              "sync folder", "close folder"}},
        Case{"in place", {{"open_unnamed", EACCES}},
             {"open_unnamed temp", "open target", "allocate target", "write target",
              "truncate target", "sync target", "close target"}},
    };
    for (const auto& c : cases) {
        TempDir dir;
        // In the cases that really open an unnamed file the second call is already the write. They
        // need a file system that supports such files.
        const bool opens_unnamed = c.calls.at(1) == "write temp";
        if (opens_unnamed && !test::has_unnamed_files(dir.path())) {
            // Passes over this case alone; GTEST_SKIP would leave out the remaining ones too.
            std::printf("no unnamed files in %s: \"%s\" not observed\n", dir.path().c_str(), c.way);
            continue;
        }
        const std::string target = dir / "old.bin";
        // Longer than the 3000 new bytes, so an in-place save without its truncate would leave
        // 2000 old ones at the end.
        write_bytes(target, pattern(5000, 1));
        test::RecordingFileCalls calls;
        calls.fail = c.fail;
        const auto data = pattern(3000, 2);
        SaveWay way;
        const auto e = write_file_replacing(target, data.data(), data.size(), calls, &way);
        EXPECT_FALSE(e) << c.way << ": " << e.message();
        // Compares the complete list, so an extra, missing or exchanged call fails.
        EXPECT_EQ(calls.log, c.calls) << c.way;
        EXPECT_EQ(read_bytes(target), data) << c.way;
        EXPECT_EQ(dir.names(), std::vector<std::string>{"old.bin"}) << c.way;
    }
}

// A folder that takes no new file on a full disk: the old file stays whole
// when the room could be reserved first, and the message says so when the
// file system could not reserve it and the write broke off.
TEST(BinaryFileSave, InPlaceOnAFullDiskKeepsTheOldFileOrSaysItIsDamaged)
{
    struct Case {
        const char* what;
        int allocate_error;
        const char* box;
        bool old_whole;
    };
    // ENOSPC from the reservation ends the save before a byte is written, and the old file stays
    // whole. EOPNOTSUPP only says that nothing can be reserved; the save goes on, and the write
    // fails after 100 bytes have replaced old ones.
    constexpr std::array cases{
        Case{"reserved first", ENOSPC,
             "Die Datei kann nicht gespeichert werden !\rold.bin\rkein Platz mehr auf dem Gerät",
             true},
        Case{"no reservation on this file system", EOPNOTSUPP,
             "Die Datei kann nicht gespeichert werden, die alte Datei ist beschädigt !\rold.bin\r"
             "kein Platz mehr auf dem Gerät",
             false},
    };
    for (const auto& c : cases) {
        FileWorld w;
        w.scramble();
        w.state.type_index = 4;  // 2764: 8 KB
        const std::string target = w.dir / "old.bin";
        const auto old = pattern(8192, 6);
        write_bytes(target, old);
        auto calls = refusing_folder();
        calls.fail["allocate"] = c.allocate_error;
        // Room for 100 of the 8192 bytes.
        calls.disk_room = 100;
        w.file.set_file_calls(calls);
        w.choose(target);
        w.file.save_command(SaveMode::Save);
        // The question about overwriting and then the error.
        ASSERT_EQ(w.host.boxes.size(), 2u) << c.what;
        EXPECT_EQ(w.host.boxes[1].text, c.box) << c.what;
        const auto after = read_bytes(target);
        ASSERT_TRUE(after);
        EXPECT_EQ(*after == old, c.old_whole) << c.what;
        // The length is unchanged even in the damaged file, as it is not cut before the last byte
        // is written.
        EXPECT_EQ(after->size(), 8192u) << c.what;
    }
}

// Names up to the 255 bytes a file system allows are saved, whichever
// temporary file the folder takes.
TEST(BinaryFileSave, LongNamesAreSaved)
{
    // At 255 bytes a temporary name made by adding something to the target's name would be too
    // long for the file system.
    for (std::size_t length : {248u, 255u})
        for (int unnamed_refused : {0, EOPNOTSUPP}) {
            TempDir dir;
            const std::string name = std::string(length - 4, 'n') + ".bin";
            test::RecordingFileCalls calls;
            // Forces the way through a named temporary file; with 0 the unnamed one is tried
            // first.
            if (unnamed_refused != 0)
                calls.fail["open_unnamed"] = unnamed_refused;
            write_bytes(dir / name, pattern(10, 1));
            const auto data = pattern(600, 3);
            const auto e = write_file_replacing(dir / name, data.data(), data.size(), calls);
            EXPECT_FALSE(e) << length << " " << unnamed_refused << ": " << e.message();
            EXPECT_EQ(read_bytes(dir / name), data) << length;
            EXPECT_EQ(dir.names(), std::vector<std::string>{name}) << length;
        }
}

// A link to a file not there yet: the file it names is created, the link stays.
TEST(BinaryFileSave, ADanglingLinkGetsTheFileItNames)
{
    TempDir dir;
    fs::create_directory(dir.path() / "sub");
    fs::create_symlink("sub/real.bin", dir.path() / "link.bin");
    // Builds a chain: sub/chain.bin leads to link.bin, and that to sub/real.bin, which does not
    // exist yet. Each relative link counts from the folder it lies in, so ../link.bin starts from
    // sub.
    fs::create_symlink("../link.bin", dir.path() / "sub" / "chain.bin");
    const auto data = pattern(64, 8);
    const auto e = write_file_replacing(dir / "sub/chain.bin", data.data(), data.size());
    EXPECT_FALSE(e) << e.message();
    EXPECT_TRUE(fs::is_symlink(dir.path() / "link.bin"));
    EXPECT_TRUE(fs::is_symlink(dir.path() / "sub" / "chain.bin"));
    // The data arrives at the end of the chain, two links away from the name that was given.
    EXPECT_EQ(read_bytes(dir / "sub/real.bin"), data);
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"link.bin", "sub"}));
}

// Killed in the middle of writing the new contents: the folder holds the
// old file and nothing else.
TEST(BinaryFileSave, AKilledSaveLeavesNothingBehind)
{
    TempDir dir;
    // Only an unnamed file disappears by itself when its process dies; a named temporary file
    // would stay in the folder.
    if (!test::has_unnamed_files(dir.path()))
        GTEST_SKIP() << "the file system of " << dir.path() << " has no unnamed files";
    const std::string target = dir / "old.bin";
    const auto old = pattern(4096, 4);
    write_bytes(target, old);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        test::RecordingFileCalls calls;
        // SIGKILL cannot be caught, so the child has no chance to tidy up, just as in a real
        // crash.
        calls.on_write = [] { ::raise(SIGKILL); };
        const auto data = pattern(4096, 5);
        write_file_replacing(target, data.data(), data.size(), calls);
        // Reached only if the save came back without calling on_write. The child must not return
        // into the test runner, and its normal exit makes the check of the signal below fail.
        std::_Exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
    EXPECT_EQ(read_bytes(target), old);
    EXPECT_EQ(dir.names(), std::vector<std::string>{"old.bin"});
}

}  // namespace
}  // namespace brennix::files
