#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "core/RealClock.h"

namespace {

// A programming pulse: one real 1 ms sleep, timed from outside the clock.
void BM_Clock_Sleep1ms(benchmark::State& state)
{
    brennix::core::RealClock clock;
    std::vector<double> ms;
    ms.reserve(static_cast<std::size_t>(state.max_iterations));
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        clock.sleep_ms(1);
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        state.SetIterationTime(took.count());
        ms.push_back(took.count() * 1e3);
    }
    if (ms.empty())
        return;
    std::sort(ms.begin(), ms.end());
    state.counters["median_ms"] = ms[ms.size() / 2];
    state.counters["min_ms"] = ms.front();
    state.counters["p99_ms"] = ms[ms.size() * 99 / 100];
}
BENCHMARK(BM_Clock_Sleep1ms)->UseManualTime()->Iterations(500)->Unit(benchmark::kMillisecond);

// The shortest busy wait of the link, 16 counts of at least 20 ns.
void BM_Clock_DelayLoop16(benchmark::State& state)
{
    brennix::core::RealClock clock;
    for (auto _ : state)
        clock.delay_loop(16);
}
BENCHMARK(BM_Clock_DelayLoop16);

}  // namespace
