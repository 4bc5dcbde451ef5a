#include <QApplication>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <deque>
#include <optional>
#include <stdexcept>
#include <thread>

#include "core/Clock.h"
#include "sim/Board.h"

#include "WindowWorld.h"
#include "app/AppOptions.h"
#include "app/Application.h"
#include "app/SingleInstance.h"
#include "support/CommandLine.h"

namespace brennix::app::test {
namespace {

using ui::test::pattern;
using ui::test::read_file;
using ui::test::write_file;

std::string read_text(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

AppOptions parse(std::vector<std::string> words)
{
    words.insert(words.begin(), "brennix");
    testkit::CommandLine line(std::move(words));
    return parse_arguments(line.argc(), line.argv());
}

// Gives the message of a refused command line, or the marker "(angenommen)" if parsing went
// through. Only std::invalid_argument counts as a refusal; another kind of exception passes on and
// fails the test.
std::string refusal(std::vector<std::string> words)
{
    try {
        parse(std::move(words));
    } catch (const std::invalid_argument& e) {
        return e.what();
    }
    return "(angenommen)";
}

TEST(AppInstance, ASecondProgramOnTheSameLockIsRefusedUntilTheFirstEnds)
{
    QTemporaryDir dir;
    const std::string path = dir.filePath(QStringLiteral("brennix.lock")).toStdString();
    {
        SingleInstance first({path});
        EXPECT_TRUE(first.acquired());
        SingleInstance second({path});
        EXPECT_FALSE(second.acquired());
        EXPECT_EQ(second.held_path(), path);
        EXPECT_EQ(second.holder(), std::optional<long>(::getpid()));
    }
    SingleInstance third({path});
    EXPECT_TRUE(third.acquired());
    EXPECT_EQ(already_running_text(), "Brennix V1.07 wird schon ausgeführt.");
    EXPECT_EQ(already_running_text("/run/user/1000/brennix.lock", 4711),
              "Brennix V1.07 wird schon ausgeführt.\rProzess 4711 hält die Sperrdatei "
              "/run/user/1000/brennix.lock.");
    EXPECT_EQ(already_running_text("/tmp/brennix-1000.lock", std::nullopt),
              "Brennix V1.07 wird schon ausgeführt.\rEin anderes Programm hält die Sperrdatei "
              "/tmp/brennix-1000.lock.");
}

// A file that nobody holds locks nobody out, whatever it holds: the lock is
// the kernel's, and it went with the program that died.
TEST(AppInstance, ALockFileThatNobodyHoldsIsTakenWhateverItHolds)
{
    struct Case {
        const char* what;
        std::optional<std::string> contents;
        mode_t mode;
    };
    const std::vector<Case> cases = {
        {"no file yet", std::nullopt, 0600},
        {"stale, empty", std::string(), 0600},
        {"a dead program's number", std::string("999999999\n"), 0600},
        {"damaged", std::string("\xFF\x00<b>x</b>\n\n-17 garbage", 23), 0600},
        {"damaged and read-only", std::string("\x01\x02\x03"), 0400},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        const std::string path = dir.filePath(QStringLiteral("brennix.lock")).toStdString();
        if (c.contents) {
            std::ofstream(path, std::ios::binary) << *c.contents;
            ASSERT_EQ(::chmod(path.c_str(), c.mode), 0);
        }
        SingleInstance lock({path});
        EXPECT_TRUE(lock.acquired());
        EXPECT_FALSE(lock.unguarded());
        EXPECT_TRUE(lock.problems().empty());
        // The next program is kept out by this one.
        SingleInstance next({path});
        EXPECT_FALSE(next.acquired());
        EXPECT_EQ(next.held_path(), path);
    }
}

// Nothing of somebody else's is followed or written: a symbolic link where
// the lock file should be is passed over, the file it names is not made.
TEST(AppInstance, ASymbolicLinkInPlaceOfTheLockFileIsPassedOver)
{
    QTemporaryDir dir;
    const std::string link = dir.filePath(QStringLiteral("brennix.lock")).toStdString();
    const std::string target = dir.filePath(QStringLiteral("ziel")).toStdString();
    const std::string other = dir.filePath(QStringLiteral("brennix-2.lock")).toStdString();
    ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
    SingleInstance lock({link, other});
    EXPECT_TRUE(lock.acquired());
    EXPECT_FALSE(lock.unguarded());
    EXPECT_EQ(lock.problems(), std::vector<std::string>{link + ": ein symbolischer Verweis"});
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(target)));
    SingleInstance only_link({link});
    EXPECT_TRUE(only_link.unguarded());
}

// The user's lock files lie where the environment cannot move them: the
// runtime folder under the root only when it is the user's own and closed
// to others, and always one in the temporary folder named by the user's number.
TEST(AppInstance, TheLockPathsAreTheUsersOwnWhateverTheEnvironmentSays)
{
    QTemporaryDir dir;
    const uid_t uid = ::getuid();
    const std::string id = std::to_string(uid);
    const std::string root = dir.filePath(QStringLiteral("run-user")).toStdString();
    const std::string tmp = "/var/tmp/brennix-test";
    ASSERT_EQ(::mkdir(root.c_str(), 0755), 0);
    const std::string runtime = root + "/" + id;
    const std::string in_tmp = tmp + "/brennix-" + id + ".lock";

    EXPECT_EQ(SingleInstance::lock_paths(uid, root, tmp), std::vector<std::string>{in_tmp});
    ASSERT_EQ(::mkdir(runtime.c_str(), 0700), 0);
    EXPECT_EQ(SingleInstance::lock_paths(uid, root, tmp),
              (std::vector<std::string>{runtime + "/brennix.lock", in_tmp}));
    // A folder under another user's number that is not that user's, or one
    // others may write into, is passed over.
    const std::string other = root + "/" + std::to_string(uid + 1);
    ASSERT_EQ(::mkdir(other.c_str(), 0700), 0);
    EXPECT_EQ(SingleInstance::lock_paths(uid + 1, root, tmp),
              std::vector<std::string>{tmp + "/brennix-" + std::to_string(uid + 1) + ".lock"});
    ASSERT_EQ(::chmod(runtime.c_str(), 0770), 0);
    EXPECT_EQ(SingleInstance::lock_paths(uid, root, tmp), std::vector<std::string>{in_tmp});
    ASSERT_EQ(::rmdir(runtime.c_str()), 0);
    ASSERT_EQ(::symlink(dir.path().toLocal8Bit().constData(), runtime.c_str()), 0);
    EXPECT_EQ(SingleInstance::lock_paths(uid, root, tmp), std::vector<std::string>{in_tmp});

    // The program's own: /run/user and /tmp, the same under any XDG_RUNTIME_DIR and TMPDIR.
    const std::vector<std::string> paths = SingleInstance::default_paths();
    ASSERT_FALSE(paths.empty());
    EXPECT_EQ(paths.back(), "/tmp/brennix-" + id + ".lock");
    if (paths.size() == 2) {
        EXPECT_EQ(paths.front(), "/run/user/" + id + "/brennix.lock");
    }
    const QByteArray runtime_dir = qgetenv("XDG_RUNTIME_DIR");
    const QByteArray tmpdir = qgetenv("TMPDIR");
    qputenv("XDG_RUNTIME_DIR", dir.path().toLocal8Bit());
    qputenv("TMPDIR", dir.path().toLocal8Bit());
    EXPECT_EQ(SingleInstance::default_paths(), paths);
    for (const auto& [name, value] : {std::pair{"XDG_RUNTIME_DIR", runtime_dir}, std::pair{"TMPDIR", tmpdir}}) {
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    }
}

TEST(AppOptions, TypesPortsFileAndRefusals)
{
    const AppOptions o = parse({"--port", "sim", "--type", "2764", "bild.hex"});
    // The type is named on the command line but kept as a number: 2764 becomes 4.
    EXPECT_EQ(o.type, 4);
    EXPECT_EQ(o.image_file, "bild.hex");
    EXPECT_EQ(o.port.port.kind, port::PortChoice::Kind::Sim);
    // A simulated board without a chip named gets a blank one of the type.
    EXPECT_EQ(o.port.sim_chip, "2764");
    // The value may follow an equals sign or stand as a word of its own.
    EXPECT_EQ(parse({"--type=28C64"}).type, 20);
    EXPECT_EQ(parse({"--type", "27C256"}).type, 8);

    struct Case {
        std::vector<std::string> words;
        std::string message;
    };
    // The texts are compared in full, so a changed wording shows here. 27256A is a type the
    // program knows and refuses, while 4711 is not known at all.
    const std::vector<Case> cases = {
        {{"--bogus"}, "Unbekannte Option --bogus."},
        {{"a.bin", "b.bin"}, "Nur eine Bilddatei kann angegeben werden (\"b.bin\" ist die zweite)."},
        {{"--type", "27256A"}, "--type: der Typ \"32kB    27256A  21.0V\" ist gesperrt."},
        {{"--type", "4711"}, "--type: \"4711\" unbekannt (brennix-cli list zeigt die Typen)."},
        {{"--type", "2764", "--type", "2716"}, "--type ist mehrfach angegeben."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(refusal(c.words), c.message);
    // Simulator settings without the simulator would let a real board be driven by mistake.
    EXPECT_NE(refusal({"--sim-chip", "2764"}), "(angenommen)");
    EXPECT_NE(refusal({"--help=ja"}), "(angenommen)");
}

TEST(AppOptions, VersionFigureFromTheProjectVersion)
{
    // The three results fit one rule: the digits after the first dot are joined, then cut or
    // filled with zeros to two. 1.0.76 gives 076 and so 07, 2.13.0 gives 130 and so 13, and a lone
    // 3 gets 00.
    EXPECT_EQ(short_version("1.0.76"), "V1.07");
    EXPECT_EQ(short_version("2.13.0"), "V2.13");
    EXPECT_EQ(short_version("3"), "V3.00");
}

struct ProgramRun {
    int code;
    std::string out;
    std::string err;
};

// Runs the built program to its end and collects its exit code and both output streams. The
// streams are read after the end, when they are complete. A program that does not start or takes
// longer than a minute marks the test as failed, but the function still returns what it has, since
// EXPECT_TRUE does not stop it.
ProgramRun run_program(const QStringList& arguments)
{
    QProcess p;
    p.setProgram(QStringLiteral(BRENNIX_BINARY_DIR "/bin/brennix"));
    p.setArguments(arguments);
    p.start();
    EXPECT_TRUE(p.waitForFinished(60000));
    return {p.exitCode(), p.readAllStandardOutput().toStdString(),
            p.readAllStandardError().toStdString()};
}

TEST(AppProgram, AWrongOptionEndsWithAGermanMessageAndCodeOne)
{
    const ProgramRun bad = run_program({QStringLiteral("--bogus")});
    EXPECT_EQ(bad.code, 1);
    EXPECT_EQ(bad.err, "brennix: Unbekannte Option --bogus.\nHilfe: brennix --help\n");
    const ProgramRun version = run_program({QStringLiteral("--version")});
    EXPECT_EQ(version.code, 0);
    EXPECT_EQ(version.out, "brennix 1.0.76 (V1.07)\n");
    const ProgramRun help = run_program({QStringLiteral("--help")});
    EXPECT_EQ(help.code, 0);
    EXPECT_EQ(help.out.rfind("Aufruf: brennix [Optionen] [BILDDATEI]\n", 0), 0u) << help.out;
}

const std::string driven_program = BRENNIX_BINARY_DIR "/tests/brennix-driven";

// A desktop program as a process of its own that the test signals, under
// Qt's offscreen platform.
struct RunningProgram {
    RunningProgram(const std::string& program, const QStringList& arguments,
                   const std::vector<std::pair<QString, QString>>& environment = {})
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        for (const auto& [name, value] : environment)
            env.insert(name, value);
        process.setProcessEnvironment(env);
        process.setProgram(QString::fromStdString(program));
        process.setArguments(arguments);
        process.start();
        EXPECT_TRUE(process.waitForStarted());
    }
    ~RunningProgram()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(10000);
        }
    }
    pid_t pid() const { return static_cast<pid_t>(process.processId()); }
    // Standard error so far, once `text` is in it or `limit` has passed.
    std::string error_until(const std::string& text, int limit_ms = 60000)
    {
        [[maybe_unused]] const bool seen = QTest::qWaitFor(
            [&] {
                process.waitForReadyRead(10);
                error += process.readAllStandardError().toStdString();
                return error.find(text) != std::string::npos;
            },
            limit_ms);
        return error;
    }
    // True when the program ended by itself within `limit_ms`.
    bool ended(int limit_ms = 60000)
    {
        const bool done = process.waitForFinished(limit_ms);
        error += process.readAllStandardError().toStdString();
        return done;
    }

    QProcess process;
    std::string error;
};

// The desktop program with a hand at its keyboard (tests/ui/driver), on a
// lock file of the test's.
struct DrivenProgram : RunningProgram {
    DrivenProgram(const QString& lock, const char* hand, const QStringList& options)
        : RunningProgram(driven_program, QStringList{lock, QString::fromUtf8(hand)} + options)
    {
    }
};

std::chrono::nanoseconds monotonic_now()
{
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return std::chrono::seconds(ts.tv_sec) + std::chrono::nanoseconds(ts.tv_nsec);
}

// How long the program's main thread will still sleep, read as a debugger
// reads it: the system call it waits in, and the absolute deadline of its
// clock_nanosleep. Nothing when it waits in anything else.
std::optional<std::chrono::nanoseconds> sleep_left(pid_t pid)
{
    const std::string task = "/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid);
    std::ifstream call(task + "/syscall");
    long number = -1;
    std::string clock_id;
    std::string flags;
    std::string deadline_at;
    if (!(call >> number >> clock_id >> flags >> deadline_at) || number != SYS_clock_nanosleep ||
        flags != "0x1")
        return std::nullopt;
    const int mem = ::open(("/proc/" + std::to_string(pid) + "/mem").c_str(), O_RDONLY | O_CLOEXEC);
    if (mem < 0)
        return std::nullopt;
    timespec deadline{};
    const auto at = static_cast<off_t>(std::strtoull(deadline_at.c_str(), nullptr, 16));
    const bool read = ::pread(mem, &deadline, sizeof deadline, at) == sizeof deadline;
    ::close(mem);
    if (!read)
        return std::nullopt;
    return std::chrono::seconds(deadline.tv_sec) + std::chrono::nanoseconds(deadline.tv_nsec) -
           monotonic_now();
}

// The register writes of the program's trace played into a fresh simulated
// board: the lines as they stood when the signal was sent, and at the end.
struct BoardReplay {
    // The last write before the signal that left the programming voltage
    // on pin 1: between two bytes it is off for a moment.
    std::optional<std::chrono::nanoseconds> pin1_last_on;
    bool led_at_signal = false;
    sim::VppRouting vpp_at_end;
    bool led_at_end = true;
    bool drive_at_end = true;
    std::uint8_t ic5_at_end = 0;
    std::size_t writes = 0;
};

BoardReplay replay(const QString& trace, std::chrono::nanoseconds signal_sent)
{
    core::VirtualClock clock;
    sim::Board board(clock);
    std::ifstream in(trace.toStdString());
    BoardReplay r;
    bool before = true;
    sim::for_each_traced_write(in, [&](const sim::TracedWrite& w) {
        if (before && w.at > signal_sent) {
            before = false;
            r.led_at_signal = board.led();
        }
        board.write(w.address, w.value);
        ++r.writes;
        if (before && board.vpp_routing().pin1)
            r.pin1_last_on = w.at;
    });
    if (before)
        r.led_at_signal = board.led();
    r.vpp_at_end = board.vpp_routing();
    r.led_at_end = board.led();
    r.drive_at_end = board.data_drive();
    r.ic5_at_end = board.outputs(sim::ShiftRegister::ic5);
    return r;
}

// Ctrl+C, Ctrl+\, kill and a closed terminal, each of them, to the running
// desktop program: it must not die with the programming voltage on the chip.
class DesktopStopSignal : public ::testing::TestWithParam<int> {};

// In the middle of programming: the pulse ends, the board is idled and gets
// its exit state (IC5 0xE0: no programming voltage routed, LED off), the
// simulated chip keeps the bytes programmed so far, and the window closes
// without waiting for anybody to take the chip out.
TEST_P(DesktopStopSignal, MidPulseIdlesTheBoardKeepsTheChipAndCloses)
{
    QTemporaryDir dir;
    const std::filesystem::path folder = dir.path().toStdString();
    const auto image = pattern(0x2000);
    write_file(folder / "bild.bin", image);
    write_file(folder / "chip.bin", std::vector<std::uint8_t>(0x2000, 0xFF));
    const QString trace = dir.filePath(QStringLiteral("trace.txt"));
    DrivenProgram program(dir.filePath(QStringLiteral("brennix.lock")), "program",
                          {"--port", "sim", "--sim-realtime", "--type", "2764", "--sim-image",
                           QString::fromStdString((folder / "chip.bin").string()), "--sim-persist",
                           "--trace", trace, QString::fromStdString((folder / "bild.bin").string())});
    ASSERT_NE(program.error_until("brennix-driven: eingelegt\n").find("eingelegt"), std::string::npos)
        << program.error;
    // A 2764 at a real board's pace takes many seconds; this is well inside.
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    const auto sent = monotonic_now();
    ASSERT_EQ(::kill(program.pid(), GetParam()), 0);
    ASSERT_TRUE(program.ended(30000)) << "still running: " << program.error;
    EXPECT_EQ(program.process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.process.exitCode(), 0);

    const BoardReplay r = replay(trace, sent);
    ASSERT_TRUE(r.pin1_last_on.has_value()) << r.writes << " writes: the signal came before any pulse";
    EXPECT_LT(sent - *r.pin1_last_on, std::chrono::milliseconds(20))
        << "the signal came outside programming";
    EXPECT_FALSE(r.vpp_at_end.pin1 || r.vpp_at_end.pin22 || r.vpp_at_end.pin23);
    EXPECT_FALSE(r.led_at_end);
    EXPECT_FALSE(r.drive_at_end);
    EXPECT_EQ(r.ic5_at_end, 0xE0);

    // --sim-persist wrote back what the chip holds: programmed up to the
    // signal, blank after it.
    const auto chip = read_file(folder / "chip.bin");
    ASSERT_EQ(chip.size(), 0x2000u);
    EXPECT_EQ(chip[0], image[0]);
    EXPECT_EQ(chip[0x1FFF], 0xFF);
    // The remove-chip box is not waited for; its text goes to the terminal.
    EXPECT_NE(program.error.find("brennix: EPROM, EEPROM ......\nAUS DEN TEXTOOL-SOCKEL NEHMEN.\n"),
              std::string::npos)
        << program.error;
}

INSTANTIATE_TEST_SUITE_P(Signals, DesktopStopSignal,
                         ::testing::Values(SIGINT, SIGTERM, SIGHUP, SIGQUIT),
                         [](const auto& info) { return std::string(sigabbrev_np(info.param)); });

// Each stop signal to the real program during start-up, while detection
// holds the LED lit for its second: the second runs out, the board gets its
// exit state (IC5 0xE0: LED off, no programming voltage routed) and the
// window closes, exit code 0. Meanwhile the program holds the user's own
// lock, where no XDG_RUNTIME_DIR or TMPDIR moves it, and lets go of it at the end.
TEST(AppProgram, EachStopSignalInDetectionsLitSecondClosesTheProgram)
{
    const std::vector<std::string> user_lock = SingleInstance::default_paths();
    if (!SingleInstance(user_lock).acquired())
        GTEST_SKIP() << "a program of this user holds " << user_lock.front();
    for (const int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
        SCOPED_TRACE(sigabbrev_np(sig));
        QTemporaryDir dir;
        const QString trace = dir.filePath(QStringLiteral("trace.txt"));
        RunningProgram program(BRENNIX_BINARY_DIR "/bin/brennix",
                               {"--port", "sim", "--sim-realtime", "--sim-chip", "2764", "--trace", trace},
                               {{QStringLiteral("XDG_RUNTIME_DIR"), dir.path()},
                                {QStringLiteral("TMPDIR"), dir.path()}});
        // Where /proc does not say what the program waits in, the signal
        // comes once the board is being searched for.
        bool told = true;
        bool asleep = false;
        const bool ready = QTest::qWaitFor(
            [&] {
                std::string first_word;
                told = static_cast<bool>(
                    std::ifstream("/proc/" + std::to_string(program.pid()) + "/syscall") >> first_word);
#ifdef SYS_clock_nanosleep_time64
                // Where time is 32 bits wide the sleep goes through another call.
                told = false;
#endif
                const auto left = sleep_left(program.pid());
                asleep = left && *left > std::chrono::milliseconds(300);
                return asleep || (!told && QFileInfo(trace).size() > 0) ||
                       program.process.state() == QProcess::NotRunning;
            },
            60000);
        if (program.process.state() != QProcess::Running &&
            program.error_until("wird schon ausgeführt", 0).find("wird schon ausgeführt") !=
                std::string::npos)
            GTEST_SKIP() << "another program of this user took the lock meanwhile";
        ASSERT_TRUE(ready && program.process.state() == QProcess::Running) << program.error;

        const std::string pid = std::to_string(program.pid()) + "\n";
        for (const std::string& path : user_lock)
            EXPECT_EQ(read_text(path), pid) << path;
        const SingleInstance second(user_lock);
        EXPECT_FALSE(second.acquired());
        EXPECT_EQ(second.held_path(), user_lock.front());

        const auto sent = monotonic_now();
        ASSERT_EQ(::kill(program.pid(), sig), 0);
        ASSERT_TRUE(program.ended(30000)) << "still running: " << program.error;
        EXPECT_EQ(program.process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.process.exitCode(), 0);

        const BoardReplay r = replay(trace, sent);
        if (asleep) {
            EXPECT_TRUE(r.led_at_signal) << r.writes << " writes: the signal came outside the lit second";
        }
        EXPECT_FALSE(r.led_at_end);
        EXPECT_FALSE(r.vpp_at_end.pin1 || r.vpp_at_end.pin22 || r.vpp_at_end.pin23);
        EXPECT_EQ(r.ic5_at_end, 0xE0);
        EXPECT_TRUE(SingleInstance(user_lock).acquired());
    }
}

// A second program while the first runs: refused with the lock file and its
// holder named, in a box that shows the path as it is written; a stop signal
// answers that box. Once the first has died, by SIGKILL even, the lock is free.
TEST(AppInstance, ALiveHolderKeepsTheSecondProgramOutUntilItDies)
{
    QTemporaryDir dir;
    ASSERT_EQ(::mkdir(dir.filePath(QStringLiteral("<b>x")).toLocal8Bit().constData(), 0700), 0);
    const QString lock = dir.filePath(QStringLiteral("<b>x/brennix.lock"));
    const std::string path = lock.toStdString();
    DrivenProgram first(lock, "wait", {"--port", "sim", "--sim-chip", "2764"});
    const std::string pid = std::to_string(first.pid());
    ASSERT_TRUE(QTest::qWaitFor([&] { return read_text(path) == pid + "\n"; }, 60000));
    const std::string refusal = "Brennix V1.07 wird schon ausgeführt.\nProzess " + pid +
                                " hält die Sperrdatei " + path + ".";

    DrivenProgram second(lock, "wait", {"--port", "sim", "--sim-chip", "2764"});
    const std::string said = second.error_until(refusal);
    EXPECT_NE(said.find("brennix: " + refusal + "\n"), std::string::npos) << said;
    ::kill(second.pid(), SIGTERM);
    ASSERT_TRUE(second.ended(30000));
    EXPECT_EQ(second.process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.process.exitCode(), 1);

    // The same refusal inside this process: the box the user sees.
    testkit::CommandLine line({"brennix", "--port", "sim", "--sim-chip", "2764"});
    QString title;
    QString text;
    Qt::TextFormat format = Qt::AutoText;
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        title = box->windowTitle();
        text = box->text();
        format = box->textFormat();
        box->accept();
    });
    ApplicationSeams seams;
    seams.lock_paths = {path};
    seams.help_file = "";
    EXPECT_EQ(run_application(line.argc(), line.argv(), {}, seams), 1);
    EXPECT_EQ(title.toStdString(), "KAV - Brennix V1.0.76.17");
    EXPECT_EQ(text.toStdString(), refusal);
    EXPECT_EQ(format, Qt::PlainText);

    ::kill(first.pid(), SIGKILL);
    ASSERT_TRUE(first.ended(30000));
    EXPECT_TRUE(SingleInstance({path}).acquired());
}

// The whole program on the simulated board: started with a type and a file,
// the file programmed with F6, the image cleared, the chip read back with F2.
TEST(AppProgram, ProgramAFileReadItBackAndTheChipKeepsIt)
{
    QTemporaryDir dir;
    const std::filesystem::path folder = dir.path().toStdString();
    const auto file = pattern(0x2000);
    write_file(folder / "bild.bin", file);
    write_file(folder / "chip.bin", std::vector<std::uint8_t>(0x2000, 0xFF));

    testkit::CommandLine line({"brennix", "--port", "sim", "--type", "2764", "--sim-image",
                               (folder / "chip.bin").string(), "--sim-persist",
                               (folder / "bild.bin").string()});

    ui::test::GrantedPriority priority;
    std::vector<std::string> boxes;
    std::vector<std::string> panels;
    std::vector<std::uint8_t> loaded;
    std::vector<std::uint8_t> after_clear;
    std::vector<std::uint8_t> read_back;
    bool visible_at_start = false;
    auto image_of = [](ui::MainWindow& w) {
        std::vector<std::uint8_t> bytes;
        for (std::int32_t a = 0; a < 0x2000; ++a)
            bytes.push_back(w.image().grid().GetByte(a));
        return bytes;
    };
    const int code = run_application(
        line.argc(), line.argv(), [&](ui::MainWindow& window) {
            window.host().box_answerer = [&](const ui::QtUserHost::Box& box) {
                boxes.push_back(box.text);
                // The chip read back is in no file: "Ende" goes on without saving.
                return box.buttons == core::Buttons::YesNoCancel ? core::Answer::No
                                                                 : core::first_button(box.buttons);
            };
            QTimer::singleShot(0, &window, [&] {
                visible_at_start = window.isVisible();
                window.activateWindow();
                EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
                panels.push_back(window.panel_text(0).toStdString());
                loaded = image_of(window);
                QTest::keyClick(&window, Qt::Key_F6);
                panels.push_back(window.panel_text(2).toStdString());
                QTest::mouseClick(window.tool_button("SpeedButton4"), Qt::LeftButton);
                after_clear = image_of(window);
                QTest::keyClick(&window, Qt::Key_F2);
                panels.push_back(window.panel_text(2).toStdString());
                read_back = image_of(window);
                window.action("Ende1")->trigger();
            });
        },
        ApplicationSeams{.lock_paths = {(folder / "brennix.lock").string()},
                         .help_file = (folder / "brennix.qch").string()});
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(visible_at_start);
    EXPECT_EQ(panels, (std::vector<std::string>{"8kB     2764    21.0V",
                                                "EPROM, EEPROM ... PROGRAMMIERUNG IST OK.",
                                                "EPROM, EEPROM ... GELESEN."}));
    EXPECT_EQ(loaded, file);
    EXPECT_EQ(after_clear, std::vector<std::uint8_t>(0x2000, 0));
    EXPECT_EQ(read_back, file);
    // No help file where it was looked for: said once with the path tried,
    // and everything after it works.
    EXPECT_EQ(boxes, (std::vector<std::string>{
                         "Hilfe-Datei nicht gefunden\n" + (folder / "brennix.qch").string(),
                         "EE-, EPROM ....\nIN TEXTOOL-SOCKEL EINLEGEN.",
                         "EPROM, EEPROM ......\nAUS DEN TEXTOOL-SOCKEL NEHMEN.",
                         "EE-, EPROM ....\nIN TEXTOOL-SOCKEL EINLEGEN.",
                         "EPROM, EEPROM ......\nAUS DEN TEXTOOL-SOCKEL NEHMEN.",
                         "Der Puffer enthält Änderungen, die in keiner Datei stehen.\n"
                         "Vorher speichern?"}));
    // --sim-persist kept the programmed chip for the next run.
    EXPECT_EQ(read_file(folder / "chip.bin"), file);
}


// The real boxes of the running program: Escape, "Abbrechen" and the title
// bar's close on the prompt to insert the chip, before programming and before
// a single byte, each end the command; the chip the program keeps through
// --sim-persist is the erased chip it started with.
TEST(AppProgram, EveryWayOutOfTheInsertPromptLeavesTheChipUnwritten)
{
    QTemporaryDir dir;
    qputenv("XDG_RUNTIME_DIR", dir.path().toLocal8Bit());
    const std::filesystem::path folder = dir.path().toStdString();
    write_file(folder / "bild.bin", pattern(0x2000));
    write_file(folder / "chip.bin", std::vector<std::uint8_t>(0x2000, 0xFF));
    std::vector<std::string> words = {"brennix", "--port", "sim", "--type", "2764",
                                      "--sim-image", (folder / "chip.bin").string(),
                                      "--sim-persist", (folder / "bild.bin").string()};
    std::vector<char*> argv;
    for (auto& w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);

    enum class Way { Escape, Cancel, Close };
    struct Run {
        Qt::Key key;
        Way way;
    };
    const std::deque<Run> runs{{Qt::Key_F6, Way::Escape}, {Qt::Key_F6, Way::Cancel},
                               {Qt::Key_F6, Way::Close},  {Qt::Key_F7, Way::Escape},
                               {Qt::Key_F7, Way::Close}};
    std::deque<Way> ways;
    std::vector<std::string> prompts;
    std::vector<QStringList> prompt_buttons;
    std::vector<std::string> others;
    std::vector<std::string> panels;
    ui::test::GrantedPriority priority;
    const int code = run_application(
        static_cast<int>(words.size()), argv.data(), [&](ui::MainWindow& window) {
            // Answers whatever modal box stands: the prompt the way the run
            // asks for, anything else (the missing help file) with Enter.
            auto* user = new QTimer(&window);
            QObject::connect(user, &QTimer::timeout, &window, [&] {
                auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                if (!box || !box->isVisible())
                    return;
                const std::string text = box->text().toStdString();
                if (text != "EE-, EPROM ....\nIN TEXTOOL-SOCKEL EINLEGEN.") {
                    others.push_back(text);
                    QTest::keyClick(box, Qt::Key_Return);
                    return;
                }
                prompts.push_back(text);
                QStringList captions;
                for (QAbstractButton* b : box->buttons())
                    captions << b->text();
                prompt_buttons.push_back(captions);
                const Way way = ways.empty() ? Way::Escape : ways.front();
                if (!ways.empty())
                    ways.pop_front();
                switch (way) {
                case Way::Escape: QTest::keyClick(box, Qt::Key_Escape); break;
                case Way::Cancel:
                    for (QAbstractButton* b : box->buttons())
                        if (b->text() == QStringLiteral("Abbrechen"))
                            b->click();
                    break;
                case Way::Close: box->close(); break;
                }
            });
            user->start(20);
            QTimer::singleShot(0, &window, [&, user] {
                // The start's own boxes first.
                EXPECT_TRUE(
                    QTest::qWaitFor([] { return QApplication::activeModalWidget() == nullptr; }, 10000));
                window.activateWindow();
                EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
                for (const Run& run : runs) {
                    window.activateWindow();
                    EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
                    ways.push_back(run.way);
                    QTest::keyClick(&window, run.key);
                    panels.push_back(window.panel_text(2).toStdString());
                }
                user->stop();
                window.action("Ende1")->trigger();
            });
        },
        ApplicationSeams{.lock_paths = {(folder / "brennix.lock").string()}, .help_file = {}});
    qunsetenv("XDG_RUNTIME_DIR");
    EXPECT_EQ(code, 0);
    EXPECT_EQ(prompts.size(), runs.size());
    for (const QStringList& captions : prompt_buttons)
        EXPECT_EQ(captions, (QStringList{QStringLiteral("OK"), QStringLiteral("Abbrechen")}));
    EXPECT_EQ(panels, std::vector<std::string>(runs.size(),
                                               "EPROM, EEPROM ... ABBRUCH DURCH DEN ANWENDER."));
    // No address was asked for a single byte, no chip asked back out.
    for (const std::string& text : others)
        EXPECT_EQ(text.find("AUS DEN TEXTOOL-SOCKEL NEHMEN"), std::string::npos) << text;
    EXPECT_EQ(read_file(folder / "chip.bin"), std::vector<std::uint8_t>(0x2000, 0xFF));
}

}  // namespace
}  // namespace brennix::app::test
