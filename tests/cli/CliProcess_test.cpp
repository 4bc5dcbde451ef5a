#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

const std::string cli_path = BRENNIX_BINARY_DIR "/bin/brennix-cli";

pid_t spawn(std::vector<std::string> args)
{
    args.insert(args.begin(), cli_path);
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    int rc = posix_spawn(&pid, cli_path.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : -1;
}

// Runs a /bin/sh script in which "$0" is brennix-cli; answers its exit code.
int shell(const std::string& script)
{
    std::vector<std::string> args = {"sh", "-c", script, cli_path};
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, "/bin/sh", nullptr, nullptr, argv.data(), environ) != 0)
        return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

std::string contents(const std::filesystem::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

// The shell's redirections and pipes are written into, in order: a log
// opened for appending keeps what it had, a pipe gets the whole chip.
TEST(CliProcess, StandardOutputRedirectionsAndPipesAreWrittenInto)
{
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("brennix-shell-" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    std::string chip(2048, '\0');
    for (std::size_t i = 0; i < chip.size(); ++i)
        chip[i] = static_cast<char>(i * 7 + 3);
    std::ofstream(dir / "chip.bin", std::ios::binary) << chip;
    std::ofstream(dir / "in.bin", std::ios::binary) << "ABC";
    std::ofstream(dir / "log") << "old\n";

    EXPECT_EQ(shell("cd '" + dir.string() + "' && \"$0\" convert in.bin /dev/stdout >> log 2>/dev/null && "
                    "\"$0\" convert in.bin - --format hex >> log 2>/dev/null"),
              0);
    EXPECT_EQ(contents(dir / "log"), "old\nABC:0300000041424337\n:00000001FF\n");

    const std::string sim = " --port sim --type 2716 --yes --sim-image chip.bin 2>/dev/null";
    EXPECT_EQ(shell("cd '" + dir.string() + "' && \"$0\" read /dev/stdout" + sim + " | cat > piped.bin"), 0);
    EXPECT_EQ(contents(dir / "piped.bin"), chip);
    EXPECT_EQ(shell("cd '" + dir.string() + "' && \"$0\" read -" + sim + " | cat > dash.bin"), 0);
    EXPECT_EQ(contents(dir / "dash.bin"), chip);
    EXPECT_FALSE(fs::exists(dir / "-"));
    fs::remove_all(dir);
}

// Ctrl+C reaches a running operation through the signal handler and ends the
// process with exit code 4 instead of killing it mid-pulse.
TEST(CliProcess, CtrlCDuringARealTimeReadEndsWithFour)
{
    // A 64 KB read at a real board's pace runs for many seconds.
    // An aborted read saves nothing, so the file is never created.
    const auto out = std::filesystem::temp_directory_path() /
                     ("brennix-sigint-" + std::to_string(getpid()) + ".bin");
    pid_t pid = spawn({"read", out.string(), "--port", "sim", "--type", "27512", "--yes",
                       "--sim-realtime"});
    ASSERT_GT(pid, 0);
    // Detection alone sleeps a second; interrupt during the read after it.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    ASSERT_EQ(kill(pid, SIGINT), 0);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status)) << "killed by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WEXITSTATUS(status), 4);
    EXPECT_FALSE(std::filesystem::exists(out));
}
