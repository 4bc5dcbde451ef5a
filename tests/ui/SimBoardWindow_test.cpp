/*
 * Drives the simulated board's window as a user would and compares what it shows with the board
 * behind it. A test builds a WindowWorld, opens the window from the menu, changes the chip or the
 * faults through its controls, runs commands in the main window and then checks the panel, the
 * boxes, the chip's bytes and the displays. Both windows work on the same board, but the part in
 * the socket and the type selected in the main window are set separately. A test that reads or
 * programs sets both, and file_answerer must be in place before a load or save button is clicked.
 */
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

#include <chrono>
#include <regex>

#include "WindowWorld.h"
#include "core/Hex.h"
#include "sim/Board.h"
#include "ui/simdesk/SimBoardWindow.h"
#include "ui/simdesk/SocketDrawing.h"
#include "ui/wizard/TestWizardDialog.h"

namespace brennix::ui::test {
namespace {

using namespace std::chrono_literals;

// The window as a user opens it: from its entry in "E&xtras".
SimBoardWindow& open_sim_window(WindowWorld& w)
{
    w.window->action("SimBrenner1")->trigger();
    SimBoardWindow* sim = w.window->sim_window();
    // ASSERT_NE cannot be used here, since it returns without a value and this function must
    // return a reference.
    EXPECT_NE(sim, nullptr);
    EXPECT_TRUE(sim->isVisible());
    return *sim;
}

// A device row picked in the drawer's list with the keyboard, as a user does.
void pick_row(SimBoardWindow& sim, int row)
{
    // Rows are list indexes, with 0 for the empty socket. The selection steps through the rows
    // between, so going from 4 to 20 takes sixteen key presses. Of the two loops, the one for the
    // other direction does nothing.
    QComboBox& choice = sim.chip_choice();
    choice.setFocus();
    // At most one key per row: a list that does not move fails here, not hangs.
    for (int i = 0; i < choice.count() && choice.currentIndex() < row; ++i)
        QTest::keyClick(&choice, Qt::Key_Down);
    for (int i = 0; i < choice.count() && choice.currentIndex() > row; ++i)
        QTest::keyClick(&choice, Qt::Key_Up);
    EXPECT_EQ(choice.currentIndex(), row);
}

void click(SimBoardWindow& sim, const char* name)
{
    // Looks up by object name as QAbstractButton, which covers push buttons, radio buttons and
    // check boxes alike. A second click on a check box would switch its fault off again.
    auto* b = sim.findChild<QAbstractButton*>(QString::fromLatin1(name));
    ASSERT_NE(b, nullptr) << name;
    // A disabled button swallows the click without a word, so this is checked first to make the
    // failure show here.
    ASSERT_TRUE(b->isEnabled()) << name;
    QTest::mouseClick(b, Qt::LeftButton);
}

// Lit is the red of a burning LED; dark is a dull brown.
bool shown_lit(LedLamp& led)
{
    // grab() renders the widget itself, so the lamp can be read even when its window is covered.
    // One pixel at the centre decides.
    const QImage image = led.grab().toImage();
    return image.pixelColor(image.width() / 2, image.height() / 2).red() > 200;
}

// Returns the top-level rows from top to bottom, each as its column texts, so tests can address a
// column by index.
std::vector<std::vector<std::string>> rows_of(const QTreeWidget& tree)
{
    std::vector<std::vector<std::string>> rows;
    for (int i = 0; i < tree.topLevelItemCount(); ++i) {
        std::vector<std::string> row;
        for (int c = 0; c < tree.columnCount(); ++c)
            row.push_back(tree.topLevelItem(i)->text(c).toStdString());
        rows.push_back(row);
    }
    return rows;
}

TEST(SimBoardWindowMenu, OnlyTheSimulatedBoardHasTheEntryAndItOpensAModelessWindow)
{
    WindowWorld w;
    QAction* entry = w.window->action("SimBrenner1");
    ASSERT_NE(entry, nullptr);
    EXPECT_TRUE(entry->isVisible());
    EXPECT_EQ(entry->text().toStdString(), "Simulierter Brenner");
    SimBoardWindow& sim = open_sim_window(w);
    EXPECT_EQ(sim.windowTitle().toStdString(), "Simulierter Brenner");
    EXPECT_FALSE(sim.isModal());
    EXPECT_TRUE(sim.isWindow());

    // The same menu with a real port chosen. The device path does not exist, so nothing is opened
    // and there is no simulated board.
    WindowWorld real("2764", {}, [](setup::PortOptions& p) {
        p.port.kind = port::PortChoice::Kind::Ppdev;
        p.port.argument = "/nonexistent/parport9";
    });
    EXPECT_FALSE(real.window->action("SimBrenner1")->isVisible());
    // Running the command directly gets round the hidden entry, so the command must refuse by
    // itself.
    real.window->run(Command::SimulatedBoard);
    EXPECT_EQ(real.window->sim_window(), nullptr);
}

TEST(SimBoardWindowDrawer, A2764WithAFilesContentsReadsIntoTheGridWithF2)
{
    // An empty part name starts the world with nothing in the socket.
    WindowWorld w("");
    // 0x2000 is 8192 bytes, exactly the 8 kB of a 2764.
    const auto bytes = pattern(0x2000);
    const auto file = w.folder() / "monitor.bin";
    write_file(file, bytes);
    w.window->host().file_answerer = [&](const core::FileDialogRequest&, bool save) {
        return save ? std::optional<std::string>{} : std::optional<std::string>{file.string()};
    };
    w.show();
    SimBoardWindow& sim = open_sim_window(w);
    EXPECT_EQ(w.window->world().board()->chip(), nullptr);
    EXPECT_EQ(sim.chip_label().text().toStdString(), "Kein Baustein im Sockel.");

    pick_row(sim, 4);  // "8kB     2764    21.0V"
    ASSERT_NE(w.window->world().board()->chip(), nullptr);
    EXPECT_EQ(w.window->world().board()->chip()->part(), "2764");
    click(sim, "SimLoadChip");
    EXPECT_EQ(w.chip_contents(), bytes);

    // Putting a chip in the socket does not select its type in the main window; this does.
    w.window->run(Command::Type, 4);
    // The other window was used last, so the main window is activated again and the grid focused
    // before the key is sent.
    w.window->activateWindow();
    w.window->grid().setFocus();
    w.press(Qt::Key_F2);
    EXPECT_EQ(w.panel(2), "EPROM, EEPROM ... GELESEN.");
    const auto& image = w.window->state().image_buffer.bytes;
    // This form of std::equal compares only as many bytes as the file has; the image buffer beyond
    // them is not looked at.
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), image.begin()));

    // And saved back out of the drawer, byte for byte.
    const auto saved = w.folder() / "saved.bin";
    // The new answerer also checks the request: it must be a save, with a name suggested from the
    // part in the socket.
    w.window->host().file_answerer = [&](const core::FileDialogRequest& r, bool save) {
        EXPECT_TRUE(save);
        EXPECT_EQ(r.file_name, "2764.BIN");
        return std::optional<std::string>{saved.string()};
    };
    click(sim, "SimSaveChip");
    EXPECT_EQ(read_file(saved), bytes);
}

TEST(SimBoardWindowDrawer, ATooLargeFileIsRefusedAndTheChipKeepsItsBytes)
{
    const auto chip = pattern(0x2000);
    WindowWorld w("2764", chip);
    const auto file = w.folder() / "big.bin";
    // One byte too many: 8193 for a chip of 8192.
    write_file(file, std::vector<std::uint8_t>(0x2001, 0x00));
    w.window->host().file_answerer = [&](const core::FileDialogRequest&, bool) {
        return std::optional<std::string>{file.string()};
    };
    SimBoardWindow& sim = open_sim_window(w);
    click(sim, "SimLoadChip");
    // Stops the test here if there is no box, since boxes[0] is read next.
    ASSERT_EQ(w.boxes.size(), 1u);
    EXPECT_EQ(w.boxes[0].kind, core::BoxKind::Error);
    EXPECT_NE(w.boxes[0].text.find("big.bin"), std::string::npos) << w.boxes[0].text;
    EXPECT_EQ(w.chip_contents(), chip);
}

TEST(SimBoardWindowDrawer, AChipPutAsideComesBackWithItsBytesAndUvLightErasesOnlyEproms)
{
    const auto chip = pattern(0x2000);
    WindowWorld w("2764", chip);
    SimBoardWindow& sim = open_sim_window(w);
    // The part named at the start is already selected in the list when the window opens.
    EXPECT_EQ(sim.chip_choice().currentIndex(), 4);

    pick_row(sim, 20);  // "8kB    28C64   EEPROM"
    EXPECT_EQ(w.window->world().board()->chip()->part(), "28C64");
    // A part taken out for the first time is blank, with every byte 0xFF.
    EXPECT_EQ(w.chip_contents(), std::vector<std::uint8_t>(0x2000, 0xFF));
    // UV light does not erase an EEPROM, so the button is off while one is in the socket.
    EXPECT_FALSE(sim.findChild<QPushButton*>("SimUvErase")->isEnabled());

    pick_row(sim, 4);
    // The drawer keeps the bytes of each part put aside, so the 2764 returns as it was and not
    // blank.
    EXPECT_EQ(w.chip_contents(), chip);
    click(sim, "SimUvErase");
    EXPECT_EQ(w.chip_contents(), std::vector<std::uint8_t>(0x2000, 0xFF));

    // Row 0 empties the socket, and with no chip there is nothing to load a file into.
    pick_row(sim, 0);
    EXPECT_EQ(w.window->world().board()->chip(), nullptr);
    EXPECT_FALSE(sim.findChild<QPushButton*>("SimLoadChip")->isEnabled());
}

TEST(SimBoardWindowEvents, A12Volt5PartProgrammedIn21VoltRowIsDamagedAndTheEventListed)
{
    WindowWorld w("");
    w.show();
    SimBoardWindow& sim = open_sim_window(w);
    pick_row(sim, 5);  // "8kB     2764A   12.5V"
    ASSERT_EQ(w.window->world().board()->chip()->part(), "2764A");
    EXPECT_EQ(sim.events().topLevelItemCount(), 0);
    // The mismatch is the point of the test: the part takes 12.5 V while the selected type
    // programs with 21 V.
    w.window->run(Command::Type, 4);  // the 2764 at 21 V
    // One byte, 0x00 at 0x123 (the boxes take decimal).
    w.inputs = {"291", "0"};
    w.window->activateWindow();
    w.window->grid().setFocus();
    w.press(Qt::Key_F7);
    // One prompt for the address and one for the value, which uses up both queued inputs.
    ASSERT_EQ(w.inputs_asked.size(), 2u);

    EXPECT_TRUE(w.window->world().board()->chip()->damaged());
    EXPECT_NE(sim.chip_label().text().toStdString().find("beschädigt"), std::string::npos)
        << sim.chip_label().text().toStdString();
    const auto rows = rows_of(sim.events());
    // Searches by the event's text, because other events may be listed before or after it.
    const auto damage = std::find_if(rows.begin(), rows.end(), [](const auto& r) {
        return r[1] == "Überspannung, Baustein beschädigt";
    });
    ASSERT_NE(damage, rows.end());
    // 21 V reach pin 1 while the counter still stands at 0, before the byte is addressed.
    EXPECT_EQ((*damage)[2], "000000");
    EXPECT_EQ((*damage)[3], "1");
    EXPECT_EQ((*damage)[4], "21,0 V");
    // The time is in seconds with six decimals and a German decimal comma.
    EXPECT_TRUE(std::regex_match((*damage)[0], std::regex("[0-9]+,[0-9]{6} s"))) << (*damage)[0];

    // The last pulses, newest first, with their length and voltage.
    const auto pulses = rows_of(sim.pulses());
    // An empty list would let the loop below pass without checking anything.
    ASSERT_FALSE(pulses.empty());
    // How many pulses there are is left open. Each must carry the address typed as 291, shown in
    // hex as 000123, and the value 00.
    for (const auto& p : pulses) {
        EXPECT_EQ(p[1], "Programmierimpuls");
        EXPECT_EQ(p[2], "000123");
        EXPECT_EQ(p[3], "00");
        EXPECT_EQ(p[5], "21,0 V");
        EXPECT_TRUE(std::regex_match(p[4], std::regex("[0-9]+,[0-9]{3} ms"))) << p[4];
    }
    // std::stod needs a point instead of the comma and stops at the blank, so "1,250000 s" is read
    // as 1.25.
    const auto seconds = [](const std::string& t) { return std::stod(std::regex_replace(t, std::regex(","), ".")); };
    // Each row must be strictly later than the one below it. Starting at 1 keeps i - 1 within the
    // list.
    for (std::size_t i = 1; i < pulses.size(); ++i)
        EXPECT_GT(seconds(pulses[i - 1][0]), seconds(pulses[i][0])) << i;

    click(sim, "SimClearLog");
    EXPECT_EQ(sim.events().topLevelItemCount(), 0);
    EXPECT_EQ(sim.pulses().topLevelItemCount(), 0);
}

TEST(SimBoardWindowBoard, TheLedShowsLitDuringDetectionsSecondAndDarkAfterIt)
{
    WindowWorld w;
    SimBoardWindow& sim = open_sim_window(w);
    EXPECT_FALSE(shown_lit(sim.led()));
    core::Clock& clock = w.window->world().clock();
    std::vector<std::pair<core::Clock::Duration, bool>> seen;
    // The lamp is grabbed inside the signal, so each entry pairs a moment with what was on show
    // then. Looking only after the detection would miss the lit phase.
    QObject::connect(&sim, &SimBoardWindow::refreshed, &sim,
                     [&] { seen.emplace_back(clock.now(), shown_lit(sim.led())); });
    const auto start = clock.now();
    // Detection runs to its end within trigger(), so start and end enclose it.
    w.window->action("Einstellungen1")->trigger();
    const auto end = clock.now();
    const auto lit = std::find_if(seen.begin(), seen.end(), [](const auto& s) { return s.second; });
    ASSERT_NE(lit, seen.end()) << "the LED was never shown lit";
    EXPECT_GE(lit->first, start);
    // If the window were refreshed only after the wait, the first lit entry would lie less than
    // 1000 ms before the end.
    EXPECT_GE(end - lit->first, 1000ms) << "shown lit as the second began";
    ASSERT_FALSE(seen.empty());
    // The last refresh must already show the lamp dark, so that no lit picture is left standing.
    EXPECT_FALSE(seen.back().second);
    EXPECT_FALSE(shown_lit(sim.led()));
}

// The wizard followed without a meter: the pins its step's text names are
// marked, and what they carry is what the text says. The levels are the
// step texts' own figures.
TEST(SimBoardWindowWizard, TheCurrentStepsPinsAreMarkedWithTheirLevelAndTheLedShown)
{
    struct Step {
        int step;
        // Listed in any order; a sorted copy is compared, so {22, 23, 1} is checked as {1, 22,
        // 23}.
        std::vector<int> pins;
        const char* level;  // nullptr: an LED step
        bool led;
    };
    // A selection of the wizard's steps. The numbers must rise, because the loop below only ever
    // goes forward.
    const std::vector<Step> steps = {
        {1, {}, nullptr, true},
        {2, {}, nullptr, false},
        {3, {1}, "5,0 V", true},
        {4, {1}, "0,0 V", true},
        {5, {27}, "5,0 V", true},
        {7, {26}, "5,0 V", true},
        {15, {11, 12, 13, 15, 16, 17, 18, 19}, "5,0 V", true},
        {18, {22, 23, 1}, "12,5 V", true},
        {21, {22, 23, 1}, "25,0 V", true},
    };
    WindowWorld w;
    w.show();
    SimBoardWindow& sim = open_sim_window(w);
    w.window->action("Brennertest1")->trigger();
    TestWizardDialog& wizard = *w.window->test_wizard();
    ASSERT_TRUE(wizard.isVisible());
    EXPECT_FALSE(sim.wizard_label().isVisible());
    // Counts the clicks on the forward button, with 0 for the page the wizard opens on. Going from
    // step 5 to step 7 takes two clicks, and the step between is passed unchecked.
    int at = 0;
    for (const Step& s : steps) {
        SCOPED_TRACE("step " + std::to_string(s.step));
        while (at < s.step) {
            QTest::mouseClick(wizard.forward_button(), Qt::LeftButton);
            ++at;
        }
        EXPECT_EQ(sim.wizard_step(), s.step);
        EXPECT_EQ(shown_lit(sim.led()), s.led);
        // All 28 pins are looked at, so a mark left over from an earlier step fails as well as a
        // missing one.
        std::vector<int> marked;
        for (int pin = 1; pin <= 28; ++pin)
            if (sim.socket().mark(pin) == SocketDrawing::Mark::measure)
                marked.push_back(pin);
        std::vector<int> expected = s.pins;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(marked, expected);
        for (int pin : s.pins)
            EXPECT_EQ(sim.socket().note(pin).toStdString(), s.level) << "pin " << pin;
        const std::string label = sim.wizard_label().text().toStdString();
        // The colon ends the number: without it, "Test Nr. 1" would also be found in the label of
        // step 15.
        EXPECT_NE(label.find("Test Nr. " + std::to_string(s.step) + ":"), std::string::npos) << label;
        // Steps without a level are judged by the lamp alone, so the label must name both its
        // state and the state it should have.
        if (s.level == nullptr) {
            EXPECT_NE(label.find(s.led ? "die LED leuchtet (soll leuchten)"
                                       : "die LED ist aus (soll aus sein)"),
                      std::string::npos)
                << label;
        }
    }
    // Leaving detects the board again: no marks, the LED dark, no programming voltage.
    wizard.reject();
    EXPECT_FALSE(sim.wizard_label().isVisible());
    for (int pin = 1; pin <= 28; ++pin)
        EXPECT_EQ(sim.socket().mark(pin), SocketDrawing::Mark::none) << pin;
    EXPECT_FALSE(shown_lit(sim.led()));
    // A voltage is still set, but it is routed to no pin.
    EXPECT_EQ(sim.vpp_label().text().toStdString(), "Programmierspannung an keinem Pin (eingestellt 5,0 V)");
}

TEST(SimBoardWindowBoard, TheSocketShowsEachPinsVoltsAndWhereTheProgrammingVoltageGoes)
{
    WindowWorld w;
    SimBoardWindow& sim = open_sim_window(w);
    // Idle after detection: +5 V on pin 28, ground on 14, no programming voltage routed.
    EXPECT_EQ(sim.socket().note(28).toStdString(), "5,0 V");
    EXPECT_EQ(sim.socket().note(14).toStdString(), "0,0 V");
    EXPECT_EQ(sim.vpp_label().text().toStdString(), "Programmierspannung an keinem Pin (eingestellt 5,0 V)");

    // 21 V onto pin 1, the LED on, as step 20 of the hardware test latches them.
    link::Link& link = w.window->link();
    // The three bytes are loaded one after the other and then strobed together. The register
    // checks at the end show where each goes: data to ic2, high to ic4 and low to ic5.
    link.load_data(0x00);
    link.load_high(0x56);
    link.load_low(0x5B);
    link.strobe();
    // The link was written directly, past the main window. This goes through its command path once
    // before the displays are read.
    w.window->run(Command::None);
    EXPECT_EQ(sim.socket().note(1).toStdString(), "21,0 V");
    EXPECT_EQ(sim.socket().note(22).toStdString(), "21,0 V");
    EXPECT_EQ(sim.socket().note(23).toStdString(), "21,0 V");
    EXPECT_EQ(sim.vpp_label().text().toStdString(),
              "Programmierspannung 21,0 V an Pin 1, Pin 22, Pin 23");
    EXPECT_TRUE(shown_lit(sim.led()));
    EXPECT_EQ(sim.registers().levels().ic4, 0x56);
    EXPECT_EQ(sim.registers().levels().ic5, 0x5B);
    EXPECT_EQ(sim.registers().levels().ic2, 0x00);
}

TEST(SimBoardWindowFaults, NoBoardFailsDetectionAndDisablesTheOperationsUntilSwitchedOff)
{
    // Both fault settings must lead to the same refusal, each tried in a world of its own.
    for (const char* stuck : {"SimStatus1", "SimStatus2"}) {
        SCOPED_TRACE(stuck);
        WindowWorld w;
        SimBoardWindow& sim = open_sim_window(w);
        EXPECT_TRUE(w.window->action("Optionen1")->isEnabled());
        click(sim, stuck);
        // Detection has to run again after the switch; its result decides which commands are
        // enabled.
        w.window->action("Einstellungen1")->trigger();
        EXPECT_EQ(w.window->host().sounds().back(), core::Sound::Error);
        EXPECT_FALSE(w.window->action("Optionen1")->isEnabled());
        EXPECT_FALSE(w.window->tool_button("SpeedButton6")->isEnabled());
        EXPECT_FALSE(w.window->action("Brennertest1")->isEnabled());

        // Choosing this radio button releases the stuck one, and the next detection must bring
        // everything back without a restart.
        click(sim, "SimStatus0");
        w.window->action("Einstellungen1")->trigger();
        EXPECT_EQ(w.window->host().sounds().back(), core::Sound::Information);
        EXPECT_TRUE(w.window->action("Optionen1")->isEnabled());
        EXPECT_TRUE(w.window->tool_button("SpeedButton6")->isEnabled());
    }
}

// The weak cells the drawer lists are where programming fails.
TEST(SimBoardWindowFaults, WeakCellsAreListedWhereProgrammingFails)
{
    WindowWorld w("2764");
    w.show();
    SimBoardWindow& sim = open_sim_window(w);
    EXPECT_EQ(sim.weak_cells().count(), 0);
    click(sim, "SimWeakFault");
    // An assertion that ends the test, because item(0) is read next.
    ASSERT_GT(sim.weak_cells().count(), 0);
    const std::string first = sim.weak_cells().item(0)->text().toStdString();

    w.window->run(Command::Type, 4);
    // Zeros make every cell of the 2764 take part: a weak cell that was to stay at 0xFF would need
    // no programming and could not fail.
    std::fill_n(w.window->state().image_buffer.bytes.begin(), 0x2000, 0x00);
    w.window->activateWindow();
    w.window->grid().setFocus();
    w.press(Qt::Key_F6);
    EXPECT_NE(w.panel(2), "EPROM, EEPROM ... PROGRAMMIERUNG IST OK.");
    std::smatch m;
    std::string failure;
    // Other boxes may appear too, so all are searched for the failure text and its six hex digits
    // are kept.
    for (const auto& b : w.boxes)
        if (std::regex_search(b.text, m, std::regex("EPROMFEHLER AN ADR\\. ([0-9A-F]{6})")))
            failure = m[1];
    ASSERT_FALSE(failure.empty()) << "no failure box";
    // A list entry begins with its address in six digits. The first one listed is where
    // programming stops.
    EXPECT_EQ(first.substr(0, 6), failure);
    // A weak cell is a fault of its own and does not count as damage by overvoltage.
    EXPECT_FALSE(w.window->world().board()->chip()->damaged());
}

// The 29xx erase on this board needs a part that decodes A9-A0 only; one
// that never finishes is given up, never reported erased.
TEST(SimBoardWindowFaults, The29xxEraseFollowsTheFlashFaults)
{
    struct Case {
        bool a9_decode;
        bool erase_hangs;
        bool erased;
        const char* box;  // the failure's box; nullptr: whichever the polling ends with
    };
    const Case cases[] = {
        {false, false, false, nullptr},
        {true, false, true, nullptr},
        {true, true, false,
         "DER EEPROM HAT DAS LÖSCHEN NICHT BEENDET.\nBITTE EEPROM UND BRENNIX PRÜFEN."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.a9_decode ? "A9 decode" : "A14 decode") +
                     (c.erase_hangs ? ", erase hangs" : ""));
        WindowWorld w("");
        SimBoardWindow& sim = open_sim_window(w);
        // The faults are switched on before the part is picked, so they must also hold for a part
        // that comes into the socket later.
        if (c.a9_decode)
            click(sim, "SimA9Fault");
        if (c.erase_hangs)
            click(sim, "SimEraseFault");
        pick_row(sim, 24);  // "128kB  29EE010 EEPROM"
        ASSERT_EQ(w.window->world().board()->chip()->part(), "29EE010");
        // Loaded straight into the chip: 0x20000 is 131072 bytes, the full 128 kB. A blank chip
        // would look erased even if the command did nothing.
        w.window->world().board()->chip()->load(pattern(0x20000));
        w.window->run(Command::Type, 24);
        // Drops boxes raised before the erase, so the counts below concern the erase alone.
        w.boxes.clear();
        w.window->run(Command::Erase29xx);
        const auto contents = w.chip_contents();
        // Judged by the chip's own bytes, so the panel's message is compared with what really
        // happened.
        const bool erased = std::all_of(contents.begin(), contents.end(),
                                        [](std::uint8_t b) { return b == 0xFF; });
        EXPECT_EQ(erased, c.erased);
        if (c.erased) {
            EXPECT_EQ(w.panel(2), "EPROM, EEPROM ... IST GELÖSCHT.");
            EXPECT_TRUE(w.boxes.empty());
        } else {
            EXPECT_EQ(w.panel(2), "EPROM, EEPROM ... NICHT LEER.");
            // A failed erase is reported exactly once, whatever the reason.
            ASSERT_EQ(w.boxes.size(), 1u);
            if (c.box != nullptr) {
                EXPECT_EQ(w.boxes[0].text, c.box);
            }
        }
    }
}

// Escape in this window stops a running operation as it does in the hex grid.
TEST(SimBoardWindowBoard, EscapeHereStopsTheRunningOperation)
{
    WindowWorld w("2764");
    SimBoardWindow& sim = open_sim_window(w);
    sim.activateWindow();
    // Activation arrives through the window system with some delay, so the test waits for it
    // before sending keys.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&sim));
    w.window->run(Command::Type, 4);
    // Zeros can be told from the blank 0xFF, which lets the count at the end show how far
    // programming got.
    std::fill_n(w.window->state().image_buffer.bytes.begin(), 0x2000, 0x00);
    int pressed = 0;
    // Runs at the operation's first point of processing messages.
    QTimer::singleShot(0, &sim, [&] {
        ++pressed;
        QTest::keyClick(&sim, Qt::Key_Escape);
    });
    // Returns only when the operation has ended, so the key was pressed inside it and pressed can
    // be checked right after.
    w.window->run(Command::Program);
    EXPECT_EQ(pressed, 1);
    EXPECT_EQ(w.panel(2), "EPROM, EEPROM ... ABBRUCH DURCH DEN ANWENDER.");
    const auto contents = w.chip_contents();
    // More than 4096 of the 8192 bytes must still be blank, so the stop came in the first half.
    EXPECT_GT(std::count(contents.begin(), contents.end(), 0xFF), 0x1000) << "stopped early";
}

// The chip, its faults and the board's status line are not changed under a
// running operation nor under the test wizard: the window's own controls
// for them are disabled then, and enabled again after.
TEST(SimBoardWindowState, ItsControlsAreDisabledWhileAnOperationOrTheWizardRuns)
{
    // The button for saving the chip is not in the list, since saving changes neither the chip nor
    // the board.
    const std::vector<std::string> controls = {
        "SimChipChoice", "SimLoadChip", "SimUvErase",    "SimStatus0",  "SimStatus1",
        "SimStatus2",    "SimWeakFault", "SimEraseFault", "SimA9Fault"};
    WindowWorld w("2764");
    w.show();
    SimBoardWindow& sim = open_sim_window(w);
    // Gives the names of the enabled controls in the order of the list above. A result equal to
    // controls means all are on, and an empty one means all are off.
    auto enabled = [&] {
        std::vector<std::string> on;
        for (const std::string& name : controls) {
            auto* c = sim.findChild<QWidget*>(QString::fromStdString(name));
            EXPECT_NE(c, nullptr) << name;
            if (c != nullptr && c->isEnabled())
                on.push_back(name);
        }
        return on;
    };
    EXPECT_EQ(enabled(), controls);

    w.window->run(Command::Type, 4);
    std::vector<std::string> during_read;
    // Fires when the read first processes messages, and so records the controls in the middle of
    // the operation.
    QTimer::singleShot(0, &sim, [&] { during_read = enabled(); });
    w.window->run(Command::Read);
    EXPECT_EQ(w.panel(2), "EPROM, EEPROM ... GELESEN.");
    EXPECT_EQ(during_read, std::vector<std::string>{});
    EXPECT_EQ(enabled(), controls);

    // The wizard is modeless: trigger() returns with it still open, so this window's controls have
    // to be disabled explicitly.
    w.window->action("Brennertest1")->trigger();
    ASSERT_TRUE(w.window->test_wizard()->isVisible());
    EXPECT_EQ(enabled(), std::vector<std::string>{});
    w.window->test_wizard()->reject();
    EXPECT_EQ(enabled(), controls);
}

TEST(SimBoardWindowState, ChipAndFaultsSurviveClosingAndReopening)
{
    WindowWorld w("2764", pattern(0x2000));
    SimBoardWindow& sim = open_sim_window(w);
    pick_row(sim, 10);  // "64kB    27512   12.5V"
    click(sim, "SimWeakFault");
    click(sim, "SimStatus2");
    // Closing only hides the window; the menu brings back the same object, as the address check
    // below confirms.
    sim.close();
    EXPECT_FALSE(sim.isVisible());

    SimBoardWindow& again = open_sim_window(w);
    EXPECT_EQ(&again, &sim);
    EXPECT_EQ(w.window->world().board()->chip()->part(), "27512");
    EXPECT_EQ(again.chip_choice().currentIndex(), 10);
    EXPECT_TRUE(again.findChild<QCheckBox*>("SimWeakFault")->isChecked());
    EXPECT_TRUE(again.findChild<QRadioButton*>("SimStatus2")->isChecked());
    // The fault must still be in force and its cells listed, not just its box ticked.
    EXPECT_GT(again.weak_cells().count(), 0);
    // The 2764 put aside before the window was closed must still have its starting bytes.
    pick_row(again, 4);
    EXPECT_EQ(w.chip_contents(), pattern(0x2000));
}

TEST(SimBoardWindowState, SimPersistWritesBackOnlyThePartItWasStartedWith)
{
    const auto chip = pattern(0x2000);
    // With sim_persist set, changes to the starting chip are written back to its image file, here
    // chip.bin in the world's folder.
    WindowWorld w("2764", chip, [](setup::PortOptions& p) { p.sim_persist = true; });
    const auto image = w.folder() / "chip.bin";
    SimBoardWindow& sim = open_sim_window(w);
    click(sim, "SimUvErase");
    // The erased bytes are in the file at once, without the window or the program being closed.
    EXPECT_EQ(read_file(image), std::vector<std::uint8_t>(0x2000, 0xFF));

    // Another part in the socket: its bytes would not fit the next start's 2764.
    const auto other = w.folder() / "other.bin";
    // 0x800 is 2048 bytes, the 2 kB of a 2716.
    write_file(other, pattern(0x800));
    w.window->host().file_answerer = [&](const core::FileDialogRequest&, bool) {
        return std::optional<std::string>{other.string()};
    };
    pick_row(sim, 1);  // "2kB     2716    25.0V"
    click(sim, "SimLoadChip");
    EXPECT_EQ(w.chip_contents(), pattern(0x800));
    w.window->run(Command::Type, 1);
    // Decimal 16 is address 0x10, the same index that is read from the chip's contents below.
    w.inputs = {"16", "0"};
    w.window->run(Command::SingleByte);
    EXPECT_EQ(w.panel(2), "EPROM, EEPROM ... PROGRAMMIERUNG IST OK.");
    EXPECT_EQ(w.chip_contents()[16], 0x00);
    // Neither loading nor programming the 2716 has touched the file: it still has the 2764's
    // length and its erased bytes.
    EXPECT_EQ(read_file(image), std::vector<std::uint8_t>(0x2000, 0xFF));
    // Leaving the other part out of the file is not an error, so no box may report one.
    for (const auto& b : w.boxes)
        EXPECT_NE(b.kind, core::BoxKind::Error) << b.text;

    // The 2764 back in the socket and programmed: it goes back into its file.
    pick_row(sim, 4);
    w.window->run(Command::Type, 4);
    // Decimal 4660 is 0x1234, the index changed in the expected bytes.
    w.inputs = {"4660", "0"};
    w.window->run(Command::SingleByte);
    // Starts from all 0xFF because the 2764 went into the drawer after the UV erase and comes back
    // that way.
    auto expected = std::vector<std::uint8_t>(0x2000, 0xFF);
    expected[0x1234] = 0x00;
    EXPECT_EQ(read_file(image), expected);
}

}  // namespace
}  // namespace brennix::ui::test
