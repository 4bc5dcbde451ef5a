/*
 * Times the text formats in memory, without the disk: parsing Intel HEX and S-records, and writing
 * Intel HEX. The load benchmarks make their text once from full_image, then parse and place it in
 * every iteration.
 */
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/MemoryStream.h"
#include "files/IntelHex.h"
#include "files/SRecord.h"

namespace {

using namespace brennix::files;
constexpr std::size_t image_size = brennix::core::MemoryStream::image_size;

// A fixed start value gives the same bytes, and so the same text, on every run.
std::vector<std::uint8_t> full_image()
{
    std::vector<std::uint8_t> bytes(image_size);
    std::uint32_t x = 0x12345678;
    for (auto& b : bytes) {
        x = x * 1664525 + 1013904223;
        // The top byte is taken because the low bits of such a generator repeat quickly; the
        // lowest one merely alternates between 0 and 1.
        b = static_cast<std::uint8_t>(x >> 24);
    }
    return bytes;
}

// Parse a 1 MB image's Intel HEX file (16-byte records, as toolchains write
// it) and place it into the image: what a load does after reading the file.
void BM_Files_IntelHexLoad1MB(benchmark::State& state)
{
    const std::string text = write_intel_hex(full_image(), 0);
    std::vector<std::uint8_t> image(image_size);
    for (auto _ : state) {
        const ImageData data = read_intel_hex(text);
        data.place(image, 0);
        benchmark::DoNotOptimize(image.data());
        benchmark::ClobberMemory();
    }
    // The rate counts characters of text, not image bytes. Each data byte takes two hex digits
    // plus its share of the record's framing, so the text is over twice the image's size.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_Files_IntelHexLoad1MB)->Unit(benchmark::kMillisecond);

void BM_Files_SRecordLoad1MB(benchmark::State& state)
{
    const std::string text = write_srecord(full_image(), 0);
    std::vector<std::uint8_t> image(image_size);
    for (auto _ : state) {
        const ImageData data = read_srecord(text);
        data.place(image, 0);
        benchmark::DoNotOptimize(image.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_Files_SRecordLoad1MB)->Unit(benchmark::kMillisecond);

void BM_Files_IntelHexWrite1MB(benchmark::State& state)
{
    const std::vector<std::uint8_t> image = full_image();
    for (auto _ : state) {
        std::string text = write_intel_hex(image, 0);
        benchmark::DoNotOptimize(text.data());
    }
}
BENCHMARK(BM_Files_IntelHexWrite1MB)->Unit(benchmark::kMillisecond);

}  // namespace
