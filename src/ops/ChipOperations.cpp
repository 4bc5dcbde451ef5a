#include "ops/ChipOperations.h"

#include <chrono>
#include <cstdio>

#include "core/Translate.h"
#include "ops/AddressRules.h"
#include "ops/ChecksumReport.h"
#include "ops/StatusMessages.h"
#include "port/PortBackend.h"

namespace brennix::ops {

std::string port_failure_text(std::string_view reason, bool idled)
{
    std::string text = core::tr("PORTFEHLER: {1}\rDER BRENNIX IST NICHT ERREICHBAR, DAHER ABBRUCH.", {reason});
    if (!idled)
        text += core::tr("\rDER BRENNIX KONNTE NICHT IN RUHE GESCHALTET WERDEN: DIE PROGRAMMIERSPANNUNG "
                         "KANN NOCH ANLIEGEN. ERST DEN BRENNER AUSSCHALTEN, DANN DEN CHIP ENTNEHMEN.");
    return text;
}

void report_port_failure(core::UserHost& host, std::string_view reason, bool idled)
{
    host.message_box(core::BoxKind::Error, port_failure_text(reason, idled), core::Buttons::Ok);
}

std::string real_time_refused_text(std::string_view program)
{
    // The group lasts through upgrades; a capability on the program file is
    // what a build that was never installed as a package can have.
    return core::tr(real_time_refused_lead) +
           core::tr("\rECHTZEIT ERLAUBEN: ALS ROOT STARTEN, IN DIE GRUPPE brennix EINTRETEN\r"
                    "(sudo adduser $USER brennix, DANN NEU ANMELDEN) ODER OHNE PAKET\r"
                    "sudo setcap cap_sys_nice,cap_ipc_lock+ep {1}",
                    {program.empty() ? core::tr("PROGRAMMDATEI") : std::string(program)});
}

std::string late_pulses_text(const PulseTiming& timing)
{
    char longest[32];
    std::snprintf(longest, sizeof longest, "%.2f",
                  std::chrono::duration<double, std::milli>(timing.longest_shifting).count());
    std::string text = core::tr(late_pulses_lead);
    text += "\r";
    text += core::tr("{1} IMPULSE WURDEN LÄNGER ALS VERLANGT: DAS UMSCHALTEN AM IMPULSENDE "
                     "DAUERTE BIS ZU {2} MS.",
                     {std::to_string(timing.late), longest});
    return text;
}

ChipOperations::ChipOperations(link::Link& link, buffer::ImageBuffer& image, core::AppState& state,
                               core::UserHost& host, core::OperationState& op, core::Clock& clock,
                               ProcessPriority& priority)
    : ctx_{.link = link, .image = image, .state = state, .host = host, .op = op, .clock = clock},
      op_(op),
      priority_(priority),
      selection_(state, host, op),
      scan_(ctx_),
      programmer_(ctx_, scan_),
      erase_(ctx_, scan_)
{
}

void ChipOperations::report_priority_failure()
{
    // Without the right to raise it every operation would fail the same way;
    // one box per run is enough to let the user know.
    if (priority_failure_reported_)
        return;
    priority_failure_reported_ = true;
    ctx_.host.message_box(core::BoxKind::Information, core::tr(no_priority_text), core::Buttons::Ok);
}

void ChipOperations::raise_priority()
{
    if (!priority_.raise())
        report_priority_failure();
}

void ChipOperations::raise_real_time()
{
    if (priority_.raise_real_time() || real_time_refusal_reported_)
        return;
    // Once per run: the operation goes on at the raised nice value, and the
    // user learns what that costs and how to grant more.
    real_time_refusal_reported_ = true;
    ctx_.host.message_box(core::BoxKind::Information, real_time_refused_text(running_program_path()),
                          core::Buttons::Ok);
}

void ChipOperations::report_late_pulses()
{
    const PulseTiming& timing = programmer_.pulse_timing();
    if (timing.late == 0 || late_pulses_reported_)
        return;
    late_pulses_reported_ = true;
    ctx_.host.message_box(core::BoxKind::Information, late_pulses_text(timing), core::Buttons::Ok);
}

void ChipOperations::lower_priority()
{
    if (!priority_.lower())
        report_priority_failure();
}

void ChipOperations::begin_operation()
{
    for (auto menu : operation_menus)
        ctx_.host.set_command_enabled(menu, false);
    op_.tag = core::OperationState::running;
}

void ChipOperations::end_operation()
{
    for (auto menu : operation_menus)
        ctx_.host.set_command_enabled(menu, true);
    op_.tag = core::OperationState::idle;
}

template <class Body>
Outcome ChipOperations::guarded(Body body)
{
    // A command can arrive from inside keep_alive or inside a fill, copy or
    // move of the image, which let the window run; it must not start then.
    if (!op_.is_idle() || ctx_.image.range_operation_running())
        return Outcome::NotRun;
    begin_operation();
    Outcome outcome = Outcome::PortFailed;
    try {
        outcome = body();
    } catch (const port::PortError& e) {
        outcome = port_failed(e.what());
    }
    end_operation();
    return outcome;
}

Outcome ChipOperations::port_failed(std::string_view reason)
{
    // The failure may have struck with the programming voltage on the socket.
    // The port that failed will likely fail again; trying costs nothing.
    // Then it is let go of: a path whose answers were wrong once is not
    // trusted with the next pulse.
    bool idled = true;
    try {
        ctx_.link.link_idle(ctx_.host);
    } catch (const port::PortError&) {
        idled = false;
        ctx_.host.set_gauge(0);
    }
    ctx_.link.give_up_port();
    ctx_.host.beep(core::Sound::Error);
    report_port_failure(ctx_.host, reason, idled);
    return Outcome::PortFailed;
}

template <class Body>
Outcome ChipOperations::framed(Body body)
{
    raise_priority();
    const Outcome outcome = guarded(body);
    lower_priority();
    return outcome;
}

template <class Check>
std::optional<Outcome> ChipOperations::insert_prompt(Check refusal)
{
    if (!selection_.require_type(true))
        return Outcome::NotRun;
    // What needs no chip is refused before the user is asked to put one in;
    // the panel then tells why nothing ran.
    if (const std::optional<Refusal> why = refusal()) {
        ctx_.host.set_status_panel(2, refusal_line(*why));
        return Outcome::Refused;
    }
    // Cancelled or stopped at the prompt to insert the chip: nothing was read
    // or written, so there is no verdict on the chip to show.
    if (!selection_.ask_for_chip() || op_.aborting()) {
        show_status(ctx_.host, status::aborted);
        return Outcome::Aborted;
    }
    return std::nullopt;
}

std::optional<Refusal> ChipOperations::scan_refusal()
{
    const std::optional<ScanResult> refused = scan_.refusal(true);
    if (!refused)
        return std::nullopt;
    switch (*refused) {
    case ScanResult::OutsideImage: return Refusal::OutsideImage;
    case ScanResult::Unreachable: return Refusal::Unreachable;
    case ScanResult::Passed:
    case ScanResult::Failed: break;
    }
    return std::nullopt;
}

Outcome ChipOperations::ended(bool passed) const
{
    if (op_.aborting())
        return Outcome::Aborted;
    return passed ? Outcome::Passed : Outcome::Failed;
}

Outcome ChipOperations::refused()
{
    // The refusal box has said why; a verdict on a chip never touched would
    // be a lie. The chip the user put in still has to come out.
    show_status(ctx_.host, status::remove_chip);
    return Outcome::Refused;
}

Outcome ChipOperations::scan_action(std::uint8_t start_status, ScanKind kind,
                                    std::uint8_t passed_status, std::uint8_t failed_status)
{
    return framed([&] {
        show_status(ctx_.host, start_status);
        if (const auto early = insert_prompt([this] { return scan_refusal(); }))
            return *early;
        const ScanResult r = scan_.scan(kind);
        if (r == ScanResult::Unreachable)
            return refused();
        const bool passed = r == ScanResult::Passed;
        // A scan stopped part-way found no fault in what it read, which says
        // nothing of the rest: no "passed" verdict then. A fault found stands.
        if (!passed)
            show_status(ctx_.host, failed_status);
        else if (!op_.aborting())
            show_status(ctx_.host, passed_status);
        if (op_.aborting())
            show_status(ctx_.host, status::aborted);
        show_status(ctx_.host, status::remove_chip);
        return ended(passed);
    });
}

Outcome ChipOperations::Action_EP_Leertest()
{
    return scan_action(status::blank_test, ScanKind::BlankTest, status::blank, status::not_blank);
}

Outcome ChipOperations::Action_EP_Vergleich()
{
    return scan_action(status::comparing, ScanKind::Compare, status::compare_ok,
                       status::compare_differs);
}

Outcome ChipOperations::Action_EP_BIT_Test()
{
    return scan_action(status::bit_test, ScanKind::BitTest, status::programmable,
                       status::not_programmable);
}

Outcome ChipOperations::Action_EP_Lesen()
{
    return framed([&] {
        show_status(ctx_.host, status::reading);
        if (const auto early = insert_prompt([this] { return scan_refusal(); }))
            return *early;
        const ScanResult r = scan_.scan(ScanKind::Read);
        if (r == ScanResult::Unreachable)
            return refused();
        const bool passed = r == ScanResult::Passed;
        if (!op_.aborting())
            show_status(ctx_.host, status::read_done);
        else
            show_status(ctx_.host, status::aborted);
        ctx_.host.repaint_image();
        show_status(ctx_.host, status::remove_chip);
        return ended(passed);
    });
}

void ChipOperations::reset_data_latch_shadow()
{
    // The first byte of a run is shifted out whatever the latch held before.
    ctx_.state.data_shadow = 0;
    ctx_.state.data_force = true;
}

Outcome ChipOperations::Action_EP_Programmieren()
{
    return framed([&] {
        show_status(ctx_.host, status::programming);
        if (const auto early = insert_prompt([this] { return programmer_.refusal(false); }))
            return *early;
        reset_data_latch_shadow();
        raise_real_time();
        const ProgramResult r = programmer_.program_chip(false);
        report_late_pulses();
        if (r == ProgramResult::Refused)
            return refused();
        const bool passed = r == ProgramResult::Verified;
        if (passed)
            show_status(ctx_.host, status::programmed_ok);
        else
            show_status(ctx_.host, op_.aborting() ? status::aborted : status::not_programmed);
        show_status(ctx_.host, status::remove_chip);
        return ended(passed);
    });
}

Outcome ChipOperations::Action_EP_Einzelbyte()
{
    return framed([&] {
        show_status(ctx_.host, status::single_byte);
        if (const auto early = insert_prompt([this] { return programmer_.refusal(true); }))
            return *early;
        reset_data_latch_shadow();
        raise_real_time();
        const ProgramResult r = programmer_.program_chip(true);
        report_late_pulses();
        if (r == ProgramResult::Refused)
            return refused();
        const bool passed = r == ProgramResult::Verified;
        show_status(ctx_.host, passed ? status::programmed_ok : status::not_programmed);
        const bool cancelled = r == ProgramResult::Cancelled;
        if (op_.aborting() || cancelled)
            show_status(ctx_.host, status::aborted);
        show_status(ctx_.host, status::remove_chip);
        return cancelled ? Outcome::Aborted : ended(passed);
    });
}

Outcome ChipOperations::EpromPrfsumme1Click()
{
    // The checksum keeps the priority it finds; it only shares the guard.
    return guarded([&] {
        scan_.checksum_total = 0;
        show_status(ctx_.host, status::checksum);
        if (const auto early = insert_prompt([this] { return scan_refusal(); }))
            return *early;
        const ScanResult r = scan_.scan(ScanKind::Checksum);
        // A refused scan read nothing; sums of nothing would look like a chip of zeros.
        const bool read = r == ScanResult::Passed || r == ScanResult::Failed;
        // The sum of the bytes read before an abort is no checksum of the chip.
        if (read && !op_.aborting())
            ctx_.host.set_status_panel(2, checksum_text(scan_.checksum_total));
        if (op_.aborting())
            show_status(ctx_.host, status::aborted);
        ctx_.host.message_box(core::BoxKind::Information, core::tr(checksum_remove_text), core::Buttons::Ok);
        if (r == ScanResult::Unreachable)
            return Outcome::Refused;
        return ended(read);
    });
}

Outcome ChipOperations::erase_outcome(EraseResult result) const
{
    switch (result) {
    case EraseResult::Erased: return Outcome::Passed;
    case EraseResult::NotBlank:
    case EraseResult::NotStarted:
    case EraseResult::Unfinished: return Outcome::Failed;
    case EraseResult::Aborted: return Outcome::Aborted;
    }
    return Outcome::Failed;
}

Outcome ChipOperations::EEpromlschen1Click()
{
    // No priority change: the erase is a handful of long sleeps.
    return guarded([&] {
        if (!erasable_28xx(ctx_.state.type_index)) {
            ctx_.host.beep(core::Sound::Error);
            show_status(ctx_.host, status::no_type);
            ctx_.host.message_box(core::BoxKind::Error, core::tr(no_eeprom_28xx_text), core::Buttons::Ok);
            return Outcome::NotRun;
        }
        return erase_outcome(erase_.erase_28xx());
    });
}

Outcome ChipOperations::EEpromlschen2Click()
{
    return framed([&] {
        if (!erasable_29xx(ctx_.state.type_index)) {
            ctx_.host.beep(core::Sound::Error);
            ctx_.host.message_box(core::BoxKind::Error, core::tr(no_eeprom_29xx_text), core::Buttons::Ok);
            show_status(ctx_.host, status::no_type);
            return Outcome::NotRun;
        }
        return erase_outcome(erase_.erase_29xx());
    });
}

bool ChipOperations::Leertestbeimprogr1Click()
{
    programmer_.blank_test_first = !programmer_.blank_test_first;
    return programmer_.blank_test_first;
}

void ChipOperations::set_mismatch_observer(const MismatchObserver& observer)
{
    scan_.mismatch_observer = observer;
    programmer_.mismatch_observer = observer;
}

}  // namespace brennix::ops
