/*
 * Turns the desktop program's command line into an AppOptions and supplies the texts shown before
 * a window exists: help, version and the second program's refusal. parse_arguments hands the words
 * to the shared setup parser, which gives "--type" and the image file back through two callbacks
 * and returns the port, help and version settings. Texts go through core::tr at the moment of the
 * call, so the language has to be chosen before any of these functions runs.
 */
#include "app/AppOptions.h"

#include <stdexcept>

#include "cli/TypeNames.h"
#include "core/Translate.h"
#include "devices/DeviceTable.h"
#include "ops/TypeSelection.h"
#include "setup/OptionParser.h"

namespace brennix::app {

std::string_view full_version() { return BRENNIX_VERSION; }

std::string short_version(std::string_view full)
{
    // Without a dot, find gives npos and substr takes the whole text as the major number: "2"
    // becomes "V2.00", an empty text "V0.00".
    const auto dot = full.find('.');
    const std::string_view major = full.substr(0, dot);
    std::string rest;
    if (dot != std::string_view::npos)
        for (const char c : full.substr(dot + 1))
            if (c >= '0' && c <= '9')
                rest += c;
    // Cuts or pads on the right to exactly two digits: "1.5" leaves "5", which becomes "50" and
    // gives "V1.50".
    rest.resize(2, '0');
    return "V" + std::string(major.empty() ? "0" : major) + "." + rest.substr(0, 2);
}

std::string already_running_text()
{
    return core::tr("Brennix {1} wird schon ausgeführt.", {short_version(full_version())});
}

std::string already_running_text(const std::string& lock_path, std::optional<long> holder)
{
    const std::string text = holder ? core::tr("Prozess {1} hält die Sperrdatei {2}.",
                                               {std::to_string(*holder), lock_path})
                                    : core::tr("Ein anderes Programm hält die Sperrdatei {1}.", {lock_path});
    // The "\r" is no line feed; run_application's refusal turns it into "\n" before printing or
    // showing the text.
    return already_running_text() + "\r" + text;
}

std::string usage()
{
    std::string s = core::tr(
        "Aufruf: brennix [Optionen] [BILDDATEI]\n\n"
        "Das Steuerprogramm des Brennix-Brenners mit Fenster. BILDDATEI (bin, hex, srec)\n"
        "wird beim Start in den Speicher geladen.\n\n"
        "Optionen:\n"
        "  --type TYP          Bausteintyp beim Start wählen: Name oder Teilenummer\n"
        "                      (2764, 27C256, 28C64)\n"
        "  --lang SPRACHE      de oder en statt der Sprache der Umgebung\n"
        "  --help              diese Hilfe\n"
        "  --version           die Version\n");
    s += setup::port_options_help();
    return s;
}

AppOptions parse_arguments(int argc, char** argv)
{
    AppOptions options;
    // Both callbacks write straight into options by reference while parse_options runs, so options
    // must outlive that call.
    auto take_type = [&options](setup::OptionWord& word) {
        if (word.name() != "--type")
            return false;
        const std::string_view wanted = word.value();
        const cli::TypeLookup found = cli::find_type(wanted);
        // Type 0 stands for no single match; the candidates tell an unknown name from an ambiguous
        // one. Leaving here also keeps 0 from indexing the rules below.
        if (found.type == 0)
            throw std::invalid_argument(
                found.candidates.empty()
                    ? core::tr("--type: \"{1}\" unbekannt (brennix-cli list zeigt die Typen).", {wanted})
                    : core::tr("--type: \"{1}\" ist nicht eindeutig.", {wanted}));
        if (!ops::type_rules[found.type].selectable)
            throw std::invalid_argument(core::tr("--type: der Typ \"{1}\" ist gesperrt.",
                                                 {devices::device_row(found.type).name}));
        options.type = found.type;
        return true;
    };
    // After "--" an image file may be called "-x.hex".
    auto take_image_file = [&options](std::string_view word) {
        if (!options.image_file.empty())
            throw std::invalid_argument(
                core::tr("Nur eine Bilddatei kann angegeben werden (\"{1}\" ist die zweite).", {word}));
        options.image_file = std::string(word);
    };
    setup::SharedOptions shared =
        setup::parse_options(argc, argv, {.take_option = take_type, .take_word = take_image_file});
    options.port = std::move(shared.port);
    options.help = shared.help;
    options.version = shared.version;
    // Help and version need no board, so the simulated chip is not filled in for them.
    if (options.help || options.version)
        return options;
    // A simulated board without a chip named gets a blank chip of the type.
    if (options.port.port.kind == port::PortChoice::Kind::Sim && options.port.sim_chip.empty() &&
        options.type != 0)
        options.port.sim_chip = std::string(cli::part_number(options.type));
    return options;
}

}  // namespace brennix::app
