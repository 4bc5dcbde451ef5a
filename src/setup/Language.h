#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "core/Translate.h"


namespace brennix::setup {

// The value of --lang ("de", "en"); raises std::invalid_argument for another.
core::Language parse_language(std::string_view value);

// The language a command line's --lang names, looked for before the options
// are read so that their refusals are already in it. Nothing for a command
// line without one (or with a value parse_language refuses: the option
// parser then says so).
std::optional<core::Language> language_on_command_line(int argc, char** argv);

// Chooses the program's language at its entry, once: --lang, or else the
// environment; for English it loads the catalogues `domains` from
// share/locale beside the program's folder (build tree and installation
// alike) and makes them the process's one catalogue. Answers the language.
core::Language choose_language(int argc, char** argv, const std::vector<std::string_view>& domains);

}  // namespace brennix::setup
