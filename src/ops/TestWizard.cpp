/*
 * Walks a user through a check of the programmer board: each step pairs a text with three register
 * bytes, which go out over the link so that a meter finds the described level. open() claims the
 * shared operation state, forward() and back() move step_ and hand the matching table row to
 * apply(), and leave() detects the board again and gives the state back. Until open() has
 * succeeded, the other three do nothing, and each successful open() needs a leave(). step_ is the
 * position and shown_ the row on display; they differ after stepping back to the introduction.
 */
#include "ops/TestWizard.h"

#include "core/Translate.h"


namespace brennix::ops {

// The index is the step number, and the bytes follow in the order ic2, ic4, ic5. Pins and volts in
// test_measurements describe the same steps, so both tables must change together. The single-pin
// +5Volt steps flip one bit of the resting pair 0x40, 0x02: test 5 sends 0xC0, adding 0x80 to
// raise A14, and test 6 returns to 0x40. Test 7 instead clears 0x40 to raise A13,Vcc, because that
// signal is inverted.
const std::array<Ttest_daten, last_test_step + 1> test_steps{{
    {core::tr_mark("- - - - -  T e s t - B r e n n i x  - - - - -\r\n\r\nMit diesen Testroutinen wird der\r\n"
     "Eprombrenner überprüft.\r\n\r\nVersion 1.01 vom 06.10.1997"),
     0x00, 0x40, 0x00},
    {core::tr_mark("Test Nr. 1\r\n\r\nÜberpürfen ob die LED leuchtet.\r\n\r\nWenn nicht, dann "
     "Spannungsversorgung überprüfen oder\r\nIC5 4094 Pin 5 überprüfen."),
     0x00, 0x40, 0x02},
    {core::tr_mark("Test Nr. 2\r\n\r\nÜberprüfen ob die LED aus ist.\r\n\r\nBei einem Fehler, bitte bei Test "
     "Nr. 1 nachlesen"),
     0x00, 0x40, 0x00},
    {core::tr_mark("Test Nr. 3\r\n\r\nMit einem Meßgerät von GND an A15,Vpp die Spannung +5Volt "
     "überprüfen.\r\n\r\nWenn keine 5Volt vorhanden sind, dann IC5 4094 Pin 4 überprüfen."),
     0x00, 0x40, 0x12},
    {core::tr_mark("Test Nr. 4\r\n\r\nMit einem Meßgerät von GND an A15,Vpp die Spannung 0Volt überprüfen."),
     0x00, 0x40, 0x02},
    {core::tr_mark("Test Nr. 5\r\n\r\nMit einem Meßgerät von GND an A14 die Spannung +5Volt "
     "überprüfen.\r\n\r\nWenn keine 5Volt vorhanden sind, dann IC4 4094 Pin 11 überprüfen."),
     0x00, 0xC0, 0x02},
    {core::tr_mark("Test Nr. 6\r\n\r\nMit einem Meßgerät von GND an A14 die Spannung 0Volt überprüfen."), 0x00,
     0x40, 0x02},
    {core::tr_mark("Test Nr. 7\r\n\r\nMit einem Meßgerät von GND an A13,Vcc die Spannung +5Volt "
     "überprüfen.\r\n\r\nWenn keine 5Volt vorhanden sind, dann IC4 4094 Pin 12 "
     "überprüfen.\r\nACHTUNG !! das Signal ist invertiert."),
     0x00, 0x00, 0x02},
    {core::tr_mark("Test Nr. 8\r\n\r\nMit einem Meßgerät von GND an A13,Vcc die Spannung 0Volt überprüfen."),
     0x00, 0x40, 0x02},
    {core::tr_mark("Test Nr. 9\r\n\r\nMit einem Meßgerät von GND an A12 die Spannung +5Volt "
     "überprüfen.\r\n\r\nWenn keine 5Volt vorhanden sind, dann IC4 4094 Pin 13 überprüfen."),
     0x00, 0x60, 0x02},
    {core::tr_mark("Test Nr. 10\r\n\r\nMit einem Meßgerät von GND an A12 die Spannung 0Volt überprüfen."), 0x00,
     0x40, 0x02},
    {core::tr_mark("Test Nr. 11\r\n\r\nMit einem Meßgerät von GND an A11,Vpp die Spannung +5Volt "
     "überprüfen.\r\n\r\nWenn keine 5Volt vorhanden sind, dann IC4 4094 Pin 14 überprüfen."),
     0x00, 0x50, 0x02},
    {core::tr_mark("Test Nr. 12\r\n\r\nMit einem Meßgerät von GND an A11,Vpp die Spannung 0Volt überprüfen."),
     0x00, 0x40, 0x02},
    {core::tr_mark("Test Nr. 13\r\n\r\nMit einem Meßgerät von GND an A10 die Spannung +5Volt "
     "überprüfen.\r\n\r\nWenn keine 5Volt vorhanden sind, dann IC4 4094 Pin 7 überprüfen."),
     0x00, 0x48, 0x02},
    {core::tr_mark("Test Nr. 14\r\n\r\nMit einem Meßgerät von GND an A10 die Spannung 0Volt überprüfen."), 0x00,
     0x40, 0x02},
    {core::tr_mark("Test Nr. 15\r\n\r\nMit einem Meßgerät von GND an D0-D7 die Spannung +5Volt "
     "überprüfen.\r\n\r\nWenn keine 5Volt vorhanden sind, dann IC2 4094 Pin "
     "(4,5,6,7,14,13,12,11) überprüfen.\r\nDie Pinreihenfolge ist D0-D7."),
     0xFF, 0x40, 0x02},
    {core::tr_mark("Test Nr. 16\r\n\r\nMit einem Meßgerät von GND an D0-D7 die Spannung 0Volt überprüfen."),
     0x00, 0x40, 0x02},
    {core::tr_mark("Test Nr. 17\r\n\r\nMit einem Meßgerät von GND an /OE,Vpp  A11,Vpp  A15,Vpp die "
     "Brennspannung auf 5V überprüfen."),
     0x00, 0x44, 0x1A},
    {core::tr_mark("Test Nr. 18\r\n\r\nMit einem Meßgerät von GND an /OE,Vpp  A11,Vpp  A15,Vpp die "
     "Brennspannung auf 12.5V überprüfen."),
     0x00, 0x56, 0x3B},
    {core::tr_mark("Test Nr. 19\r\n\r\nMit einem Meßgerät von GND an /OE,Vpp  A11,Vpp  A15,Vpp die "
     "Brennspannung auf 15V überprüfen."),
     0x00, 0x56, 0x1F},
    {core::tr_mark("Test Nr. 20\r\n\r\nMit einem Meßgerät von GND an /OE,Vpp  A11,Vpp  A15,Vpp die "
     "Brennspannung auf 21V überprüfen."),
     0x00, 0x56, 0x5B},
    {core::tr_mark("Test Nr. 21\r\n\r\nMit einem Meßgerät von GND an /OE,Vpp  A11,Vpp  A15,Vpp die "
     "Brennspannung auf 25V überprüfen."),
     0x00, 0x56, 0x9B},
}};

// Link, host and operation state are kept as references, so they must outlive the wizard.
TestWizard::TestWizard(link::Link& link, core::UserHost& host, core::OperationState& op,
                       std::optional<std::uint16_t> preferred_base)
    : link_(link), host_(host), op_(op), preferred_base_(preferred_base)
{
}

bool TestWizard::open()
{
    // This also refuses a second open() while the wizard is already open, since the first one left
    // the state at running.
    if (!op_.is_idle())
        return false;
    op_.tag = core::OperationState::running;
    open_ = true;
    // Each opening asks about the socket anew, because a chip may have been inserted since the
    // last run.
    socket_empty_ = false;
    step_ = 0;
    shown_ = 0;
    forward_enabled_ = true;
    back_enabled_ = false;
    return true;
}

// The step must lie in 0 to last_test_step; the array access does not check it.
void TestWizard::apply(int step, bool drive_data)
{
    const auto& s = test_steps[static_cast<std::size_t>(step)];
    shown_ = step;
    // Only forward() passes true. back() can do without it, because any step it applies was
    // reached by an earlier forward().
    if (drive_data)
        link_.data_drive(true);
    link_.load_data(s.ic2);
    link_.load_high(s.ic4);
    link_.load_low(s.ic5);
    // The strobe follows all three loads, so a row takes effect as a whole.
    link_.strobe();
}

void TestWizard::forward()
{
    if (!open_)
        return;
    if (!socket_empty_) {
        if (host_.message_box(core::BoxKind::Warning, core::tr(empty_socket_text), core::Buttons::OkCancel) !=
            core::Answer::Ok) {
            // Cancel ends the whole wizard, so the state returns to idle and a new open() is
            // needed.
            leave();
            return;
        }
        socket_empty_ = true;
    }
    // Arriving at 21 leaves the button enabled. One more press makes 22, which disables it, puts
    // step_ back to 21 and applies that row again.
    ++step_;
    if (step_ > last_test_step) {
        forward_enabled_ = false;
        step_ = last_test_step;
    }
    if (step_ >= 1) {
        apply(step_, true);
        back_enabled_ = true;
    }
}

void TestWizard::back()
{
    if (!open_)
        return;
    // From 2 this gives 1 and applies row 1; from 1 it gives 0 and only disables the button. A
    // call at 0 gives -1, which is set back to 0.
    --step_;
    if (step_ < 1) {
        back_enabled_ = false;
        step_ = 0;
    } else {
        forward_enabled_ = true;
    }
    // Going back to the introduction leaves step 1's text and pattern standing.
    if (step_ >= 1)
        apply(step_, false);
}

void TestWizard::leave()
{
    if (!open_)
        return;
    step_ = 0;
    // Cleared before the detection, so a repeated leave() returns at once even if the detection
    // throws.
    open_ = false;
    // Closed whatever the port does: a detection that fails must not leave
    // every command locked out behind operation state 1.
    struct BackToIdle {
        core::OperationState& op;
        ~BackToIdle() { op.tag = core::OperationState::idle; }
    } back_to_idle{op_};
    // The state is still running here; the destructor of back_to_idle sets it to idle on return or
    // on an exception.
    link_.detect_programmer(host_, preferred_base_);
}

}  // namespace brennix::ops
