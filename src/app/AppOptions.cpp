#include "app/AppOptions.h"

#include <stdexcept>

#include "cli/TypeNames.h"
#include "devices/DeviceTable.h"
#include "ops/TypeSelection.h"
#include "setup/OptionParser.h"

namespace brennix::app {

std::string_view full_version() { return BRENNIX_VERSION; }

std::string short_version(std::string_view full)
{
    const auto dot = full.find('.');
    const std::string_view major = full.substr(0, dot);
    std::string rest;
    if (dot != std::string_view::npos)
        for (const char c : full.substr(dot + 1))
            if (c >= '0' && c <= '9')
                rest += c;
    rest.resize(2, '0');
    return "V" + std::string(major.empty() ? "0" : major) + "." + rest.substr(0, 2);
}

std::string already_running_text()
{
    return "Brennix " + short_version(full_version()) + " wird schon ausgeführt.";
}

std::string already_running_text(const std::string& lock_path, std::optional<long> holder)
{
    const std::string who =
        holder ? "Prozess " + std::to_string(*holder) : std::string("Ein anderes Programm");
    return already_running_text() + "\r" + who + " hält die Sperrdatei " + lock_path + ".";
}

std::string usage()
{
    std::string s =
        "Aufruf: brennix [Optionen] [BILDDATEI]\n\n"
        "Das Steuerprogramm des Brennix-Brenners mit Fenster. BILDDATEI (bin, hex, srec)\n"
        "wird beim Start in den Speicher geladen.\n\n"
        "Optionen:\n"
        "  --type TYP          Bausteintyp beim Start wählen: Name oder Teilenummer\n"
        "                      (2764, 27C256, 28C64)\n"
        "  --help              diese Hilfe\n"
        "  --version           die Version\n";
    s += setup::port_options_help();
    return s;
}

AppOptions parse_arguments(int argc, char** argv)
{
    AppOptions options;
    auto take_type = [&options](setup::OptionWord& word) {
        if (word.name() != "--type")
            return false;
        const std::string_view wanted = word.value();
        const cli::TypeLookup found = cli::find_type(wanted);
        if (found.type == 0)
            throw std::invalid_argument(
                "--type: \"" + std::string(wanted) +
                (found.candidates.empty() ? "\" unbekannt (brennix-cli list zeigt die Typen)."
                                          : "\" ist nicht eindeutig."));
        if (!ops::type_rules[found.type].selectable)
            throw std::invalid_argument("--type: der Typ \"" +
                                        std::string(devices::device_row(found.type).name) +
                                        "\" ist gesperrt.");
        options.type = found.type;
        return true;
    };
    // After "--" an image file may be called "-x.hex".
    auto take_image_file = [&options](std::string_view word) {
        if (!options.image_file.empty())
            throw std::invalid_argument("Nur eine Bilddatei kann angegeben werden (\"" +
                                        std::string(word) + "\" ist die zweite).");
        options.image_file = std::string(word);
    };
    setup::SharedOptions shared =
        setup::parse_options(argc, argv, {.take_option = take_type, .take_word = take_image_file});
    options.port = std::move(shared.port);
    options.help = shared.help;
    options.version = shared.version;
    if (options.help || options.version)
        return options;
    // A simulated board without a chip named gets a blank chip of the type.
    if (options.port.port.kind == port::PortChoice::Kind::Sim && options.port.sim_chip.empty() &&
        options.type != 0)
        options.port.sim_chip = std::string(cli::part_number(options.type));
    return options;
}

}  // namespace brennix::app
