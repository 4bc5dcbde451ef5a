// Whole brennix-cli processes, measured in wall time as a user would feel them.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "files/IntelHex.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

const std::string cli_path = BRENNIX_BINARY_DIR "/bin/brennix-cli";

struct ScratchDir {
    // The process id in the name keeps two benchmark runs at the same time out of each other's
    // files.
    fs::path path = fs::temp_directory_path() / ("brennix-bench-" + std::to_string(getpid()));
    ScratchDir() { fs::create_directories(path); }
    ~ScratchDir()
    {
        // The overload with an error code reports a failed removal there instead of throwing out
        // of a destructor.
        std::error_code ec;
        fs::remove_all(path, ec);
    }
};

const fs::path& scratch()
{
    // Created on the first call and removed, with all files in it, when the process exits
    // normally.
    static ScratchDir dir;
    return dir.path;
}

// Runs a command with its output thrown away; answers its exit status.
int run(std::vector<std::string> argv)
{
    // The pointers lead into the strings of argv, which is taken by value because the spawn call
    // wants writable char pointers. The list must end with a null pointer.
    std::vector<char*> args;
    for (auto& a : argv)
        args.push_back(a.data());
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    // A name without a slash, such as objcopy, is looked up in PATH. Failure comes back as the
    // return value, not through errno.
    int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    // A child ended by a signal has no exit status and gives -1, so measure treats it as failed
    // too.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

const fs::path& hex_1mb()
{
    static fs::path file = [] {
        std::vector<std::uint8_t> image(0x100000);
        // The i >> 9 term shifts the pattern every 512 bytes: byte 0 is 0, but byte 512 is 512 *
        // 131 + 1, which is 1 after the cast.
        for (std::size_t i = 0; i < image.size(); ++i)
            image[i] = static_cast<std::uint8_t>(i * 131 + (i >> 9));
        fs::path p = scratch() / "image.hex";
        // The temporary stream is closed at the end of this statement, so the file is complete
        // before a child process opens it.
        std::ofstream(p, std::ios::binary) << brennix::files::write_intel_hex(image, 0);
        return p;
    }();
    return file;
}

void measure(benchmark::State& state, const std::vector<std::string>& argv)
{
    for (auto _ : state) {
        if (run(argv) != 0) {
            state.SkipWithError(("failed: " + argv[0]).c_str());
            return;
        }
    }
}

void BM_Cli_Read2716Sim(benchmark::State& state)
{
    measure(state, {cli_path, "read", (scratch() / "2716.bin").string(), "--port", "sim", "--type",
                    "2716", "--yes"});
}
BENCHMARK(BM_Cli_Read2716Sim)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_Cli_ConvertIntelHex1MB(benchmark::State& state)
{
    // The arguments are built before measure starts its loop, so generating the hex file on first
    // use is not timed.
    measure(state, {cli_path, "convert", hex_1mb().string(), (scratch() / "cli.bin").string()});
}
BENCHMARK(BM_Cli_ConvertIntelHex1MB)->UseRealTime()->Unit(benchmark::kMillisecond);

// The same conversion by binutils, side by side.
void BM_Objcopy_IntelHex1MB(benchmark::State& state)
{
    measure(state, {"objcopy", "-I", "ihex", "-O", "binary", hex_1mb().string(),
                    (scratch() / "objcopy.bin").string()});
}
BENCHMARK(BM_Objcopy_IntelHex1MB)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
