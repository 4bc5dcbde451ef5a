/*
 * Turns a command line into one run of a command and an exit code. Listing types and converting
 * files need no board and are done directly; for the rest a Session builds port, link, image and
 * chip operations on top of each other, checks the files, finds the programmer, selects the type,
 * runs the operation and writes a simulated chip back. Errors travel up as exceptions to the outer
 * function, which turns them into a message and a code. One atomic flag, set from outside, is the
 * stop request that prompts, operations and file reads share. Messages go to the error stream,
 * because the output stream may carry file data.
 */
#include "cli/Cli.h"

#include <algorithm>
#include <array>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "buffer/ImageBuffer.h"
#include "cli/Invocation.h"
#include "cli/TerminalHost.h"
#include "cli/TypeNames.h"
#include "core/AppState.h"
#include "core/Hex.h"
#include "core/OperationState.h"
#include "core/Translate.h"
#include "devices/DeviceTable.h"
#include "files/FileSystemCalls.h"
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

// The file functions get bare descriptors and so bypass the buffer of the FILE objects. Text
// already printed to io.out has to be flushed before they write there, or it would come out after
// or between the data. Without a stop pointer the call has no flag to watch.
files::StandardStreams standard_streams(const Streams& io, const std::atomic<bool>* stop = nullptr)
{
    return {.in = ::fileno(io.in), .out = ::fileno(io.out), .stop = stop};
}

// A file the command writes that is also one it reads would be emptied or
// replaced: the trace is opened for writing before the file to program is
// read, and a write-back of a programmed chip or an output would put other
// bytes in the place of an input. Refused before anything is opened for
// writing.
void refuse_shared_files(const Invocation& inv, const Streams& io)
{
    // The label serves twice: it names the file in the refusal, and the loop below compares it to
    // recognise the simulator options. Changing "--sim-persist" or "--sim-image" in one place only
    // would break the exception made there.
    struct Role {
        std::string label;
        std::string path;
    };
    std::vector<Role> inputs;
    std::vector<Role> outputs;
    const std::string_view name = inv.command->name;
    if (name == "program" || name == "verify" || name == "bittest")
        inputs.push_back({core::tr("die Eingabe"), inv.arguments[0]});
    if (name == "convert") {
        inputs.push_back({core::tr("die Eingabe"), inv.arguments[0]});
        outputs.push_back({core::tr("Die Ausgabe"), inv.arguments[1]});
    }
    // Reading has no input file on a real port, so no pair arises and nothing is refused. With a
    // simulated chip its image is an input, and reading into that same image is refused.
    if (name == "read")
        outputs.push_back({core::tr("Die Ausgabe"), inv.arguments[0]});
    const setup::PortOptions& port = inv.port;
    // Trace and chip image count only for the simulated port; for another port kind these options
    // add no files to the comparison.
    if (port.port.kind == port::PortChoice::Kind::Sim) {
        const std::string image = port.sim_image.string();
        if (!port.trace.empty())
            outputs.push_back({"--trace", port.trace.string()});
        if (port.sim_persist && !image.empty())
            outputs.push_back({"--sim-persist", image});
        // The image is an input even without write-back, so a trace aimed at it is refused too.
        if (!image.empty())
            inputs.push_back({"--sim-image", image});
    }
    const files::StandardStreams streams = standard_streams(io);
    for (const auto& out : outputs)
        for (const auto& in : inputs) {
            // Writing the chip back into its own image is what the option is
            // for; verify and bittest leave the chip, and so the file, as it was.
            if (out.label == "--sim-persist" && (in.label == "--sim-image" || name != "program"))
                continue;
            if (files::same_file(out.path, in.path, streams))
                throw Failure{ExitCode::Usage,
                              core::tr("{1} {2} ist dieselbe Datei wie {3} {4}; sie würde überschrieben.",
                                       {out.label, files::display_name(out.path, true), in.label,
                                        files::display_name(in.path)})};
        }
}

// Warnings go to the error stream, so they cannot end up in image data written to standard output.
void show_warnings(const Streams& io, const std::vector<std::string>& warnings)
{
    for (const auto& w : warnings)
        std::fprintf(io.err, "%s\n", core::tr("Warnung: {1}", {w}).c_str());
}

// The commands that really run on a type, from the rules the operations
// themselves apply.
std::string commands_for(std::uint8_t t)
{
    // The two refusals come first and replace the whole list: a locked type gets no command names
    // even if its other rules would allow some.
    if (!ops::type_rules[t].selectable)
        return core::tr("keine (Typ gesperrt)");
    if (!ops::whole_chip_reachable(t))
        return core::tr("keine (Adressen nicht alle erreichbar)");
    std::string s = core::tr("lesen leertest vergleichen bittest checksum");
    // The appended pieces bring their own leading blank, since the base text ends without one. A
    // translation has to keep it, or two command names run together.
    if (ops::has_write_cycle(t))
        s += core::tr(" programmieren einzelbyte");
    if (ops::erasable_28xx(t) || ops::erasable_29xx(t))
        s += core::tr(" löschen");
    return s;
}

// Type numbers start at 1, as 0 means that no type was given. The 8-bit counter needs type_count
// below 255; at 255 it would wrap to 0 and the loop would not end.
ExitCode list_types(const Streams& io)
{
    std::fputs(core::tr("Nr  Teil      Name                      Größe    Befehle\n").c_str(), io.out);
    for (std::uint8_t t = 1; t <= devices::type_count; ++t) {
        const auto& row = devices::device_row(t);
        // Whole megabytes are shown from 1024 KB on: 512 gives "512 KB" and 1024 gives "1 MB". The
        // division drops a remainder, so 1536 would also show as "1 MB".
        std::string size = row.size_kb >= 1024 ? std::to_string(row.size_kb / 1024) + " MB"
                                               : std::to_string(row.size_kb) + " KB";
        std::string part(part_number(t));
        std::string name = "\"" + std::string(row.name) + "\"";
        std::fprintf(io.out, "%2u  %-8s  %-24s  %-7s  %s\n", t, part.c_str(), name.c_str(),
                     size.c_str(), commands_for(t).c_str());
    }
    // A second pass puts the erase notes below the finished table instead of between its rows.
    // Locked types get no note, as the table offers no erase for them.
    for (std::uint8_t t = 1; t <= devices::type_count; ++t)
        if (ops::erasable_29xx(t) && ops::type_rules[t].selectable)
            std::fputs(core::tr("\n{1}: löschen sendet den Löschbefehl an 5555/2AAA; der Brenner führt A10 "
                                "und A14 nicht\nan den Baustein, ein Baustein, der sie auswertet, bleibt "
                                "ungelöscht (NICHT LEER.).\n",
                                {part_number(t)})
                           .c_str(),
                       io.out);
    return ExitCode::Success;
}

// Converts in a single call and reports afterwards. The summary goes to the error stream even on
// success, because the converted data itself may have gone to standard output.
ExitCode convert(const Invocation& inv, const Streams& io, const std::atomic<bool>* stop)
{
    // Data that goes to standard output must not mix with text there.
    std::fflush(io.out);
    files::ConvertResult r = files::convert_image_file(inv.arguments[0], inv.arguments[1],
                                                       inv.format, inv.offset, inv.base,
                                                       standard_streams(io, stop));
    show_warnings(io, r.warnings);
    std::fputs(core::tr("{1} -> {2}: {3} Bytes ab {4} ({5}).\n",
                        {files::display_name(inv.arguments[0]), files::display_name(inv.arguments[1], true),
                         std::to_string(r.byte_count),
                         files::address_text(static_cast<std::int64_t>(r.range.first)),
                         files::format_name(r.output_format)})
                   .c_str(),
               io.err);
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
    // Only wires the objects together; the port is opened later in run_command. The invocation,
    // the streams and the stop flag are kept by reference or pointer, so they must outlive the
    // session.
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
        // An interrupt noticed by the host takes the same way as the Escape key in the operations,
        // so both end a running operation alike.
        host_.on_interrupt = [this] { ops_.escape_pressed(); };
        // The operations and the reading of the input file watch the very flag that the host
        // polls, so one signal reaches all of them.
        op_.stop_signal = &interrupted;
        // The image buffer was bound to its storage in the constructor list, before that storage
        // was created. The order here matters: clear_buffer binds it again, now with existing
        // storage and a fresh view cache, and then clears it.
        state_.image_buffer.create();
        image_.clear_buffer();
    }

    // Runs on every way out of the session, also when a Failure or a port error passes through, so
    // the port is given up before the message is printed. The link and the operations still exist
    // at this point.
    ~Session() { world_.deactivate(); }

    // Puts everything that can be refused without the board first: the output file of a read, then
    // the input file of a program, verify or bit test. Only then does run_command open the port.
    ExitCode run()
    {
        // Reading a large chip takes minutes on a real board: find out first
        // whether its file can be written at all.
        // A full disk found after the read would throw the bytes away: the
        // room is taken now.
        if (inv_.command->name == "read") {
            const std::string& path = inv_.arguments[0];
            // An empty text means that there is no obstacle. The room is tried only for a writable
            // file, and both kinds of reason end in the same refusal below.
            std::string why = files::unwritable_reason(path, standard_streams(io_));
            if (why.empty()) {
                // The size is worked out for the chosen output format, not taken as the chip size.
                // The room is kept in a member because it has to last until read() gives it up
                // right before saving.
                room_.emplace(path, files::saved_size(path, inv_.format, devices::chip_size(inv_.type)),
                              io_.file_calls ? *io_.file_calls : own_file_calls_);
                why = room_->shortage();
            }
            if (!why.empty())
                throw Failure{ExitCode::Usage, core::tr("{1}: kann nicht geschrieben werden ({2}).",
                                                        {files::display_name(path, true), why})};
        }
        // The file is read and checked against the chip before the board is
        // touched: a file that does not fit must not get as far as the socket.
        const std::string_view name = inv_.command->name;
        if (name == "verify" || name == "bittest" || name == "program")
            load_for_chip();
        ExitCode code = run_command();
        // Done for any returned code, since a failed or aborted programming has changed bytes of
        // the simulated chip as well. An exception from run_command skips this step, and the image
        // file is not updated.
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
        // A port error here is swallowed so that the result stays "aborted" and does not turn into
        // "no programmer". Without an active port there is nothing to send, and only the message
        // remains.
        try {
            if (world_.active())
                link_.link_idle(host_);
        } catch (const port::PortError&) {
            // The port is gone; there is nothing left to idle.
        }
        std::fprintf(io_.err, "%s\n", core::tr("Abgebrochen.").c_str());
        return ExitCode::Aborted;
    }

    // Works in stages: open the port, find the programmer, choose type and mode, set the offset,
    // dispatch by name. The stop flag is tested between the stages that take time, so a signal is
    // not first noticed when the chip is already driven.
    ExitCode run_command()
    {
        // Nothing has been opened yet, so a plain return is enough and the board needs no idling.
        if (stop_signalled())
            return ExitCode::Aborted;
        world_.activate();
        // Tested before the check for an active port: a user who broke off gets "aborted" and not
        // a complaint about missing port access.
        if (stop_signalled())
            return stop_here();
        if (!world_.active()) {
            const std::string& why = world_.port_problem();
            throw Failure{ExitCode::NoProgrammer,
                          why.empty() ? core::tr("Kein Zugang zum Druckerport.")
                                      : core::tr("Kein Zugang zum Druckerport:\n{1}", {why})};
        }
        // A notice is only a warning; the command goes on with the port that was opened.
        if (!world_.port_notice().empty())
            host_.message_box(core::BoxKind::Warning, world_.port_notice());
        if (!link_.detect_programmer(host_, inv_.port.port_base))
            throw Failure{ExitCode::NoProgrammer, core::tr("Kein Brenner gefunden ({1}).",
                                                           {link::search_summary(link_.last_detection())})};
        // Type 0 belongs to commands that work on the board alone. The mode is set after the type
        // and only if one was given; otherwise the selection stays as choose_type left it.
        if (inv_.type != 0) {
            if (!ops_.selection().choose_type(inv_.type))
                throw Failure{ExitCode::Usage, core::tr("Der Typ \"{1}\" ist gesperrt.",
                                                        {devices::device_row(inv_.type).name})};
            if (inv_.mode)
                ops_.selection().choose_mode(static_cast<std::uint8_t>(*inv_.mode));
        }
        // From here on the operations add this offset to each chip address: with offset 1000
        // hexadecimal, chip address 0 is image byte 1000. The same value placed the file in
        // load_for_chip and locates the bytes saved by read().
        image_.set_offset(inv_.offset);
        // Detection holds the LED on for a second; a Ctrl+C then must not let
        // the command go on to the chip.
        if (stop_signalled())
            return stop_here();

        std::string_view name = inv_.command->name;
        if (name == "detect") {
            std::fputs(core::tr("Brenner gefunden an {1}.\n", {core::hex_text(state_.port_data, 4)}).c_str(), io_.out);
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
                // The click is made only while the blank test is off, so a setting that is already
                // on is left alone.
                if (inv_.blank_first && !ops_.blank_test_before_programming())
                    ops_.Leertestbeimprogr1Click();
                return ops_.Action_EP_Programmieren();
            });
        }
        if (name == "checksum") {
            ops::Outcome outcome = ops_.EpromPrfsumme1Click();
            // The line is printed only for a completed run, so a script reading standard output
            // gets no sum from an aborted one.
            if (outcome == ops::Outcome::Passed)
                std::fprintf(io_.out, "%s\n", checksum_line().c_str());
            return code_of(outcome);
        }
        if (name == "byte")
            return single_byte();
        if (name == "erase")
            return erase();
        // Reached when a command is in the table but has no branch above. A new board command
        // needs its branch here, besides its table entry.
        throw Failure{ExitCode::Usage, core::tr("Unbekannter Befehl.")};
    }

    // Fills the image with the file to program or compare. It runs before the port is opened and
    // before set_offset, so it takes the offset from the invocation.
    void load_for_chip()
    {
        // The lambda lets the file be constant although its reading may fail. Only damaged records
        // are caught here, because just for them the hint to read the file as binary helps; other
        // file errors go on to the outer handlers. The stop flag is passed along so that a waiting
        // read can be broken off.
        const files::ImageFile file = [&] {
            try {
                return files::ImageFile::read(inv_.arguments[0], inv_.format,
                                              standard_streams(io_, op_.stop_signal));
            } catch (const files::DamagedRecordsError& e) {
                throw Failure{ExitCode::Usage,
                              std::string(e.what()) +
                                  core::tr("\nMit --format bin wird die Datei als Binärdatei gelesen.")};
            }
        }();
        show_warnings(io_, file.warnings());
        // Nothing to program is no success: the chip would stay as it was.
        if (file.data().empty())
            throw Failure{ExitCode::Usage,
                          core::tr("{1}: enthält keine Daten.", {files::display_name(inv_.arguments[0])})};
        // Bytes the file does not set stand for erased cells: nothing is
        // programmed there, and a verify expects them erased.
        auto& bytes = state_.image_buffer.bytes;
        std::fill(bytes.begin(), bytes.end(), std::uint8_t{0xFF});
        try {
            // The window is the chip's size, so the file is measured against the selected chip and
            // not against the larger image. What cannot be placed comes back as an exception,
            // before any byte reaches the socket.
            file.place(bytes, {.offset = inv_.offset,
                               .base = inv_.base,
                               .window = devices::chip_size(inv_.type)});
        } catch (const files::ImageFileError& e) {
            std::string message = e.what();
            // The hint is added only where it can help: a binary file carries no addresses of its
            // own, and with a base already given the user knows the option.
            if (!inv_.base && file.format() != files::ImageFormat::Binary)
                message += core::tr("\nMit --base ADRESSE kommt eine andere Dateiadresse auf "
                                    "Bausteinadresse 0.");
            throw Failure{ExitCode::Usage, message};
        }
    }

    // Keeps "the chip is not as expected" apart from "the command could not run" for calling
    // scripts. A port that fails midway gets the same code as a missing programmer. The switch has
    // no default, so a compiler can warn when a new outcome is not handled; the last return covers
    // values outside the enumeration.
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

    // Runs an operation and gathers the mismatches it reports through the observer. All are
    // counted but only the first 20 are stored: 25 differences give 20 rows and then "5 more, 25
    // in total". The table goes to standard output, the sentence about a broken-off programming to
    // the error stream.
    template <typename Action>
    ExitCode with_differences(bool stop_at_first, Action action)
    {
        std::vector<Difference> differences;
        std::size_t count = 0;
        ops_.set_mismatch_observer([&](std::int32_t a, std::uint8_t chip, std::uint8_t image) {
            if (differences.size() < listed_differences)
                differences.push_back({a, chip, image});
            ++count;
            // The return value tells the operation whether to continue: false after the first
            // mismatch when programming, true for a comparison that is to find them all.
            return !stop_at_first;
        });
        ops::Outcome outcome = action();
        // The observer refers to the local list and counter, so it is taken out before they go out
        // of scope.
        ops_.set_mismatch_observer({});
        // A count above 0 means that the first mismatch was stored, so front() has an element. An
        // aborted run does not get this sentence, as the byte was not what ended it.
        if (stop_at_first && count > 0 && outcome == ops::Outcome::Failed)
            std::fputs(core::tr("Programmierung bei Adresse {1} beendet: das Byte ließ sich nicht "
                                "programmieren (Baustein ${2}, Speicher ${3}).\n",
                                {core::hex_text(static_cast<std::uint32_t>(differences.front().address), 6),
                                 core::hex_text(differences.front().chip, 2),
                                 core::hex_text(differences.front().image, 2)})
                           .c_str(),
                       io_.err);
        if (count > 0) {
            std::fputs(core::tr("Adresse  Baustein  Speicher\n").c_str(), io_.out);
            for (const auto& d : differences)
                std::fprintf(io_.out, "%s   $%s       $%s\n",
                             core::hex_text(static_cast<std::uint32_t>(d.address), 6).c_str(),
                             core::hex_text(d.chip, 2).c_str(), core::hex_text(d.image, 2).c_str());
            if (count > differences.size())
                std::fputs(core::tr("... und {1} weitere Abweichungen ({2} insgesamt).\n",
                                    {std::to_string(count - differences.size()), std::to_string(count)})
                               .c_str(),
                           io_.out);
        }
        return code_of(outcome);
    }

    // Reads the chip into the image and then saves that part of it. Any outcome but a pass returns
    // before saving, so a partly read chip is not stored as if it were complete.
    ExitCode read()
    {
        ops::Outcome outcome = ops_.Action_EP_Lesen();
        if (outcome != ops::Outcome::Passed)
            return code_of(outcome);
        const auto& bytes = state_.image_buffer.bytes;
        // The operation stored chip address 0 at the offset, so the saved bytes start there. With
        // offset 1000 hexadecimal and a 32 KB chip they are image bytes 1000 to 8FFF. Offset plus
        // chip size must stay inside the image.
        std::span<const std::uint8_t> chip(bytes.data() + inv_.offset, devices::chip_size(inv_.type));
        std::fflush(io_.out);
        // The room held through the read goes to the save.
        room_.reset();
        files::SaveResult saved =
            files::save_image_file(inv_.arguments[0], inv_.format, chip, 0, standard_streams(io_));
        show_warnings(io_, saved.warnings);
        std::fputs(core::tr("{1} Bytes in {2} gespeichert.\n",
                            {std::to_string(chip.size()), files::display_name(inv_.arguments[0], true)})
                       .c_str(),
                   io_.err);
        return ExitCode::Success;
    }

    // Checks both arguments and then answers the operation's two input boxes in advance, address
    // first. The text changes its base on the way: "1F" and "A5" are queued as "31" and "165".
    ExitCode single_byte()
    {
        const auto address = setup::parse_hex(inv_.arguments[0]);
        const auto value = setup::parse_hex(inv_.arguments[1]);
        const auto last = static_cast<std::uint32_t>(devices::chip_last_address(inv_.type));
        // Text that is no hexadecimal number and an address behind the chip's end get the same
        // message, which names the permitted range.
        if (!address || *address > last)
            throw Failure{ExitCode::Usage,
                          core::tr("Adresse \"{1}\" liegt nicht im Baustein (hexadezimal 0 bis {2}).",
                                   {inv_.arguments[0], core::hex_text(last, 6)})};
        if (!value || *value > 0xFF)
            throw Failure{ExitCode::Usage,
                          core::tr("Wert \"{1}\" ist kein Byte (hexadezimal 0 bis FF).", {inv_.arguments[1]})};
        // The operation asks for both in decimal, as its input boxes do.
        host_.queue_input(std::to_string(*address));
        host_.queue_input(std::to_string(*value));
        return with_differences(true, [&] { return ops_.Action_EP_Einzelbyte(); });
    }

    // Picks the erase by the type's rules. The question comes only for types that can be erased,
    // so for an EPROM the user is not asked to confirm something that is then refused.
    ExitCode erase()
    {
        if (ops::erasable_28xx(inv_.type) || ops::erasable_29xx(inv_.type)) {
            // An erase destroys the whole chip: it is asked for like programming.
            const std::string question = core::tr("Der Inhalt des Bausteins \"{1}\" im Sockel wird vollständig gelöscht.",
                                                  {devices::device_row(inv_.type).name});
            // The stop flag is tested after the box as well, since a signal may arrive while the
            // question is open or while it is answered without a prompt. Both ways end before an
            // erase command is sent.
            if (host_.message_box(core::BoxKind::Confirmation, question, core::Buttons::OkCancel) !=
                    core::Answer::Ok ||
                stop_signalled())
                return stop_here();
        }
        if (ops::erasable_28xx(inv_.type))
            return code_of(ops_.EEpromlschen1Click());
        if (ops::is_eprom(inv_.type))
            throw Failure{ExitCode::Usage,
                          core::tr("\"{1}\" ist kein EEPROM; UV-EPROMs werden mit UV-Licht gelöscht.",
                                   {devices::device_row(inv_.type).name})};
        // The 29xx erase refuses the parts it cannot erase with its own box.
        return code_of(ops_.EEpromlschen2Click());
    }

    // Takes over the status line the operation wrote, so terminal and status panel show the same
    // text. Searching backwards from position 0 tests for the prefix only; if another text is
    // there, the line is built from the total as 8 hexadecimal digits.
    std::string checksum_line() const
    {
        std::string panel = host_.last_status();
        return panel.rfind("CRC:", 0) == 0 ? panel : "CRC: " + core::hex_text(ops_.checksum_total(), 8);
    }

    // Leads through the wizard's steps: show the text, wait for Enter, go forward. With inv_.yes
    // the waiting is left out. The loop ends as a success when the wizard allows no further step
    // or the last one is confirmed.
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
            // Tested after the waiting, so the last test stays in force until the user has looked
            // at it and pressed Enter.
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
        // Also reached after "q", after the end of input and after the wizard has closed itself,
        // so each way out of the loop passes through it.
        wizard.leave();
        return result;
    }

    // Any line that does not begin with q or Q counts as Enter. End of input counts as "stop", so
    // a run without a terminal does not step through the tests unattended. The extra newline ends
    // the prompt line, which no key press has ended in that case.
    bool wait_enter()
    {
        std::fputs(core::tr("[Enter = nächster Test, q = Ende] ").c_str(), io_.err);
        std::fflush(io_.err);
        char line[64];
        if (!std::fgets(line, sizeof line, io_.in)) {
            std::fputc('\n', io_.err);
            return false;
        }
        return line[0] != 'q' && line[0] != 'Q';
    }

    // Limits the stored and printed rows only; the counting goes on beyond it.
    static constexpr std::size_t listed_differences = 20;

    // Members are built in this order and destroyed in reverse, and the constructor relies on it:
    // the world needs the host, the link needs the world and the state, and the operations need
    // everything before them. Moving a line can hand out a reference to an object that is not yet
    // built.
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
    // Used when the caller supplies no file calls of its own. It stands before room_, which is
    // given a reference to it, and is therefore destroyed later.
    files::LinuxFileSystemCalls own_file_calls_;
    std::optional<files::SaveRoom> room_;
};

}  // namespace

// The boundary where exceptions end: each kind is turned into one message on the error stream and
// one exit code. The streams are a copy held for the whole call, so the session can refer to them.
ExitCode run(int argc, char** argv, Streams streams, const std::atomic<bool>& interrupted)
{
    try {
        Invocation inv = parse(argc, argv);
        if (inv.help) {
            std::fputs((inv.command ? command_help(*inv.command) : usage()).c_str(), streams.out);
            return ExitCode::Success;
        }
        if (inv.version) {
            std::fputs("brennix-cli " BRENNIX_VERSION "\n", streams.out);
            return ExitCode::Success;
        }
        switch (inv.command->needs) {
        case Needs::Nothing:
            // Everything that needs no board and is not "list" is taken for a conversion with two
            // arguments. A further command of this kind needs its own test before that.
            if (inv.command->name == "list")
                return list_types(streams);
            refuse_shared_files(inv, streams);
            return convert(inv, streams, &interrupted);
        case Needs::Board:
        case Needs::BoardAndType: {
            refuse_shared_files(inv, streams);
            // The braces of this case limit the session's life: its destructor gives up the port
            // before this function returns or a handler below prints.
            Session session(inv, streams, interrupted);
            ExitCode code = session.run();
            // A signal that came during the command wins over its result, so even a success is
            // then reported as aborted.
            if (code == ExitCode::Aborted || interrupted)
                return ExitCode::Aborted;
            return code;
        }
        }
    } catch (const Failure& f) {
        std::fprintf(streams.err, "brennix-cli: %s\n", f.message.c_str());
        // The pointer to the help goes with this code only; a missing programmer is no matter of
        // wrong arguments.
        if (f.code == ExitCode::Usage)
            std::fprintf(streams.err, "%s\n", core::tr("Hilfe: brennix-cli --help").c_str());
        return f.code;
    } catch (const files::ImageFileError& e) {
        // A signal that broke off an open or a read of a file ends the
        // command like any other stop.
        if (interrupted) {
            std::fprintf(streams.err, "%s\n", core::tr("Abgebrochen.").c_str());
            return ExitCode::Aborted;
        }
        std::fprintf(streams.err, "brennix-cli: %s\n", e.what());
        return ExitCode::Usage;
    } catch (const port::PortError& e) {
        std::fprintf(streams.err, "brennix-cli: %s\n", core::tr("Portfehler: {1}", {e.what()}).c_str());
        return ExitCode::NoProgrammer;
    } catch (const std::invalid_argument& e) {
        // Has to stand before the handler for std::exception, its base class: handlers are tried
        // in order, and the general one would take it and add its own prefix.
        std::fprintf(streams.err, "brennix-cli: %s\n", e.what());
        return ExitCode::Usage;
    } catch (const std::exception& e) {
        // Nothing below is meant to end up here; say what happened rather than abort.
        std::fprintf(streams.err, "brennix-cli: %s\n", core::tr("Fehler: {1}", {e.what()}).c_str());
        return ExitCode::Usage;
    }
    // Reached only if the command's needs hold a value that the switch does not list.
    return ExitCode::Usage;
}

}  // namespace brennix::cli

