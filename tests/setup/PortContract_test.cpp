// One contract for every way to the ports that can run here, and the link
// driving the simulated board from the far side of a port server.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/AppState.h"
#include "core/RealClock.h"
#include "link/Link.h"
#include "port/DevPortBackend.h"
#include "port/LinuxPlatform.h"
#include "port/MemoryBackend.h"
#include "port/PortServerBackend.h"
#include "port/SerialBackend.h"
#include "port/TPortIO.h"
#include "setup/SimPort.h"
#include "sim/Board.h"
#include "support/ScriptedHost.h"

// Runs the same register checks against several ways of reaching the ports, then reads a simulated
// chip through the port component and the link together. Each entry in the kinds table fills a
// Path with a backend and whatever that needs. SetUp calls the entry's maker, skips if no backend
// came out, and attaches before the test body runs. Path's destructor takes it all down again,
// backend first. POSIX leaves environ for the program to declare; the spawned simulator inherits
// it.
extern char** environ;

namespace fs = std::filesystem;
using namespace brennix;

namespace {

const std::string portsim = BRENNIX_BINARY_DIR "/bin/brennix-portsim";
const std::string avrsim = BRENNIX_BINARY_DIR "/bin/brennix-avrsim";
const std::string bridge_firmware = BRENNIX_BINARY_DIR "/firmware/brennix-bridge.elf";

// brennix-avrsim started; answers its terminal's name from its first line,
// empty when it did not start within 10 s.
std::string start_avrsim(pid_t& pid)
{
    int fds[2];
    // Both ends close on exec, but the copy that dup2 puts on descriptor 1 does not, so the child
    // holds the pipe only as its standard output.
    if (pipe2(fds, O_CLOEXEC) != 0)
        return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    char* argv[] = {const_cast<char*>(avrsim.c_str()), nullptr};
    // A failed spawn leaves pid unspecified; -1 skips the read loop and keeps Path's destructor
    // from signalling a stray process.
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv, environ) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    // With our write end closed, a child that dies gives end of file; otherwise the loop would
    // wait out its full 10 s.
    close(fds[1]);
    std::string line;
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    char c = 0;
    while (pid > 0 && std::chrono::steady_clock::now() < give_up) {
        // The 100 ms limit lets the loop look at the deadline again even when the child stays
        // silent.
        pollfd p{.fd = fds[0], .events = POLLIN, .revents = 0};
        if (poll(&p, 1, 100) <= 0)
            continue;
        if (read(fds[0], &c, 1) != 1 || c == '\n')
            break;
        line += c;
    }
    close(fds[0]);
    return line;
}

// The process id keeps test programs running side by side off each other's files.
fs::path scratch(const std::string& name)
{
    return fs::temp_directory_path() / ("brennix-contract-" + std::to_string(getpid()) + "-" + name);
}

// A backend together with whatever it needs to live.
struct Path {
    // Members are destroyed in reverse order, so the board goes before the clock it refers to. The
    // backend would go last, which is why the destructor resets it explicitly.
    std::unique_ptr<port::PortBackend> backend;
    std::unique_ptr<core::VirtualClock> clock;
    std::unique_ptr<sim::Board> board;
    fs::path file;
    pid_t server = -1;  // a bench the backend talks to
    ~Path()
    {
        backend.reset();
        if (!file.empty())
            fs::remove(file);
        if (server > 0) {
            kill(server, SIGTERM);
            // waitpid answers 0 while the child still runs, so this ends once it is reaped, after
            // about 500 x 10 ms = 5 s at the latest.
            for (int i = 0; i < 500 && waitpid(server, nullptr, WNOHANG) == 0; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            kill(server, SIGKILL);
            waitpid(server, nullptr, WNOHANG);
        }
    }
};

struct Kind {
    const char* name;
    // Fills the Path in place; a backend left null makes SetUp skip the test.
    std::function<void(Path&)> make;
};

// googletest finds this by argument-dependent lookup and prints the name instead of the raw bytes
// of the struct.
void PrintTo(const Kind& k, std::ostream* os) { *os << k.name; }

const std::vector<Kind> kinds = {
    {"Memory", [](Path& p) { p.backend = std::make_unique<port::MemoryBackend>(); }},
    {"SimulatedBoard",
     [](Path& p) {
         p.clock = std::make_unique<core::VirtualClock>();
         p.board = std::make_unique<sim::Board>(*p.clock);
         p.backend = std::make_unique<setup::SimPort>(*p.board);
     }},
    {"DevPortOnAFile",
     [](Path& p) {
         // /dev/port is a file whose offsets are port numbers; a plain file stands in.
         p.file = scratch("devport");
         // 0x400 bytes cover offsets up to 0x3FF, including 0x378 and 0x37A. The temporary stream
         // closes at the end of the statement, so the bytes are in the file before the backend
         // gets its path.
         std::ofstream(p.file, std::ios::binary) << std::string(0x400, '\xFF');
         p.backend = std::make_unique<port::DevPortBackend>(p.file.string());
     }},
    {"PortServerShell",
     [](Path& p) {
         p.file = scratch("memory-port.sh");
         // Each port is a shell variable: "W 378 5A" sets m_378, and "R 378" then prints 5A. A
         // port not yet written answers FF.
         std::ofstream(p.file) << "while read cmd addr val; do\n"
                                  "  case \"$cmd\" in\n"
                                  "    W) eval \"m_$addr=$val\" ;;\n"
                                  "    R) eval \"echo \\${m_$addr:-FF}\" ;;\n"
                                  "  esac\n"
                                  "done\n";
         p.backend = std::make_unique<port::PortServerBackend>(
             port::PortServerBackend::Transport::Exec, "/bin/sh " + p.file.string());
     }},
    {"PortServerSimulatedBoard",
     [](Path& p) {
         p.backend = std::make_unique<port::PortServerBackend>(port::PortServerBackend::Transport::Exec,
                                                               portsim);
     }},
    // The bridge's firmware in the simulator; left out where it was not built.
    {"UsbBridge",
     [](Path& p) {
         if (!fs::exists(avrsim) || !fs::exists(bridge_firmware))
             return;
         // The pid goes straight into the Path, so the destructor stops the child even when no
         // terminal name arrives.
         const std::string terminal = start_avrsim(p.server);
         if (terminal.empty()) {
             // The failure stays on record and outweighs the skip that SetUp reports for the
             // missing backend.
             ADD_FAILURE() << "brennix-avrsim did not start";
             return;
         }
         p.backend = std::make_unique<port::SerialBackend>(terminal);
     }},
};

class PortContract : public ::testing::TestWithParam<Kind> {
protected:
    void SetUp() override
    {
        GetParam().make(path);
        if (!path.backend)
            GTEST_SKIP() << "brennix-avrsim or the bridge's firmware was not built";
        const int e = path.backend->attach();
        ASSERT_EQ(e, 0) << path.backend->attach_problem(e);
    }
    port::PortBackend& ports() { return *path.backend; }
    Path path;
};

}  // namespace

// What the link relies on: the data register reads back the last value
// written, the strobe bit of the control register too, and a read sees every
// write made before it, however many were held back.
TEST_P(PortContract, RegistersReadBackWhatWasWrittenInOrder)
{
    constexpr std::uint16_t data = 0x378;
    constexpr std::uint16_t control = 0x37A;
    for (std::uint8_t v : {0x00, 0xFF, 0x5A, 0xA5}) {
        ports().outb(data, v);
        EXPECT_EQ(ports().inb(data), v);
    }
    ports().outb(control, 0x01);
    EXPECT_EQ(ports().inb(control) & 0x01, 0x01);
    ports().outb(control, 0x00);
    EXPECT_EQ(ports().inb(control) & 0x01, 0x00);

    // The value wraps at 256, so the last write is 599 - 512 = 87, or 0x57. No read comes between
    // the writes, so held-back ones must all arrive, in order, before the final read.
    for (int i = 0; i < 600; ++i)
        ports().outb(data, static_cast<std::uint8_t>(i));
    EXPECT_EQ(ports().inb(data), static_cast<std::uint8_t>(599));

    ports().outb(data, 0x3C);
    ports().flush();
    ports().detach();
    const int again = ports().attach();
    // Only attaching again is checked, not whether 0x3C survived the detach.
    EXPECT_EQ(again, 0) << ports().attach_problem(again);
}

INSTANTIATE_TEST_SUITE_P(Backends, PortContract, ::testing::ValuesIn(kinds),
                         [](const auto& info) { return std::string(info.param.name); });

// The whole way a bridge would be used: the port component and the link on
// one side, the simulated 2764 in another process.
TEST(PortServerEndToEnd, TheLinkFindsAndReadsABoardBehindAPortServer)
{
    const fs::path image = scratch("chip.bin");
    std::vector<std::uint8_t> bytes(8192);
    // 13 x 256 is a multiple of 256, so without the i >> 8 term every 256-byte page would be
    // alike; with it byte 0 is 0 and byte 256 is 1.
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<std::uint8_t>(i * 13 + (i >> 8));
    std::ofstream(image, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));

    port::PortServerBackend server(port::PortServerBackend::Transport::Exec,
                                   portsim + " --sim-chip 2764 --sim-image " + image.string());
    port::LinuxPlatform platform(server);
    port::PortIOErrorTexts texts;
    testkit::ScriptedHost host;
    port::TPortIO io(platform, host, texts);
    core::RealClock clock;
    core::AppState state;
    link::Link link(io, clock, state);

    io.SetIOactive(true);
    io.SetIOFastmode(true);
    ASSERT_TRUE(io.IOactive());
    EXPECT_FALSE(io.DirectAccess()) << "a port server serves requests only";
    ASSERT_TRUE(link.detect_programmer(host));
    EXPECT_EQ(state.port_data, 0x378);

    state.type_index = 4;  // 2764
    link.control_reset(0);
    link.set_read_idle(0);
    link.strobe();
    link.counter_reset();
    for (std::int32_t a = 0; a < 40; ++a) {
        // The counter reset already selects address 0, so stepping starts at 1; each later address
        // depends on every step before it.
        if (a > 0)
            link.step_address(a, 1);
        ASSERT_EQ(link.read_byte(a), bytes[static_cast<std::size_t>(a)]) << a;
    }
    link.link_idle(host);
    io.SetIOactive(false);
    fs::remove(image);
}
