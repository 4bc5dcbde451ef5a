/*
 * Times loading and saving a 1 MB file through BinaryFile, each next to bare system calls on the
 * same path and with the same size. Program holds the state, host and buffer that BinaryFile works
 * on. The four benchmarks share one path and remove the file at their end, so they have to run one
 * after another.
 */
#include <benchmark/benchmark.h>

#include "QuietHost.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "buffer/ImageBuffer.h"
#include "core/AppState.h"
#include "core/OperationState.h"
#include "core/UserHost.h"
#include "files/BinaryFile.h"

namespace {

using namespace brennix;
namespace fs = std::filesystem;

constexpr std::size_t one_mb = core::MemoryStream::image_size;

// Files go to memory-backed /dev/shm where there is one, so the numbers show
// this program's cost rather than the disk's; BRENNIX_BENCH_DIR overrides.
fs::path bench_file()
{
    // The order of preference is the environment variable, then /dev/shm, then the system's
    // temporary directory.
    if (const char* dir = std::getenv("BRENNIX_BENCH_DIR"))
        return fs::path(dir) / "brennix-bench.bin";
    if (fs::is_directory("/dev/shm"))
        return "/dev/shm/brennix-bench.bin";
    return fs::temp_directory_path() / "brennix-bench.bin";
}

// The members are initialised in the order they are declared. image takes state, user and
// operation, and file takes those and image and directory, so each must stay below what it refers
// to.
struct Program {
    core::AppState state;
    core::OperationState operation;
    bench::QuietHost user;
    buffer::ImageBuffer image{state, user, operation};
    files::DialogDirectory directory{"/"};
    files::BinaryFile file{state, user, operation, image, directory, [] { return true; }};

    explicit Program(const fs::path& path) : user(path.string())
    {
        state.image_buffer.create();
        image.clear_buffer();
        state.type_index = 27;  // 1 MB
        // The pattern is written after clear_buffer so that it is what the buffer holds when a
        // benchmark starts. Values are cut to a byte: index 37 gives 259, stored as 3.
        for (std::size_t i = 0; i < one_mb; ++i)
            state.image_buffer.bytes[i] = static_cast<std::uint8_t>(i * 7);
    }
};

void write_plain(const fs::path& path, const std::vector<std::uint8_t>& data)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    // A short write counts as a failure as well. The program aborts, because a file of the wrong
    // length would make the figures meaningless.
    if (fd < 0 || ::write(fd, data.data(), data.size()) != static_cast<ssize_t>(data.size()))
        std::abort();
    ::close(fd);
}

void BM_Files_Load1MB(benchmark::State& state)
{
    const fs::path path = bench_file();
    write_plain(path, std::vector<std::uint8_t>(one_mb, 0x5A));
    Program p(path);
    for (auto _ : state) {
        p.file.load_command();
        benchmark::DoNotOptimize(p.state.image_buffer.bytes.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(one_mb));
    fs::remove(path);
}
BENCHMARK(BM_Files_Load1MB);

void BM_Files_PlainRead1MB(benchmark::State& state)
{
    const fs::path path = bench_file();
    write_plain(path, std::vector<std::uint8_t>(one_mb, 0x5A));
    std::vector<std::uint8_t> data(one_mb);
    // Opening and closing are inside the loop, so each pass starts at offset 0 and pays for a
    // complete file access. The target vector is allocated once, outside the timing.
    for (auto _ : state) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0 || ::read(fd, data.data(), data.size()) != static_cast<ssize_t>(data.size()))
            std::abort();
        ::close(fd);
        benchmark::DoNotOptimize(data.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(one_mb));
    fs::remove(path);
}
BENCHMARK(BM_Files_PlainRead1MB);

// A save over an existing file: question answered, temporary file written,
// flushed and renamed.
void BM_Files_Save1MB(benchmark::State& state)
{
    const fs::path path = bench_file();
    Program p(path);
    // The file must exist before the first save, so that the first pass replaces a file just as
    // the later ones do.
    write_plain(path, std::vector<std::uint8_t>(one_mb, 0));
    for (auto _ : state)
        p.file.save_command(files::SaveMode::Save);
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(one_mb));
    fs::remove(path);
}
BENCHMARK(BM_Files_Save1MB);

void BM_Files_PlainWrite1MB(benchmark::State& state)
{
    const fs::path path = bench_file();
    // Built once before the loop, so only opening, truncating, writing and closing are timed.
    const std::vector<std::uint8_t> data(one_mb, 0x5A);
    for (auto _ : state)
        write_plain(path, data);
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(one_mb));
    fs::remove(path);
}
BENCHMARK(BM_Files_PlainWrite1MB);

}  // namespace
