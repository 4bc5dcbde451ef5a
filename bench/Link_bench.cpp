/*
 * Separates the link's own cost from that of the port calls it makes. One benchmark times
 * read_byte itself; the other records the accesses of a single read_byte and replays them through
 * the same kind of TPortIO without the link. Both report port_accesses per iteration, which shows
 * whether the two really did the same amount of port work.
 */
#include <benchmark/benchmark.h>

#include "QuietHost.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "AllocationCounter.h"
#include "core/AppState.h"
#include "core/Clock.h"
#include "core/UserHost.h"
#include "link/Link.h"
#include "port/LinuxPlatform.h"
#include "port/MemoryBackend.h"
#include "port/TPortIO.h"

namespace {

using namespace brennix;

// The link on an in-process port in direct mode: what is measured is the
// link's own work per port access. Virtual time, so the delay loops cost
// only their call.
struct LinkWorld {
    // Each member is built from ones above it: platform from ports, io from platform, host and
    // errors, link from io, clock and state. Reordering them would hand out references to objects
    // not yet constructed.
    port::MemoryBackend ports;
    port::LinuxPlatform platform{ports};
    bench::QuietHost host;
    port::PortIOErrorTexts errors;
    port::TPortIO io{platform, host, errors};
    core::VirtualClock clock;
    core::AppState state;
    link::Link link{io, clock, state};

    LinkWorld()
    {
        io.SetIOactive(true);
        io.SetIOFastmode(true);
        state.type_index = 8;  // 27256
        link.set_port_base(0x378);
    }
    std::uint64_t accesses() const { return ports.reads + ports.writes; }
};

constexpr std::int32_t bench_address = 0x1A5C;

// One port access as the link made it.
struct Access {
    bool write;
    std::uint16_t port;
    std::uint8_t value;
};

// Remembers the accesses of one read_byte so that the baseline can make the
// very same calls.
class RecordingBackend final : public port::PortBackend {
public:
    std::uint8_t inb(std::uint16_t port) override
    {
        // A read is logged with value 0, since the replay uses only its port. Once the log is
        // full, further accesses still work but are no longer recorded.
        if (count < log.size())
            log[count++] = {false, port, 0};
        return memory[port];
    }
    void outb(std::uint16_t port, std::uint8_t value) override
    {
        if (count < log.size())
            log[count++] = {true, port, value};
        memory[port] = value;
    }
    bool grant_direct_access(bool) override { return true; }

    // One byte for each of the 65536 port numbers, so a 16-bit port cannot index past the end. A
    // read returns the last value written to that port, or 0.
    std::array<std::uint8_t, 0x10000> memory{};
    std::array<Access, 1024> log{};
    std::size_t count = 0;
};

void BM_Link_ReadByte(benchmark::State& state)
{
    LinkWorld w;
    if (!w.io.DirectAccess()) {
        state.SkipWithError("the in-process port was not granted direct access");
        return;
    }
    // Allocations are counted over 1000 reads of their own, so that whatever the benchmark loop
    // allocates does not enter the figure.
    const std::uint64_t allocations_before = bench::allocation_count();
    for (int i = 0; i < 1000; ++i)
        benchmark::DoNotOptimize(w.link.read_byte(bench_address));
    const std::uint64_t allocations = bench::allocation_count() - allocations_before;

    // Read after those 1000 calls, so that only accesses from the timed loop are divided by the
    // iteration count.
    const std::uint64_t accesses_before = w.accesses();
    for (auto _ : state)
        benchmark::DoNotOptimize(w.link.read_byte(bench_address));
    const auto n = static_cast<double>(state.iterations());
    state.counters["port_accesses"] = static_cast<double>(w.accesses() - accesses_before) / n;
    state.counters["allocations_per_1000"] = static_cast<double>(allocations);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Link_ReadByte);

// The port calls of one read_byte, replayed in a plain loop: what the link
// would cost if its own work were free.
void BM_Link_RawAccesses(benchmark::State& state)
{
    // Declared outside the block because its log is still needed after the link and the port
    // component are gone.
    RecordingBackend recorder;
    {
        port::LinuxPlatform platform{recorder};
        bench::QuietHost host;
        port::PortIOErrorTexts errors;
        port::TPortIO io{platform, host, errors};
        io.SetIOactive(true);
        io.SetIOFastmode(true);
        core::VirtualClock clock;
        core::AppState app;
        app.type_index = 8;
        link::Link link{io, clock, app};
        link.set_port_base(0x378);
        // Drops anything the setup above may have logged, so the log starts with the first access
        // of read_byte.
        recorder.count = 0;
        link.read_byte(bench_address);
    }
    // Copies only the entries in use; the rest of the fixed array is zeros and would be replayed
    // as reads of port 0.
    std::vector<Access> accesses(recorder.log.begin(),
                                 recorder.log.begin() + static_cast<std::ptrdiff_t>(recorder.count));

    LinkWorld w;
    if (!w.io.DirectAccess()) {
        state.SkipWithError("the in-process port was not granted direct access");
        return;
    }
    const std::uint64_t accesses_before = w.accesses();
    for (auto _ : state) {
        // The replay goes through w.io and not straight to the backend, so the component's cost is
        // in both benchmarks and cancels out of the comparison.
        for (const Access& a : accesses) {
            if (a.write)
                w.io.WritePortByte(a.port, a.value);
            else
                benchmark::DoNotOptimize(w.io.ReadPortByte(a.port));
        }
    }
    const auto n = static_cast<double>(state.iterations());
    state.counters["port_accesses"] = static_cast<double>(w.accesses() - accesses_before) / n;
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Link_RawAccesses);

}  // namespace
