#include <benchmark/benchmark.h>

#include "AllocationCounter.h"
#include "core/UserHost.h"
#include "port/LinuxPlatform.h"
#include "port/MemoryBackend.h"
#include "port/TPortIO.h"

using namespace brennix;

namespace {

// A host nobody looks at: the benchmarks show no boxes.
class SilentHost final : public core::UserHost {
public:
    core::Answer message_box(core::BoxKind, std::string_view, std::string_view, core::Buttons) override
    {
        return core::Answer::Ok;
    }
    std::optional<std::string> input_box(std::string_view, std::string_view, std::string_view) override
    {
        return std::nullopt;
    }
    std::optional<std::string> open_file_dialog(const core::FileDialogRequest&) override { return std::nullopt; }
    std::optional<std::string> save_file_dialog(const core::FileDialogRequest&) override { return std::nullopt; }
    void set_status_panel(int, std::string_view) override {}
    void set_gauge(int) override {}
    void set_offset_figure(std::string_view) override {}
    void beep(core::Sound) override {}
    void repaint_image() override {}
    void set_command_enabled(std::string_view, bool) override {}
    void process_events() override {}
};

void report_allocations(benchmark::State& state, std::uint64_t before)
{
    const auto pairs = static_cast<double>(state.iterations());
    state.counters["allocs_per_pair"] =
        pairs > 0 ? static_cast<double>(bench::allocation_count() - before) / pairs : 0.0;
}

// The link's inner loop: one register written, one read, in fast mode.
void BM_PortIO_DirectByteAccess(benchmark::State& state)
{
    port::MemoryBackend ports;
    port::LinuxPlatform platform(ports);
    SilentHost host;
    port::PortIOErrorTexts errors;
    port::TPortIO io(platform, host, errors);
    io.SetIOactive(true);
    io.SetIOFastmode(true);
    if (!io.DirectAccess()) {
        state.SkipWithError("direct access not granted");
        return;
    }
    std::uint8_t v = 0;
    const std::uint64_t before = bench::allocation_count();
    for (auto _ : state) {
        io.WritePortByte(0x378, v);
        v = static_cast<std::uint8_t>(io.ReadPortByte(0x378) + 1);
        benchmark::DoNotOptimize(v);
    }
    report_allocations(state, before);
}
BENCHMARK(BM_PortIO_DirectByteAccess);

// The same pair on the port itself, as the yardstick.
void BM_PortIO_RawCall(benchmark::State& state)
{
    port::MemoryBackend memory;
    port::PortBackend* ports = &memory;
    benchmark::DoNotOptimize(ports);  // reached through the interface, as the component does
    std::uint8_t v = 0;
    const std::uint64_t before = bench::allocation_count();
    for (auto _ : state) {
        ports->outb(0x378, v);
        v = static_cast<std::uint8_t>(ports->inb(0x378) + 1);
        benchmark::DoNotOptimize(v);
    }
    report_allocations(state, before);
}
BENCHMARK(BM_PortIO_RawCall);

// Without fast mode: each access one decoded control request.
void BM_PortIO_RequestByteAccess(benchmark::State& state)
{
    port::MemoryBackend ports;
    port::LinuxPlatform platform(ports);
    SilentHost host;
    port::PortIOErrorTexts errors;
    port::TPortIO io(platform, host, errors);
    io.SetIOactive(true);
    std::uint8_t v = 0;
    const std::uint64_t before = bench::allocation_count();
    for (auto _ : state) {
        io.WritePortByte(0x378, v);
        v = static_cast<std::uint8_t>(io.ReadPortByte(0x378) + 1);
        benchmark::DoNotOptimize(v);
    }
    report_allocations(state, before);
}
BENCHMARK(BM_PortIO_RequestByteAccess);

}  // namespace
