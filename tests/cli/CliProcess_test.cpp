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

pid_t spawn(std::vector<std::string> args, const std::string& err_file = "/dev/null")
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
    posix_spawn_file_actions_addopen(&actions, 2, err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    pid_t pid = -1;
    int rc = posix_spawn(&pid, cli_path.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : -1;
}

}  // namespace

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

// What the user sees on the terminal when the port server is missing: the
// component's box once, the German reason once, exit code 3.
TEST(CliProcess, AMissingPortServerIsExplainedOnceOnStandardError)
{
    const auto err = std::filesystem::temp_directory_path() /
                     ("brennix-stderr-" + std::to_string(getpid()) + ".txt");
    pid_t pid = spawn({"detect", "--port", "unix:/nonexistent"}, err.string());
    ASSERT_GT(pid, 0);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 3);
    std::ifstream in(err);
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::filesystem::remove(err);
    EXPECT_EQ(text,
              "PortIO1 Component - Error: Could not start driver. Something wrong !\n"
              "Please, check your path or filename\n"
              "brennix-cli: Kein Zugang zum Druckerport:\n"
              "Portserver unix:/nonexistent: Datei oder Verzeichnis nicht vorhanden. Abhilfe: unter "
              "diesem Pfad ist kein Socket; den Portserver starten oder den Pfad prüfen.\n");
}
