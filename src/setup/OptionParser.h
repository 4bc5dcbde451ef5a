#pragma once

#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "core/Translate.h"
#include "setup/Options.h"

namespace brennix::setup {

// What both programs' command lines share: the port options, --help,
// --version and --lang.
struct SharedOptions {
    PortOptions port;
    bool help = false;
    bool version = false;
    std::optional<core::Language> language;
};

// What a program adds to the shared options.
struct ProgramOptions {
    // Reads one of the program's own options; answers false for a name it
    // does not know, which is then refused as unknown.
    std::function<bool(OptionWord& word)> take_option;
    // Takes a word that is no option: every word after "--", "-" itself and
    // any word that does not start with "-".
    std::function<void(std::string_view word)> take_word;
    // Short names read as their long ones ("-y" as "--yes"), so that the two
    // spellings count as one option; "-h" is "--help" everywhere.
    std::vector<std::pair<std::string_view, std::string_view>> short_names = {};
};

// Reads a whole command line (argv[0] is the program). An option given twice
// is refused rather than the last one winning: a forgotten word of a long
// command line must not decide what the board does. After --help or
// --version nothing else is checked; otherwise check_port_options runs at the
// end. Raises std::invalid_argument with the message for the user; what
// `program`'s functions raise passes through as it is.
SharedOptions parse_options(int argc, char** argv, const ProgramOptions& program);

}  // namespace brennix::setup
