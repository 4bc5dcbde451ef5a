#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/Clock.h"
#include "sim/Board.h"
#include "support/CommandLine.h"

extern char** environ;

namespace {

const std::string cli_path = BRENNIX_BINARY_DIR "/bin/brennix-cli";
const std::string portsim_path = BRENNIX_BINARY_DIR "/bin/brennix-portsim";
namespace fs = std::filesystem;

fs::path temp_path(const std::string& name)
{
    return fs::temp_directory_path() / ("brennix-" + std::to_string(getpid()) + "-" + name);
}

std::vector<char> file_bytes(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_bytes(const fs::path& p, const std::vector<char>& bytes)
{
    std::ofstream(p, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The exit status of `pid`, waited for at most `limit`; past it the process
// is killed and the test fails instead of hanging.
std::optional<int> exit_status(pid_t pid, std::chrono::seconds limit = std::chrono::seconds(60))
{
    const auto give_up = std::chrono::steady_clock::now() + limit;
    int status = 0;
    for (;;) {
        const pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid)
            return status;
        if (r < 0 && errno != EINTR) {
            ADD_FAILURE() << "waitpid: " << errno;
            return std::nullopt;
        }
        if (std::chrono::steady_clock::now() > give_up) {
            ADD_FAILURE() << "process " << pid << " did not end";
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return std::nullopt;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// A running brennix-cli in a process group of its own (so that the port
// server it starts can be waited for too), with standard input and error on
// pipes the test holds.
struct Child {
    pid_t pid = -1;
    int in = -1;   // the user's keyboard
    int err = -1;  // what the user sees

    explicit Child(std::vector<std::string> args);
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    ~Child()
    {
        if (in >= 0)
            close(in);
        if (err >= 0)
            close(err);
        if (pid > 0) {
            kill(-pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }

    // Reads standard error until `text` appeared (or the program closed it);
    // fails the test if neither happens within `limit`.
    std::string read_until(const std::string& text,
                           std::chrono::seconds limit = std::chrono::seconds(60))
    {
        const auto give_up = std::chrono::steady_clock::now() + limit;
        std::string seen;
        char buf[512];
        while (seen.find(text) == std::string::npos) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                give_up - std::chrono::steady_clock::now());
            if (left.count() <= 0) {
                ADD_FAILURE() << "brennix-cli did not write \"" << text << "\": " << seen;
                break;
            }
            pollfd p{.fd = err, .events = POLLIN, .revents = 0};
            const int r = poll(&p, 1, static_cast<int>(left.count()));
            if (r < 0 && errno == EINTR)
                continue;
            if (r <= 0)
                continue;
            const ssize_t n = read(err, buf, sizeof buf);
            if (n <= 0)
                break;
            seen.append(buf, static_cast<std::size_t>(n));
        }
        return seen;
    }

    // The exit status; fails the test if the program does not end within
    // `limit` (it would be hanging at a prompt).
    int wait_for_exit(std::chrono::seconds limit = std::chrono::seconds(60))
    {
        const auto give_up = std::chrono::steady_clock::now() + limit;
        int status = 0;
        while (waitpid(pid, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > give_up) {
                ADD_FAILURE() << "brennix-cli did not end";
                return -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        // The port server ends once it sees the end of its input.
        while (kill(-pid, 0) == 0 && std::chrono::steady_clock::now() < give_up)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        pid = -1;
        return status;
    }
};

Child::Child(std::vector<std::string> args)
{
    args.insert(args.begin(), cli_path);
    brennix::testkit::CommandLine line(std::move(args));
    int in[2];
    int err[2];
    if (pipe(in) != 0 || pipe(err) != 0)
        return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    posix_spawn_file_actions_addclose(&actions, in[1]);
    posix_spawn_file_actions_addclose(&actions, err[0]);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attr, 0);
    if (posix_spawn(&pid, cli_path.c_str(), &actions, &attr, line.argv(), environ) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    close(in[0]);
    close(err[1]);
    this->in = in[1];
    this->err = err[0];
}

// Plays the register writes of a port server's trace into a fresh simulated
// board and tells what its lines did: the board's end state is what the
// program left on the real one.
struct Replay {
    bool vpp_was_routed = false;
    bool vpp_routed_at_end = true;
    bool led_at_end = true;
    bool drive_at_end = true;
    std::size_t writes = 0;
};

Replay replay(const fs::path& trace)
{
    brennix::core::VirtualClock clock;
    brennix::sim::Board board(clock);
    std::ifstream in(trace);
    Replay r;
    brennix::sim::for_each_traced_write(in, [&](const brennix::sim::TracedWrite& w) {
        board.write(w.address, w.value);
        ++r.writes;
        const auto v = board.vpp_routing();
        r.vpp_was_routed = r.vpp_was_routed || v.pin1 || v.pin22 || v.pin23;
    });
    const auto v = board.vpp_routing();
    r.vpp_routed_at_end = v.pin1 || v.pin22 || v.pin23;
    r.led_at_end = board.led();
    r.drive_at_end = board.data_drive();
    return r;
}

pid_t spawn(std::vector<std::string> args, const std::string& err_file = "/dev/null")
{
    args.insert(args.begin(), cli_path);
    brennix::testkit::CommandLine line(std::move(args));
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    pid_t pid = -1;
    int rc = posix_spawn(&pid, cli_path.c_str(), &actions, nullptr, line.argv(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : -1;
}

// Runs a /bin/sh script in which "$0" is brennix-cli; answers its exit code.
int shell(const std::string& script)
{
    brennix::testkit::CommandLine line({"sh", "-c", script, cli_path});
    pid_t pid = -1;
    if (posix_spawn(&pid, "/bin/sh", nullptr, nullptr, line.argv(), environ) != 0)
        return -1;
    const std::optional<int> status = exit_status(pid);
    if (!status || !WIFEXITED(*status))
        return -1;
    return WEXITSTATUS(*status);
}

std::string contents(const std::filesystem::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

// The shell's redirections and pipes are written into, in order: a log
// opened for appending keeps what it had, a pipe gets the whole chip.
TEST(CliProcess, StandardOutputRedirectionsAndPipesAreWrittenInto)
{
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("brennix-shell-" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    std::string chip(2048, '\0');
    for (std::size_t i = 0; i < chip.size(); ++i)
        chip[i] = static_cast<char>(i * 7 + 3);
    std::ofstream(dir / "chip.bin", std::ios::binary) << chip;
    std::ofstream(dir / "in.bin", std::ios::binary) << "ABC";
    std::ofstream(dir / "log") << "old\n";

    EXPECT_EQ(shell("cd '" + dir.string() + "' && \"$0\" convert in.bin /dev/stdout >> log 2>/dev/null && "
                    "\"$0\" convert in.bin - --format hex >> log 2>/dev/null"),
              0);
    EXPECT_EQ(contents(dir / "log"), "old\nABC:0300000041424337\n:00000001FF\n");

    const std::string sim = " --port sim --type 2716 --yes --sim-image chip.bin 2>/dev/null";
    EXPECT_EQ(shell("cd '" + dir.string() + "' && \"$0\" read /dev/stdout" + sim + " | cat > piped.bin"), 0);
    EXPECT_EQ(contents(dir / "piped.bin"), chip);
    EXPECT_EQ(shell("cd '" + dir.string() + "' && \"$0\" read -" + sim + " | cat > dash.bin"), 0);
    EXPECT_EQ(contents(dir / "dash.bin"), chip);
    EXPECT_FALSE(fs::exists(dir / "-"));
    fs::remove_all(dir);
}

// Ctrl+C reaches a running operation through the signal handler and ends the
// process with exit code 4 instead of killing it mid-pulse.
TEST(CliProcess, CtrlCDuringARealTimeReadEndsWithFour)
{
    // A 64 KB read at a real board's pace runs for many seconds.
    // An aborted read saves nothing, so the file is never created.
    const auto out = std::filesystem::temp_directory_path() /
                     ("brennix-sigint-" + std::to_string(getpid()) + ".bin");
    pid_t pid = spawn({"read", out.string(), "--port", "sim", "--type", "27512", "--yes",
                       "--sim-realtime"});
    ASSERT_GT(pid, 0);
    // Detection alone sleeps a second; interrupt during the read after it.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    ASSERT_EQ(kill(pid, SIGINT), 0);
    const std::optional<int> ended = exit_status(pid);
    ASSERT_TRUE(ended);
    const int status = *ended;
    ASSERT_TRUE(WIFEXITED(status)) << "killed by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WEXITSTATUS(status), 4);
    EXPECT_FALSE(std::filesystem::exists(out));
}

// kill, timeout, a closed terminal, Ctrl+C and Ctrl+\\ must not end the
// program with the programming voltage on the chip: the board, served by a
// port server as a bridge would serve a real one, is left idle, and the exit
// code is 4. A terminal (and timeout) signals the whole foreground process
// group at once, so the port server must not be in it, or it dies before
// the program can idle the board through it.
struct Stop {
    int sig;
    bool to_group;
};

void PrintTo(const Stop& s, std::ostream* os)
{
    *os << sigabbrev_np(s.sig) << (s.to_group ? " to the group" : " to the process");
}

class StopSignal : public ::testing::TestWithParam<Stop> {};

TEST_P(StopSignal, DuringProgrammingLeavesTheBoardIdle)
{
    const auto [sig, to_group] = GetParam();
    const std::string name = std::to_string(sig) + (to_group ? "-group" : "");
    const auto trace = temp_path("trace-" + name + ".log");
    const auto image = temp_path("image-" + name + ".bin");
    write_bytes(image, std::vector<char>(8192, 0x00));
    Child c({"program", image.string(), "--type", "2764", "--yes", "--port",
                     "exec:" + portsim_path + " --sim-chip 2764 --trace " + trace.string()});
    ASSERT_GT(c.pid, 0);
    // The first programming status line comes after detection's second.
    c.read_until("PROGRAMMIEREN");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_EQ(kill(to_group ? -c.pid : c.pid, sig), 0);
    const int status = c.wait_for_exit();
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WEXITSTATUS(status), 4);

    const Replay r = replay(trace);
    EXPECT_TRUE(r.vpp_was_routed) << r.writes << " writes: the signal came before any pulse";
    EXPECT_FALSE(r.vpp_routed_at_end);
    EXPECT_FALSE(r.led_at_end);
    EXPECT_FALSE(r.drive_at_end);
    fs::remove(trace);
    fs::remove(image);
}

INSTANTIATE_TEST_SUITE_P(Signals, StopSignal,
                         ::testing::Values(Stop{SIGTERM, false}, Stop{SIGHUP, false},
                                           Stop{SIGQUIT, false}, Stop{SIGINT, true},
                                           Stop{SIGQUIT, true}, Stop{SIGHUP, true},
                                           Stop{SIGTERM, true}),
                         [](const auto& info) {
                             return std::string(sigabbrev_np(info.param.sig)) +
                                    (info.param.to_group ? "ToTheGroup" : "");
                         });

// Ctrl+C after detection began and before the operation: during
// detection's lit second (the command must not go on to the chip) and at
// the insert prompt. The board the port server drives is left idle, and
// nothing was ever pulsed.
struct EarlyStop {
    const char* name;
    bool at_prompt;
};

void PrintTo(const EarlyStop& s, std::ostream* os) { *os << s.name; }

class StopBeforeTheOperation : public ::testing::TestWithParam<EarlyStop> {};

TEST_P(StopBeforeTheOperation, LeavesTheBoardIdle)
{
    const auto [name, at_prompt] = GetParam();
    const auto trace = temp_path(std::string("early-trace-") + name + ".log");
    const auto image = temp_path(std::string("early-image-") + name + ".bin");
    write_bytes(image, std::vector<char>(8192, 0x00));
    std::vector<std::string> args = {"program", image.string(), "--type", "2764", "--port",
                                     "exec:" + portsim_path + " --sim-chip 2764 --trace " +
                                         trace.string()};
    if (!at_prompt)
        args.push_back("--yes");
    Child c(args);
    ASSERT_GT(c.pid, 0);
    if (at_prompt) {
        const std::string seen = c.read_until("[Enter = weiter, n = abbrechen]");
        ASSERT_NE(seen.find("EINLEGEN."), std::string::npos) << seen;
    } else {
        // Detection's first writes are in the trace; its second has begun.
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        std::error_code ec;
        while (fs::file_size(trace, ec) == 0 || ec) {
            ASSERT_LT(std::chrono::steady_clock::now(), give_up) << "the port server wrote no trace";
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    ASSERT_EQ(kill(-c.pid, SIGINT), 0);
    const std::string seen = c.read_until("\x04");  // everything, to the end
    const int status = c.wait_for_exit();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 4);
    EXPECT_EQ(seen.find("PROGRAMMIEREN"), std::string::npos) << seen;

    const Replay r = replay(trace);
    EXPECT_GT(r.writes, 0u) << "detection wrote nothing";
    EXPECT_FALSE(r.vpp_was_routed);
    EXPECT_FALSE(r.led_at_end);
    EXPECT_FALSE(r.drive_at_end);
    fs::remove(trace);
    fs::remove(image);
}

INSTANTIATE_TEST_SUITE_P(CliProcess, StopBeforeTheOperation,
                         ::testing::Values(EarlyStop{"DuringDetection", false},
                                           EarlyStop{"AtTheInsertPrompt", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// Ctrl+C while the program waits at the insert prompt: nothing is written,
// and the program does not wait at the remove-chip prompt either.
TEST(CliProcess, CtrlCAtThePromptWritesNothing)
{
    const auto chip = temp_path("prompt-chip.bin");
    const auto image = temp_path("prompt-image.bin");
    write_bytes(chip, std::vector<char>(8192, static_cast<char>(0xFF)));
    write_bytes(image, std::vector<char>(8192, 0x00));
    Child c({"program", image.string(), "--port", "sim", "--type", "2764", "--sim-image",
                     chip.string(), "--sim-persist"});
    ASSERT_GT(c.pid, 0);
    const std::string seen = c.read_until("[Enter = weiter, n = abbrechen]");
    ASSERT_NE(seen.find("EINLEGEN."), std::string::npos) << seen;
    ASSERT_EQ(kill(c.pid, SIGINT), 0);
    const int status = c.wait_for_exit();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 4);
    EXPECT_EQ(file_bytes(chip), std::vector<char>(8192, static_cast<char>(0xFF)));
    fs::remove(chip);
    fs::remove(image);
}

// Ctrl+C during detection's second, before any prompt: the command never
// reaches the chip.
TEST(CliProcess, CtrlCDuringDetectionWritesNothing)
{
    const auto chip = temp_path("detect-chip.bin");
    const auto image = temp_path("detect-image.bin");
    write_bytes(chip, std::vector<char>(8192, static_cast<char>(0xFF)));
    write_bytes(image, std::vector<char>(8192, 0x00));
    Child c({"program", image.string(), "--port", "sim", "--type", "2764", "--yes",
                     "--sim-realtime", "--sim-image", chip.string(), "--sim-persist"});
    ASSERT_GT(c.pid, 0);
    // Detection holds the LED on for a whole second of real time.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_EQ(kill(c.pid, SIGINT), 0);
    const std::string seen = c.read_until("\x04");  // everything, to the end
    const int status = c.wait_for_exit();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 4);
    EXPECT_EQ(seen.find("EINLEGEN."), std::string::npos) << seen;
    EXPECT_EQ(file_bytes(chip), std::vector<char>(8192, static_cast<char>(0xFF)));
    fs::remove(chip);
    fs::remove(image);
}

// What the user sees on the terminal when the port server is missing: the
// component's box once, the German reason once, exit code 3.
TEST(CliProcess, AMissingPortServerIsExplainedOnceOnStandardError)
{
    const auto err = std::filesystem::temp_directory_path() /
                     ("brennix-stderr-" + std::to_string(getpid()) + ".txt");
    pid_t pid = spawn({"detect", "--port", "unix:/nonexistent"}, err.string());
    ASSERT_GT(pid, 0);
    const std::optional<int> ended = exit_status(pid);
    ASSERT_TRUE(ended);
    const int status = *ended;
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 3);
    std::ifstream in(err);
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::filesystem::remove(err);
    EXPECT_EQ(text,
              "PortIO1 Component - Error: Could not start driver. Something wrong !\n"
              "Please, check your path or filename\n"
              "brennix-cli: Kein Zugang zum Druckerport:\n"
              "Portserver unix:/nonexistent: Datei oder Verzeichnis nicht vorhanden. Abhilfe: unter "
              "diesem Pfad ist kein Socket; den Portserver starten oder den Pfad prüfen.\n");
}

// A stop signal while the program waits for a file's bytes on standard
// input ends the command with exit code 4; the wait does not start again.
TEST(CliProcess, AStopWhileWaitingForInputEndsWithFour)
{
    const fs::path chip = temp_path("waiting-chip.bin");
    write_bytes(chip, std::vector<char>(2048, '\xFF'));
    Child child({"program", "-", "--port", "sim", "--type", "2716", "--yes", "--sim-image", chip.string(),
                 "--sim-persist"});
    ASSERT_GT(child.pid, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // Nothing is ever written to its input; a signal that came before the
    // read began is sent again, for at most five seconds.
    int status = 0;
    bool ended = false;
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!(ended = waitpid(child.pid, &status, WNOHANG) == child.pid) &&
           std::chrono::steady_clock::now() < give_up) {
        kill(child.pid, SIGTERM);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    ASSERT_TRUE(ended) << "still waiting for its input";
    child.pid = -1;
    const std::string said = child.read_until("Abgebrochen.");
    ASSERT_TRUE(WIFEXITED(status)) << "killed by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 4) << said;
    EXPECT_NE(said.find("Abgebrochen."), std::string::npos) << said;
    EXPECT_EQ(file_bytes(chip), std::vector<char>(2048, '\xFF'));
    fs::remove(chip);
}

// Two programs on one board, or on one simulated chip's file: while the
// first runs, the second is refused and told who holds it; once the first
// is gone, even by SIGKILL, the second runs.
struct Holder {
    const char* name;
    std::vector<std::string> (*first)(const fs::path& scratch);
    std::vector<std::string> (*second)(const fs::path& scratch);
    int refused_code;
    std::string (*refusal)(const fs::path& scratch);
};

void PrintTo(const Holder& h, std::ostream* os) { *os << h.name; }

std::string server_command(const fs::path& scratch)
{
    return portsim_path + " --sim-chip 27512 --trace " + (scratch.string() + ".trace");
}

const std::string lock_dir = "/tmp/brennix-" + std::to_string(geteuid()) + "/";

class SecondProgram : public ::testing::TestWithParam<Holder> {};

TEST_P(SecondProgram, IsRefusedWhileTheFirstDrivesAndRunsOnceItIsKilled)
{
    const Holder& h = GetParam();
    const auto scratch = temp_path(std::string("holder-") + h.name);
    write_bytes(scratch, std::vector<char>(65536, static_cast<char>(0xFF)));
    Child first(h.first(scratch));
    ASSERT_GT(first.pid, 0);
    // Past activation: the lock is held.
    const std::string seen = first.read_until("EINLEGEN.");
    ASSERT_NE(seen.find("EINLEGEN."), std::string::npos) << seen;

    const auto err = temp_path(std::string("holder-err-") + h.name);
    const auto run_second = [&] {
        const pid_t pid = spawn(h.second(scratch), err.string());
        if (pid <= 0)
            return -1;
        const std::optional<int> status = exit_status(pid);
        if (!status || !WIFEXITED(*status))
            return -1;
        return WEXITSTATUS(*status);
    };
    EXPECT_EQ(run_second(), h.refused_code);
    const std::string lead = h.refusal(scratch) + " wird schon von brennix-cli (PID " +
                             std::to_string(first.pid) + ") benutzt (Sperre: " + lock_dir;
    const std::string said = contents(err);
    EXPECT_NE(said.find(lead), std::string::npos) << said;
    EXPECT_NE(said.find(".lock). Abhilfe: erst das andere Programm beenden"), std::string::npos) << said;

    ASSERT_EQ(kill(first.pid, SIGKILL), 0);
    const int status = first.wait_for_exit();
    EXPECT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(run_second(), 0) << contents(err);
    fs::remove(scratch);
    fs::remove(err);
    fs::remove(scratch.string() + ".trace");
    fs::remove(scratch.string() + ".out");
}

INSTANTIATE_TEST_SUITE_P(
    CliProcess, SecondProgram,
    ::testing::Values(
        Holder{"PortServer",
               [](const fs::path& s) {
                   return std::vector<std::string>{"read", s.string() + ".out", "--type", "27512",
                                                   "--yes", "--port", "exec:" + server_command(s)};
               },
               [](const fs::path& s) {
                   return std::vector<std::string>{"detect", "--port", "exec:" + server_command(s)};
               },
               3,
               [](const fs::path& s) { return "Portserver exec:" + server_command(s) + ":"; }},
        Holder{"PersistFile",
               [](const fs::path& s) {
                   return std::vector<std::string>{"read", s.string() + ".out", "--port", "sim",
                                                   "--type", "27512", "--yes", "--sim-realtime",
                                                   "--sim-image", s.string(), "--sim-persist"};
               },
               [](const fs::path& s) {
                   return std::vector<std::string>{"blank", "--port", "sim", "--type", "27512",
                                                   "--yes", "--sim-image", s.string(),
                                                   "--sim-persist"};
               },
               1,
               [](const fs::path& s) { return "brennix-cli: --sim-persist: " + s.string(); }}),
    [](const auto& info) { return std::string(info.param.name); });
