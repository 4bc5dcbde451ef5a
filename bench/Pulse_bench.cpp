// Programming pulses as the chip sees them, on the real clock: the simulated
// board's pulse log, from the strobe that starts a pulse to the strobe that
// ends it, over what the mode asked.
#include <benchmark/benchmark.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "BenchWorld.h"
#include "QuietHost.h"
#include "buffer/ImageBuffer.h"
#include "core/RealClock.h"
#include "link/Link.h"
#include "ops/ChipOperations.h"
#include "ops/ProcessPriority.h"
#include "setup/PortWorld.h"
#include "sim/Board.h"
#include "sim/ChipCatalog.h"

namespace {

using namespace brennix;
using namespace std::chrono_literals;
using Duration = core::Clock::Duration;
namespace fs = std::filesystem;

constexpr std::uint8_t t2764 = 4;
constexpr std::uint8_t mode_1ms_3x = 3;  // "1 ms/ 3x": 1 ms pulses, one 2 ms over-program pulse
constexpr Duration pulse = 1ms;
constexpr Duration overprogram = 2ms;
constexpr int overprogram_below = 25;
constexpr std::int32_t bytes = 512;

const std::string portsim_path = BRENNIX_BINARY_DIR "/bin/brennix-portsim";

std::vector<std::uint8_t> random_bytes(unsigned seed)
{
    std::mt19937 gen(seed);
    std::uniform_int_distribution<int> byte(0, 255);
    std::vector<std::uint8_t> v(bytes);
    for (auto& b : v)
        b = static_cast<std::uint8_t>(byte(gen));
    return v;
}

// Each pulse over what was asked of it. A byte that verified after n pulses
// with n below the over-program limit got one more, the over-program pulse;
// at the limit the count alone does not tell, the length does.
void collect_ratios(std::span<const sim::ProgrammingPulse> log, std::vector<double>& out)
{
    std::map<std::uint32_t, std::vector<Duration>> by_address;
    for (const auto& p : log)
        if (p.kind == sim::PulseKind::program)
            by_address[p.address].push_back(p.length);
    const auto ratio = [](Duration got, Duration asked) {
        return std::chrono::duration<double>(got) / std::chrono::duration<double>(asked);
    };
    for (const auto& [address, lengths] : by_address) {
        const std::size_t n = lengths.size();
        bool last_over = n >= 2 && n <= overprogram_below;
        if (n == overprogram_below)
            last_over = lengths.back() > (pulse + overprogram) / 2;
        for (std::size_t i = 0; i < n; ++i)
            out.push_back(ratio(lengths[i], last_over && i + 1 == n ? overprogram : pulse));
    }
}

void report(benchmark::State& st, std::vector<double> r)
{
    if (r.empty()) {
        st.SkipWithError("no pulses");
        return;
    }
    std::sort(r.begin(), r.end());
    const auto at = [&r](double q) {
        return r[std::min(r.size() - 1, static_cast<std::size_t>(q * static_cast<double>(r.size())))];
    };
    st.counters["median_ratio"] = at(0.5);
    st.counters["p99_ratio"] = at(0.99);
    st.counters["min_ratio"] = r.front();
    st.counters["max_ratio"] = r.back();
    st.counters["pulses"] = static_cast<double>(r.size());
}

// The system's calls as a user without the right to real time meets them:
// the nice value may be raised (as root runs this), real time may not.
struct RealTimeRefused final : ops::SchedulingCalls {
    ops::LinuxSchedulingCalls system;
    std::optional<int> nice() override { return system.nice(); }
    bool set_nice(int n) override { return system.set_nice(n); }
    bool set_real_time(bool on) override { return !on && system.set_real_time(false); }
    bool lock_memory(bool on) override { return !on && system.lock_memory(false); }
};

enum class Grant { real_time, refused };

// The priority of a programming operation, as ChipOperations sets it up.
class Raised {
public:
    explicit Raised(Grant grant)
        : priority_(grant == Grant::real_time ? std::make_unique<ops::LinuxProcessPriority>()
                                              : std::make_unique<ops::LinuxProcessPriority>(refused_))
    {
        priority_->raise();
        granted_ = priority_->raise_real_time();
    }
    ~Raised() { priority_->lower(); }
    bool granted() const { return granted_; }

private:
    RealTimeRefused refused_;
    std::unique_ptr<ops::LinuxProcessPriority> priority_;
    bool granted_ = false;
};

// Every core busy with a process of its own, at normal priority, for as
// long as this lives.
class Load {
public:
    explicit Load(bool on)
    {
        if (!on)
            return;
        const unsigned n = std::max(1u, std::thread::hardware_concurrency());
        for (unsigned i = 0; i < n; ++i) {
            const pid_t pid = fork();
            if (pid == 0) {
                volatile unsigned long spin = 0;
                for (;;)
                    spin = spin + 1;
            }
            if (pid > 0)
                children_.push_back(pid);
        }
    }
    ~Load()
    {
        for (pid_t pid : children_)
            kill(pid, SIGKILL);
        for (pid_t pid : children_)
            waitpid(pid, nullptr, 0);
    }
    Load(const Load&) = delete;
    Load& operator=(const Load&) = delete;

private:
    std::vector<pid_t> children_;
};

// 512 random bytes into an erased 2764 in "1 ms/ 3x", the simulated board in
// this process on the real clock, as --sim-realtime runs it.
void run_in_process(benchmark::State& st, bool busy, Grant grant)
{
    core::RealClock clock;
    bench::BenchWorld w{clock, "2764", t2764};
    w.ops.selection().choose_mode(mode_1ms_3x);
    std::vector<double> ratios;
    bool granted = true;
    unsigned seed = 1;
    for (auto _ : st) {
        st.PauseTiming();
        w.board.chip()->uv_erase();
        w.board.events().clear();
        const auto image = random_bytes(seed++);
        for (std::int32_t a = 0; a < bytes; ++a)
            w.image.put_image_byte(a, image[static_cast<std::size_t>(a)]);
        w.op.tag = core::OperationState::running;
        st.ResumeTiming();
        ops::ProgramResult r{};
        {
            Load load(busy);
            Raised raised(grant);
            granted = raised.granted();
            r = w.ops.programmer().program_range(0, bytes - 1);
        }
        st.PauseTiming();
        w.op.tag = core::OperationState::idle;
        if (r != ops::ProgramResult::Verified)
            st.SkipWithError("programming failed");
        collect_ratios(w.board.events().pulses(), ratios);
        st.ResumeTiming();
    }
    report(st, ratios);
    st.counters["real_time"] = granted ? 1 : 0;
    if (!granted) {
        static bool shown = false;
        if (!shown) {
            std::string text = ops::real_time_refused_text(ops::running_program_path());
            std::replace(text.begin(), text.end(), '\r', '\n');
            std::fprintf(stderr, "notice:\n%s\n", text.c_str());
        }
        shown = true;
    }
}

// The pulse log of a port server's board, from its register trace: each
// write played into a fresh board at the time the server made it.
void replay_pulses(const fs::path& trace, std::vector<double>& ratios)
{
    core::VirtualClock clock;
    sim::BoardConfig config;
    config.access_time = Duration{0};
    sim::Board board(clock, config);
    board.insert(sim::make_chip("2764"));
    std::ifstream in(trace);
    sim::for_each_traced_write(in, [&](const sim::TracedWrite& w) {
        clock.sleep_until(w.at);
        board.write(w.address, w.value);
    });
    collect_ratios(board.events().pulses(), ratios);
}

// The same through brennix-portsim as a port server: every read a round
// trip through a pipe, the writes in between kept back and handed on.
void run_through_port_server(benchmark::State& st)
{
    const fs::path trace =
        fs::temp_directory_path() / ("brennix-pulse-trace-" + std::to_string(getpid()) + ".log");
    std::vector<double> ratios;
    unsigned seed = 1;
    for (auto _ : st) {
        st.PauseTiming();
        bench::QuietHost host;
        setup::PortOptions options;
        options.port = port::parse_port_option("exec:" + portsim_path +
                                               " --sim-chip 2764 --trace " + trace.string());
        ops::ProgramResult r{};
        {
            setup::PortWorld world(options, host);
            world.activate();
            core::AppState state;
            core::OperationState op;
            link::Link link(world.io(), world.clock(), state);
            buffer::ImageBuffer image(state, host, op);
            bench::SteadyPriority steady;
            ops::ChipOperations ops(link, image, state, host, op, world.clock(), steady);
            state.image_buffer.create();
            link.set_port_base(0x378);
            ops.selection().choose_type(t2764);
            ops.selection().choose_mode(mode_1ms_3x);
            link.link_idle(host);
            const auto bytes_in = random_bytes(seed++);
            for (std::int32_t a = 0; a < bytes; ++a)
                image.put_image_byte(a, bytes_in[static_cast<std::size_t>(a)]);
            op.tag = core::OperationState::running;
            st.ResumeTiming();
            {
                Raised raised(Grant::real_time);
                r = ops.programmer().program_range(0, bytes - 1);
            }
            st.PauseTiming();
            op.tag = core::OperationState::idle;
            world.deactivate();
        }
        if (r != ops::ProgramResult::Verified)
            st.SkipWithError("programming failed");
        replay_pulses(trace, ratios);
        st.ResumeTiming();
    }
    std::error_code ec;
    fs::remove(trace, ec);
    report(st, ratios);
}

enum class Variant { sim, portsim, busy_real_time, busy_refused };

void BM_Ops_PulsePrecision(benchmark::State& st, Variant variant)
{
    switch (variant) {
    case Variant::sim: run_in_process(st, false, Grant::real_time); break;
    case Variant::portsim: run_through_port_server(st); break;
    case Variant::busy_real_time: run_in_process(st, true, Grant::real_time); break;
    case Variant::busy_refused: run_in_process(st, true, Grant::refused); break;
    }
}
BENCHMARK_CAPTURE(BM_Ops_PulsePrecision, sim, Variant::sim)
    ->Unit(benchmark::kSecond)->UseRealTime()->Iterations(3);
BENCHMARK_CAPTURE(BM_Ops_PulsePrecision, portsim, Variant::portsim)
    ->Unit(benchmark::kSecond)->UseRealTime()->Iterations(3);
BENCHMARK_CAPTURE(BM_Ops_PulsePrecision, busy_real_time, Variant::busy_real_time)
    ->Unit(benchmark::kSecond)->UseRealTime()->Iterations(3);
BENCHMARK_CAPTURE(BM_Ops_PulsePrecision, busy_refused, Variant::busy_refused)
    ->Unit(benchmark::kSecond)->UseRealTime()->Iterations(3);

}  // namespace
