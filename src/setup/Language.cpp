/*
 * Settles whether the program speaks German or English. choose_language scans the raw command line
 * first, falls back on the environment, and installs the matching catalogue for core::tr.
 * parse_language is the strict reading of the same values: it raises where the scan just gives up,
 * so a bad value is refused in a language already chosen.
 */
#include "setup/Language.h"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>

#include "core/Catalogue.h"

namespace brennix::setup {

core::Language parse_language(std::string_view value)
{
    if (value == "de")
        return core::Language::German;
    if (value == "en")
        return core::Language::English;
    throw std::invalid_argument(core::tr("--lang: \"{1}\" ist keine Sprache (de, en).", {value}));
}

std::optional<core::Language> language_on_command_line(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--")
            break;
        std::string_view value;
        // A trailing --lang without a value matches neither form and is passed over.
        if (arg == "--lang" && i + 1 < argc)
            value = argv[i + 1];
        else if (arg.starts_with("--lang="))
            value = arg.substr(7);
        else
            continue;
        if (value == "de")
            return core::Language::German;
        if (value == "en")
            return core::Language::English;
        return std::nullopt;
    }
    return std::nullopt;
}

core::Language choose_language(int argc, char** argv, const std::vector<std::string_view>& domains)
{
    const core::Language language = language_on_command_line(argc, argv).value_or(
        core::language_from_environment([](const char* name) { return std::getenv(name); }));
    switch (language) {
    case core::Language::German:
        // The texts in the code are German already, so no catalogue is needed.
        core::use_catalogue(nullptr);
        break;
    case core::Language::English: {
        // Set once here and never changed: the process's one catalogue.
        static core::Catalogue catalogue;
        std::error_code error;
        // /opt/x/bin/prog leads to /opt/x/share/locale/en/LC_MESSAGES.
        const auto program = std::filesystem::read_symlink("/proc/self/exe", error);
        const auto locale = program.parent_path().parent_path() / "share/locale/en/LC_MESSAGES";
        // A later call finds the entries loaded and does not add the files twice.
        if (catalogue.size() == 0)
            for (const std::string_view domain : domains)
                catalogue.add_file((locale / (std::string(domain) + ".mo")).string());
        core::use_catalogue(&catalogue);
        break;
    }
    }
    return language;
}

}  // namespace brennix::setup
