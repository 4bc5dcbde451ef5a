#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/Translate.h"
#include "ops/ChipProgrammer.h"
#include "ops/ChipScan.h"
#include "ops/EepromErase.h"
#include "ops/OperationContext.h"
#include "ops/ProcessPriority.h"
#include "ops/TypeSelection.h"

namespace brennix::ops {

// How an action ended, for a front end that needs more than the status line.
enum class Outcome {
    Passed,      // the operation ran and its test passed
    Failed,      // it ran and did not pass
    Aborted,     // the user stopped it
    NotRun,      // another operation was running, or no type was selected
    Refused,     // the board cannot do it for this type; the chip was not touched
    PortFailed,  // the port broke during it; the operation was given up
};

inline constexpr std::string_view no_priority_text = core::tr_mark("Keine Prozesserhöhung.");

// What programming pulses are like without real-time scheduling; the notice
// goes on with how to grant it to the program at `program`.
inline constexpr std::string_view real_time_refused_lead =
    // "1 %" is no printf conversion.
    // xgettext:no-c-format
    core::tr_mark("KEINE ECHTZEIT-PRIORITÄT FÜR DIE PROGRAMMIERIMPULSE.\r"
    "SIE WERDEN NIE KÜRZER ALS VERLANGT; AUF EINEM RUHIGEN RECHNER SIND SIE AUF 1 % GENAU,\r"
    "UNTER LAST KÖNNEN SIE UM MEHRERE MILLISEKUNDEN LÄNGER WERDEN.");
std::string real_time_refused_text(std::string_view program);

// A port too slow to end a pulse in time: the chip got longer pulses than the
// mode asks (never shorter), and how much the port took.
inline constexpr std::string_view late_pulses_lead = core::tr_mark("DIESER PORT IST FÜR DIE IMPULSE DES MODUS ZU LANGSAM.");
std::string late_pulses_text(const PulseTiming& timing);

// The error box of a port that broke during an operation, with the port's
// reason; `idled` false when not even the idle sequence got through.
std::string port_failure_text(std::string_view reason, bool idled = true);
// That box, through the host.
void report_port_failure(core::UserHost& host, std::string_view reason, bool idled = true);

// The menus a running operation disables; the toolbar stays usable, so every
// action tests the operation state itself.
inline constexpr std::array<std::string_view, 4> operation_menus = {"Typ1", "Modus1", "Puffer1",
                                                                    "Optionen1"};

// The chip operations as the main window and the command-line front end call
// them. Each action raises the priority, refuses to start while another
// operation (or a range operation of the image) runs, marks the application
// busy, runs its body and reports in the status line.
class ChipOperations {
public:
    ChipOperations(link::Link& link, buffer::ImageBuffer& image, core::AppState& state,
                   core::UserHost& host, core::OperationState& op, core::Clock& clock,
                   ProcessPriority& priority);
    ChipOperations(const ChipOperations&) = delete;
    ChipOperations& operator=(const ChipOperations&) = delete;

    Outcome Action_EP_Leertest();       // blank test
    Outcome Action_EP_Lesen();          // read into the image
    Outcome Action_EP_Vergleich();      // compare with the image
    Outcome Action_EP_BIT_Test();       // can the image still be programmed over the chip
    Outcome Action_EP_Programmieren();  // the whole chip
    Outcome Action_EP_Einzelbyte();     // one byte the user enters
    Outcome EpromPrfsumme1Click();      // checksum report
    Outcome EEpromlschen1Click();       // 28xx erase
    Outcome EEpromlschen2Click();       // 29xx erase

    // "Leertest beim programmieren" toggled; answers the new state.
    bool Leertestbeimprogr1Click();
    bool blank_test_before_programming() const { return programmer_.blank_test_first; }

    // Escape in the grid: a running operation is asked to stop at its next
    // keep_alive.
    void escape_pressed() { op_.request_abort(); }

    void begin_operation();
    void end_operation();

    // Differing bytes of compare and verify go to the observer instead of the
    // OK/Cancel boxes; an empty observer brings the boxes back.
    void set_mismatch_observer(const MismatchObserver& observer);

    TypeSelection& selection() { return selection_; }
    ChipProgrammer& programmer() { return programmer_; }
    std::uint32_t checksum_total() const { return scan_.checksum_total; }

private:
    // The operation-state guard with begin_operation and end_operation around the body.
    template <class Body>
    Outcome guarded(Body body);
    // guarded, at raised priority.
    template <class Body>
    Outcome framed(Body body);
    void raise_priority();
    void lower_priority();
    // Before the pulses of a programming run.
    void raise_real_time();
    // After them, once per run.
    void report_late_pulses();
    void report_priority_failure();
    // After a port error: whatever can still be done to take the voltages
    // off the socket, and the error box.
    Outcome port_failed(std::string_view reason);
    Outcome erase_outcome(EraseResult result) const;
    // A type the board cannot serve: no status text about the chip.
    Outcome refused();
    Outcome scan_action(std::uint8_t start_status, ScanKind kind, std::uint8_t passed_status,
                        std::uint8_t failed_status);
    Outcome ended(bool passed) const;
    // The type check, the refusals that need no chip, and the prompt to
    // insert it; an outcome when the action ends there.
    template <class Check>
    std::optional<Outcome> insert_prompt(Check refusal);
    std::optional<Refusal> scan_refusal();
    void reset_data_latch_shadow();

    OperationContext ctx_;
    core::OperationState& op_;
    ProcessPriority& priority_;
    TypeSelection selection_;
    ChipScan scan_;
    ChipProgrammer programmer_;
    EepromErase erase_;
    bool priority_failure_reported_ = false;
    bool real_time_refusal_reported_ = false;
    bool late_pulses_reported_ = false;
};

}  // namespace brennix::ops
