/*
 * Runs the two built programs through the shell in a temporary folder and checks their exit codes
 * and printed text, standard error included. Both must answer their version exactly and treat "--"
 * as the end of their options.
 */
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "support/TempDir.h"

namespace {

namespace fs = std::filesystem;

// A code of -1 means the shell could not be started or did not exit normally.
struct Outcome {
    int code = -1;
    std::string output;  // standard output and error
};

// Runs a shell command line in `folder` and takes what it prints.
Outcome run_in(const fs::path& folder, const std::string& command)
{
    // The parentheses put a whole pipeline under the redirections. A program that asks for input
    // meets its end at once, unless the command itself pipes something in.
    const std::string line = "cd '" + folder.string() + "' && (" + command + ") 2>&1 </dev/null";
    Outcome r;
    FILE* pipe = popen(line.c_str(), "r");
    if (pipe == nullptr)
        return r;
    char buf[512];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0)
        r.output.append(buf, n);
    // The output is read to its end first, so the program cannot block on a full pipe while it is
    // waited for.
    const int status = pclose(pipe);
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

const std::string bin = BRENNIX_BINARY_DIR "/bin/";

// The path is initialised from the directory object, so that member must stay declared first.
struct Folder {
    brennix::testkit::TempDir dir;
    fs::path path = dir.path();
};

TEST(CliConventions, BothProgramsTellTheirVersion)
{
    Folder f;
    struct Case {
        const char* command;
        const char* output;
    };
    for (const Case& c : {Case{"brennix-cli --version", "brennix-cli 1.0.76\n"},
                          Case{"brennix-portsim --version", "brennix-portsim 1.0.76\n"}}) {
        SCOPED_TRACE(c.command);
        const Outcome r = run_in(f.path, bin + c.command);
        EXPECT_EQ(r.code, 0);
        EXPECT_EQ(r.output, c.output);
    }
}

// After "--" every word is a command or a file, however it starts.
TEST(CliConventions, DoubleDashEndsTheOptions)
{
    Folder f;
    // The first --yes is the option, the one after "--" names the output file.
    const Outcome reading = run_in(f.path, bin + "brennix-cli read --port sim --type 2764 --yes -- --yes.bin");
    EXPECT_EQ(reading.code, 0) << reading.output;
    ASSERT_TRUE(fs::exists(f.path / "--yes.bin"));
    EXPECT_EQ(fs::file_size(f.path / "--yes.bin"), 8192u);

    const Outcome command = run_in(f.path, bin + "brennix-cli -- --version");
    EXPECT_EQ(command.code, 1);
    EXPECT_NE(command.output.find("Unbekannter Befehl \"--version\"."), std::string::npos)
        << command.output;

    // The port server takes no words: "--" may end its options, nothing may follow.
    const Outcome extra = run_in(f.path, bin + "brennix-portsim -- --sim-chip");
    EXPECT_EQ(extra.code, 1);
    EXPECT_NE(extra.output.find("überzähliges Argument --sim-chip"), std::string::npos)
        << extra.output;
    const Outcome ended = run_in(f.path, "echo 'R 0379' | " + bin + "brennix-portsim --");
    EXPECT_EQ(ended.code, 0);
    EXPECT_EQ(ended.output, "FF\n");
}

}  // namespace
