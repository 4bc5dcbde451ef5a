/*
 * Runs the packaged bash completion in a real bash and compares what it offers with expected word
 * lists. offered() writes a small script that sets the completion variables, calls the completion
 * function and prints its replies; the test feeds it a table of partly typed command lines.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// What bash offers after the words typed so far (the last one is the word
// being completed), with the completion file the package installs.
std::string offered(const std::vector<std::string>& typed)
{
    std::string words = "'" BRENNIX_BINARY_DIR "/bin/brennix-cli'";
    for (const std::string& w : typed)
        words += " '" + w + "'";
    // The process id keeps test processes running at the same time from overwriting each other's
    // script.
    const std::string script_path =
        std::filesystem::temp_directory_path() / ("brennix-completion-" + std::to_string(getpid()));
    // The unnamed stream is closed at the end of this statement, so the script is complete before
    // bash reads it. COMP_WORDS starts with the program, so typed.size() is the index of the last
    // word: for "read" and "--ty" it is 2.
    std::ofstream(script_path) << "source '" BRENNIX_SOURCE_DIR "/packaging/completion/brennix-cli'\n"
                               << "COMP_WORDS=(" << words << ")\n"
                               << "COMP_CWORD=" << typed.size() << "\n"
                               << "_brennix_cli\n"
                               << "echo \"${COMPREPLY[*]}\"\n";
    std::string out;
    // Without its startup files bash does not pick up the user's own settings, which could change
    // the replies.
    if (FILE* pipe = popen(("bash --norc --noprofile '" + script_path + "' </dev/null").c_str(), "r")) {
        char buf[512];
        std::size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0)
            out.append(buf, n);
        pclose(pipe);
    }
    std::filesystem::remove(script_path);
    if (!out.empty() && out.back() == '\n')
        out.pop_back();
    return out;
}

TEST(Completion, CommandsOptionsTypesAndPortChoices)
{
    struct Case {
        std::vector<std::string> typed;
        std::string expected;
    };
    // An empty last word asks for everything possible at that place. The "2764" case checks that
    // options and their values before the command are passed over.
    const Case cases[] = {
        {{""}, "detect list read blank verify bittest checksum program byte erase convert selftest"},
        {{"ve"}, "verify"},
        {{"read", "--ty"}, "--type"},
        {{"read", "--sim-"}, "--sim-base --sim-chip --sim-image --sim-persist --sim-realtime "
                             "--sim-fault"},
        {{"read", "--type", "2725"}, "27256 27256A"},
        {{"program", "--type", "28C"}, "28C64 28C256 28C512"},
        {{"read", "--port", ""}, "auto ppdev devport direct sim exec: unix:"},
        {{"read", "--port", "e"}, "exec:"},
        {{"read", "--format", ""}, "bin hex srec"},
        {{"detect", "--sim-fault", "w"}, "weak-cells"},
        {{"--port", "sim", "--type", "2764", "b"}, "blank bittest byte"},
        {{"--", "-"}, ""},
    };
    for (const Case& c : cases) {
        std::string shown;
        for (const std::string& w : c.typed)
            shown += "[" + w + "]";
        SCOPED_TRACE(shown);
        EXPECT_EQ(offered(c.typed), c.expected);
    }
}

}  // namespace
