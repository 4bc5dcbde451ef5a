/*
 * Times the grid model's fill, copy and move on a 1 MB image, with a bare memset as the yardstick
 * for the fill. The grid works on a MemoryStream it is given by address, so the stream is created
 * first and must outlive the grid's use.
 */
#include <benchmark/benchmark.h>

#include "QuietHost.h"

#include <cstring>
#include <optional>
#include <string>

#include "buffer/HexGridModel.h"
#include "core/MemoryStream.h"
#include "core/UserHost.h"

namespace {

using namespace brennix;

constexpr auto image_size = static_cast<std::int64_t>(core::MemoryStream::image_size);

// The fill that runs at start-up and on every clear.
void BM_Buffer_Fill1MB(benchmark::State& state)
{
    bench::QuietHost window;
    core::MemoryStream image;
    image.create();
    buffer::HexGridModel grid(window);
    grid.SetStream(&image);
    std::uint8_t v = 0;
    for (auto _ : state) {
        // The end address is the last byte filled, hence the size minus one. The value changes
        // with each pass and wraps from 255 to 0, so a pass does not just store what is already
        // there.
        grid.FillRange(0, static_cast<std::int32_t>(image_size - 1), ++v);
        benchmark::DoNotOptimize(image.bytes.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * image_size);
}
BENCHMARK(BM_Buffer_Fill1MB);

// What the fill is measured against.
void BM_Buffer_Memset1MB(benchmark::State& state)
{
    core::MemoryStream image;
    image.create();
    std::uint8_t v = 0;
    for (auto _ : state) {
        std::memset(image.bytes.data(), ++v, image.bytes.size());
        benchmark::DoNotOptimize(image.bytes.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * image_size);
}
BENCHMARK(BM_Buffer_Memset1MB);

// Half the image copied and moved into the other half.
void BM_Buffer_CopyMove512KB(benchmark::State& state)
{
    bench::QuietHost window;
    core::MemoryStream image;
    image.create();
    buffer::HexGridModel grid(window);
    grid.SetStream(&image);
    constexpr std::int32_t half = 0x80000;
    for (auto _ : state) {
        // The source is 0 to 0x7FFFF and the target starts at 0x80000, so the two halves touch but
        // do not overlap.
        grid.CopyRange(0, half - 1, half);
        grid.MoveRange(0, half - 1, half);
        benchmark::ClobberMemory();
    }
    // Two operations of 0x80000 bytes make 0x100000, one whole image per iteration.
    state.SetBytesProcessed(state.iterations() * image_size);
}
BENCHMARK(BM_Buffer_CopyMove512KB);

}  // namespace
