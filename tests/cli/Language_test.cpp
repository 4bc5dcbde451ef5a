/*
 * Starts the built programs brennix-cli, brennix-portsim and brennix as child processes and
 * compares their exit code and printed text with what a given command line and environment should
 * bring. Each row of the two tables is a LanguageCase; the parameterised test hands its fields to
 * run, which spawns the program, drains its output through a pipe, reaps it and returns an Output.
 * The child gets its environment from the row and not from the person running the tests, so the
 * locale of the test machine cannot change a result. The programs must have been built before the
 * tests run.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <vector>

namespace {

struct Output {
    // Stays -1 when the program could not be started, and is -1 as well when a signal ended it.
    // The tables expect 0, 1 or 3, so either case fails the comparison.
    int exit = -1;
    // Both streams share one pipe, so the text holds them in the order in which the program wrote
    // them.
    std::string text;  // standard output and error as the user sees them
};

// Runs a program with exactly the environment given and collects what it
// writes; a program still running after 30 s is killed and the test fails.
Output run(const std::string& program, const std::vector<std::string>& args, const std::vector<std::string>& environment)
{
    // Owns the characters that argv points at. The pointers are taken only after the last
    // insertion, since a vector that grows moves its strings and would leave them dangling. The
    // first word is the program itself, as argv[0] is by convention.
    std::vector<std::string> words{program};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& w : words)
        argv.push_back(w.data());
    // The argument list has no count; the null pointer marks its end, and the same holds for envp
    // below.
    argv.push_back(nullptr);
    std::vector<std::string> env = environment;
    // Lets a Qt program start on a machine without a display. It is added for the command line
    // programs too, so a row with an empty environment still passes this one variable.
    env.emplace_back("QT_QPA_PLATFORM=offscreen");
    std::vector<char*> envp;
    for (auto& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    Output out;
    int pipe_fds[2];
    // Close-on-exec keeps the two original descriptors out of the started program. The copies that
    // dup2 makes as 1 and 2 do not inherit the flag and stay open there.
    if (pipe2(pipe_fds, O_CLOEXEC) != 0)
        return out;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // A program that reads its standard input meets the end of the file at once instead of waiting
    // for the terminal.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 2);
    pid_t pid = -1;
    // Takes the program as a path, without a search through PATH. The error comes back as the
    // return value and not through errno, hence the test against 0 below.
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // The parent must give up its own writing end before it reads: while any writer is open the
    // pipe has no end, and the loop below would not see read return 0.
    close(pipe_fds[1]);
    if (spawned != 0) {
        close(pipe_fds[0]);
        ADD_FAILURE() << "cannot start " << program;
        return out;
    }
    // One deadline for the whole run, not for each read, so a program that keeps writing cannot
    // extend it. The steady clock does not jump when the system time is set.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(give_up - std::chrono::steady_clock::now());
        // A killed program is still reaped below. Its exit then reads -1, in addition to the
        // failure recorded here.
        if (left.count() <= 0) {
            ADD_FAILURE() << program << " did not end";
            kill(pid, SIGKILL);
            break;
        }
        // Only POLLIN is asked for, but poll reports a hang-up without being asked, so the end of
        // the output wakes it as well.
        pollfd p{.fd = pipe_fds[0], .events = POLLIN, .revents = 0};
        if (poll(&p, 1, static_cast<int>(left.count())) < 0 && errno != EINTR)
            break;
        char buffer[4096];
        const ssize_t n = read(pipe_fds[0], buffer, sizeof buffer);
        // Zero means that the last writer has closed the pipe, normally because the program ended.
        if (n == 0)
            break;
        // Long output arrives in pieces of at most 4096 bytes. Appending by length keeps zero
        // bytes that a C string would stop at.
        if (n > 0)
            out.text.append(buffer, static_cast<std::size_t>(n));
        else if (errno != EINTR && errno != EAGAIN)
            break;
    }
    close(pipe_fds[0]);
    int status = 0;
    // Waits until the child is gone and collects its status, so that no zombie is left behind for
    // each row.
    waitpid(pid, &status, 0);
    // The exit code is defined only for a program that ended by itself; after a signal the status
    // holds the signal instead.
    out.exit = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return out;
}

// The macro has to expand to a string literal, since it is joined with the one beside it at
// compile time.
const std::string bin = BRENNIX_BINARY_DIR "/bin/";

// One program start and what it should print. The rows fill the fields by position, so a new field
// belongs at the end and needs a default, as `whole` has.
struct LanguageCase {
    // Becomes part of the test's name, so it may hold only letters, digits and underscores and
    // must be unique within its table. CliEnglish can occur in both tables because the table's own
    // name is put in front.
    const char* name;
    std::string program;
    std::vector<std::string> args;
    std::vector<std::string> environment;
    std::string expected;  // the whole output, or its beginning where `whole` is false
    int exit;
    bool whole = true;
};

// Adds nothing to the base class; it ties the test body to the tables that supply its rows.
class ProgramLanguage : public testing::TestWithParam<LanguageCase> {};

// Runs once for each row. The exit code is compared first and prints the program's text when it
// differs, which usually tells why.
TEST_P(ProgramLanguage, SpeaksTheLanguageTheLocaleOrLangChooses)
{
    const auto& c = GetParam();
    const Output out = run(bin + c.program, c.args, c.environment);
    EXPECT_EQ(out.exit, c.exit) << out.text;
    // With `whole` false only as many characters as expected are compared, so later lines of a
    // help text may change freely. An output shorter than expected gives a shorter substring and
    // fails; substr from 0 does not throw.
    if (c.whole)
        EXPECT_EQ(out.text, c.expected);
    else
        EXPECT_EQ(out.text.substr(0, c.expected.size()), c.expected) << out.text;
}

// Compared character by character, including the program's own name in front and the final line
// break.
const std::string cli_unknown_en = "brennix-cli: Unknown option --bogus.\nHelp: brennix-cli --help\n";
const std::string cli_unknown_de = "brennix-cli: Unbekannte Option --bogus.\nHilfe: brennix-cli --help\n";
const std::string app_unknown_en = "brennix: Unknown option --bogus.\nHelp: brennix --help\n";
const std::string app_unknown_de = "brennix: Unbekannte Option --bogus.\nHilfe: brennix --help\n";
const std::vector<std::string> en{"LANG=en_US.UTF-8"};
const std::vector<std::string> de{"LANG=de_DE.UTF-8"};
// C names no language; the rows expect German for it, just as they do when no locale variable is
// set.
const std::vector<std::string> c_locale{"LANG=C"};

// Refused command lines, with exit code 1, or 3 where the printer port cannot be reached. The rows
// fix the precedence: --lang beats the environment wherever it stands on the command line, then
// LANGUAGE, LC_ALL, LC_MESSAGES and LANG. LC_ALL=de_DE.UTF-8 with LANG=en_US.UTF-8 therefore gives
// German. An invalid --lang fr is reported in the environment's language, while a repeated --lang
// is reported in the language named first: en, then de, under LANG=C gives English.
INSTANTIATE_TEST_SUITE_P(
    Refusals, ProgramLanguage,
    testing::Values(
        LanguageCase{"CliEnglish", "brennix-cli", {"--bogus"}, en, cli_unknown_en, 1},
        LanguageCase{"CliGerman", "brennix-cli", {"--bogus"}, de, cli_unknown_de, 1},
        LanguageCase{"CliCLocale", "brennix-cli", {"--bogus"}, c_locale, cli_unknown_de, 1},
        LanguageCase{"CliNoLocale", "brennix-cli", {"--bogus"}, {}, cli_unknown_de, 1},
        LanguageCase{"CliLangDeOverEnglish", "brennix-cli", {"--lang", "de", "--bogus"}, en, cli_unknown_de, 1},
        LanguageCase{"CliLangEnOverGerman", "brennix-cli", {"--bogus", "--lang=en"}, de, cli_unknown_en, 1},
        LanguageCase{"CliLangEnOverC", "brennix-cli", {"--lang", "en", "--bogus"}, c_locale, cli_unknown_en, 1},
        LanguageCase{"CliLanguageOverLcAll", "brennix-cli", {"--bogus"}, {"LANGUAGE=en", "LC_ALL=de_DE.UTF-8"}, cli_unknown_en, 1},
        LanguageCase{"CliLcAllOverLang", "brennix-cli", {"--bogus"}, {"LC_ALL=de_DE.UTF-8", "LANG=en_US.UTF-8"}, cli_unknown_de, 1},
        LanguageCase{"CliLcMessagesOverLang", "brennix-cli", {"--bogus"}, {"LC_MESSAGES=en_GB.UTF-8", "LANG=de_DE.UTF-8"}, cli_unknown_en, 1},
        LanguageCase{"CliBadLangEnglish", "brennix-cli", {"--lang", "fr"}, en,
                     "brennix-cli: --lang: \"fr\" is not a language (de, en).\nHelp: brennix-cli --help\n", 1},
        LanguageCase{"CliBadLangGerman", "brennix-cli", {"--lang", "fr"}, c_locale,
                     "brennix-cli: --lang: \"fr\" ist keine Sprache (de, en).\nHilfe: brennix-cli --help\n", 1},
        LanguageCase{"CliLangTwice", "brennix-cli", {"--lang", "en", "--lang=de"}, c_locale,
                     "brennix-cli: --lang is given more than once.\nHelp: brennix-cli --help\n", 1},
        LanguageCase{"CliTypeUnknownEnglish", "brennix-cli", {"blank", "--type", "27C99"}, en,
                     "brennix-cli: Type \"27C99\" unknown. Known types:\n  2716  (\"2kB     2716    25.0V\")\n", 1, false},
        LanguageCase{"CliPortOptionEnglish", "brennix-cli", {"detect", "--sim-chip", "2764"}, en,
                     "brennix-cli: --sim-chip applies to the simulated programmer only (--port sim); without --port "
                     "sim a real programmer would be driven.\nHelp: brennix-cli --help\n", 1},
        LanguageCase{"CliPortChoiceEnglish", "brennix-cli", {"detect", "--port", "bogus"}, en,
                     "brennix-cli: Invalid value for --port: \"bogus\" (unknown). Usage: --port "
                     "auto|ppdev[:DEVICE]|devport|direct|sim|exec:COMMAND|unix:PATH|serial:DEVICE[,BAUD]\n"
                     "Help: brennix-cli --help\n", 1},
        LanguageCase{"CliPortChoiceGerman", "brennix-cli", {"detect", "--port", "bogus"}, de,
                     "brennix-cli: Ungültiger Wert für --port: \"bogus\" (unbekannt). Aufruf: --port "
                     "auto|ppdev[:GERÄT]|devport|direct|sim|exec:BEFEHL|unix:PFAD|serial:GERÄT[,BAUD]\n"
                     "Hilfe: brennix-cli --help\n", 1},
        LanguageCase{"CliSerialBaudEnglish", "brennix-cli", {"detect", "--port", "serial:/dev/ttyUSB0,300", "--lang", "en"}, de,
                     "brennix-cli: Invalid value for --port: \"serial:/dev/ttyUSB0,300\" (baud rate 115200, 230400, 460800, "
                     "500000, 576000, 921600, 1000000 or 2000000). Usage: --port "
                     "auto|ppdev[:DEVICE]|devport|direct|sim|exec:COMMAND|unix:PATH|serial:DEVICE[,BAUD]\n"
                     "Help: brennix-cli --help\n", 1},
        LanguageCase{"CliSerialDeviceMissingEnglish", "brennix-cli",
                     {"detect", "--port", "serial:/nonexistent-brennix/ttyUSB9", "--lang", "en"}, de,
                     "PortIO1 Component - Error: Could not start driver. Something wrong !\n"
                     "Please, check your path or filename\n"
                     "brennix-cli: No access to the printer port:\n"
                     "serial:/nonexistent-brennix/ttyUSB9: no such file or directory. Remedy: there is no device by this "
                     "name; is the USB bridge plugged in? (ls /dev/ttyUSB* /dev/ttyACM*).\n", 3},
        LanguageCase{"CliSerialDeviceMissingGerman", "brennix-cli",
                     {"detect", "--port", "serial:/nonexistent-brennix/ttyUSB9"}, de,
                     "PortIO1 Component - Error: Could not start driver. Something wrong !\n"
                     "Please, check your path or filename\n"
                     "brennix-cli: Kein Zugang zum Druckerport:\n"
                     "serial:/nonexistent-brennix/ttyUSB9: Datei oder Verzeichnis nicht vorhanden. Abhilfe: unter diesem "
                     "Namen ist kein Gerät; ist die USB-Bridge eingesteckt? (ls /dev/ttyUSB* /dev/ttyACM*).\n", 3},
        LanguageCase{"CliFileEnglish", "brennix-cli", {"convert", "/nonexistent/rom.hex", "rom.bin"}, en,
                     "brennix-cli: /nonexistent/rom.hex: cannot be read (no such file or directory).\n", 1},
        LanguageCase{"CliFileGerman", "brennix-cli", {"convert", "/nonexistent/rom.hex", "rom.bin"}, c_locale,
                     "brennix-cli: /nonexistent/rom.hex: kann nicht gelesen werden (Datei oder Verzeichnis nicht "
                     "vorhanden).\n", 1},
        LanguageCase{"PortsimEnglish", "brennix-portsim", {"--bogus"}, en,
                     "brennix-portsim: unknown option --bogus\nUsage: brennix-portsim [--sim-base HEX]", 1, false},
        LanguageCase{"PortsimGerman", "brennix-portsim", {"--bogus"}, c_locale,
                     "brennix-portsim: unbekannte Option --bogus\nAufruf: brennix-portsim [--sim-base HEX]", 1, false},
        LanguageCase{"PortsimLangDeOverEnglish", "brennix-portsim", {"--lang=de", "--bogus"}, en,
                     "brennix-portsim: unbekannte Option --bogus\nAufruf: brennix-portsim [--sim-base HEX]", 1, false},
        LanguageCase{"PortsimLangEnOverGerman", "brennix-portsim", {"--lang", "en", "--bogus"}, de,
                     "brennix-portsim: unknown option --bogus\nUsage: brennix-portsim [--sim-base HEX]", 1, false},
        LanguageCase{"DesktopEnglish", "brennix", {"--bogus"}, en, app_unknown_en, 1},
        LanguageCase{"DesktopGerman", "brennix", {"--bogus"}, de, app_unknown_de, 1},
        LanguageCase{"DesktopCLocale", "brennix", {"--bogus"}, c_locale, app_unknown_de, 1},
        LanguageCase{"DesktopLangDeOverEnglish", "brennix", {"--lang", "de", "--bogus"}, en, app_unknown_de, 1},
        LanguageCase{"DesktopLangEnOverC", "brennix", {"--lang=en", "--bogus"}, c_locale, app_unknown_en, 1},
        LanguageCase{"DesktopTypeEnglish", "brennix", {"--type", "27C99"}, en,
                     "brennix: --type: \"27C99\" unknown (brennix-cli list shows the types).\nHelp: brennix --help\n", 1}),
    [](const auto& info) { return std::string(info.param.name); });

// Help is no error, so these rows expect exit code 0. They compare only the beginning, enough to
// recognise the language and the right help text: byte --help must describe that command and not
// list them all.
INSTANTIATE_TEST_SUITE_P(
    Help, ProgramLanguage,
    testing::Values(
        LanguageCase{"CliEnglish", "brennix-cli", {"--help"}, en,
                     "Usage: brennix-cli COMMAND [options]\n\nCommands:\n"
                     "  detect                  search the printer ports for the programmer\n", 0, false},
        LanguageCase{"CliGerman", "brennix-cli", {"--help"}, c_locale,
                     "Aufruf: brennix-cli BEFEHL [Optionen]\n\nBefehle:\n"
                     "  detect                  Brenner an den Druckerports suchen\n", 0, false},
        LanguageCase{"CliCommandEnglish", "brennix-cli", {"byte", "--help", "--lang", "en"}, de,
                     "Usage: brennix-cli byte ADDRESS VALUE [options]\n\nprogram a single byte.\n", 0, false},
        LanguageCase{"PortsimEnglish", "brennix-portsim", {"--help"}, en,
                     "Usage: brennix-portsim [--sim-base HEX] [--sim-chip NAME] [--sim-image FILE]\n", 0, false},
        LanguageCase{"DesktopEnglish", "brennix", {"--help"}, en,
                     "Usage: brennix [options] [IMAGEFILE]\n\nThe control program of the Brennix programmer", 0, false},
        LanguageCase{"DesktopGerman", "brennix", {"--help", "--lang", "de"}, en,
                     "Aufruf: brennix [Optionen] [BILDDATEI]\n\nDas Steuerprogramm des Brennix-Brenners", 0, false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
