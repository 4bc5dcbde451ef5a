#include <benchmark/benchmark.h>

#include "QuietHost.h"

#include "AllocationCounter.h"
#include "core/UserHost.h"
#include "port/LinuxPlatform.h"
#include "port/MemoryBackend.h"
#include "port/TPortIO.h"

using namespace brennix;

namespace {

void report_allocations(benchmark::State& state, std::uint64_t before)
{
    const auto pairs = static_cast<double>(state.iterations());
    state.counters["allocs_per_pair"] =
        pairs > 0 ? static_cast<double>(bench::allocation_count() - before) / pairs : 0.0;
}

// One register written and read back per iteration, through whatever `p`
// is: the component, or the port itself.
template <typename Ports>
void write_read_pairs(benchmark::State& state, Ports& p)
{
    std::uint8_t v = 0;
    const std::uint64_t before = bench::allocation_count();
    for (auto _ : state) {
        if constexpr (requires { p.WritePortByte(0, 0); }) {
            p.WritePortByte(0x378, v);
            v = static_cast<std::uint8_t>(p.ReadPortByte(0x378) + 1);
        } else {
            p.outb(0x378, v);
            v = static_cast<std::uint8_t>(p.inb(0x378) + 1);
        }
        benchmark::DoNotOptimize(v);
    }
    report_allocations(state, before);
}

// The link's inner loop: one register written, one read, in fast mode.
void BM_PortIO_DirectByteAccess(benchmark::State& state)
{
    port::MemoryBackend ports;
    port::LinuxPlatform platform(ports);
    bench::QuietHost host;
    port::PortIOErrorTexts errors;
    port::TPortIO io(platform, host, errors);
    io.SetIOactive(true);
    io.SetIOFastmode(true);
    if (!io.DirectAccess()) {
        state.SkipWithError("direct access not granted");
        return;
    }
    write_read_pairs(state, io);
}
BENCHMARK(BM_PortIO_DirectByteAccess);

// The same pair on the port itself, as the yardstick.
void BM_PortIO_RawCall(benchmark::State& state)
{
    port::MemoryBackend memory;
    port::PortBackend* ports = &memory;
    benchmark::DoNotOptimize(ports);  // reached through the interface, as the component does
    write_read_pairs(state, *ports);
}
BENCHMARK(BM_PortIO_RawCall);

// Without fast mode: each access one decoded control request.
void BM_PortIO_RequestByteAccess(benchmark::State& state)
{
    port::MemoryBackend ports;
    port::LinuxPlatform platform(ports);
    bench::QuietHost host;
    port::PortIOErrorTexts errors;
    port::TPortIO io(platform, host, errors);
    io.SetIOactive(true);
    write_read_pairs(state, io);
}
BENCHMARK(BM_PortIO_RequestByteAccess);

}  // namespace
