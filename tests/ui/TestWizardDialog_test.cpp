/*
 * Walks the test wizard through its steps and compares the text shown, the marks on the socket
 * picture and the state of the simulated board. WizardWorld opens the dialog through the window's
 * menu action and steps it with clicks on its buttons, while the board is read directly, so a
 * check covers the whole path from click to register. Opening writes nothing; the first step
 * forward asks for an empty socket, and from then on the shown step decides the register bytes and
 * pin voltages. Leaving by any tested way detects the board again and takes the programming
 * voltage off the socket. The window's operation tag is 1 while the wizard is open and keeps other
 * operations out.
 */
#include <QAction>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>

#include <algorithm>

#include "WindowWorld.h"
#include "sim/Board.h"
#include "ui/simdesk/SocketDrawing.h"
#include "ui/wizard/TestWizardDialog.h"

namespace brennix::ui::test {
namespace {

using sim::ShiftRegister;

// One byte for each shift register, in the order IC2, IC4, IC5. The tests fill it by position, so
// changing the order would change what their expected values mean.
struct Registers {
    std::uint8_t ic2, ic4, ic5;
    friend bool operator==(const Registers&, const Registers&) = default;
};

// googletest finds this by argument-dependent lookup, so it has to stay in the namespace of
// Registers. The casts to int make the bytes print as numbers and not as characters.
void PrintTo(const Registers& r, std::ostream* os)
{
    *os << std::hex << "IC2 " << int(r.ic2) << " IC4 " << int(r.ic4) << " IC5 " << int(r.ic5);
}

// Everything the port can leave behind on the board.
struct BoardPicture {
    std::uint8_t data, control;
    // Stages are the bits shifted in, outputs those taken over by the strobe. Both are kept, so
    // bits shifted in without a strobe count as a change as well.
    Registers stages, outputs;
    std::uint16_t counter;
    friend bool operator==(const BoardPicture&, const BoardPicture&) = default;
};

struct WizardWorld : WindowWorld {
    // Both members are references to objects reached through the base's window, which exists by
    // now because bases are constructed first.
    WizardWorld() : board(*window->world().board()), dialog(*window->test_wizard()) {}

    Registers latched() const
    {
        return {board.outputs(ShiftRegister::ic2), board.outputs(ShiftRegister::ic4),
                board.outputs(ShiftRegister::ic5)};
    }
    BoardPicture picture() const
    {
        return {board.data_register(), board.control_register(),
                {board.shift_stage(ShiftRegister::ic2), board.shift_stage(ShiftRegister::ic4),
                 board.shift_stage(ShiftRegister::ic5)},
                latched(), board.counter()};
    }
    void open() { window->action("Brennertest1")->trigger(); }
    void vor(int times = 1)
    {
        for (int i = 0; i < times; ++i)
            QTest::mouseClick(dialog.forward_button(), Qt::LeftButton);
    }
    void zurueck() { QTest::mouseClick(dialog.back_button(), Qt::LeftButton); }
    std::string memo() const { return dialog.memo()->toPlainText().toStdString(); }
    // Collects only the pins marked for measuring, in ascending order. The pin for the meter's
    // other lead has a different mark and is left out.
    std::vector<int> marked_pins() const
    {
        std::vector<int> pins;
        for (int pin = 1; pin <= SocketDrawing::pin_count; ++pin)
            if (dialog.socket().mark(pin) == SocketDrawing::Mark::measure)
                pins.push_back(pin);
        return pins;
    }
    bool vpp_routed() const
    {
        const sim::VppRouting r = board.vpp_routing();
        return r.pin1 || r.pin22 || r.pin23;
    }

    sim::Board& board;
    TestWizardDialog& dialog;
};

// The texts are compared whole, with line breaks and spelling exactly as displayed, so a change of
// wording in the dialog has to be made here too.
constexpr const char* step0_text =
    "- - - - -  T e s t - B r e n n i x  - - - - -\n\nMit diesen Testroutinen wird der\n"
    "Eprombrenner überprüft.\n\nVersion 1.01 vom 06.10.1997";
constexpr const char* step1_text =
    "Test Nr. 1\n\nÜberpürfen ob die LED leuchtet.\n\nWenn nicht, dann Spannungsversorgung "
    "überprüfen oder\nIC5 4094 Pin 5 überprüfen.";
constexpr const char* step20_text =
    "Test Nr. 20\n\nMit einem Meßgerät von GND an /OE,Vpp  A11,Vpp  A15,Vpp die Brennspannung "
    "auf 21V überprüfen.";
constexpr const char* step21_text =
    "Test Nr. 21\n\nMit einem Meßgerät von GND an /OE,Vpp  A11,Vpp  A15,Vpp die Brennspannung "
    "auf 25V überprüfen.";

}  // namespace

TEST(TestWizardDialog, OpensAtTheIntroductionModalAndWritesNothing)
{
    WizardWorld w;
    const BoardPicture before = w.picture();
    // Connected before opening, because showing the introduction already emits step_changed with
    // 0.
    QSignalSpy steps(&w.dialog, &TestWizardDialog::step_changed);
    w.open();
    EXPECT_TRUE(w.dialog.isVisible());
    EXPECT_EQ(w.dialog.windowModality(), Qt::ApplicationModal);
    EXPECT_EQ(w.dialog.windowTitle().toStdString(), "KAV-Brennixtest ");
    EXPECT_EQ(w.dialog.size(), QSize(521, 367));
    EXPECT_EQ(w.dialog.memo()->size(), QSize(273, 225));
    EXPECT_EQ(w.dialog.property("helpContext").toInt(), 830);
    EXPECT_EQ(w.memo(), step0_text);
    EXPECT_TRUE(w.dialog.forward_button()->isEnabled());
    EXPECT_FALSE(w.dialog.back_button()->isEnabled());
    EXPECT_TRUE(w.dialog.ok_button()->isDefault());
    // The ampersand marks the shortcut letter and is part of text(), so the shortcuts are checked
    // along with the captions.
    const std::vector<std::pair<QPushButton*, const char*>> captions{
        {w.dialog.forward_button(), "&Vor"},   {w.dialog.back_button(), "&Zurück"},
        {w.dialog.ok_button(), "&OK"},         {w.dialog.cancel_button(), "A&bbrechen"},
        {w.dialog.help_button(), "&Hilfe"}};
    for (const auto& [button, caption] : captions)
        EXPECT_EQ(button->text().toStdString(), caption);
    EXPECT_EQ(w.window->operation().tag, 1);
    EXPECT_EQ(w.picture(), before);
    EXPECT_TRUE(w.marked_pins().empty());
    ASSERT_EQ(steps.count(), 1);
    EXPECT_EQ(steps.at(0).at(0).toInt(), 0);
    w.dialog.reject();
}

TEST(TestWizardDialog, VorAndZurueckStepTheBoardThroughAllTests)
{
    WizardWorld w;
    QSignalSpy steps(&w.dialog, &TestWizardDialog::step_changed);
    w.open();
    w.vor();
    EXPECT_EQ(w.memo(), step1_text);
    EXPECT_EQ(w.latched(), (Registers{0x00, 0x40, 0x02}));
    // Shift stages and outputs being equal means nothing was left shifted in but not taken over.
    EXPECT_EQ(w.picture().stages, w.latched()) << "all three taken over at one strobe";
    EXPECT_TRUE(w.board.led());
    EXPECT_TRUE(w.dialog.back_button()->isEnabled());

    // One press has been made, so twenty more reach step 21, the last.
    w.vor(20);
    EXPECT_EQ(w.memo(), step21_text);
    EXPECT_EQ(w.latched(), (Registers{0x00, 0x56, 0x9B}));
    // Reaching the last step does not disable the button; the press after it does.
    EXPECT_TRUE(w.dialog.forward_button()->isEnabled());
    EXPECT_NEAR(w.board.pin_volts(22), 25.0, 0.05);
    // A 22nd press: "&Vor" goes grey, step 21 stands.
    w.vor();
    EXPECT_FALSE(w.dialog.forward_button()->isEnabled());
    EXPECT_EQ(w.memo(), step21_text);
    EXPECT_EQ(w.latched(), (Registers{0x00, 0x56, 0x9B}));

    w.zurueck();
    EXPECT_TRUE(w.dialog.forward_button()->isEnabled());
    EXPECT_EQ(w.memo(), step20_text);
    // Between 25 V and 21 V only the top two bits of IC5 change: 0x9B is 1001 1011 and 0x5B is
    // 0101 1011.
    EXPECT_EQ(w.latched(), (Registers{0x00, 0x56, 0x5B}));
    EXPECT_NEAR(w.board.pin_volts(1), 21.0, 0.05);

    // Back to the introduction: test 1's text and pattern stay.
    for (int i = 0; i < 20; ++i)
        w.zurueck();
    EXPECT_FALSE(w.dialog.back_button()->isEnabled());
    EXPECT_EQ(w.memo(), step1_text);
    EXPECT_EQ(w.latched(), (Registers{0x00, 0x40, 0x02}));

    std::vector<int> shown;
    for (const auto& args : steps)
        shown.push_back(args.at(0).toInt());
    // 0, then 1 to 21, then 20 down to 1, 42 entries in all. The 22nd press forward and the last
    // one back emitted nothing and so do not appear.
    std::vector<int> expected{0};
    for (int s = 1; s <= 21; ++s)
        expected.push_back(s);
    for (int s = 20; s >= 1; --s)
        expected.push_back(s);
    EXPECT_EQ(shown, expected);
    w.dialog.reject();
}

// The socket picture points at what each text asks to measure, with the
// level the text names.
TEST(TestWizardDialog, TheSocketMarksThePinsTheShownTextNames)
{
    WizardWorld w;
    w.open();
    struct Seen {
        int step;
        std::vector<int> pins;
        const char* note;
    };
    // Steps must be in ascending order, since the loop only goes forward. D0 to D7 skip pin 14,
    // which is where the meter's other lead goes.
    const std::vector<Seen> seen{
        {1, {}, ""},                                      // the LED
        {3, {1}, "5,0 V"},                                // "A15,Vpp ... +5Volt"
        {4, {1}, "0,0 V"},                                // "A15,Vpp ... 0Volt"
        {7, {26}, "5,0 V"},                               // "A13,Vcc ... +5Volt"
        {15, {11, 12, 13, 15, 16, 17, 18, 19}, "5,0 V"},  // "D0-D7 ... +5Volt"
        {18, {1, 22, 23}, "12,5 V"},                      // "Brennspannung auf 12.5V"
        {21, {1, 22, 23}, "25,0 V"},                      // "auf 25V"
    };
    int at = 0;
    for (const Seen& s : seen) {
        // Presses only the difference to the step already reached: from 4 to 7 that is three.
        w.vor(s.step - at);
        at = s.step;
        SCOPED_TRACE(s.step);
        EXPECT_EQ(w.marked_pins(), s.pins);
        for (const int pin : s.pins)
            EXPECT_EQ(w.dialog.socket().note(pin).toStdString(), s.note) << pin;
        // "von GND an ...": the meter's other lead on pin 14.
        EXPECT_EQ(w.dialog.socket().mark(14), s.pins.empty() ? SocketDrawing::Mark::none
                                                             : SocketDrawing::Mark::reference);
        EXPECT_TRUE(w.dialog.socket().note(14).isEmpty());
    }
    w.dialog.reject();
    EXPECT_TRUE(w.marked_pins().empty());
    EXPECT_EQ(w.dialog.socket().mark(14), SocketDrawing::Mark::none);
}

// Every way out detects the board again, so that step 21's 25 V does not
// stay on the socket, and opening again starts afresh.
TEST(TestWizardDialog, EveryWayOutDetectsTheBoardAgain)
{
    const std::vector<std::pair<const char*, std::function<void(WizardWorld&)>>> ways{
        {"&OK", [](WizardWorld& w) { QTest::mouseClick(w.dialog.ok_button(), Qt::LeftButton); }},
        {"A&bbrechen",
         [](WizardWorld& w) { QTest::mouseClick(w.dialog.cancel_button(), Qt::LeftButton); }},
        {"Escape", [](WizardWorld& w) { QTest::keyClick(&w.dialog, Qt::Key_Escape); }},
        {"title bar", [](WizardWorld& w) { w.dialog.close(); }},
    };
    for (const auto& [name, leave] : ways) {
        SCOPED_TRACE(name);
        WizardWorld w;
        QSignalSpy closed(&w.dialog, &TestWizardDialog::closed);
        w.open();
        // One press more than there are steps, so leaving is tried with 25 V on the socket and the
        // forward button already disabled.
        w.vor(22);
        ASSERT_TRUE(w.vpp_routed());
        ASSERT_TRUE(w.board.led());
        leave(w);
        EXPECT_FALSE(w.dialog.isVisible());
        // Exactly once, even where one way of closing might lead through another, such as close()
        // through reject().
        EXPECT_EQ(closed.count(), 1);
        EXPECT_EQ(w.window->operation().tag, 0);
        EXPECT_FALSE(w.board.led());
        EXPECT_FALSE(w.vpp_routed());
        for (const int pin : {1, 22, 23})
            EXPECT_LE(w.board.pin_volts(pin), 5.0f) << pin;
        EXPECT_TRUE(w.window->action("Brennertest1")->isEnabled()) << "the board was found";

        // Taken after the board was detected again. Opening a second time must leave this state
        // alone, just as the first opening wrote nothing.
        const BoardPicture left = w.picture();
        w.open();
        EXPECT_TRUE(w.dialog.isVisible());
        EXPECT_EQ(w.memo(), step0_text);
        EXPECT_TRUE(w.dialog.forward_button()->isEnabled());
        EXPECT_FALSE(w.dialog.back_button()->isEnabled());
        EXPECT_EQ(w.picture(), left);
        w.vor();
        EXPECT_EQ(w.memo(), step1_text) << "the steps start again at 1";
        w.dialog.reject();
    }
}

// Step 1 on drives the data lines and up to 25 V onto pins 1, 22 and 23:
// "&Vor" asks for an empty socket while the board still stands as it was.
TEST(TestWizardDialog, VorAsksForAnEmptySocketBeforeStepOneDrivesTheBoard)
{
    for (const core::Answer answer : {core::Answer::Ok, core::Answer::Cancel}) {
        SCOPED_TRACE(answer == core::Answer::Ok ? "OK" : "Abbrechen");
        WizardWorld w;
        QSignalSpy closed(&w.dialog, &TestWizardDialog::closed);
        w.open();
        const BoardPicture before = w.picture();
        std::vector<BoardPicture> at_box;
        // The hook records the board while the question is being asked, so at_box shows whether
        // anything was written before the answer.
        w.on_box = [&](const QtUserHost::Box&) { at_box.push_back(w.picture()); };
        w.answers = {answer};
        w.vor();
        ASSERT_EQ(w.box_texts(),
                  std::vector<std::string>{"Bitte den Textool-Sockel leeren !\nDie Tests legen "
                                           "Pegel an die Datenleitungen\nund bis zu 25 V an die "
                                           "Pins 1, 22 und 23."});
        EXPECT_EQ(w.boxes[0].kind, core::BoxKind::Warning);
        EXPECT_EQ(w.boxes[0].buttons, core::Buttons::OkCancel);
        // Comparing with a list of one element checks two things: there was one box, and the board
        // at that moment equalled the picture taken after opening.
        EXPECT_EQ(at_box, std::vector<BoardPicture>{before}) << "nothing written before the answer";
        if (answer == core::Answer::Ok) {
            EXPECT_EQ(w.memo(), step1_text);
            EXPECT_EQ(w.latched(), (Registers{0x00, 0x40, 0x02}));
            EXPECT_TRUE(w.board.led());
            w.vor();
            EXPECT_EQ(w.boxes.size(), 1u) << "asked once per opening";
            w.dialog.reject();
        } else {
            // Refusing does not return to the introduction. It leaves the wizard as the other ways
            // out do, with one closed signal and the operation tag back at 0.
            EXPECT_FALSE(w.dialog.isVisible());
            EXPECT_EQ(closed.count(), 1);
            EXPECT_EQ(w.window->operation().tag, 0);
            EXPECT_FALSE(w.board.led());
            EXPECT_FALSE(w.vpp_routed());
            EXPECT_TRUE(w.window->action("Brennertest1")->isEnabled());
        }
    }
}

TEST(TestWizardDialog, AStopSignalClosesTheWizardThenTheWindow)
{
    WizardWorld w;
    w.show();
    QSignalSpy closed(&w.dialog, &TestWizardDialog::closed);
    w.open();
    // Goes on to the 25 V step, so that the stop request has a voltage to take off the socket.
    w.vor(21);
    ASSERT_TRUE(w.vpp_routed());
    w.window->stop_requested();
    EXPECT_EQ(closed.count(), 1);
    EXPECT_FALSE(w.dialog.isVisible());
    EXPECT_FALSE(w.window->isVisible());
    EXPECT_FALSE(w.vpp_routed());
    EXPECT_EQ(w.board.outputs(ShiftRegister::ic5), 0xE0) << "the exit state";
}

// A box open over the wizard when the signal comes: both go, then the window.
TEST(TestWizardDialog, AStopSignalOverABoxOnTheWizardStillLeavesIt)
{
    WizardWorld w;
    w.show();
    w.open();
    w.vor(21);
    QDialog box(&w.dialog);
    box.setWindowModality(Qt::ApplicationModal);
    box.show();
    // Makes sure the extra box, and not the wizard, is the active modal window, so that the stop
    // request really has to get past it.
    ASSERT_EQ(QApplication::activeModalWidget(), &box);
    w.window->stop_requested();
    EXPECT_FALSE(box.isVisible());
    EXPECT_FALSE(w.dialog.isVisible());
    EXPECT_FALSE(w.window->isVisible());
    EXPECT_FALSE(w.vpp_routed());
}

// While the wizard is open the operation state is 1: no chip operation
// starts and the window does not close. During an operation it does not open.
TEST(TestWizardDialog, NoOperationWhileOpenAndNoOpeningDuringAnOperation)
{
    {
        WizardWorld w;
        w.window->run(Command::Type, 4);
        w.open();
        w.vor(21);
        // Drops the question about the empty socket, so that any box found after the loop would
        // come from one of the commands.
        w.boxes.clear();
        for (const Command c : {Command::Read, Command::Program, Command::Erase28xx,
                                Command::Exit, Command::ExitButton})
            w.window->run(c);
        EXPECT_TRUE(w.boxes.empty());
        EXPECT_EQ(w.latched(), (Registers{0x00, 0x56, 0x9B})) << "nothing touched the board";
        EXPECT_TRUE(w.dialog.isVisible());
        w.dialog.reject();
    }
    {
        WizardWorld w;
        w.window->run(Command::Type, 4);
        bool opened = false;
        // The box asking for the chip appears in the middle of the read, so opening the wizard
        // from this hook tries it during a running operation.
        w.on_box = [&](const QtUserHost::Box& box) {
            if (box.text == "EE-, EPROM ....\nIN TEXTOOL-SOCKEL EINLEGEN.") {
                w.open();
                opened = w.dialog.isVisible();
            }
        };
        w.window->run(Command::Read);
        EXPECT_FALSE(opened);
        EXPECT_EQ(w.window->operation().tag, 0);
    }
    {
        SCOPED_TRACE("without a programmer the entry is grey and does nothing");
        WindowWorld w("2764", {}, [](setup::PortOptions& p) { p.faults.no_board_low = true; });
        // Runs the command directly and not through the menu entry, so the refusal does not rest
        // on the entry being disabled.
        w.window->run(Command::ProgrammerTest);
        EXPECT_FALSE(w.window->test_wizard()->isVisible());
        EXPECT_EQ(w.window->operation().tag, 0);
    }
}

TEST(TestWizardDialog, HelpAsksForContext830)
{
    WizardWorld w;
    w.open();
    QTest::mouseClick(w.dialog.help_button(), Qt::LeftButton);
    // With no help hook set the button falls back to a message box. Once the hook is set it
    // receives the context number and no box appears.
    EXPECT_EQ(w.box_texts(), std::vector<std::string>{"noch nicht verfügbar"});
    std::vector<int> asked;
    w.window->hooks.help = [&](int context) { asked.push_back(context); };
    w.boxes.clear();
    QTest::mouseClick(w.dialog.help_button(), Qt::LeftButton);
    EXPECT_EQ(asked, std::vector<int>{830});
    EXPECT_TRUE(w.boxes.empty());
    EXPECT_TRUE(w.dialog.isVisible());
    w.dialog.reject();
}

}  // namespace brennix::ui::test
