/*
 * Turns command-line words into PortOptions. OptionWord splits one word into a name and an
 * optional inline value, and moves the caller's index when the value is the next word.
 * take_port_option uses it to note the option in given and store its value, and raises on repeats
 * and bad values. check_port_options needs the complete result, because --port may come after the
 * simulator options it permits.
 */
#include "setup/Options.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <stdexcept>

#include "core/Translate.h"

namespace brennix::setup {

// Takes one optional prefix and then one to eight hex digits, which is as much as 32 bits hold:
// "$378" gives 0x378, while "", "0x" and "123456789" give nothing.
std::optional<std::uint32_t> parse_hex(std::string_view text)
{
    if (text.starts_with("0x") || text.starts_with("0X"))
        text.remove_prefix(2);
    else if (text.starts_with("$"))
        text.remove_prefix(1);
    if (text.empty() || text.size() > 8)
        return std::nullopt;
    std::uint32_t value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
    // from_chars stops at the first character that is no hex digit, so "37g" yields 0x37 and is
    // refused only because end falls short.
    if (ec != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

namespace {

std::uint16_t port_address(std::string_view option, std::string_view text)
{
    auto v = parse_hex(text);
    // The upper limit keeps the cast below from cutting anything off and leaves two more addresses
    // above the base within 16 bits.
    if (!v || *v == 0 || *v > 0xFFFD)
        throw std::invalid_argument(
            core::tr("{1}: \"{2}\" ist keine Portadresse (hexadezimal, z. B. 378).", {option, text}));
    return static_cast<std::uint16_t>(*v);
}

void add_fault(std::string_view name, SimFaults& f)
{
    if (name == "empty-socket")
        f.empty_socket = true;
    else if (name == "no-board-low")
        f.no_board_low = true;
    else if (name == "no-board-high")
        f.no_board_high = true;
    else if (name == "weak-cells")
        f.weak_cells = 0.01;
    else if (name == "erase-hangs")
        f.erase_hangs = true;
    else if (name == "flash-a9-decode")
        f.flash_a9_decode = true;
    else
        throw std::invalid_argument(
            core::tr("--sim-fault: \"{1}\" unbekannt (empty-socket, no-board-low, no-board-high, weak-cells, erase-hangs,\n"
                     "flash-a9-decode).",
                     {name}));
}

}  // namespace

// Keeps a reference to i, so value() moves the caller's loop. Only the first "=" of a word
// starting with "--" splits it: "--sim-image=a=b" gives the name "--sim-image" and the value
// "a=b", and "-x=1" stays whole.
OptionWord::OptionWord(int argc, char** argv, int& i) : argc_(argc), argv_(argv), i_(i)
{
    std::string_view arg = argv[i];
    name_ = arg;
    if (auto eq = arg.find('='); arg.starts_with("--") && eq != std::string_view::npos) {
        name_ = arg.substr(0, eq);
        inline_value_ = arg.substr(eq + 1);
    }
}

std::string_view OptionWord::value()
{
    // An inline value counts even when empty: "--trace=" does not reach for the next word.
    if (inline_value_)
        return *inline_value_;
    if (i_ + 1 >= argc_)
        throw std::invalid_argument(core::tr("{1} braucht einen Wert.", {name_}));
    // Each call takes one more word, so a separate value must be asked for only once.
    return argv_[++i_];
}

void OptionWord::no_value() const
{
    if (inline_value_)
        throw std::invalid_argument(core::tr("{1} nimmt keinen Wert.", {name_}));
}

namespace {
// A name listed here needs a branch in take_port_option, or it is noted in given and then answered
// as not taken.
constexpr std::array<std::string_view, 9> port_option_names = {
    "--port",        "--port-base",    "--sim-base", "--sim-chip", "--sim-image",
    "--sim-persist", "--sim-realtime", "--trace",    "--sim-fault"};
}  // namespace

bool is_port_option(std::string_view name)
{
    return std::find(port_option_names.begin(), port_option_names.end(), name) !=
           port_option_names.end();
}

bool take_port_option(int argc, char** argv, int& i, PortOptions& options)
{
    OptionWord word(argc, argv, i);
    const std::string_view name = word.name();
    auto value = [&] { return word.value(); };
    auto flag = [&] { word.no_value(); };

    if (!is_port_option(name))
        return false;
    // The names are compared without their values, so "--port sim --port=auto" is a repeat.
    if (std::find(options.given.begin(), options.given.end(), name) != options.given.end())
        throw std::invalid_argument(core::tr("{1} ist mehrfach angegeben.", {name}));
    options.given.emplace_back(name);

    if (name == "--port") {
        options.port = port::parse_port_option(value());
    } else if (name == "--port-base") {
        options.port_base = port_address(name, value());
    } else if (name == "--sim-base") {
        options.sim_base = port_address(name, value());
    } else if (name == "--sim-chip") {
        options.sim_chip = std::string(value());
    } else if (name == "--sim-image") {
        options.sim_image = std::string(value());
    } else if (name == "--sim-persist") {
        flag();
        options.sim_persist = true;
    } else if (name == "--sim-realtime") {
        flag();
        options.sim_realtime = true;
    } else if (name == "--trace") {
        options.trace = std::string(value());
    } else if (name == "--sim-fault") {
        std::string_view list = value();
        // One name per round: "weak-cells,erase-hangs" sets two faults. A trailing comma ends the
        // loop quietly, but an empty name before a comma reaches add_fault and is refused.
        while (!list.empty()) {
            auto comma = list.find(',');
            add_fault(list.substr(0, comma), options.faults);
            list = comma == std::string_view::npos ? std::string_view{} : list.substr(comma + 1);
        }
    } else {
        return false;
    }
    return true;
}

void check_port_options(const PortOptions& options)
{
    if (options.port.kind == port::PortChoice::Kind::Sim)
        return;
    // Goes by the names given, not the values: "--sim-base 378" equals the default and would not
    // show otherwise.
    for (const auto& name : options.given)
        if (name.starts_with("--sim-") || name == "--trace")
            throw std::invalid_argument(
                core::tr("{1} gilt nur für den simulierten Brenner (--port sim); ohne --port sim "
                         "würde ein echter Brenner angesprochen.",
                         {name}));
}

std::string port_options_help()
{
    return core::tr("Port:\n"
           "  --port auto|ppdev[:GERÄT]|devport|direct|sim|exec:BEFEHL|unix:PFAD\n"
           "         |serial:GERÄT[,BAUD]\n"
           "                      Weg zum Druckerport (Vorgabe: auto); serial: die USB-Bridge\n"
           "  --port-base HEX     Basisadresse einer weiteren Karte, wird zuerst gesucht\n"
           "Simulierter Brenner (--port sim):\n"
           "  --sim-base HEX      Basisadresse des Simulators (Vorgabe: 378)\n"
           "  --sim-chip NAME     Baustein im Sockel, z. B. 2764 oder 28C64\n"
           "  --sim-image DATEI   Inhalt des Bausteins\n"
           "  --sim-persist       den Inhalt am Ende nach --sim-image zurückschreiben\n"
           "  --sim-realtime      in echter Zeit statt virtueller Zeit\n"
           "  --sim-fault LISTE   empty-socket, no-board-low, no-board-high, weak-cells,\n"
           "                      erase-hangs, flash-a9-decode (durch Kommas getrennt)\n"
           "  --trace DATEI       jeden Registerzugriff in DATEI schreiben\n");
}

}  // namespace brennix::setup
