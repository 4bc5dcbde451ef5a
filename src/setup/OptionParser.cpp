/*
 * Reads a command line from left to right in one pass. A word before "--" is offered to the port
 * options, then to --help, --version and --lang, then to the program's take_option; what is left
 * is an unknown option or a plain word for take_word. Whatever takes a separate value moves the
 * shared index i, so the loop goes on after it. Rules between port options are checked once all
 * words are read.
 */
#include "setup/OptionParser.h"

#include <algorithm>
#include <stdexcept>
#include <string>

#include "core/Translate.h"
#include "setup/Language.h"

namespace brennix::setup {

namespace {

std::string long_name(std::string_view name, const ProgramOptions& program)
{
    if (name == "-h")
        return "--help";
    for (const auto& [short_name, full] : program.short_names)
        if (name == short_name)
            return std::string(full);
    return std::string(name);
}

}  // namespace

SharedOptions parse_options(int argc, char** argv, const ProgramOptions& program)
{
    SharedOptions options;
    std::vector<std::string> given;
    bool options_ended = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        // After "--" a file may be called "-x.bin" or "--yes".
        if (options_ended) {
            program.take_word(arg);
            continue;
        }
        if (arg == "--") {
            options_ended = true;
            continue;
        }
        OptionWord word(argc, argv, i);
        const std::string_view name = word.name();
        const bool is_option = arg.starts_with("-") && arg.size() > 1;
        // The port options keep their own list: take_port_option refuses a second one.
        if (is_option && !is_port_option(name)) {
            // The name comes without its "=value" part, so "--lang=de --lang en" is caught as a
            // repeat.
            std::string canonical = long_name(name, program);
            if (std::find(given.begin(), given.end(), canonical) != given.end())
                throw std::invalid_argument(core::tr("{1} ist mehrfach angegeben.", {canonical}));
            given.push_back(std::move(canonical));
        }
        if (take_port_option(argc, argv, i, options.port))
            continue;
        if (name == "--help" || name == "-h") {
            word.no_value();
            options.help = true;
        } else if (name == "--version") {
            word.no_value();
            options.version = true;
        } else if (name == "--lang") {
            options.language = parse_language(word.value());
        } else if (program.take_option(word)) {
            // take_option is asked about plain words too, so it must answer false for a file name
            // to let it reach take_word.
            continue;
        } else if (is_option) {
            throw std::invalid_argument(core::tr("Unbekannte Option {1}.", {arg}));
        } else {
            program.take_word(arg);
        }
    }
    if (!options.help && !options.version)
        check_port_options(options.port);
    return options;
}

}  // namespace brennix::setup
