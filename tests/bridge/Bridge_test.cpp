// The USB bridge end to end: the firmware running in brennix-avrsim beside
// the simulated board, brennix-cli talking to it over the pseudo-terminal,
// and the board's register trace (in the microcontroller's time) replayed
// into a board of the test's own.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/BridgeFrame.h"
#include "core/Clock.h"
#include "sim/Board.h"
#include "sim/ChipCatalog.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using brennix::sim::TracedWrite;

const std::string avrsim_path = BRENNIX_BINARY_DIR "/bin/brennix-avrsim";
const std::string firmware_path = BRENNIX_BINARY_DIR "/firmware/brennix-bridge.elf";
const std::string cli_path = BRENNIX_BINARY_DIR "/bin/brennix-cli";
const std::string portsim_path = BRENNIX_BINARY_DIR "/bin/brennix-portsim";

fs::path temp_path(const std::string& name)
{
    return fs::temp_directory_path() / ("brennix-bridge-" + std::to_string(getpid()) + "-" + name);
}

std::vector<std::uint8_t> file_bytes(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_bytes(const fs::path& p, const std::vector<std::uint8_t>& bytes)
{
    std::ofstream(p, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::vector<TracedWrite> traced_writes(const fs::path& p)
{
    std::ifstream in(p);
    std::vector<TracedWrite> writes;
    brennix::sim::for_each_traced_write(in, [&](const TracedWrite& w) { writes.push_back(w); });
    return writes;
}

// The status of `pid` once it ended, killing it past `limit`.
std::optional<int> wait_status(pid_t pid, std::chrono::seconds limit)
{
    const auto give_up = std::chrono::steady_clock::now() + limit;
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > give_up) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return std::nullopt;
        }
        std::this_thread::sleep_for(10ms);
    }
    return status;
}

pid_t spawn(const std::vector<std::string>& args, int out_fd)
{
    std::vector<char*> argv;
    for (const auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out_fd, 1);
    posix_spawn_file_actions_adddup2(&actions, out_fd, 2);
    pid_t pid = -1;
    const int e = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return e == 0 ? pid : -1;
}

// What a program wrote to stdout and stderr until it closed them.
std::string drain(int fd, std::chrono::seconds limit)
{
    const auto give_up = std::chrono::steady_clock::now() + limit;
    std::string seen;
    char buf[512];
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            give_up - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            break;
        pollfd p{.fd = fd, .events = POLLIN, .revents = 0};
        if (poll(&p, 1, static_cast<int>(left.count())) <= 0)
            continue;
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n <= 0)
            break;
        seen.append(buf, static_cast<std::size_t>(n));
    }
    return seen;
}

struct CliRun {
    int exit_code = -1;
    std::string output;
};

CliRun run_cli(std::vector<std::string> args, std::chrono::seconds limit = 120s)
{
    args.insert(args.begin(), cli_path);
    int pipe_fds[2];
    EXPECT_EQ(pipe2(pipe_fds, O_CLOEXEC), 0);
    const pid_t pid = spawn(args, pipe_fds[1]);
    close(pipe_fds[1]);
    CliRun r;
    r.output = drain(pipe_fds[0], limit);
    close(pipe_fds[0]);
    const auto status = wait_status(pid, 5s);
    if (status && WIFEXITED(*status))
        r.exit_code = WEXITSTATUS(*status);
    return r;
}

// brennix-avrsim running, the name of its terminal read from its first line.
class AvrSim {
public:
    explicit AvrSim(std::vector<std::string> args)
    {
        args.insert(args.begin(), avrsim_path);
        int pipe_fds[2];
        EXPECT_EQ(pipe2(pipe_fds, O_CLOEXEC), 0);
        pid_ = spawn(args, pipe_fds[1]);
        close(pipe_fds[1]);
        out_ = pipe_fds[0];
        std::string line;
        const auto give_up = std::chrono::steady_clock::now() + 10s;
        char c = 0;
        while (std::chrono::steady_clock::now() < give_up) {
            pollfd p{.fd = out_, .events = POLLIN, .revents = 0};
            if (poll(&p, 1, 100) <= 0)
                continue;
            if (read(out_, &c, 1) != 1 || c == '\n')
                break;
            line += c;
        }
        terminal_ = line;
        started_ = std::chrono::steady_clock::now();
    }
    AvrSim(const AvrSim&) = delete;
    AvrSim& operator=(const AvrSim&) = delete;
    ~AvrSim() { stop(); }

    const std::string& terminal() const { return terminal_; }
    std::string port() const { return "serial:" + terminal_; }
    // What a Nano or Uno does when the host's line closes: a reset that
    // keeps the SRAM.
    void reset() const { kill(pid_, SIGUSR1); }
    std::chrono::steady_clock::duration running() const { return std::chrono::steady_clock::now() - started_; }

    // Ends it the way a user does (SIGTERM), so that it writes its trace
    // and chip file; answers its exit status.
    int stop()
    {
        if (pid_ < 0)
            return exit_;
        kill(pid_, SIGTERM);
        const auto status = wait_status(pid_, 10s);
        pid_ = -1;
        close(out_);
        exit_ = status && WIFEXITED(*status) ? WEXITSTATUS(*status) : -1;
        return exit_;
    }

private:
    pid_t pid_ = -1;
    int out_ = -1;
    int exit_ = -1;
    std::string terminal_;
    std::chrono::steady_clock::time_point started_;
};

// A board of the test's own, driven by a trace's writes at their times.
struct Replay {
    brennix::core::VirtualClock clock;
    brennix::sim::Board board{clock, {.access_time = brennix::core::Clock::Duration{0}}};

    explicit Replay(const std::string& chip = {})
    {
        if (!chip.empty())
            board.insert(brennix::sim::make_chip(chip));
    }
    void write(const TracedWrite& w)
    {
        clock.sleep_until(w.at);
        board.write(w.address, w.value);
    }
    bool voltage_routed() const
    {
        const auto r = board.vpp_routing();
        return r.pin1 || r.pin22 || r.pin23;
    }
};

// The writes that reach the board's lines, as address and value, times
// aside: to the data and control register of the port at 0x378. The
// printer-port path also probes 0x278 and writes the status register,
// which drives no line; the bridge serves one port and has no such write.
std::vector<std::pair<std::uint16_t, std::uint8_t>> line_writes(const std::vector<TracedWrite>& writes)
{
    std::vector<std::pair<std::uint16_t, std::uint8_t>> v;
    for (const auto& w : writes)
        if (w.address == 0x378 || w.address == 0x37A)
            v.emplace_back(w.address, w.value);
    return v;
}

// The bridge's writes end with those of the printer-port path, after the
// firmware's own at power-up.
void expect_same_line_writes(const std::vector<TracedWrite>& bridge, const std::vector<TracedWrite>& direct)
{
    const auto b = line_writes(bridge);
    const auto d = line_writes(direct);
    ASSERT_GT(d.size(), 10000u);
    ASSERT_GE(b.size(), d.size());
    const std::vector<std::pair<std::uint16_t, std::uint8_t>> tail(b.end() - static_cast<std::ptrdiff_t>(d.size()),
                                                                   b.end());
    EXPECT_TRUE(tail == d) << "the board's writes differ";
}

// A 2716's worth of bytes no two neighbours alike, none 0xFF.
std::vector<std::uint8_t> pattern(std::size_t n)
{
    std::vector<std::uint8_t> bytes(n);
    for (std::size_t i = 0; i < n; ++i)
        bytes[i] = static_cast<std::uint8_t>((i * 37 + 11) % 255);
    return bytes;
}

class Bridge : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!fs::exists(avrsim_path) || !fs::exists(firmware_path))
            GTEST_SKIP() << "brennix-avrsim or the firmware was not built (no libsimavr-dev or avr-gcc)";
    }
    // A failed test leaves its traces and chip files to look into.
    void TearDown() override
    {
        for (const auto& p : made_)
            if (HasFailure())
                std::fprintf(stderr, "left: %s\n", p.c_str());
            else
                fs::remove(p);
    }
    fs::path temp(const std::string& name)
    {
        made_.push_back(temp_path(name));
        return made_.back();
    }
    // `command` through the printer-port path, on the simulated board that
    // `board` describes, its writes traced to `trace`.
    static CliRun run_direct(std::vector<std::string> command, const std::vector<std::string>& board,
                             const fs::path& trace)
    {
        command.insert(command.end(), {"--port", "sim"});
        command.insert(command.end(), board.begin(), board.end());
        command.insert(command.end(), {"--trace", trace.string()});
        return run_cli(command);
    }
    // A read of the 2716 holding `image` (pattern(2048)) through the bridge
    // of brennix-avrsim started with `sim_args`, whose board traces its
    // writes to `bridge_trace`, and once more through the printer-port path:
    // the chip's bytes, and the board sees the writes of the printer-port
    // path, one for one. With `check_stop` the simulator must also end
    // cleanly when it is stopped. The files it makes begin with `name`.
    void expect_read_as_direct(const std::string& name, const std::vector<std::string>& sim_args,
                               const fs::path& image, const fs::path& bridge_trace, bool check_stop)
    {
        const fs::path bridge_out = temp(name + "-out.bin");
        const fs::path direct_out = temp(name + "-direct-out.bin");
        const fs::path direct_trace = temp(name + "-direct.trace");
        CliRun bridge;
        {
            AvrSim sim(sim_args);
            ASSERT_FALSE(sim.terminal().empty());
            bridge = run_cli({"read", bridge_out.string(), "--type", "2716", "--yes", "--port", sim.port()});
            if (check_stop) {
                EXPECT_EQ(sim.stop(), 0);
            }
        }
        ASSERT_EQ(bridge.exit_code, 0) << bridge.output;
        EXPECT_EQ(file_bytes(bridge_out), pattern(2048));

        const CliRun direct = run_direct({"read", direct_out.string(), "--type", "2716", "--yes"},
                                         {"--sim-chip", "2716", "--sim-image", image.string()}, direct_trace);
        ASSERT_EQ(direct.exit_code, 0) << direct.output;
        expect_same_line_writes(traced_writes(bridge_trace), traced_writes(direct_trace));
    }

    std::vector<fs::path> made_;
};

// The firmware's own writes at power-up, before any host: what it leaves.
TEST_F(Bridge, PowerUpLeavesTheBoardSafeFromAnyState)
{
    const fs::path trace = temp("powerup.trace");
    {
        AvrSim sim({"--trace", trace.string(), "--max-ms", "20"});
        std::this_thread::sleep_for(300ms);
    }
    const auto writes = traced_writes(trace);
    ASSERT_FALSE(writes.empty());

    // A board left by a program killed mid-pulse: IC5 all ones (the
    // programming voltage on pins 1 and 23, the LED on), IC4 all ones
    // (pin 22), data drive on, all latched.
    Replay r;
    const auto lines = [&](std::uint8_t logical) { r.board.write(0x378, static_cast<std::uint8_t>(~logical)); };
    for (int bit = 0; bit < 8; ++bit) {
        lines(0x81);
        lines(0x87);
        lines(0x81);
    }
    r.board.write(0x37A, 0x01);
    r.board.write(0x37A, 0x00);
    ASSERT_TRUE(r.voltage_routed());
    ASSERT_TRUE(r.board.led());
    for (const auto& w : writes)
        r.write(w);
    EXPECT_FALSE(r.voltage_routed());
    EXPECT_FALSE(r.board.led());
    EXPECT_FALSE(r.board.data_drive());
    EXPECT_EQ(r.board.outputs(brennix::sim::ShiftRegister::ic2), 0x00);
    EXPECT_EQ(r.board.outputs(brennix::sim::ShiftRegister::ic4), 0x43);
    EXPECT_EQ(r.board.outputs(brennix::sim::ShiftRegister::ic5), 0x00);
    EXPECT_EQ(r.board.counter(), 0);
    // No two line changes closer than a printer port's 1 us.
    for (std::size_t i = 1; i < writes.size(); ++i)
        EXPECT_GE(writes[i].at - writes[i - 1].at, 1us) << "write " << i;
}

// A whole 2716 read through the bridge: the chip's bytes, and the board sees
// the writes of the printer-port path, one for one, after the firmware's own.
TEST_F(Bridge, ReadGivesTheChipsBytesWithThePrinterPortsWrites)
{
    const fs::path image = temp("read.bin");
    const fs::path bridge_trace = temp("read-bridge.trace");
    write_bytes(image, pattern(2048));
    expect_read_as_direct("read",
                          {"--sim-chip", "2716", "--sim-image", image.string(), "--trace", bridge_trace.string()},
                          image, bridge_trace, /*check_stop=*/false);
}

// Any board model behind the port-server protocol sits behind the firmware
// as well: here the simulated board in brennix-portsim, whose own trace
// shows the printer-port path's writes.
TEST_F(Bridge, ABoardBehindAPortServerIsReadThroughTheFirmware)
{
    const fs::path image = temp("server.bin");
    const fs::path server_trace = temp("server.trace");
    write_bytes(image, pattern(2048));
    expect_read_as_direct("server",
                          {"--board", "exec:" + portsim_path + " --sim-chip 2716 --sim-image " + image.string() +
                                          " --trace " + server_trace.string()},
                          image, server_trace, /*check_stop=*/true);
}

// Programming a 2716 in mode "50 ms" through the bridge: the chip's bytes
// and the writes of the printer-port path, and every pulse 50 ms to within
// 4 us of the microcontroller's time, the firmware timing it.
TEST_F(Bridge, ProgramGivesTheChipsBytesAndPulsesOfTheModesLength)
{
    const fs::path file = temp("program.bin");
    const fs::path bridge_chip = temp("bridge-chip.bin");
    const fs::path direct_chip = temp("direct-chip.bin");
    const fs::path bridge_trace = temp("program-bridge.trace");
    const fs::path direct_trace = temp("program-direct.trace");
    write_bytes(file, pattern(64));
    write_bytes(bridge_chip, std::vector<std::uint8_t>(2048, 0xFF));
    write_bytes(direct_chip, std::vector<std::uint8_t>(2048, 0xFF));

    CliRun bridge;
    {
        AvrSim sim({"--sim-chip", "2716", "--sim-image", bridge_chip.string(), "--sim-persist",
                    "--trace", bridge_trace.string()});
        bridge = run_cli({"program", file.string(), "--type", "2716", "--mode", "50 ms", "--yes",
                          "--port", sim.port()});
        EXPECT_EQ(sim.stop(), 0);
    }
    ASSERT_EQ(bridge.exit_code, 0) << bridge.output;
    std::vector<std::uint8_t> expected = pattern(64);
    expected.resize(2048, 0xFF);
    EXPECT_EQ(file_bytes(bridge_chip), expected);

    const CliRun direct =
        run_direct({"program", file.string(), "--type", "2716", "--mode", "50 ms", "--yes"},
                   {"--sim-chip", "2716", "--sim-image", direct_chip.string(), "--sim-persist"}, direct_trace);
    ASSERT_EQ(direct.exit_code, 0) << direct.output;
    EXPECT_EQ(file_bytes(direct_chip), expected);
    const auto b = traced_writes(bridge_trace);
    expect_same_line_writes(b, traced_writes(direct_trace));

    Replay r("2716");
    for (const auto& w : b)
        r.write(w);
    const auto pulses = r.board.events().pulses();
    EXPECT_EQ(r.board.events().count(brennix::sim::PulseKind::program), 64u);
    for (const auto& p : pulses)
        EXPECT_LE(std::chrono::abs(p.length - 50ms), 4us)
            << "pulse at " << p.address << ": " << p.length.count() << " ns";

}

// A cell that never programs (the weak cells of the simulated 2716, the
// first at 0x00F): the bridge, which decides the pulses itself, fails the
// byte after all its attempts, drops what the host sent on after it, and the
// command line's answer to a byte that fails ends the run there. The board
// sees the printer-port path's writes one for one, and no byte after the
// failed one is written.
TEST_F(Bridge, ProgrammingEndsAtAByteThatFailsWithNothingWrittenAfterIt)
{
    const fs::path file = temp("weak.bin");
    const fs::path bridge_chip = temp("weak-bridge-chip.bin");
    const fs::path direct_chip = temp("weak-direct-chip.bin");
    const fs::path bridge_trace = temp("weak-bridge.trace");
    const fs::path direct_trace = temp("weak-direct.trace");
    const fs::path stats = temp("weak.stats");
    write_bytes(file, pattern(64));
    write_bytes(bridge_chip, std::vector<std::uint8_t>(2048, 0xFF));
    write_bytes(direct_chip, std::vector<std::uint8_t>(2048, 0xFF));
    const std::vector<std::string> command = {"program", file.string(), "--type", "2716", "--mode", "1 ms/ 1x",
                                              "--yes"};
    const std::vector<std::string> faults = {"--sim-fault", "weak-cells"};

    CliRun bridge;
    {
        std::vector<std::string> sim_args = {"--sim-chip", "2716", "--sim-image", bridge_chip.string(),
                                             "--sim-persist", "--trace", bridge_trace.string(),
                                             "--latency-us", "1000", "--stats", stats.string()};
        sim_args.insert(sim_args.end(), faults.begin(), faults.end());
        AvrSim sim(sim_args);
        std::vector<std::string> args = command;
        args.insert(args.end(), {"--port", sim.port()});
        bridge = run_cli(args);
        EXPECT_EQ(sim.stop(), 0);
    }
    std::vector<std::string> board = {"--sim-chip", "2716", "--sim-image", direct_chip.string(), "--sim-persist"};
    board.insert(board.end(), faults.begin(), faults.end());
    const CliRun direct = run_direct(command, board, direct_trace);

    const std::string stopped = "Programmierung bei Adresse 00000F beendet: das Byte ließ sich nicht "
                                "programmieren (Baustein $78, Speicher $38).";
    EXPECT_NE(direct.output.find(stopped), std::string::npos) << direct.output;
    EXPECT_NE(bridge.output.find(stopped), std::string::npos) << bridge.output;
    EXPECT_EQ(bridge.exit_code, direct.exit_code) << bridge.output;
    std::vector<std::uint8_t> expected = pattern(15);
    expected.push_back(0x78);
    expected.resize(2048, 0xFF);
    EXPECT_EQ(file_bytes(bridge_chip), expected);
    EXPECT_EQ(file_bytes(direct_chip), expected);
    expect_same_line_writes(traced_writes(bridge_trace), traced_writes(direct_trace));
    // The bridge decided the 16 bytes and their 66 verifies: the host waited
    // only for the hello and detection, the failed byte and its RESYNC.
    std::ifstream in(stats);
    std::string key;
    double value = 0;
    std::optional<double> round_trips;
    while (in >> key >> value)
        if (key == "round_trips")
            round_trips = value;
    ASSERT_TRUE(round_trips);
    EXPECT_LE(*round_trips, 12) << "a round trip for each verify: the bytes took the plain path";
}

// After the last byte from the host, the board's last programming voltage
// is gone within the firmware's 1 s, found from the trace: the silence
// before the firmware's own writes, and the state they leave. A host killed
// amid bytes the bridge programs itself leaves it the bytes already sent:
// the silence begins where they end, with the chip's programming mode set
// (the LED lit) but not always a voltage routed.
void expect_made_safe_after_silence(const std::vector<TracedWrite>& writes, bool amid_bytes = false)
{
    ASSERT_GE(writes.size(), 2u);
    std::size_t silence_end = 0;
    for (std::size_t i = writes.size() - 1; i > 0; --i)
        if (writes[i].at - writes[i - 1].at >= 900ms) {
            silence_end = i;
            break;
        }
    ASSERT_NE(silence_end, 0u) << "no silence before the last writes";
    Replay r;
    for (std::size_t i = 0; i < silence_end; ++i)
        r.write(writes[i]);
    if (amid_bytes)
        EXPECT_TRUE(r.voltage_routed() || r.board.led()) << "the host went away with the board at rest";
    else
        EXPECT_TRUE(r.voltage_routed()) << "the host went away with no programming voltage routed";
    for (std::size_t i = silence_end; i < writes.size(); ++i)
        r.write(writes[i]);
    EXPECT_FALSE(r.voltage_routed());
    EXPECT_FALSE(r.board.led());
    EXPECT_FALSE(r.board.data_drive());
    EXPECT_LE(writes[silence_end].at - writes[silence_end - 1].at, 1005ms);
}

// brennix-cli programming `file` into the 2716 behind `sim` in mode
// "50 ms", killed once a quarter of the bytes are programmed, each 50 ms of
// pulse out of 57 or so: the kill most likely comes within a pulse, and
// surely while the programming voltage is routed. Answers what it printed.
std::string program_killed_at_a_quarter(const AvrSim& sim, const fs::path& file)
{
    std::vector<std::string> args = {cli_path, "program", file.string(), "--type", "2716",
                                     "--mode", "50 ms", "--yes", "--port", sim.port()};
    int pipe_fds[2];
    EXPECT_EQ(pipe2(pipe_fds, O_CLOEXEC), 0);
    const pid_t pid = spawn(args, pipe_fds[1]);
    close(pipe_fds[1]);
    std::string seen;
    const auto give_up = std::chrono::steady_clock::now() + 60s;
    char buf[256];
    while (seen.find("25%") == std::string::npos && std::chrono::steady_clock::now() < give_up) {
        pollfd p{.fd = pipe_fds[0], .events = POLLIN, .revents = 0};
        if (poll(&p, 1, 100) <= 0)
            continue;
        const ssize_t n = read(pipe_fds[0], buf, sizeof buf);
        if (n <= 0)
            break;
        seen.append(buf, static_cast<std::size_t>(n));
    }
    kill(pid, SIGKILL);
    wait_status(pid, 5s);
    close(pipe_fds[0]);
    return seen;
}

TEST_F(Bridge, HostKilledMidPulseLeavesNoProgrammingVoltage)
{
    const fs::path file = temp("killed.bin");
    const fs::path trace = temp("killed.trace");
    write_bytes(file, pattern(64));
    {
        AvrSim sim({"--sim-chip", "2716", "--trace", trace.string()});
        const std::string seen = program_killed_at_a_quarter(sim, file);
        ASSERT_NE(seen.find("25%"), std::string::npos) << seen;
        std::this_thread::sleep_for(1300ms);
    }
    expect_made_safe_after_silence(traced_writes(trace), true);
}

// The next program after one that was killed mid-operation hears from the
// bridge that it made the board safe, and tells the user that the chip may
// be written only in part; the one after that hears nothing more.
TEST_F(Bridge, TheRunAfterAKilledOneSaysTheChipMayBeIncomplete)
{
    const fs::path file = temp("cut-short.bin");
    write_bytes(file, pattern(64));
    AvrSim sim({"--sim-chip", "2716"});
    const std::string seen = program_killed_at_a_quarter(sim, file);
    ASSERT_NE(seen.find("25%"), std::string::npos) << seen;
    std::this_thread::sleep_for(1300ms);
    const CliRun next = run_cli({"detect", "--port", sim.port()});
    EXPECT_EQ(next.exit_code, 0) << next.output;
    EXPECT_NE(next.output.find("Warnung: DIE USB-BRIDGE HAT DEN BRENNER SICHER GESCHALTET,\n"
                               "NACH 1000 MS OHNE NACHRICHT VOM RECHNER.\n"
                               "DER LETZTE VORGANG WURDE ABGEBROCHEN;\n"
                               "DER BAUSTEIN IST VIELLEICHT NICHT VOLLSTÄNDIG GESCHRIEBEN.\n"),
              std::string::npos)
        << next.output;
    const CliRun after = run_cli({"detect", "--port", sim.port(), "--lang", "en"});
    EXPECT_EQ(after.output, "Programmer found at 0378.\n");
}

// A board that resets as the killed program's line closes, under
// programming voltage: it comes up safe, and the next program hears that
// the last operation was cut short. A reset with nothing routed is no news.
TEST_F(Bridge, AResetUnderProgrammingVoltageIsToldToTheNextProgram)
{
    const fs::path file = temp("reset.bin");
    const fs::path trace = temp("reset.trace");
    write_bytes(file, pattern(64));
    CliRun next;
    CliRun after;
    CliRun after_plain_reset;
    {
        AvrSim sim({"--sim-chip", "2716", "--trace", trace.string()});
        const std::string seen = program_killed_at_a_quarter(sim, file);
        ASSERT_NE(seen.find("25%"), std::string::npos) << seen;
        sim.reset();
        std::this_thread::sleep_for(200ms);
        next = run_cli({"detect", "--port", sim.port()});
        after = run_cli({"detect", "--port", sim.port(), "--lang", "en"});
        sim.reset();
        std::this_thread::sleep_for(200ms);
        after_plain_reset = run_cli({"detect", "--port", sim.port(), "--lang", "en"});
    }
    EXPECT_EQ(next.exit_code, 0) << next.output;
    EXPECT_NE(next.output.find("Warnung: DIE USB-BRIDGE HAT DEN BRENNER SICHER GESCHALTET,\n"
                               "NACH EINEM NEUSTART, ALS PROGRAMMIERSPANNUNG ANLAG.\n"
                               "DER LETZTE VORGANG WURDE ABGEBROCHEN;\n"
                               "DER BAUSTEIN IST VIELLEICHT NICHT VOLLSTÄNDIG GESCHRIEBEN.\n"),
              std::string::npos)
        << next.output;
    EXPECT_EQ(after.output, "Programmer found at 0378.\n");
    EXPECT_EQ(after_plain_reset.output, "Programmer found at 0378.\n");
    Replay r;
    for (const auto& w : traced_writes(trace))
        r.write(w);
    EXPECT_FALSE(r.voltage_routed());
    EXPECT_FALSE(r.board.led());
}


// The lines that put IC5's Q4 and Q5 (the programming voltage on pins 23
// and 1) out: 0x18 shifted in, then strobed.
std::vector<std::uint8_t> routing_writes()
{
    std::vector<std::uint8_t> data;
    for (int bit = 7; bit >= 0; --bit) {
        const std::uint8_t serial = ((0x18 >> bit) & 1) != 0 ? 0x80 : 0x00;
        for (const std::uint8_t l : {serial, static_cast<std::uint8_t>(serial | 0x02), serial})
            data.push_back(static_cast<std::uint8_t>(~l));
    }
    return data;
}

int open_raw(const std::string& path)
{
    const int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    termios t{};
    tcgetattr(fd, &t);
    cfmakeraw(&t);
    tcsetattr(fd, TCSANOW, &t);
    return fd;
}

void send(int fd, const std::vector<std::uint8_t>& bytes)
{
    ASSERT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
}

// The bridge's terminal opened raw, greeted as a host does, and the
// programming voltage routed: the data lines shifted in, the strobe
// latching them.
int open_routed(const AvrSim& sim)
{
    const int fd = open_raw(sim.terminal());
    send(fd, brennix::testkit::bridge_frame({0x01, 0x02}));
    std::vector<std::uint8_t> writes = routing_writes();
    writes.insert(writes.begin(), {0x10, static_cast<std::uint8_t>(writes.size())});
    send(fd, brennix::testkit::bridge_frame(writes));
    send(fd, brennix::testkit::bridge_frame({0x11, 0x02, 0x01, 0x00}));
    return fd;
}

// Frames the bridge sent within `limit`.
std::vector<std::uint8_t> answers(int fd, std::chrono::milliseconds limit)
{
    std::vector<std::uint8_t> got;
    const auto give_up = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < give_up) {
        pollfd p{.fd = fd, .events = POLLIN, .revents = 0};
        if (poll(&p, 1, 20) <= 0)
            continue;
        std::uint8_t buf[256];
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n > 0)
            got.insert(got.end(), buf, buf + n);
    }
    return got;
}

TEST_F(Bridge, ClosedTerminalLeavesNoProgrammingVoltage)
{
    const fs::path trace = temp("closed.trace");
    {
        AvrSim sim({"--trace", trace.string()});
        const int fd = open_routed(sim);
        answers(fd, 50ms);
        close(fd);
        std::this_thread::sleep_for(1300ms);
    }
    expect_made_safe_after_silence(traced_writes(trace));
}

// A pause the host sends along with the writes (the link's settle times,
// longer than the bridge's pace of 1 us) holds the next write back at
// least that long.
TEST_F(Bridge, PausesHoldTheNextWriteBackAtLeastTheirLength)
{
    const fs::path trace = temp("pause.trace");
    {
        AvrSim sim({"--trace", trace.string()});
        const int fd = open_raw(sim.terminal());
        send(fd, brennix::testkit::bridge_frame({0x01, 0x02}));
        send(fd, brennix::testkit::bridge_frame({0x10, 0x02, 0xF1, 0xF2, 0x31, 200, 0x10, 0x01, 0xF3, 0x20, 0x01}));
        answers(fd, 100ms);
        close(fd);
    }
    std::vector<std::chrono::nanoseconds> at(0x100);
    for (const auto& w : traced_writes(trace))
        if (w.address == 0x378)
            at[w.value] = w.at;
    EXPECT_GE(at[0xF2] - at[0xF1], 1us);
    EXPECT_GE(at[0xF3] - at[0xF2], 200us);
}

// A frame whose check byte does not match is no write: the bridge makes
// the board safe at once and says so.
TEST_F(Bridge, GarbledFrameMakesTheBoardSafeAtOnce)
{
    const fs::path trace = temp("garbled.trace");
    std::vector<std::uint8_t> got;
    {
        AvrSim sim({"--trace", trace.string()});
        const int fd = open_routed(sim);
        std::vector<std::uint8_t> bad = brennix::testkit::bridge_frame({0x10, 0x02, 0x7F, 0x7D});
        bad.back() ^= 0x01;
        send(fd, bad);
        got = answers(fd, 100ms);
        send(fd, brennix::testkit::bridge_frame({0x20, 0x01}));
        const auto after = answers(fd, 50ms);
        got.insert(got.end(), after.begin(), after.end());
        close(fd);
    }
    // The hello's answer, the fault (bad frame), and the read refused until
    // the next hello.
    ASSERT_GE(got.size(), 13u);
    const std::vector<std::uint8_t> rest(got.begin() + 13, got.end());
    std::vector<std::uint8_t> expected = brennix::testkit::bridge_frame({0xE0, 0x01});
    const auto refused = brennix::testkit::bridge_frame({0xE0, 0x03});
    expected.insert(expected.end(), refused.begin(), refused.end());
    EXPECT_EQ(rest, expected);

    const auto writes = traced_writes(trace);
    Replay r;
    bool routed = false;
    for (const auto& w : writes) {
        r.write(w);
        routed = routed || r.voltage_routed();
    }
    EXPECT_TRUE(routed);
    EXPECT_FALSE(r.voltage_routed());
    EXPECT_FALSE(r.board.led());
}

// A byte command that takes its words and times from the last one, with
// none carried out since the hello, is refused as a command the bridge
// cannot take: nothing is programmed.
TEST_F(Bridge, AByteWithoutTheWordsOfOneBeforeIsRefused)
{
    const fs::path trace = temp("next.trace");
    std::vector<std::uint8_t> got;
    {
        AvrSim sim({"--trace", trace.string()});
        const int fd = open_raw(sim.terminal());
        send(fd, brennix::testkit::bridge_frame({0x01, 0x02}));
        send(fd, brennix::testkit::bridge_frame({0x58, 0x00}));
        got = answers(fd, 100ms);
        close(fd);
    }
    ASSERT_GE(got.size(), 13u);
    EXPECT_EQ(std::vector<std::uint8_t>(got.begin() + 13, got.end()), brennix::testkit::bridge_frame({0xE0, 0x02}));
    Replay r;
    for (const auto& w : traced_writes(trace)) {
        r.write(w);
        EXPECT_FALSE(r.voltage_routed());
    }
    EXPECT_EQ(r.board.events().count(brennix::sim::PulseKind::program), 0u);
}

// A garbled byte on the line in the middle of programming: brennix-cli ends
// with a port fault, the board safe.
TEST_F(Bridge, GarbledByteEndsTheOperationWithAPortFault)
{
    const fs::path file = temp("garble.bin");
    const fs::path read_out = temp("garble-read.bin");
    write_bytes(file, pattern(64));
    // The 8000th byte from the host falls into the pulses, the 700th into
    // the runs of chip bytes read ahead of their answers.
    const struct {
        const char* what;
        const char* garble_byte;
        std::vector<std::string> args;
    } cases[] = {
        {"programming", "8000", {"program", file.string(), "--type", "2716", "--mode", "50 ms", "--yes"}},
        {"a block read", "700", {"read", read_out.string(), "--type", "2716", "--yes"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path trace = temp("garble.trace");
        CliRun run;
        CliRun next;
        {
            AvrSim sim({"--sim-chip", "2716", "--trace", trace.string(), "--garble-byte", c.garble_byte});
            std::vector<std::string> args = c.args;
            args.insert(args.end(), {"--port", sim.port()});
            run = run_cli(args);
            // And the next program hears of it.
            next = run_cli({"detect", "--port", sim.port(), "--lang", "en"});
        }
        EXPECT_EQ(run.exit_code, 3) << run.output;
        EXPECT_EQ(next.output, "Warning: THE USB BRIDGE MADE THE PROGRAMMER SAFE,\nAFTER A GARBLED FRAME.\n"
                               "THE LAST OPERATION WAS CUT SHORT;\nTHE CHIP MAY NOT BE COMPLETELY WRITTEN.\n"
                               "Programmer found at 0378.\n");
        EXPECT_NE(run.output.find("die USB-Bridge hat einen gestörten Rahmen empfangen und den Brenner "
                                  "sicher geschaltet"),
                  std::string::npos)
            << run.output;
        Replay r("2716");
        for (const auto& w : traced_writes(trace))
            r.write(w);
        EXPECT_FALSE(r.voltage_routed());
        EXPECT_FALSE(r.board.led());
        EXPECT_FALSE(r.board.data_drive());
        // The garbled frame came in during a pulse; the board is made safe
        // after it, not in the middle of one.
        const auto pulses = r.board.events().pulses();
        if (c.args[0] == "program") {
            EXPECT_FALSE(pulses.empty());
        }
        for (const auto& p : pulses)
            EXPECT_LE(std::chrono::abs(p.length - 50ms), 4us)
                << "pulse at " << p.address << ": " << p.length.count() << " ns";
    }
}

// A serial device that is no bridge, or a bridge too old: brennix-cli names
// the device and what answered, and writes nothing after the hello.
TEST(BridgeHello, DeviceThatIsNoBridge)
{
    const std::vector<std::uint8_t> hello = {0xA5, 0x02, 0x01, 0x02, 0xCD};
    auto hellos = [&](int n) {
        std::vector<std::uint8_t> v;
        for (int i = 0; i < n; ++i)
            v.insert(v.end(), hello.begin(), hello.end());
        return v;
    };
    struct Case {
        const char* what;
        std::vector<std::uint8_t> answer;  // to the first hello; empty: none
        std::string message;
        std::vector<std::uint8_t> written;
    };
    const std::vector<Case> cases = {
        {"a modem's greeting", {'H', 'e', 'l', 'l', 'o'},
         ": dort antwortet keine USB-Bridge; auf ihr Hallo kam 48 65 6C 6C 6F (\"Hello\"). Abhilfe: "
         "das Gerät prüfen (ls -l /dev/serial/by-id/) und die Firmware aufspielen, im Quellbaum: make "
         "flash PORT=",
         hellos(1)},
        {"silence, as a boot loader that never starts the firmware", {},
         ": dort antwortet keine USB-Bridge; auf ihr Hallo kam keine Antwort.", hellos(3)},
        {"firmware 0.9",
         brennix::testkit::bridge_frame({0x81, 'B', 'X', 0x01, 0x00, 0x09, 0x03, 0x04, 0xFA, 0x00}),
         ": die Firmware der USB-Bridge (Version 0.9, Protokoll 1) ist älter als nötig (Version 2.0, "
         "Protokoll 2). Abhilfe: die Firmware neu aufspielen, im Quellbaum: make flash PORT=",
         hellos(1)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        int master = -1;
        int slave = -1;
        ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
        termios t{};
        tcgetattr(slave, &t);
        cfmakeraw(&t);
        tcsetattr(slave, TCSANOW, &t);
        const std::string device = ttyname(slave);
        std::vector<std::uint8_t> written;
        std::atomic<bool> done{false};
        std::thread device_side([&] {
            bool answered = c.answer.empty();
            while (!done) {
                pollfd p{.fd = master, .events = POLLIN, .revents = 0};
                if (poll(&p, 1, 20) <= 0)
                    continue;
                std::uint8_t buf[256];
                const ssize_t n = read(master, buf, sizeof buf);
                if (n <= 0)
                    continue;
                written.insert(written.end(), buf, buf + n);
                if (!answered) {
                    answered = true;
                    (void)!write(master, c.answer.data(), c.answer.size());
                }
            }
        });
        const CliRun run = run_cli({"detect", "--port", "serial:" + device}, 30s);
        std::this_thread::sleep_for(100ms);
        done = true;
        device_side.join();
        close(slave);
        close(master);
        EXPECT_EQ(run.exit_code, 3);
        EXPECT_NE(run.output.find("serial:" + device + c.message), std::string::npos) << run.output;
        EXPECT_EQ(written, c.written);
    }
}

// Every access of a trace of the printer-port path, reads too.
struct TracedAccess {
    std::chrono::nanoseconds at;
    char kind;
    std::uint16_t address;
};

std::vector<TracedAccess> traced_accesses(const fs::path& p)
{
    std::ifstream in(p);
    std::vector<TracedAccess> accesses;
    long long ns = 0;
    char kind = 0;
    unsigned address = 0;
    unsigned value = 0;
    while (in >> std::dec >> ns >> kind >> std::hex >> address >> value)
        accesses.push_back({std::chrono::nanoseconds(ns), kind, static_cast<std::uint16_t>(address)});
    return accesses;
}

// Runs of line writes, bridge's and printer-port path's, that correspond one
// for one: where each begins in the two, and how long it is.
struct Run {
    std::size_t bridge, direct, length;
};

// The writes of the printer-port path reach the board through the bridge
// too, after the firmware's own, in the same order. Where the operation
// polls the chip (`polls`), a poll loop may go round fewer times through
// the bridge, whose round takes longer while the chip takes as long: the
// writes before and after the loop correspond, and the rounds one path has
// more repeat a round beside them.
std::vector<Run> corresponding_writes(const std::vector<TracedWrite>& bridge, const std::vector<TracedWrite>& direct,
                                      bool polls)
{
    const auto b = line_writes(bridge);
    const auto d = line_writes(direct);
    if (d.size() < 1000 || b.size() < d.size() / 2) {
        ADD_FAILURE() << "too few writes: " << b.size() << " through the bridge, " << d.size() << " direct";
        return {};
    }
    // The firmware's own come first.
    std::size_t f = 0;
    while (f < 1000 && f + 64 <= b.size() &&
           !std::equal(d.begin(), d.begin() + 64, b.begin() + static_cast<std::ptrdiff_t>(f)))
        ++f;
    if (f == 1000 || f + 64 > b.size()) {
        ADD_FAILURE() << "the board's writes differ from the start";
        return {};
    }
    const std::size_t nb = b.size() - f;
    if (!polls) {
        EXPECT_EQ(nb, d.size()) << "the board's writes differ";
        EXPECT_TRUE(std::equal(d.begin(), d.end(), b.begin() + static_cast<std::ptrdiff_t>(f), b.end()))
            << "the board's writes differ";
        return {{f, 0, std::min(nb, d.size())}};
    }
    std::size_t tail = 0;
    while (tail < std::min(nb, d.size()) && b[b.size() - 1 - tail] == d[d.size() - 1 - tail])
        ++tail;
    std::size_t head = 0;
    while (head + tail < std::min(nb, d.size()) && b[f + head] == d[head])
        ++head;
    // The path with more rounds: what it has in between repeats the round
    // after it (the rounds both have are in the writes that end alike), or
    // the one before.
    const bool bridge_longer = nb > d.size();
    const auto& longer = bridge_longer ? b : d;
    const std::size_t from = (bridge_longer ? f : 0) + head;
    const std::size_t extra = (bridge_longer ? nb : d.size()) - head - tail;
    EXPECT_EQ(std::min(nb, d.size()), head + tail) << "the board's writes differ after write " << head;
    std::size_t round = 1;
    auto repeats = [&](std::size_t l) {
        auto by = [&](auto other) {
            for (std::size_t i = 0; i < extra; ++i)
                if (longer[from + i] != longer[other(i)])
                    return false;
            return true;
        };
        return (from + extra + l <= longer.size() && by([&](std::size_t i) { return from + i + l; })) ||
               (l <= from && by([&](std::size_t i) { return from + i - l; }));
    };
    while (round <= 1000 && !repeats(round))
        ++round;
    EXPECT_LE(round, 1000u) << "the " << extra << " writes after write " << head << " repeat no round";
    return {{f, 0, head}, {b.size() - tail, d.size() - tail, tail}};
}

// The board through the bridge sees every wait the link asks for between
// two writes: a settle time counted in the link's loops, a host's sleep, a
// pulse. On the simulated board of the printer-port path each access takes
// its 1 us and everything else is a wait the link asked for, so the link's
// own time at a write is the trace's time less 1 us per access so far.
// Between two writes the bridge's board gets at least that much time, in
// the microcontroller's time. A timed word is counted from the strobe that
// latched it: the next word is shifted in while it stands, and through the
// bridge the shifting takes longer, out of the word's time.
void expect_board_sees_every_wait(const std::vector<TracedWrite>& bridge, const fs::path& direct_trace,
                                  const std::vector<Run>& runs)
{
    const auto accesses = traced_accesses(direct_trace);
    std::vector<std::chrono::nanoseconds> asked;
    // The waits between the accesses to another base (the search probing
    // 0278) are that base's; the bridge's board is not there.
    std::vector<bool> elsewhere_before;
    bool elsewhere = false;
    for (std::size_t n = 0; n < accesses.size(); ++n) {
        if ((accesses[n].address & 0xFFF8) != 0x378)
            elsewhere = true;
        if (accesses[n].kind == 'W' && (accesses[n].address == 0x378 || accesses[n].address == 0x37A)) {
            asked.push_back(accesses[n].at - std::chrono::microseconds(n + 1));
            elsewhere_before.push_back(elsewhere);
            elsewhere = false;
        }
    }
    std::vector<TracedWrite> seen;
    for (const auto& w : bridge)
        if (w.address == 0x378 || w.address == 0x37A)
            seen.push_back(w);
    int reported = 0;
    for (const Run& run : runs) {
        ASSERT_LE(run.bridge + run.length, seen.size());
        ASSERT_LE(run.direct + run.length, asked.size());
        std::uint8_t control = 0;
        std::optional<std::size_t> last_rise;
        for (std::size_t i = 1; i < run.length; ++i) {
            const TracedWrite& w = seen[run.bridge + i];
            auto seen_since = [&](std::size_t j) { return w.at - seen[run.bridge + j].at; };
            auto asked_since = [&](std::size_t j) { return asked[run.direct + i] - asked[run.direct + j]; };
            const bool rise = w.address == 0x37A && (w.value & 0x01) != 0 && (control & 0x01) == 0;
            if (w.address == 0x37A)
                control = w.value;
            const bool short_gap = !elsewhere_before[run.direct + i] && seen_since(i - 1) < asked_since(i - 1);
            const bool short_word = !rise || !last_rise || seen_since(*last_rise) < asked_since(*last_rise);
            if (short_gap && short_word && reported++ < 5)
                ADD_FAILURE() << "write " << run.direct + i << ": the board saw " << seen_since(i - 1).count()
                              << " ns, the link asked for " << asked_since(i - 1).count() << " ns";
            if (rise)
                last_rise = i;
        }
    }
}

// The register state at each latch of a trace's writes, and the socket's
// pins then: what a meter finds at each step of the hardware test.
struct Latched {
    std::uint8_t ic2, ic4, ic5;
    brennix::sim::SocketVolts volts;
    bool operator==(const Latched&) const = default;
};

std::vector<Latched> latched_states(const std::vector<TracedWrite>& writes)
{
    Replay r;
    std::vector<Latched> states;
    for (const auto& w : writes) {
        const bool was_strobed = r.board.strobe();
        r.write(w);
        if (w.address == 0x37A && !was_strobed && r.board.strobe()) {
            using brennix::sim::ShiftRegister;
            states.push_back({r.board.outputs(ShiftRegister::ic2), r.board.outputs(ShiftRegister::ic4),
                              r.board.outputs(ShiftRegister::ic5), r.board.pin_volts()});
        }
    }
    return states;
}

// A 2 KB chip's bytes: 0xFF but at the addresses given.
std::vector<std::uint8_t> chip_bytes(std::initializer_list<std::pair<std::size_t, std::uint8_t>> set)
{
    std::vector<std::uint8_t> bytes(2048, 0xFF);
    for (const auto& [address, value] : set)
        bytes[address] = value;
    return bytes;
}

// A few bytes at spread addresses, the rest erased: each costs a chip
// operation's whole work, the rest only its verify.
const std::vector<std::uint8_t> sparse_image =
    chip_bytes({{0x000, 0x12}, {0x155, 0xA5}, {0x2AA, 0x00}, {0x400, 0x7E}, {0x7FF, 0x81}});

struct OperationCase {
    const char* name;
    std::vector<std::string> command;  // brennix-cli's words; FILE stands for the image file
    std::string chip;                  // in the socket; empty: none
    std::vector<std::uint8_t> before;  // the chip's bytes at the start
    std::vector<std::uint8_t> after;   // and at the end, on both paths
    bool polls = false;                // waits for the chip by reading it
    // Every pulse of this kind on the board is one of these lengths to
    // within 4 us of the microcontroller's time; none: not checked.
    brennix::sim::PulseKind pulse_kind = brennix::sim::PulseKind::program;
    std::vector<std::chrono::milliseconds> pulses = {};
};

void PrintTo(const OperationCase& c, std::ostream* os) { *os << c.name; }

class BridgeOperation : public Bridge, public ::testing::WithParamInterface<OperationCase> {};

// An operation through the bridge and through the printer-port path: the
// same chip bytes at the end, the board sees the same writes in the same
// order, and through the bridge no wait shorter than the link asked for.
TEST_P(BridgeOperation, GivesTheChipBytesAndWritesOfThePrinterPortPath)
{
    const OperationCase& c = GetParam();
    const fs::path file = temp("op.bin");
    const fs::path bridge_chip = temp("op-bridge-chip.bin");
    const fs::path direct_chip = temp("op-direct-chip.bin");
    const fs::path bridge_trace = temp("op-bridge.trace");
    const fs::path direct_trace = temp("op-direct.trace");
    write_bytes(file, sparse_image);
    write_bytes(bridge_chip, c.before);
    write_bytes(direct_chip, c.before);
    std::vector<std::string> command = c.command;
    std::replace(command.begin(), command.end(), std::string("FILE"), file.string());
    command.push_back("--yes");
    auto board = [&](const fs::path& chip_file) {
        return c.chip.empty() ? std::vector<std::string>{}
                              : std::vector<std::string>{"--sim-chip", c.chip, "--sim-image", chip_file.string(),
                                                         "--sim-persist"};
    };

    CliRun bridge;
    {
        std::vector<std::string> sim_args = board(bridge_chip);
        sim_args.insert(sim_args.end(), {"--trace", bridge_trace.string()});
        AvrSim sim(sim_args);
        ASSERT_FALSE(sim.terminal().empty());
        std::vector<std::string> args = command;
        args.insert(args.end(), {"--port", sim.port()});
        bridge = run_cli(args);
        EXPECT_EQ(sim.stop(), 0);
    }
    ASSERT_EQ(bridge.exit_code, 0) << bridge.output;
    // A bridge just powered up is no news.
    EXPECT_EQ(bridge.output.find("SICHER GESCHALTET"), std::string::npos) << bridge.output;
    const CliRun direct = run_direct(command, board(direct_chip), direct_trace);
    ASSERT_EQ(direct.exit_code, 0) << direct.output;
    if (!c.chip.empty()) {
        EXPECT_EQ(file_bytes(bridge_chip), c.after);
        EXPECT_EQ(file_bytes(direct_chip), c.after);
    }
    const auto b = traced_writes(bridge_trace);
    const auto d = traced_writes(direct_trace);
    expect_board_sees_every_wait(b, direct_trace, corresponding_writes(b, d, c.polls));
    if (!c.pulses.empty()) {
        Replay r(c.chip);
        for (const auto& w : b)
            r.write(w);
        EXPECT_GT(r.board.events().count(c.pulse_kind), 0u);
        int reported = 0;
        for (const auto& p : r.board.events().pulses()) {
            const bool as_asked = std::any_of(c.pulses.begin(), c.pulses.end(),
                                              [&](auto length) { return std::chrono::abs(p.length - length) <= 4us; });
            if (p.kind == c.pulse_kind && !as_asked && reported++ < 5)
                ADD_FAILURE() << "pulse at " << p.address << ": " << p.length.count() << " ns";
        }
    }
    if (c.chip.empty()) {
        // The hardware test: each step's registers and pins as on the
        // printer-port path, the LED lit at step 1 and 25 V on pins 1, 22
        // and 23 at the last step among them.
        const auto bs = latched_states(b);
        const auto ds = latched_states(d);
        EXPECT_TRUE(bs.size() >= ds.size() &&
                    std::equal(ds.begin(), ds.end(), bs.end() - static_cast<std::ptrdiff_t>(ds.size())));
        EXPECT_TRUE(std::any_of(bs.begin(), bs.end(), [](const Latched& l) { return (l.ic5 & 0x02) != 0; }));
        EXPECT_TRUE(std::any_of(bs.begin(), bs.end(), [](const Latched& l) {
            return l.volts[1] == 25.0f && l.volts[22] == 25.0f && l.volts[23] == 25.0f;
        }));
    }
}

const std::vector<std::uint8_t> erased = chip_bytes({});
using brennix::sim::PulseKind;

INSTANTIATE_TEST_SUITE_P(
    Operations, BridgeOperation,
    ::testing::Values(
        OperationCase{"ProgramAuto", {"program", "FILE", "--type", "2716", "--mode", "Auto"}, "2716", erased,
                      sparse_image, false, PulseKind::program, {1ms, 5ms}},
        OperationCase{"Program1ms4x", {"program", "FILE", "--type", "2716", "--mode", "1 ms/ 4x"}, "2716", erased,
                      sparse_image, false, PulseKind::program, {1ms, 4ms}},
        OperationCase{"Program1ms3x", {"program", "FILE", "--type", "2716", "--mode", "1 ms/ 3x"}, "2716", erased,
                      sparse_image, false, PulseKind::program, {1ms, 2ms}},
        OperationCase{"Program1ms1x", {"program", "FILE", "--type", "2716", "--mode", "1 ms/ 1x"}, "2716", erased,
                      sparse_image, false, PulseKind::program, {1ms}},
        OperationCase{"ProgramQuick", {"program", "FILE", "--type", "2716", "--mode", "Quick"}, "2716", erased,
                      sparse_image, false, PulseKind::program, {1ms}},
        // Every byte that differs is written, 0xFF too.
        OperationCase{"ProgramEeprom", {"program", "FILE", "--type", "2816", "--mode", "10ms / EEP"}, "2816",
                      chip_bytes({{0x003, 0x00}, {0x155, 0x5A}}), sparse_image, false, PulseKind::write, {10ms}},
        // Proven erased by a write whose end is polled. The board counts
        // the erase pulse from the 1 ms switch-over to the latch of the
        // word after the 10 ms, whose shifting it takes in too: a length of
        // the path, not of the erase.
        OperationCase{"EraseEeprom", {"erase", "--type", "2816"}, "2816", sparse_image, erased, true},
        OperationCase{"HardwareTest", {"selftest"}, "", {}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
