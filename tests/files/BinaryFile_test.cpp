#include "files/BinaryFile.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/resource.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <thread>

#include "buffer/ImageWorld.h"

namespace brennix::files {
namespace {

namespace fs = std::filesystem;
using buffer::test::first_difference;

class TempDir {
public:
    TempDir()
    {
        std::string t = (fs::temp_directory_path() / "brennix-files-XXXXXX").string();
        if (::mkdtemp(t.data()) == nullptr)
            throw std::runtime_error("mkdtemp failed");
        path_ = t;
    }
    ~TempDir()
    {
        std::error_code ec;
        for (const auto& e : fs::recursive_directory_iterator(path_, ec))
            if (e.is_directory(ec))
                fs::permissions(e.path(), fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(path_, ec);
    }
    std::string operator/(const std::string& name) const { return (path_ / name).string(); }
    const fs::path& path() const { return path_; }
    // Everything in the folder, so a left-over temporary file shows.
    std::vector<std::string> names() const
    {
        std::vector<std::string> n;
        for (const auto& e : fs::directory_iterator(path_))
            n.push_back(e.path().filename().string());
        std::sort(n.begin(), n.end());
        return n;
    }

private:
    fs::path path_;
};

std::vector<std::uint8_t> pattern(std::size_t n, unsigned seed)
{
    std::vector<std::uint8_t> v(n);
    for (std::size_t i = 0; i < n; ++i)
        v[i] = static_cast<std::uint8_t>((i * 131 + seed * 7 + (i >> 8)) & 0xFF);
    return v;
}

void write_bytes(const std::string& path, const std::vector<std::uint8_t>& data)
{
    std::ofstream(path, std::ios::binary)
        .write(
            reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
}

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
    DialogDirectory directory{"/start/here"};
    bool type_selected = true;
    int type_checks = 0;
    BinaryFile file{state, host, operation, image, directory, [this] {
                        ++type_checks;
                        return type_selected;
                    }};

    void choose(const std::string& path) { host.file_answers.emplace_back(path); }
};

TEST(BinaryFileLoad, PlacesTheFileAtTheOffsetOrRefusesAFileThatDoesNotFit)
{
    struct Case {
        std::size_t size;
        std::int32_t offset;
        std::optional<std::int64_t> placed;  // nullopt: refused
        const char* ranges;                  // the refusal's last line
    };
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
        auto want = w.bytes();
        if (c.placed)
            std::copy(data.begin(), data.end(), want.begin() + *c.placed);

        w.choose(w.dir / "in.bin");
        EXPECT_EQ(w.file.load_command(), c.placed ? c.size : 0u);
        EXPECT_EQ(first_difference(w.bytes(), want), -1);
        if (c.placed) {
            EXPECT_TRUE(w.host.boxes.empty());
            EXPECT_FALSE(w.image.grid().view_stale()) << "the grid is bound anew";
        } else {
            ASSERT_EQ(w.host.boxes.size(), 1u);
            EXPECT_EQ(w.host.boxes[0].kind, core::BoxKind::Warning);
            EXPECT_EQ(w.host.boxes[0].text,
                      std::string("Offset + Dateigröße außerhalb von der\rmaximalen "
                                  "Speichergröße.\r") + c.ranges);
        }
    }
}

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
    EXPECT_EQ(w.host.dialogs.size(), 2u);
}

// A socket cannot be opened like a file, not even by root.
void make_socket(const std::string& path)
{
    const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
    ASSERT_EQ(::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0) << path;
    ::close(s);
}

TEST(BinaryFileLoad, FilesThatCannotBeLoadedAreNamedWithTheReason)
{
    struct Case {
        const char* name;
        const char* box;
    };
    const std::array cases{
        Case{"gone.bin", "Die Datei ist nicht vorhanden !!!\rgone.bin"},
        Case{"big.bin", "Die Datei ist größer als 1 MB und wird nicht geladen !\rbig.bin"},
        Case{"folder.bin", "Die Datei ist nicht vorhanden !!!\rfolder.bin"},
        Case{"sock.bin",
             "Die Datei kann nicht gelesen werden !\rsock.bin\rGerät oder Adresse nicht vorhanden"},
        // Opens, but reading from address 0 of the own memory fails.
        Case{"/proc/self/mem", "Die Datei kann nicht gelesen werden !\rmem\rEin-/Ausgabefehler"},
    };
    for (const auto& c : cases) {
        FileWorld w;
        w.scramble();
        const auto before = w.bytes();
        write_bytes(w.dir / "big.bin", pattern(0x100001, 1));
        fs::create_directory(w.dir / "folder.bin");
        make_socket(w.dir / "sock.bin");

        w.choose(w.dir / c.name);
        w.file.load_command();
        EXPECT_EQ(first_difference(w.bytes(), before), -1) << c.name;
        ASSERT_EQ(w.host.boxes.size(), 1u) << c.name;
        EXPECT_EQ(w.host.boxes[0].kind, core::BoxKind::Error);
        EXPECT_EQ(w.host.boxes[0].caption, "Fehler");
        EXPECT_EQ(w.host.boxes[0].text, c.box);
    }
}

TEST(BinaryFileLoad, DoesNothingWhileAnOperationRuns)
{
    FileWorld w;
    write_bytes(w.dir / "in.bin", pattern(16, 1));
    w.operation.tag = core::OperationState::running;
    w.file.load_command();
    w.operation.tag = core::OperationState::idle;
    w.host.on_process_events = [&] { w.file.load_command(); };
    ASSERT_TRUE(w.image.grid().FillRange(0, 0x3FF, 0x11));
    EXPECT_TRUE(w.host.dialogs.empty());
}

TEST(BinaryFileDialogs, OpenAtHomeThenWhereTheLastFileWas)
{
    const char* saved = std::getenv("HOME");
    ::setenv("HOME", "/home/somebody", 1);
    EXPECT_EQ(DialogDirectory().get(), "/home/somebody");
    ::unsetenv("HOME");
    EXPECT_FALSE(home_directory().empty()) << "the password database knows a home";
    if (saved != nullptr)
        ::setenv("HOME", saved, 1);

    FileWorld w;
    w.state.type_index = 1;
    write_bytes(w.dir / "a.bin", pattern(16, 1));
    w.choose(w.dir / "a.bin");
    w.file.load_command();
    w.host.file_answers.emplace_back(std::nullopt);
    w.file.save_command(SaveMode::SaveAs);
    ASSERT_EQ(w.host.dialogs.size(), 2u);

    const auto& open = w.host.dialogs[0];
    EXPECT_EQ(open.title, "Binärdaten in den Speicher laden.");
    EXPECT_EQ(open.file_name, "NONAME.BIN");
    EXPECT_EQ(open.filter, "Binärdateien (*.BIN)|*.BIN|Alle Dateien (*.*)|*.*");
    EXPECT_EQ(open.directory, "/start/here");
    EXPECT_TRUE(open.prompt_create);
    EXPECT_FALSE(open.prompt_overwrite) << "the save asks itself";
    EXPECT_EQ(w.host.dialogs[1].title, "Binärdaten speichern als");
    EXPECT_EQ(w.host.dialogs[1].directory, w.dir.path().string());
}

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
        EXPECT_EQ(w.file.save_command(c.mode), c.ranges == nullptr);

        if (c.ranges) {
            // Refused before the dialog: no name asked for, nothing written.
            EXPECT_TRUE(w.host.dialogs.empty());
            EXPECT_TRUE(w.dir.names().empty());
            ASSERT_EQ(w.host.boxes.size(), 1u);
            EXPECT_EQ(w.host.boxes[0].kind, core::BoxKind::Warning);
            EXPECT_EQ(w.host.boxes[0].text,
                      std::string("Offset + Epromgröße außerhalb von der\rmaximalen "
                                  "Speichergröße.\r") + c.ranges);
            w.host.file_answers.clear();
            continue;
        }
        const auto written = read_bytes(w.dir / "out.bin");
        ASSERT_TRUE(written) << c.title;
        const std::vector<std::uint8_t> want(w.bytes().begin() + c.offset,
                                             w.bytes().begin() + c.offset + c.size);
        EXPECT_EQ(first_difference(*written, want), -1);
        EXPECT_EQ(w.host.dialogs.at(0).title, c.title);
        EXPECT_TRUE(w.host.boxes.empty());
        EXPECT_EQ(w.dir.names(), std::vector<std::string>{"out.bin"});
    }
}

TEST(BinaryFileSave, WithoutTypeOrWhileAnOperationRunsNothingIsWritten)
{
    for (SaveMode mode : {SaveMode::Save, SaveMode::SaveAs}) {
        FileWorld w;
        w.type_selected = false;
        w.file.save_command(mode);
        EXPECT_EQ(w.type_checks, 1);

        w.type_selected = true;
        w.state.type_index = 1;
        w.operation.tag = core::OperationState::running;
        w.file.save_command(mode);
        EXPECT_EQ(w.type_checks, 2) << "the type check comes first";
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
    const auto old = pattern(8192, 5);
    write_bytes(target, old);
    ::chmod(target.c_str(), 0640);

    w.choose(target);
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
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(w.dir.names(), std::vector<std::string>{"old.bin"});
}

TEST(BinaryFileSave, DeleteAsksNothing)
{
    FileWorld w;
    write_bytes(w.dir / "a.bin", pattern(16, 1));
    w.choose(w.dir / "a.bin");
    w.file.delete_command();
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
    fs::create_symlink("real.bin", w.dir / "link.bin");
    w.choose(w.dir / "link.bin");
    w.file.save_command(SaveMode::Save);
    EXPECT_TRUE(fs::is_symlink(w.dir / "link.bin"));
    EXPECT_EQ(read_bytes(w.dir / "real.bin"),
              std::vector<std::uint8_t>(w.bytes().begin(), w.bytes().begin() + 2048));
}

// Saving to a pipe (or a device such as /dev/stdout) writes into it; it
// must not be replaced by a plain file of that name.
TEST(BinaryFileSave, APipeIsWrittenIntoNotReplaced)
{
    FileWorld w;
    const fs::path fifo = w.dir / "pipe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::vector<std::uint8_t> received;
    std::thread reader([&] {
        std::ifstream in(fifo, std::ios::binary);
        received.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    });
    const auto data = pattern(3000, 7);
    const auto e = write_file_replacing(fifo.string(), data.data(), data.size(), {});
    reader.join();
    EXPECT_FALSE(e) << e.message();
    EXPECT_EQ(received, data);
    struct stat st {};
    ASSERT_EQ(::stat(fifo.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

// Points the temporary file at /dev/full, as a disk with no space left would.
int temp_on_full_disk(std::string& path_template)
{
    const int fd = ::mkstemp(path_template.data());
    const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
    if (fd < 0 || full < 0 || ::dup2(full, fd) < 0)
        return -1;
    ::close(full);
    return fd;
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
        w.file.set_temp_file_opener(temp_on_full_disk);
        const auto old = pattern(4096, 9);
        write_bytes(w.dir / "old.bin", old);
        fs::create_directory(w.dir / "folder");
        if (std::string(c.name) == "folder")
            w.file.set_temp_file_opener(nullptr);

        w.choose(w.dir / c.name);
        w.file.save_command(SaveMode::SaveAs);
        ASSERT_FALSE(w.host.boxes.empty()) << c.what;
        EXPECT_EQ(w.host.boxes.back().kind, core::BoxKind::Error);
        EXPECT_EQ(w.host.boxes.back().text,
                  std::string("Die Datei kann nicht gespeichert werden !\r") + c.name + "\r" +
                      c.reason);
        EXPECT_EQ(read_bytes(w.dir / "old.bin"), old) << c.what;
        EXPECT_TRUE(fs::is_directory(w.dir / "folder")) << c.what;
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
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
        return 2;
    FileWorld w;
    w.state.type_index = 1;
    w.choose(target);
    w.file.save_command(SaveMode::Save);
    if (w.host.boxes.size() != 2 || w.host.boxes[1].kind != kind || w.host.boxes[1].text != expected)
        return 3;
    if (read_bytes(target) != after)
        return 4;
    const fs::path folder = fs::path(target).parent_path();
    return std::distance(fs::directory_iterator(folder), fs::directory_iterator()) == 1 ? 0 : 5;
}

// The folder takes no temporary file, the file itself may be written: it
// is overwritten in place, and the user hears that this save was not atomic.
TEST(BinaryFileSave, ReadOnlyFolderWritesTheFileInPlaceWithAWarning)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    TempDir dir;
    fs::permissions(dir.path(), fs::perms(0755));
    const fs::path folder = dir.path() / "ro";
    fs::create_directory(folder);
    const std::string target = (folder / "old.bin").string();
    write_bytes(target, pattern(4096, 2));
    ::chmod(target.c_str(), 0666);
    fs::permissions(folder, fs::perms(0555));

    EXPECT_EXIT(std::_Exit(save_into(target, core::BoxKind::Warning,
                                     "Die Datei wurde direkt überschrieben, ohne Zwischendatei im "
                                     "Ordner (nicht atomar).\rold.bin",
                                     std::vector<std::uint8_t>(2048, 0x00))),
                ::testing::ExitedWithCode(0), "");
}

// A folder that refuses the temporary file, as a read-only folder does.
int refused_temp(std::string&)
{
    errno = EACCES;
    return -1;
}

// In place, the write must still be checked: a file size limit lets the
// first bytes through and then fails, as a full disk would.
int write_in_place_past_a_size_limit(const std::string& target)
{
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{.rlim_cur = 50, .rlim_max = 50};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
        return 2;
    const auto data = pattern(100, 4);
    bool in_place = false;
    const auto e = write_file_replacing(target, data.data(), data.size(), refused_temp, &in_place);
    return e.value() == EFBIG && in_place ? 0 : 1;
}

TEST(BinaryFileSave, InPlaceWritesAreCheckedAndSaySo)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    TempDir dir;
    const std::string target = dir / "old.bin";
    write_bytes(target, pattern(10, 1));
    const auto data = pattern(100, 4);
    bool in_place = false;
    const auto ok = write_file_replacing(target, data.data(), data.size(), refused_temp, &in_place);
    EXPECT_FALSE(ok) << ok.message();
    EXPECT_TRUE(in_place);
    EXPECT_EQ(read_bytes(target), data);

    // No file there: nothing to overwrite, so the refusal stands.
    const auto missing = write_file_replacing(dir / "new.bin", data.data(), data.size(), refused_temp, &in_place);
    EXPECT_EQ(missing.value(), EACCES);
    EXPECT_FALSE(in_place);
    EXPECT_FALSE(fs::exists(dir / "new.bin"));

    EXPECT_EXIT(std::_Exit(write_in_place_past_a_size_limit(target)), ::testing::ExitedWithCode(0), "");
}

TEST(BinaryFileSave, WriteProtectedFileIsNotReplaced)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    TempDir dir;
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

}  // namespace
}  // namespace brennix::files
