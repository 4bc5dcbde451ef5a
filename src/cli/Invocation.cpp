/*
 * Turns the command line into an Invocation, or refuses it by throwing a Failure with a message
 * and the Usage exit code. One static table of commands drives the lookup of the command word, the
 * argument count, the check whether a chip type is needed, and both help texts. parse hands two
 * callbacks to the shared option parser, one for plain words and one for options, and they fill
 * the Invocation as the words arrive. Checks that depend on several options run only after the
 * whole line has been read, because options may come in any order.
 */
#include "cli/Invocation.h"

#include <algorithm>
#include <array>
#include <stdexcept>

#include "cli/TypeNames.h"
#include "core/Hex.h"
#include "core/MemoryStream.h"
#include "core/Translate.h"
#include "devices/DeviceTable.h"
#include "setup/OptionParser.h"

namespace brennix::cli {

namespace {

constexpr std::size_t image_size = core::MemoryStream::image_size;

// The order here is the order in usage(). The texts are only marked for translation and pass
// through core::tr when they are printed. The array size has to match the number of entries: more
// do not compile, and fewer leave an entry with an empty name, which find_command would match to
// an empty word.
constexpr std::array<CommandInfo, 12> commands{{
    {.name = "detect", .arguments = "", .argument_count = 0, .needs = Needs::Board,
     .summary = core::tr_mark("Brenner an den Druckerports suchen")},
    {.name = "list", .arguments = "", .argument_count = 0, .needs = Needs::Nothing,
     .summary = core::tr_mark("die bekannten Bausteintypen auflisten")},
    {.name = "read", .arguments = core::tr_mark("DATEI"), .argument_count = 1, .needs = Needs::BoardAndType,
     .summary = core::tr_mark("Baustein lesen und in DATEI speichern")},
    {.name = "blank", .arguments = "", .argument_count = 0, .needs = Needs::BoardAndType,
     .summary = core::tr_mark("Leertest")},
    {.name = "verify", .arguments = core::tr_mark("DATEI"), .argument_count = 1, .needs = Needs::BoardAndType,
     .summary = core::tr_mark("Baustein mit DATEI vergleichen")},
    {.name = "bittest", .arguments = core::tr_mark("DATEI"), .argument_count = 1, .needs = Needs::BoardAndType,
     .summary = core::tr_mark("prüfen, ob DATEI über den Inhalt programmiert werden kann")},
    {.name = "checksum", .arguments = "", .argument_count = 0, .needs = Needs::BoardAndType,
     .summary = core::tr_mark("8-, 16- und 32-Bit-Prüfsumme des Bausteins")},
    {.name = "program", .arguments = core::tr_mark("DATEI"), .argument_count = 1, .needs = Needs::BoardAndType,
     .summary = core::tr_mark("DATEI in den Baustein programmieren")},
    {.name = "byte", .arguments = core::tr_mark("ADRESSE WERT"), .argument_count = 2,
     .needs = Needs::BoardAndType, .summary = core::tr_mark("ein einzelnes Byte programmieren"),
     .details = core::tr_mark("ADRESSE und WERT sind hexadezimal wie alle Zahlen von brennix-cli, 0x oder $\n"
                                      "davor ist erlaubt: \"byte 10 55\" programmiert 55 (hex) an Adresse 10 (hex).\n")},
    {.name = "erase", .arguments = "", .argument_count = 0, .needs = Needs::BoardAndType,
     .summary = core::tr_mark("EEPROM löschen (28xx oder 29xx nach Typ)")},
    {.name = "convert", .arguments = core::tr_mark("EINGABE AUSGABE"), .argument_count = 2,
     .needs = Needs::Nothing, .summary = core::tr_mark("Bilddatei umwandeln (bin, hex, srec)")},
    {.name = "selftest", .arguments = "", .argument_count = 0, .needs = Needs::Board,
     .summary = core::tr_mark("Hardwaretest Schritt für Schritt mit dem Messgerät")},
}};

// Compares the whole name, case included, and returns null when nothing matches. The pointer leads
// into the static table, so an Invocation can keep it without owning it.
const CommandInfo* find_command(std::string_view name)
{
    for (const auto& c : commands)
        if (c.name == name)
            return &c;
    return nullptr;
}

// Shared by usage() and command_help(). The mode and format names are repeated in the error
// messages of parse, so a change to them has to be made in both places.
constexpr const char* common_options_help = core::tr_mark(
    "Optionen:\n"
    "  --type TYP          Bausteintyp: Name oder Teilenummer (2764, 27C256, 28C64)\n"
    "  --mode MODUS        Programmiermodus: 0-6 oder Name (Auto, \"50 ms\", \"1 ms/ 4x\",\n"
    "                      \"1 ms/ 3x\", \"1 ms/ 1x\", Quick, \"10ms / EEP\")\n"
    "  --offset HEX        Lage von Bausteinadresse 0 im 1-MB-Speicher\n"
    "  --base HEX          Dateiadresse, die auf Bausteinadresse 0 kommt (program,\n"
    "                      verify, bittest, convert; nur HEX- und S-Record-Dateien)\n"
    "  --format FORMAT     Dateiformat: bin, hex, srec (sonst nach der Endung; eine\n"
    "                      gelesene Datei ohne bekannte Endung ist HEX oder S-Record,\n"
    "                      wenn sie ganz aus solchen Sätzen besteht, sonst binär;\n"
    "                      bei convert das Format der Ausgabe)\n"
    "  --blank-first       vor dem Programmieren einen Leertest machen\n"
    "  --yes               nicht auf Enter warten (Baustein einlegen/entnehmen, Fragen)\n"
    "  --help              diese Hilfe\n"
    "  --version           die Version\n"
    "  --lang SPRACHE      de oder en statt der Sprache der Umgebung\n"
    "  --                  Ende der Optionen: jedes weitere Wort ist Befehl oder DATEI\n"
    "Dateien:\n"
    "  DATEI \"-\" ist die Standardeingabe (lesen) oder die Standardausgabe (schreiben).\n"
    "  convert behält zwischen HEX und S-Record Sätze, Lücken und 32-Bit-Adressen; eine\n"
    "  Binärausgabe beginnt an der niedrigsten Adresse, Lücken werden mit FF gefüllt\n"
    "  (höchstens 1 MB).\n");

}  // namespace

std::string usage()
{
    std::string s = core::tr("Aufruf: brennix-cli BEFEHL [Optionen]\n\nBefehle:\n");
    for (const auto& c : commands) {
        std::string left = std::string(c.name);
        if (!c.arguments.empty())
            left += " " + core::tr(c.arguments);
        // Pads the left column to 24 characters but keeps at least one space before the summary.
        // "detect" (6) gets 18 spaces; "convert EINGABE AUSGABE" (23) gets exactly one, and
        // anything longer pushes its summary to the right.
        left.resize(std::max<std::size_t>(left.size() + 1, 24), ' ');
        s += "  " + left + core::tr(c.summary) + "\n";
    }
    s += "\n";
    s += core::tr(common_options_help);
    s += setup::port_options_help();
    s += core::tr("\nRückgabewerte: 0 Erfolg, 1 Aufruf- oder Dateifehler, 2 Baustein nicht wie erwartet,\n"
                  "3 kein Brenner oder Portfehler, 4 abgebrochen (Strg+C).\n");
    return s;
}

std::string command_help(const CommandInfo& c)
{
    std::string call = std::string(c.name);
    if (!c.arguments.empty())
        call += " " + core::tr(c.arguments);
    std::string s = core::tr("Aufruf: brennix-cli {1} [Optionen]\n\n", {call});
    s += core::tr(c.summary) + ".\n\n";
    if (!c.details.empty())
        s += core::tr(c.details) + "\n";
    s += core::tr(common_options_help);
    // Commands that never touch a board, such as list and convert, leave out the port options.
    if (c.needs != Needs::Nothing)
        s += setup::port_options_help();
    return s;
}

namespace {

std::string type_list(const std::vector<std::uint8_t>& types)
{
    std::string s;
    for (auto t : types)
        s += "  " + std::string(part_number(t)) + "  (\"" + std::string(devices::device_row(t).name) +
             "\")\n";
    return s;
}

// Type 0 means that find_type settled on no single type. Its candidates then tell the two failures
// apart: none means the name is unknown and the full list is shown, some mean it is ambiguous and
// only those are listed.
std::uint8_t resolve_type(std::string_view name)
{
    TypeLookup found = find_type(name);
    if (found.type != 0)
        return found.type;
    std::string message;
    if (found.candidates.empty()) {
        std::vector<std::uint8_t> all;
        // Types count from 1, since 0 stands for "no type". The counter is a uint8_t, so
        // type_count has to stay below 255 for the loop to end.
        for (std::uint8_t t = 1; t <= devices::type_count; ++t)
            all.push_back(t);
        message = core::tr("Typ \"{1}\" unbekannt. Bekannte Typen:\n", {name}) + type_list(all);
    } else {
        message = core::tr("Typ \"{1}\" ist nicht eindeutig. In Frage kommen:\n", {name}) +
                  type_list(found.candidates);
    }
    // type_list ends every entry with a line break; the message is stored without one at its end.
    while (!message.empty() && message.back() == '\n')
        message.pop_back();
    throw Failure{ExitCode::Usage, message};
}

}  // namespace

Invocation parse(int argc, char** argv)
{
    Invocation inv;
    // Kept as text until the line is read, so --help still works next to an unknown type name. If
    // --type is repeated, the last one counts.
    std::optional<std::string> type_name;
    // The first plain word is the command and all later ones are its arguments. An unknown command
    // is refused at once, before the rest of the line is looked at.
    auto take_word = [&inv](std::string_view arg) {
        if (!inv.command) {
            inv.command = find_command(arg);
            if (!inv.command)
                throw Failure{ExitCode::Usage, core::tr("Unbekannter Befehl \"{1}\".", {arg})};
        } else {
            inv.arguments.emplace_back(arg);
        }
    };
    auto take_option = [&](setup::OptionWord& word) {
        const std::string_view name = word.name();
        // Runs only in a branch that takes a value, so an unknown name reaches the final "return
        // false" without its value being asked for.
        auto value = [&] { return word.value(); };
        // A flag given a value ("--yes=no") must not pass for the flag.
        auto flag = [&] {
            word.no_value();
            return true;
        };
        if (name == "--type") {
            type_name = std::string(value());
        } else if (name == "--mode") {
            std::string_view m = value();
            int mode = find_mode(m);
            // Mode 0 is valid, so only a negative result means "not found". inv.mode stays empty
            // without --mode, which keeps "not given" distinct from mode 0.
            if (mode < 0)
                throw Failure{ExitCode::Usage,
                              core::tr("--mode: \"{1}\" unbekannt (0-6, Auto, \"50 ms\", \"1 ms/ 4x\", "
                                       "\"1 ms/ 3x\", \"1 ms/ 1x\", Quick, \"10ms / EEP\").",
                                       {m})};
            inv.mode = mode;
        } else if (name == "--offset") {
            std::string_view o = value();
            auto v = setup::parse_hex(o);
            // The upper bound also keeps the cast to int32_t below from overflowing or turning
            // negative; the size check at the end of parse relies on that.
            if (!v || *v >= image_size)
                throw Failure{ExitCode::Usage, core::tr("--offset: \"{1}\" liegt nicht im Speicher (0 bis FFFFF).", {o})};
            inv.offset = static_cast<std::int32_t>(*v);
        } else if (name == "--base") {
            std::string_view b = value();
            // An empty result means the text was no address. A base of 0 is a valid value and
            // differs from no --base at all.
            inv.base = setup::parse_hex(b);
            if (!inv.base)
                throw Failure{ExitCode::Usage, core::tr("--base: \"{1}\" ist keine Adresse (0 bis FFFFFFFF).", {b})};
        } else if (name == "--format") {
            std::string_view f = value();
            inv.format = files::format_from_name(f);
            if (!inv.format)
                throw Failure{ExitCode::Usage,
                              core::tr("--format: \"{1}\" unbekannt (bin, hex, srec).", {f})};
        } else if (name == "--blank-first") {
            inv.blank_first = flag();
        } else if (name == "--yes" || name == "-y") {
            inv.yes = flag();
        } else {
            // Tells the parser that this name is not one of the command-line tool's own options.
            return false;
        }
        return true;
    };
    try {
        setup::SharedOptions shared = setup::parse_options(
            argc, argv,
            {.take_option = take_option, .take_word = take_word, .short_names = {{"-y", "--yes"}}});
        inv.port = std::move(shared.port);
        inv.help = shared.help;
        inv.version = shared.version;
    } catch (const std::invalid_argument& e) {
        // Gives the parser's refusals the same form as those of parse. A Failure thrown inside a
        // callback is not an std::invalid_argument, so this handler does not catch it.
        throw Failure{ExitCode::Usage, e.what()};
    }
    // Leaves before the remaining checks, so --help works without a command or with arguments
    // missing. The command may therefore be null in this result, and a caller has to test it
    // before using it.
    if (inv.help || inv.version)
        return inv;
    if (!inv.command)
        throw Failure{ExitCode::Usage, core::tr("Kein Befehl angegeben.")};
    // The count must match exactly. The wording depends on the arguments text instead, so a table
    // entry with a count of 0 needs an empty text.
    if (inv.arguments.size() != inv.command->argument_count)
        throw Failure{ExitCode::Usage,
                      inv.command->arguments.empty()
                          ? core::tr("\"{1}\" erwartet keine Argumente.", {inv.command->name})
                          : core::tr("\"{1}\" erwartet {2}.", {inv.command->name, core::tr(inv.command->arguments)})};
    // Commands are matched by name here, so a new or renamed command that takes --base needs a
    // change in this condition, its message and the option help.
    if (inv.base && inv.command->name != "program" && inv.command->name != "verify" &&
        inv.command->name != "bittest" && inv.command->name != "convert")
        throw Failure{ExitCode::Usage, core::tr("--base gilt nur für program, verify, bittest und convert.")};
    // Resolved for every command, so a wrong type name is refused even where no type is needed.
    if (type_name)
        inv.type = resolve_type(*type_name);
    if (inv.command->needs == Needs::BoardAndType && inv.type == 0)
        throw Failure{ExitCode::Usage, core::tr("\"{1}\" braucht einen Bausteintyp (--type).", {inv.command->name})};
    // The end of the chip may touch the end of the memory but not pass it: a 32 KB chip fits at
    // F8000 (F8000 + 8000 = 100000) and is refused at F8001. Without a type there is no size to
    // check.
    if (inv.type != 0 &&
        static_cast<std::size_t>(inv.offset) + devices::chip_size(inv.type) > image_size)
        throw Failure{ExitCode::Usage,
                      core::tr("Offset {1} und Bausteingröße passen nicht in den 1-MB-Speicher.",
                               {core::hex_text(static_cast<std::uint32_t>(inv.offset), 6)})};
    // A simulated board without a chip named gets a blank chip of the type.
    if (inv.port.port.kind == port::PortChoice::Kind::Sim && inv.port.sim_chip.empty() &&
        inv.type != 0)
        inv.port.sim_chip = std::string(part_number(inv.type));
    return inv;
}

}  // namespace brennix::cli
