/*
 * Times whole chip operations on the simulated board: reading a 27512 and programming 256 bytes of
 * a 2764. The read uses virtual time, so the measured time is pure computation, and the virtual
 * clock gives the board's time separately. The programming uses the real clock behind
 * WaitCountingClock, and its counters set the elapsed time against the waits that were asked for.
 */
#include <benchmark/benchmark.h>

#include "BenchWorld.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/Clock.h"
#include "core/RealClock.h"
#include "ops/ChipOperations.h"

namespace {

using namespace brennix;
using bench::BenchWorld;

// Forwards to another clock and adds up every wait asked of it: the
// programming pulses, the link's busy loops and the port accesses' own time.
class WaitCountingClock final : public core::Clock {
public:
    explicit WaitCountingClock(core::Clock& inner) : inner_(inner) {}

    Duration now() const override { return inner_.now(); }
    void sleep_ms(std::uint32_t ms) override
    {
        asked += std::chrono::milliseconds(ms);
        slept += std::chrono::milliseconds(ms);
        inner_.sleep_ms(ms);
    }
    void sleep_until(Duration deadline) override
    {
        // Only the time still left counts. A deadline of 10 ms adds 3 ms when it is now 7 ms, and
        // nothing when it is 12 ms.
        const Duration left = deadline - inner_.now();
        if (left > Duration::zero()) {
            asked += left;
            slept += left;
        }
        inner_.sleep_until(deadline);
    }
    void delay_loop(std::int32_t n) override
    {
        // Without the check a negative count would be subtracted from the total.
        if (n > 0)
            asked += core::delay_count_duration * n;
        inner_.delay_loop(n);
    }
    void elapse(Duration d) override
    {
        asked += d;
        inner_.elapse(d);
    }

    // asked takes in every kind of wait, slept only the two sleep calls, so slept never exceeds
    // asked.
    Duration asked{0};
    Duration slept{0};

private:
    core::Clock& inner_;
};

void BM_Ops_Read27512(benchmark::State& st)
{
    core::VirtualClock clock;
    BenchWorld w{clock, "27512", 10};
    std::vector<std::uint8_t> bytes(0x10000);
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<std::uint8_t>(i * 7 + 3);
    w.board.chip()->load(bytes);
    // Taken after the world is built and the chip loaded, so that virtual time spent on setup is
    // left out.
    const auto start = clock.now();
    for (auto _ : st) {
        if (w.ops.Action_EP_Lesen() != ops::Outcome::Passed)
            st.SkipWithError("read failed");
        benchmark::DoNotOptimize(w.state.image_buffer.bytes.data());
    }
    st.SetItemsProcessed(st.iterations() * static_cast<std::int64_t>(bytes.size()));
    // What the same read takes on a real board with its port access times.
    st.counters["board_s_per_read"] = benchmark::Counter(
        std::chrono::duration<double>(clock.now() - start).count() / static_cast<double>(st.iterations()));
}
BENCHMARK(BM_Ops_Read27512)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

void BM_Ops_ProgramRealClock(benchmark::State& st)
{
    core::RealClock real;
    WaitCountingClock clock{real};
    BenchWorld w{clock, "2764", 4};
    w.ops.selection().choose_mode(5);  // "Quick"
    // Addresses 0 to 255 XORed with a constant give every byte value exactly once, 0xFF among
    // them.
    for (std::int32_t a = 0; a < 256; ++a)
        w.image.put_image_byte(a, static_cast<std::uint8_t>(a ^ 0x5A));

    std::chrono::nanoseconds wall{0};
    core::Clock::Duration asked{0};
    core::Clock::Duration slept{0};
    for (auto _ : st) {
        st.PauseTiming();
        // Programming an EPROM can only clear bits, so without erasing, later passes would find
        // their data already there.
        w.board.chip()->uv_erase();
        clock.asked = {};
        clock.slept = {};
        // program_range is called directly here, so the benchmark sets the running tag itself and
        // puts it back to idle afterwards.
        w.op.tag = core::OperationState::running;
        st.ResumeTiming();

        // Measured separately so that wall spans just the call whose waits were added up in
        // clock.asked, without the cost of pausing and resuming.
        const auto t0 = std::chrono::steady_clock::now();
        const auto r = w.ops.programmer().program_range(0, 255);
        wall += std::chrono::steady_clock::now() - t0;

        st.PauseTiming();
        w.op.tag = core::OperationState::idle;
        if (r != ops::ProgramResult::Verified)
            st.SkipWithError("programming failed");
        asked += clock.asked;
        slept += clock.slept;
        st.ResumeTiming();
    }
    // Divides bare tick counts, so both durations must have the same unit. 300 ms over 250 ms
    // gives 1.2; a zero divisor gives 0.
    const auto ratio = [](auto a, auto b) {
        return b.count() > 0 ? static_cast<double>(a.count()) / static_cast<double>(b.count()) : 0.0;
    };
    st.counters["wall_over_asked"] = ratio(wall, asked);
    // The pulses alone, without the port accesses and busy loops around them.
    st.counters["wall_over_sleeps"] = ratio(wall, slept);
    st.counters["sleeps_ms"] =
        std::chrono::duration<double, std::milli>(slept).count() / static_cast<double>(st.iterations());
}
// Real time is used because a sleeping process consumes hardly any processor time.
BENCHMARK(BM_Ops_ProgramRealClock)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace
