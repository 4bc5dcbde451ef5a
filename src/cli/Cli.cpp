#include "cli/Cli.h"

#include <algorithm>
#include <array>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "buffer/ImageBuffer.h"
#include "cli/TerminalHost.h"
#include "cli/TypeNames.h"
#include "core/AppState.h"
#include "core/Hex.h"
#include "core/OperationState.h"
#include "devices/DeviceTable.h"
#include "files/ImageFile.h"
#include "files/ImageFormat.h"
#include "link/Link.h"
#include "ops/AddressRules.h"
#include "ops/ChipOperations.h"
#include "ops/EepromErase.h"
#include "ops/ProcessPriority.h"
#include "ops/ProgrammingModes.h"
#include "ops/TestWizard.h"
#include "ops/TypeSelection.h"
#include "port/PortBackend.h"
#include "setup/Options.h"
#include "setup/PortWorld.h"

namespace brennix::cli {

namespace {

constexpr std::size_t image_size = core::MemoryStream::image_size;

// A refusal that ends the command with its exit code and message.
struct Failure {
    ExitCode code;
    std::string message;
};

enum class Needs : std::uint8_t { Nothing, Board, BoardAndType };

struct CommandInfo {
    std::string_view name;
    std::string_view arguments;
    std::size_t argument_count;
    Needs needs;
    std::string_view summary;
};

constexpr std::array<CommandInfo, 12> commands{{
    {.name = "detect", .arguments = "", .argument_count = 0, .needs = Needs::Board,
     .summary = "Brenner an den Druckerports suchen"},
    {.name = "list", .arguments = "", .argument_count = 0, .needs = Needs::Nothing,
     .summary = "die bekannten Bausteintypen auflisten"},
    {.name = "read", .arguments = "DATEI", .argument_count = 1, .needs = Needs::BoardAndType,
     .summary = "Baustein lesen und in DATEI speichern"},
    {.name = "blank", .arguments = "", .argument_count = 0, .needs = Needs::BoardAndType,
     .summary = "Leertest"},
    {.name = "verify", .arguments = "DATEI", .argument_count = 1, .needs = Needs::BoardAndType,
     .summary = "Baustein mit DATEI vergleichen"},
    {.name = "bittest", .arguments = "DATEI", .argument_count = 1, .needs = Needs::BoardAndType,
     .summary = "prüfen, ob DATEI über den Inhalt programmiert werden kann"},
    {.name = "checksum", .arguments = "", .argument_count = 0, .needs = Needs::BoardAndType,
     .summary = "8-, 16- und 32-Bit-Prüfsumme des Bausteins"},
    {.name = "program", .arguments = "DATEI", .argument_count = 1, .needs = Needs::BoardAndType,
     .summary = "DATEI in den Baustein programmieren"},
    {.name = "byte", .arguments = "ADRESSE WERT", .argument_count = 2,
     .needs = Needs::BoardAndType, .summary = "ein einzelnes Byte programmieren"},
    {.name = "erase", .arguments = "", .argument_count = 0, .needs = Needs::BoardAndType,
     .summary = "EEPROM löschen (28xx oder 29xx nach Typ)"},
    {.name = "convert", .arguments = "EINGABE AUSGABE", .argument_count = 2,
     .needs = Needs::Nothing, .summary = "Bilddatei umwandeln (bin, hex, srec)"},
    {.name = "selftest", .arguments = "", .argument_count = 0, .needs = Needs::Board,
     .summary = "Hardwaretest Schritt für Schritt mit dem Messgerät"},
}};

const CommandInfo* find_command(std::string_view name)
{
    for (const auto& c : commands)
        if (c.name == name)
            return &c;
    return nullptr;
}

struct Invocation {
    const CommandInfo* command = nullptr;
    std::vector<std::string> arguments;
    setup::PortOptions port;
    std::uint8_t type = 0;
    std::optional<int> mode;
    std::int32_t offset = 0;
    std::optional<std::uint32_t> base;
    std::optional<files::ImageFormat> format;
    bool blank_first = false;
    bool yes = false;
    bool help = false;
};

constexpr std::string_view common_options_help =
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
    "Dateien:\n"
    "  DATEI \"-\" ist die Standardeingabe (lesen) oder die Standardausgabe (schreiben).\n"
    "  convert behält zwischen HEX und S-Record Sätze, Lücken und 32-Bit-Adressen; eine\n"
    "  Binärausgabe beginnt an der niedrigsten Adresse, Lücken werden mit FF gefüllt\n"
    "  (höchstens 1 MB).\n";

std::string usage()
{
    std::string s = "Aufruf: brennix-cli BEFEHL [Optionen]\n\nBefehle:\n";
    for (const auto& c : commands) {
        std::string left = std::string(c.name);
        if (!c.arguments.empty())
            left += " " + std::string(c.arguments);
        left.resize(std::max<std::size_t>(left.size() + 1, 24), ' ');
        s += "  " + left + std::string(c.summary) + "\n";
    }
    s += "\n";
    s += common_options_help;
    s += setup::port_options_help();
    s += "\nRückgabewerte: 0 Erfolg, 1 Aufruf- oder Dateifehler, 2 Baustein nicht wie erwartet,\n"
         "3 kein Brenner oder Portfehler, 4 abgebrochen (Strg+C).\n";
    return s;
}

std::string command_help(const CommandInfo& c)
{
    std::string s = "Aufruf: brennix-cli " + std::string(c.name);
    if (!c.arguments.empty())
        s += " " + std::string(c.arguments);
    s += " [Optionen]\n\n" + std::string(c.summary) + ".\n\n";
    s += common_options_help;
    if (c.needs != Needs::Nothing)
        s += setup::port_options_help();
    return s;
}

std::string type_list(const std::vector<std::uint8_t>& types)
{
    std::string s;
    for (auto t : types)
        s += "  " + std::string(part_number(t)) + "  (\"" + std::string(devices::device_row(t).name) +
             "\")\n";
    return s;
}

std::uint8_t resolve_type(std::string_view name)
{
    TypeLookup found = find_type(name);
    if (found.type != 0)
        return found.type;
    std::string message;
    if (found.candidates.empty()) {
        std::vector<std::uint8_t> all;
        for (std::uint8_t t = 1; t <= devices::type_count; ++t)
            all.push_back(t);
        message = "Typ \"" + std::string(name) + "\" unbekannt. Bekannte Typen:\n" + type_list(all);
    } else {
        message = "Typ \"" + std::string(name) + "\" ist nicht eindeutig. In Frage kommen:\n" +
                  type_list(found.candidates);
    }
    while (!message.empty() && message.back() == '\n')
        message.pop_back();
    throw Failure{ExitCode::Usage, message};
}

Invocation parse(int argc, char** argv)
{
    Invocation inv;
    std::optional<std::string> type_name;
    std::vector<std::string> given;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        setup::OptionWord word(argc, argv, i);
        const std::string_view name = word.name();
        // "The last one wins" would let a forgotten word of a long command
        // line decide what the board does.
        if (arg.starts_with("-") && arg.size() > 1 && !setup::is_port_option(name)) {
            std::string canonical(name == "-h" ? "--help" : name == "-y" ? "--yes" : name);
            if (std::find(given.begin(), given.end(), canonical) != given.end())
                throw Failure{ExitCode::Usage, canonical + " ist mehrfach angegeben."};
            given.push_back(canonical);
        }
        auto value = [&] {
            try {
                return word.value();
            } catch (const std::invalid_argument& e) {
                throw Failure{ExitCode::Usage, e.what()};
            }
        };
        // A flag given a value ("--yes=no") must not pass for the flag.
        auto flag = [&] {
            try {
                word.no_value();
            } catch (const std::invalid_argument& e) {
                throw Failure{ExitCode::Usage, e.what()};
            }
            return true;
        };
        try {
            if (setup::take_port_option(argc, argv, i, inv.port))
                continue;
        } catch (const std::invalid_argument& e) {
            throw Failure{ExitCode::Usage, e.what()};
        }
        if (name == "--help" || name == "-h") {
            inv.help = flag();
        } else if (name == "--type") {
            type_name = std::string(value());
        } else if (name == "--mode") {
            std::string_view m = value();
            int mode = find_mode(m);
            if (mode < 0)
                throw Failure{ExitCode::Usage,
                              "--mode: \"" + std::string(m) +
                                  "\" unbekannt (0-6, Auto, \"50 ms\", \"1 ms/ 4x\", "
                                  "\"1 ms/ 3x\", \"1 ms/ 1x\", Quick, \"10ms / EEP\")."};
            inv.mode = mode;
        } else if (name == "--offset") {
            std::string_view o = value();
            auto v = setup::parse_hex(o);
            if (!v || *v >= image_size)
                throw Failure{ExitCode::Usage, "--offset: \"" + std::string(o) +
                                                   "\" liegt nicht im Speicher (0 bis FFFFF)."};
            inv.offset = static_cast<std::int32_t>(*v);
        } else if (name == "--base") {
            std::string_view b = value();
            inv.base = setup::parse_hex(b);
            if (!inv.base)
                throw Failure{ExitCode::Usage, "--base: \"" + std::string(b) +
                                                   "\" ist keine Adresse (0 bis FFFFFFFF)."};
        } else if (name == "--format") {
            std::string_view f = value();
            inv.format = files::format_from_name(f);
            if (!inv.format)
                throw Failure{ExitCode::Usage,
                              "--format: \"" + std::string(f) + "\" unbekannt (bin, hex, srec)."};
        } else if (name == "--blank-first") {
            inv.blank_first = flag();
        } else if (name == "--yes" || name == "-y") {
            inv.yes = flag();
        } else if (arg.starts_with("-") && arg.size() > 1) {
            throw Failure{ExitCode::Usage, "Unbekannte Option " + std::string(arg) + "."};
        } else if (!inv.command) {
            inv.command = find_command(arg);
            if (!inv.command)
                throw Failure{ExitCode::Usage, "Unbekannter Befehl \"" + std::string(arg) + "\"."};
        } else {
            inv.arguments.emplace_back(arg);
        }
    }
    if (inv.help)
        return inv;
    try {
        setup::check_port_options(inv.port);
    } catch (const std::invalid_argument& e) {
        throw Failure{ExitCode::Usage, e.what()};
    }
    if (!inv.command)
        throw Failure{ExitCode::Usage, "Kein Befehl angegeben."};
    if (inv.arguments.size() != inv.command->argument_count)
        throw Failure{ExitCode::Usage, "\"" + std::string(inv.command->name) + "\" erwartet " +
                                           (inv.command->arguments.empty()
                                                ? std::string("keine Argumente")
                                                : std::string(inv.command->arguments)) +
                                           "."};
    if (inv.base && inv.command->name != "program" && inv.command->name != "verify" &&
        inv.command->name != "bittest" && inv.command->name != "convert")
        throw Failure{ExitCode::Usage, "--base gilt nur für program, verify, bittest und convert."};
    if (type_name)
        inv.type = resolve_type(*type_name);
    if (inv.command->needs == Needs::BoardAndType && inv.type == 0)
        throw Failure{ExitCode::Usage, "\"" + std::string(inv.command->name) +
                                           "\" braucht einen Bausteintyp (--type)."};
    if (inv.type != 0 &&
        static_cast<std::size_t>(inv.offset) + devices::chip_size(inv.type) > image_size)
        throw Failure{ExitCode::Usage, "Offset " + core::hex_text(static_cast<std::uint32_t>(inv.offset), 6) +
                                           " und Bausteingröße passen nicht in den 1-MB-Speicher."};
    // A simulated board without a chip named gets a blank chip of the type.
    if (inv.port.port.kind == port::PortChoice::Kind::Sim && inv.port.sim_chip.empty() &&
        inv.type != 0)
        inv.port.sim_chip = std::string(part_number(inv.type));
    return inv;
}

files::StandardStreams standard_streams(const Streams& io)
{
    return {.in = ::fileno(io.in), .out = ::fileno(io.out)};
}

void show_warnings(const Streams& io, const std::vector<std::string>& warnings)
{
    for (const auto& w : warnings)
        std::fprintf(io.err, "Warnung: %s\n", w.c_str());
}

// The commands that really run on a type, from the rules the operations
// themselves apply.
std::string commands_for(std::uint8_t t)
{
    if (!ops::type_rules[t].selectable)
        return "keine (Typ gesperrt)";
    if (!ops::whole_chip_reachable(t))
        return "keine (Adressen nicht alle erreichbar)";
    std::string s = "lesen leertest vergleichen bittest checksum";
    if (ops::has_write_cycle(t))
        s += " programmieren einzelbyte";
    if (ops::erasable_28xx(t) || ops::erasable_29xx(t))
        s += " löschen";
    return s;
}

ExitCode list_types(const Streams& io)
{
    std::fprintf(io.out, "Nr  Teil      Name                      Größe    Befehle\n");
    for (std::uint8_t t = 1; t <= devices::type_count; ++t) {
        const auto& row = devices::device_row(t);
        std::string size = row.size_kb >= 1024 ? std::to_string(row.size_kb / 1024) + " MB"
                                               : std::to_string(row.size_kb) + " KB";
        std::string part(part_number(t));
        std::string name = "\"" + std::string(row.name) + "\"";
        std::fprintf(io.out, "%2u  %-8s  %-24s  %-7s  %s\n", t, part.c_str(), name.c_str(),
                     size.c_str(), commands_for(t).c_str());
    }
    for (std::uint8_t t = 1; t <= devices::type_count; ++t)
        if (ops::erasable_29xx(t) && ops::type_rules[t].selectable)
            std::fprintf(io.out,
                         "\n%s: löschen sendet den Löschbefehl an 5555/2AAA; der Brenner führt A10 "
                         "und A14 nicht\nan den Baustein, ein Baustein, der sie auswertet, bleibt "
                         "ungelöscht (NICHT LEER.).\n",
                         std::string(part_number(t)).c_str());
    return ExitCode::Success;
}

ExitCode convert(const Invocation& inv, const Streams& io)
{
    // Data that goes to standard output must not mix with text there.
    std::fflush(io.out);
    files::ConvertResult r = files::convert_image_file(inv.arguments[0], inv.arguments[1],
                                                       inv.format, inv.offset, inv.base,
                                                       standard_streams(io));
    show_warnings(io, r.warnings);
    std::fprintf(io.err, "%s -> %s: %llu Bytes ab %s (%s).\n",
                 files::display_name(inv.arguments[0]).c_str(),
                 files::display_name(inv.arguments[1], true).c_str(),
                 static_cast<unsigned long long>(r.byte_count),
                 files::address_text(static_cast<std::int64_t>(r.range.first)).c_str(),
                 std::string(files::format_name(r.output_format)).c_str());
    return ExitCode::Success;
}

// A differing byte, for the list after verify and program.
struct Difference {
    std::int32_t address;
    std::uint8_t chip;
    std::uint8_t image;
};

// Everything between the command line and the board.
class Session {
public:
    Session(const Invocation& inv, const Streams& io, const std::atomic<bool>& interrupted)
        : inv_(inv),
          io_(io),
          host_(TerminalHost::Settings{.assume_yes = inv.yes,
                                       .progress_is_terminal = io.err_is_terminal,
                                       .out = io.err,
                                       .in = io.in,
                                       .at_prompt = io.at_prompt}),
          world_(inv.port, host_),
          link_(world_.io(), world_.clock(), state_),
          image_(state_, host_, op_),
          ops_(link_, image_, state_, host_, op_, world_.clock(), priority_)
    {
        host_.interrupted = [&interrupted] { return interrupted.load(); };
        host_.on_interrupt = [this] { ops_.escape_pressed(); };
        op_.stop_signal = &interrupted;
        state_.image_buffer.create();
        image_.clear_buffer();
    }

    ~Session() { world_.deactivate(); }

    ExitCode run()
    {
        // Reading a large chip takes minutes on a real board: find out first
        // whether its file can be written at all.
        if (inv_.command->name == "read")
            if (std::string why = files::unwritable_reason(inv_.arguments[0], standard_streams(io_));
                !why.empty())
                throw Failure{ExitCode::Usage, files::display_name(inv_.arguments[0], true) +
                                                   ": kann nicht geschrieben werden (" + why + ")."};
        // The file is read and checked against the chip before the board is
        // touched: a file that does not fit must not get as far as the socket.
        const std::string_view name = inv_.command->name;
        if (name == "verify" || name == "bittest" || name == "program")
            load_for_chip();
        ExitCode code = run_command();
        std::string problem = world_.persist_chip();
        if (!problem.empty())
            throw Failure{ExitCode::Usage, "--sim-persist: " + problem};
        return code;
    }

private:
    bool stop_signalled() const { return op_.stop_signalled(); }

    // A stop signal that came between two operations: nothing more is sent
    // to the chip, and the board goes idle as at the end of any operation.
    ExitCode stop_here()
    {
        try {
            if (world_.active())
                link_.link_idle(host_);
        } catch (const port::PortError&) {
            // The port is gone; there is nothing left to idle.
        }
        std::fprintf(io_.err, "Abgebrochen.\n");
        return ExitCode::Aborted;
    }

    ExitCode run_command()
    {
        if (stop_signalled())
            return ExitCode::Aborted;
        world_.activate();
        if (stop_signalled())
            return stop_here();
        if (!world_.active()) {
            const std::string& why = world_.port_problem();
            throw Failure{ExitCode::NoProgrammer,
                          "Kein Zugang zum Druckerport" + (why.empty() ? "." : ":\n" + why)};
        }
        if (!link_.detect_programmer(host_, inv_.port.port_base))
            throw Failure{ExitCode::NoProgrammer, "Kein Brenner gefunden (" +
                                                      link::search_summary(link_.last_detection()) +
                                                      ")."};
        if (inv_.type != 0) {
            if (!ops_.selection().choose_type(inv_.type))
                throw Failure{ExitCode::Usage, "Der Typ \"" +
                                                   std::string(devices::device_row(inv_.type).name) +
                                                   "\" ist gesperrt."};
            if (inv_.mode)
                ops_.selection().choose_mode(static_cast<std::uint8_t>(*inv_.mode));
        }
        image_.set_offset(inv_.offset);
        // Detection holds the LED on for a second; a Ctrl+C then must not let
        // the command go on to the chip.
        if (stop_signalled())
            return stop_here();

        std::string_view name = inv_.command->name;
        if (name == "detect") {
            std::fprintf(io_.out, "Brenner gefunden an %s.\n", core::hex_text(state_.port_data, 4).c_str());
            return ExitCode::Success;
        }
        if (name == "selftest")
            return selftest();
        if (name == "read")
            return read();
        if (name == "blank")
            return code_of(ops_.Action_EP_Leertest());
        if (name == "verify" || name == "bittest" || name == "program") {
            // Programming goes no further than the first byte that will not
            // take: on an empty socket or a wrong type every byte would fail,
            // each after the mode's full series of pulses.
            return with_differences(name == "program", [&] {
                if (name == "verify")
                    return ops_.Action_EP_Vergleich();
                if (name == "bittest")
                    return ops_.Action_EP_BIT_Test();
                if (inv_.blank_first && !ops_.blank_test_before_programming())
                    ops_.Leertestbeimprogr1Click();
                return ops_.Action_EP_Programmieren();
            });
        }
        if (name == "checksum") {
            ops::Outcome outcome = ops_.EpromPrfsumme1Click();
            if (outcome == ops::Outcome::Passed)
                std::fprintf(io_.out, "%s\n", checksum_line().c_str());
            return code_of(outcome);
        }
        if (name == "byte")
            return single_byte();
        if (name == "erase")
            return erase();
        throw Failure{ExitCode::Usage, "Unbekannter Befehl."};
    }

    void load_for_chip()
    {
        const files::ImageFile file =
            files::ImageFile::read(inv_.arguments[0], inv_.format, standard_streams(io_));
        show_warnings(io_, file.warnings());
        // Bytes the file does not set stand for erased cells: nothing is
        // programmed there, and a verify expects them erased.
        auto& bytes = state_.image_buffer.bytes;
        std::fill(bytes.begin(), bytes.end(), std::uint8_t{0xFF});
        try {
            file.place(bytes, {.offset = inv_.offset,
                               .base = inv_.base,
                               .window = devices::chip_size(inv_.type)});
        } catch (const files::ImageFileError& e) {
            std::string message = e.what();
            if (!inv_.base && file.format() != files::ImageFormat::Binary)
                message += "\nMit --base ADRESSE kommt eine andere Dateiadresse auf "
                           "Bausteinadresse 0.";
            throw Failure{ExitCode::Usage, message};
        }
    }

    ExitCode code_of(ops::Outcome outcome) const
    {
        switch (outcome) {
        case ops::Outcome::Passed: return ExitCode::Success;
        case ops::Outcome::Failed: return ExitCode::NotAsExpected;
        case ops::Outcome::Aborted: return ExitCode::Aborted;
        case ops::Outcome::NotRun: return ExitCode::Usage;
        case ops::Outcome::Refused: return ExitCode::Usage;
        case ops::Outcome::PortFailed: return ExitCode::NoProgrammer;
        }
        return ExitCode::Usage;
    }

    template <typename Action>
    ExitCode with_differences(bool stop_at_first, Action action)
    {
        std::vector<Difference> differences;
        std::size_t count = 0;
        ops_.set_mismatch_observer([&](std::int32_t a, std::uint8_t chip, std::uint8_t image) {
            if (differences.size() < listed_differences)
                differences.push_back({a, chip, image});
            ++count;
            return !stop_at_first;
        });
        ops::Outcome outcome = action();
        ops_.set_mismatch_observer({});
        if (stop_at_first && count > 0 && outcome == ops::Outcome::Failed)
            std::fprintf(io_.err,
                         "Programmierung bei Adresse %s beendet: das Byte ließ sich nicht "
                         "programmieren (Baustein $%s, Speicher $%s).\n",
                         core::hex_text(static_cast<std::uint32_t>(differences.front().address), 6).c_str(),
                         core::hex_text(differences.front().chip, 2).c_str(),
                         core::hex_text(differences.front().image, 2).c_str());
        if (count > 0) {
            std::fprintf(io_.out, "Adresse  Baustein  Speicher\n");
            for (const auto& d : differences)
                std::fprintf(io_.out, "%s   $%s       $%s\n",
                             core::hex_text(static_cast<std::uint32_t>(d.address), 6).c_str(),
                             core::hex_text(d.chip, 2).c_str(), core::hex_text(d.image, 2).c_str());
            if (count > differences.size())
                std::fprintf(io_.out, "... und %zu weitere Abweichungen (%zu insgesamt).\n",
                             count - differences.size(), count);
        }
        return code_of(outcome);
    }

    ExitCode read()
    {
        ops::Outcome outcome = ops_.Action_EP_Lesen();
        if (outcome != ops::Outcome::Passed)
            return code_of(outcome);
        const auto& bytes = state_.image_buffer.bytes;
        std::span<const std::uint8_t> chip(bytes.data() + inv_.offset, devices::chip_size(inv_.type));
        std::fflush(io_.out);
        files::SaveResult saved =
            files::save_image_file(inv_.arguments[0], inv_.format, chip, 0, standard_streams(io_));
        show_warnings(io_, saved.warnings);
        std::fprintf(io_.err, "%zu Bytes in %s gespeichert.\n", chip.size(),
                     files::display_name(inv_.arguments[0], true).c_str());
        return ExitCode::Success;
    }

    ExitCode single_byte()
    {
        auto address = ops::parse_number(inv_.arguments[0]);
        auto value = ops::parse_number(inv_.arguments[1]);
        if (!address || *address < 0 || *address > devices::chip_last_address(inv_.type))
            throw Failure{ExitCode::Usage, "Adresse \"" + inv_.arguments[0] +
                                               "\" liegt nicht im Baustein (0 bis " +
                                               core::hex_text(static_cast<std::uint32_t>(
                                                       devices::chip_last_address(inv_.type)),
                                                   6) +
                                               ")."};
        if (!value || *value < 0 || *value > 255)
            throw Failure{ExitCode::Usage, "Wert \"" + inv_.arguments[1] + "\" ist kein Byte (0 bis 255)."};
        // The operation asks for both in decimal, as its input boxes do.
        host_.queue_input(std::to_string(*address));
        host_.queue_input(std::to_string(*value));
        return with_differences(true, [&] { return ops_.Action_EP_Einzelbyte(); });
    }

    ExitCode erase()
    {
        if (ops::erasable_28xx(inv_.type) || ops::erasable_29xx(inv_.type)) {
            // An erase destroys the whole chip: it is asked for like programming.
            const std::string question = "Der Inhalt des Bausteins \"" +
                                         std::string(devices::device_row(inv_.type).name) +
                                         "\" im Sockel wird vollständig gelöscht.";
            if (host_.message_box(core::BoxKind::Confirmation, question, core::Buttons::OkCancel) !=
                    core::Answer::Ok ||
                stop_signalled())
                return stop_here();
        }
        if (ops::erasable_28xx(inv_.type))
            return code_of(ops_.EEpromlschen1Click());
        if (ops::is_eprom(inv_.type))
            throw Failure{ExitCode::Usage,
                          "\"" + std::string(devices::device_row(inv_.type).name) +
                              "\" ist kein EEPROM; UV-EPROMs werden mit UV-Licht gelöscht."};
        // The 29xx erase refuses the parts it cannot erase with its own box.
        return code_of(ops_.EEpromlschen2Click());
    }

    std::string checksum_line() const
    {
        std::string panel = host_.last_status();
        return panel.rfind("CRC:", 0) == 0 ? panel : "CRC: " + core::hex_text(ops_.checksum_total(), 8);
    }

    ExitCode selftest()
    {
        ops::TestWizard wizard(link_, host_, op_, inv_.port.port_base);
        wizard.open();
        std::fprintf(io_.err, "%s\n\n", TerminalHost::plain_text(wizard.text()).c_str());
        ExitCode result = ExitCode::Success;
        while (wizard.forward_enabled()) {
            if (!inv_.yes && !wait_enter()) {
                result = ExitCode::Aborted;
                break;
            }
            if (wizard.step() == ops::last_test_step)
                break;
            wizard.forward();
            // Not confirmed that the socket is empty: left before anything was driven.
            if (!wizard.is_open()) {
                result = ExitCode::Aborted;
                break;
            }
            std::fprintf(io_.err, "%s\n\n", TerminalHost::plain_text(wizard.text()).c_str());
        }
        wizard.leave();
        return result;
    }

    bool wait_enter()
    {
        std::fprintf(io_.err, "[Enter = nächster Test, q = Ende] ");
        std::fflush(io_.err);
        char line[64];
        if (!std::fgets(line, sizeof line, io_.in)) {
            std::fputc('\n', io_.err);
            return false;
        }
        return line[0] != 'q' && line[0] != 'Q';
    }

    static constexpr std::size_t listed_differences = 20;

    const Invocation& inv_;
    const Streams& io_;
    TerminalHost host_;
    setup::PortWorld world_;
    core::AppState state_;
    core::OperationState op_;
    link::Link link_;
    buffer::ImageBuffer image_;
    ops::LinuxProcessPriority priority_;
    ops::ChipOperations ops_;
};

}  // namespace

ExitCode run(int argc, char** argv, Streams streams, const std::atomic<bool>& interrupted)
{
    try {
        Invocation inv = parse(argc, argv);
        if (inv.help) {
            std::fputs((inv.command ? command_help(*inv.command) : usage()).c_str(), streams.out);
            return ExitCode::Success;
        }
        switch (inv.command->needs) {
        case Needs::Nothing:
            return inv.command->name == "list" ? list_types(streams) : convert(inv, streams);
        case Needs::Board:
        case Needs::BoardAndType: {
            Session session(inv, streams, interrupted);
            ExitCode code = session.run();
            if (code == ExitCode::Aborted || interrupted)
                return ExitCode::Aborted;
            return code;
        }
        }
    } catch (const Failure& f) {
        std::fprintf(streams.err, "brennix-cli: %s\n", f.message.c_str());
        if (f.code == ExitCode::Usage)
            std::fprintf(streams.err, "Hilfe: brennix-cli --help\n");
        return f.code;
    } catch (const files::ImageFileError& e) {
        std::fprintf(streams.err, "brennix-cli: %s\n", e.what());
        return ExitCode::Usage;
    } catch (const port::PortError& e) {
        std::fprintf(streams.err, "brennix-cli: Portfehler: %s\n", e.what());
        return ExitCode::NoProgrammer;
    } catch (const std::invalid_argument& e) {
        std::fprintf(streams.err, "brennix-cli: %s\n", e.what());
        return ExitCode::Usage;
    } catch (const std::exception& e) {
        // Nothing below is meant to end up here; say what happened rather than abort.
        std::fprintf(streams.err, "brennix-cli: Fehler: %s\n", e.what());
        return ExitCode::Usage;
    }
    return ExitCode::Usage;
}

}  // namespace brennix::cli
