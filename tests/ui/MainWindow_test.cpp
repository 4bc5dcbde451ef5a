/*
 * Drives a whole main window against a simulated programmer and checks what a user would see:
 * menus, the type panel, toolbar, status panels, dialogs, and the rules for aborting and closing.
 * Each test builds its own WindowWorld, acts on it through menu actions, clicks, keys or run(),
 * and reads back panel texts, recorded boxes, the image or the simulated chip. Tests that must act
 * in the middle of an operation do so from the on_box callback or a zero timer, because the call
 * that starts the operation returns only once it has ended.
 */
#include <QAction>
#include <QDialog>
#include <QPushButton>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QToolButton>
#include <QTimer>
#include <QWidgetAction>

#include <regex>

#include "WindowWorld.h"
#include "sim/Board.h"
#include "ui/hexgrid/THexGrid.h"
#include "ui/window/PieGauge.h"

namespace brennix::ui::test {
namespace {

// A menu tree flattened to one row per entry. The depth keeps the nesting, so two trees can be
// compared as plain vectors with the defaulted equality, which looks at all four fields.
struct MenuRow {
    int depth;  // 0 the bar, 1 a menu's entry, 2 a submenu's entry
    std::string caption;  // "-" a separator
    std::string shortcut;
    bool enabled;
    friend bool operator==(const MenuRow&, const MenuRow&) = default;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// MenuRow; without it a failed comparison would print the rows as raw bytes.
void PrintTo(const MenuRow& r, std::ostream* os)
{
    *os << r.depth << " \"" << r.caption << "\" " << r.shortcut << (r.enabled ? "" : " disabled");
}

// Appends the menu's entries to rows in display order, each parent directly before its children,
// and calls itself for submenus with the depth raised by one.
void walk(QMenu* menu, int depth, std::vector<MenuRow>& rows)
{
    for (QAction* a : menu->actions()) {
        // An action that carries a widget has no caption row of its own. This is why "&Typ" stands
        // in the expected list with nothing under it; the test of the type panel reads its cells
        // instead.
        if (qobject_cast<QWidgetAction*>(a) != nullptr)
            continue;
        // A separator gets fixed values in place of its own text and state, so the expected list
        // can write all separators alike.
        if (a->isSeparator()) {
            rows.push_back({depth, "-", "", true});
            continue;
        }
        rows.push_back({depth, a->text().toStdString(), a->shortcut().toString().toStdString(),
                        a->isEnabled()});
        // A disabled entry is walked as well. Its children report their own state: "Test vom
        // Druckerport " is expected disabled while the five entries under it are expected enabled.
        if (a->menu() != nullptr)
            walk(a->menu(), depth + 1, rows);
    }
}

// The menu bar as a user finds it with a programmer found.
TEST(MainWindowMenus, EveryMenuWithItsCaptionsShortcutsAndStates)
{
    WindowWorld w;
    std::vector<MenuRow> rows;
    for (QAction* top : w.window->menuBar()->actions()) {
        rows.push_back({0, top->text().toStdString(), "", top->isEnabled()});
        // The menu is used without a null check, so an entry of the bar that has no menu would
        // crash the test here.
        walk(top->menu(), 1, rows);
    }
    const std::vector<MenuRow> expected = {
        {0, "&Datei", "", true},
        {1, "Laden", "Ctrl+O", true},
        {1, "Anhängen", "", false},
        {1, "-", "", true},
        {1, "Speichern", "Ctrl+S", true},
        {1, "Speichern als ...", "", true},
        {1, "-", "", true},
        {1, "Löschen", "", true},
        {1, "-", "", true},
        {1, "&Ende", "", true},
        {0, "&Typ", "", true},
        {0, "&Modus", "", true},
        {1, "Auto", "", true},
        {1, "-", "", true},
        {1, "50 ms", "", true},
        {1, "1 ms/ 4x", "", true},
        {1, "1 ms/ 3x", "", true},
        {1, "1 ms/ 1x", "", true},
        {1, "-", "", true},
        {1, "Quick", "", true},
        {1, "-", "", true},
        {1, "10ms / EEP", "", true},
        {0, "&Puffer", "", true},
        {1, "Löschen", "", true},
        {1, "Anfang", "Ctrl+A", true},
        {1, "Ende", "Ctrl+E", true},
        {1, "Füllen ...", "Ctrl+F", true},
        {1, "Kopieren ...", "Ctrl+C", true},
        {1, "Verschieben ...", "Ctrl+V", true},
        {1, "Suchen ...", "", false},
        {1, "Weiter Suchen ...", "", false},
        {1, "Gehe zu Adresse ...", "Ctrl+Z", true},
        {1, "Offset ...", "Ctrl+T", true},
        {1, "Setze Marken ...", "", false},
        {0, "&Optionen", "", true},
        {1, "Eprom lesen", "F2", true},
        {1, "-", "", true},
        {1, "Eprom vergleichen", "F3", true},
        {1, "Eprom Leertest", "F4", true},
        {1, "Eprom Bit-Test", "", true},
        {1, "Eprom Prüfsumme", "F5", true},
        {1, "-", "", true},
        {1, "Programmieren", "F6", true},
        {1, "-", "", true},
        {1, "Fast programieren", "", false},
        {1, "-", "", true},
        {1, "Einzelbyte progr.", "F7", true},
        {1, "-", "", true},
        {1, "EEPROM löschen", "", false},
        {1, "-", "", true},
        {1, "EEprom Typ 28xx", "", true},
        {1, "EEprom Typ 29xx", "", true},
        {0, "E&xtras", "", true},
        {1, "Test vom Druckerport ", "", false},
        {2, "Set-Strobe", "", true},
        {2, "Clear-Strobe", "", true},
        {2, "D0-D7 an $00", "", true},
        {2, "D0-D7 an $FF", "", true},
        {2, "RESET Druckertest", "", true},
        {1, "Test vom Brennix Vx.xx", "", true},
        {1, "-", "", true},
        {1, "RESET vom Brennix", "", true},
        {1, "-", "", true},
        {1, "Leertest beim programmieren", "", true},
        {1, "-", "", true},
        {1, "Neue Epromtypen", "", false},
        {1, "-", "", true},
        {1, "Simulierter Brenner", "", true},
        {0, "&Hilfe", "", true},
        {1, "&Inhalt", "", true},
        {1, "I&nfo", "", true},
    };
    // The whole list is compared at once, so an entry that is missing, added or moved fails the
    // test just as a changed caption does.
    EXPECT_EQ(rows, expected);
}

// One cell of the type panel, or one entry of a cell's submenu. The column is kept beside the
// depth because the same row of the grid holds unrelated types in different columns.
struct TypeCell {
    int column;
    int depth;  // 1 the column's entry, 2 an entry of its submenu
    std::string caption;  // "-" a separator
    bool enabled;
    friend bool operator==(const TypeCell&, const TypeCell&) = default;
};

void PrintTo(const TypeCell& c, std::ostream* os)
{
    *os << c.column << "/" << c.depth << " \"" << c.caption << "\"" << (c.enabled ? "" : " disabled");
}

// "&Typ" has four columns; read top to bottom, one column after the other.
TEST(MainWindowMenus, TypeMenuColumnsInOrderWithHeadingsBlanksAndSubmenus)
{
    WindowWorld w;
    // The panel is a widget with a grid layout and not a list of menu actions, so its order has to
    // be read from the layout's positions.
    auto* grid = qobject_cast<QGridLayout*>(w.window->type_panel()->layout());
    ASSERT_NE(grid, nullptr);
    std::vector<TypeCell> cells;
    // The column is the outer loop, which yields a complete column before the next one starts, in
    // the order of the expected list.
    for (int c = 0; c < grid->columnCount(); ++c)
        for (int r = 0; r < grid->rowCount(); ++r) {
            // A position without a widget yields no cell at all. The expected entries with an
            // empty caption are therefore real buttons without text, and they have an enabled
            // state of their own.
            QLayoutItem* item = grid->itemAtPosition(r, c);
            if (item == nullptr || item->widget() == nullptr)
                continue;
            // The button is tested for first, and any other QFrame counts as a separator line.
            // QLabel is a QFrame too, so a heading turned into a label would show up here as "-".
            if (auto* b = qobject_cast<QToolButton*>(item->widget())) {
                cells.push_back({c, 1, b->text().toStdString(), b->isEnabled()});
                // Submenu entries follow their cell and keep their own state: "256x1-Bit" is
                // expected disabled although its three entries are enabled.
                if (b->menu() != nullptr)
                    for (QAction* a : b->menu()->actions())
                        cells.push_back({c, 2, a->text().toStdString(), a->isEnabled()});
            } else if (qobject_cast<QFrame*>(item->widget()) != nullptr) {
                cells.push_back({c, 1, "-", true});
            }
        }
    const std::vector<TypeCell> expected = {
        {0, 1, "28 DIL - IC´s", false},
        {0, 1, "-", true},
        {0, 1, "2kB     2716      25V", true},
        {0, 1, "4kB     2732", true},
        {0, 2, "2732          25V", true},
        {0, 2, "2732A        21V", true},
        {0, 1, "8kB     2764", true},
        {0, 2, "2764       21V", true},
        {0, 2, "2764A     12.5V", true},
        {0, 1, "16kB   27128", true},
        {0, 2, "27128     21V", true},
        {0, 2, "27128A   12.5V", true},
        {0, 1, "32kB   27256", true},
        {0, 2, "27256     12.5V", true},
        {0, 2, "27256A   25V", false},
        {0, 1, "64kB   27512    12.5V", true},
        {0, 1, "64kB   27513", false},
        {0, 1, "128kB 27011    12.5V", false},
        {0, 1, "-", true},
        {0, 1, "32 DIL - IC´s", false},
        {0, 1, "-", true},
        {0, 1, "128kB 271001  12.5V", true},
        {0, 1, "256kB 272001  12.5V", false},
        {0, 1, "512kB 274001  12.5V", false},
        {0, 1, "1MB    278001  12.5V", false},
        {1, 1, "28 DIL - EEPROM´s", false},
        {1, 1, "-", true},
        {1, 1, "0,5kB  2804", false},
        {1, 1, "   2kB  2816", true},
        {1, 1, "    8kB  2864", true},
        {1, 2, "2864", true},
        {1, 2, "28C64", true},
        {1, 1, "  32kB 28C256", true},
        {1, 1, "", true},
        {1, 1, "", true},
        {1, 1, "", true},
        {1, 1, "", true},
        {1, 1, "-", true},
        {1, 1, "32 - DIL - EEPROM", false},
        {1, 1, "-", true},
        {1, 1, "  64kB 28C512", false},
        {1, 1, "128kB 28F001", true},
        {1, 1, "", true},
        {2, 1, "32 DIL - EEPROM´s", false},
        {2, 1, "-", true},
        {2, 1, "128kB 29EE010", true},
        {2, 1, "256kB 29EE020", true},
        {2, 1, "512kB 29EE040", true},
        {2, 1, "1 MB   29EE080", true},
        {2, 1, "", true},
        {2, 1, "", true},
        {2, 1, "", false},
        {3, 1, "EEPROM´s - Seriell ", false},
        {3, 1, "-", true},
        {3, 1, "I²-Bus", false},
        {3, 2, "8571  128x8-Bit", true},
        {3, 2, "8582  256x8-Bit", true},
        {3, 1, "256x1-Bit", false},
        {3, 2, "9306 Typ A", true},
        {3, 2, "9306 Typ B", true},
        {3, 2, "9307", true},
        {3, 1, "512x1-Bit    9326", false},
        {3, 1, "1024x1-Bit", false},
        {3, 2, "9346 Typ A", true},
        {3, 2, "9346 Typ B", true},
        {3, 1, "2048x1-Bit  9356", false},
        {3, 1, "4096x1-Bit  9366", false},
    };
    EXPECT_EQ(cells, expected);

    // A submenu's button opens it.
    w.show();
    QMenu* types = w.window->menu("Typ1");
    // popup() returns at once, unlike exec(), so the test has to wait until the menu is on the
    // screen before it clicks into it.
    types->popup(w.window->mapToGlobal(QPoint(20, 20)));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(types));
    // Panel buttons carry the name of their menu or action with "Cell" appended, here the cell of
    // the menu "N8kB27641".
    auto* parent = w.window->type_panel()->findChild<QToolButton*>("N8kB27641Cell");
    ASSERT_NE(parent, nullptr);
    QMenu* sub = w.window->menu("N8kB27641");
    // The choice is queued before the click, since an open submenu can hold the click until it
    // closes. Index 1 is the second entry, "2764A     12.5V", which leads to the panel text
    // expected below.
    QTimer::singleShot(0, sub, [sub] {
        sub->actions().at(1)->trigger();
        sub->close();
    });
    QTest::mouseClick(parent, Qt::LeftButton);
    EXPECT_EQ(w.panel(0), "8kB     2764A   12.5V");
    // The timer closes just the submenu, so the outer menu must have been closed by the choice
    // itself.
    EXPECT_FALSE(types->isVisible());
}

TEST(MainWindowLook, CaptionSizeToolbarGaugeOffsetAndPanels)
{
    WindowWorld w;
    MainWindow& win = *w.window;
    EXPECT_EQ(win.windowTitle().toStdString(), "KAV-Brennix");
    EXPECT_EQ(win.size(), QSize(801, 595));

    struct Button {
        const char* name;
        int x;
        const char* hint;
    };
    // The buttons are 49 pixels wide but stand 48 apart, so neighbours share one column: the first
    // covers x 8 to 56 and the second starts at 56. The step from 104 to 168 leaves a gap between
    // the file group and the chip group.
    const std::vector<Button> buttons = {
        {"SpeedButton1", 8, "Datei öffnen"},          {"SpeedButton2", 56, "Datei speichern"},
        {"SpeedButton3", 104, "Programm beenden"},    {"SpeedButton4", 168, "Puffer löschen"},
        {"SpeedButton5", 216, "Leertest E(e)prom"},   {"SpeedButton6", 264, "E(e)prom lesen"},
        {"SpeedButton7", 312, "E(e)prom programmieren"},
        {"SpeedButton8", 360, "E(e)prom vergleichen"},
    };
    for (const Button& b : buttons) {
        SCOPED_TRACE(b.name);
        QToolButton* tb = win.tool_button(b.name);
        ASSERT_NE(tb, nullptr);
        EXPECT_EQ(tb->geometry(), QRect(b.x, 12, 49, 45));
        EXPECT_EQ(tb->toolTip().toStdString(), b.hint);
        EXPECT_TRUE(tb->isEnabled());
    }
    EXPECT_EQ(win.offset_figure().text().toStdString(), "000000");
    EXPECT_EQ(win.offset_figure().toolTip().toStdString(), "Offset-Wert eingeben");
    EXPECT_EQ(win.gauge().toolTip().toStdString(), "Funktionbearbeitung in %");
    EXPECT_EQ(win.gauge().geometry(), QRect(720, 4, 59, 53));
    // A value above the scale has to be cut to 100. The second value, 37, shows that the gauge
    // still follows later calls and is not stuck at its end.
    win.host().set_gauge(150);
    EXPECT_EQ(win.gauge().progress(), 100);
    win.host().set_gauge(37);
    EXPECT_EQ(win.gauge().progress(), 37);

    // No type or mode has been chosen yet, so the panels still hold the texts they were designed
    // with.
    EXPECT_EQ(w.panel(0), "EE-, EPROMTYP");
    EXPECT_EQ(w.panel(1), "MODUS");
    EXPECT_EQ(w.panel(2), "STATUS VOM BRENNIX Vx.xx");
    // The time of day is not known ahead, so the test asks for the form HH:MM; regex_match needs
    // the entire text to fit, with nothing before or after it.
    EXPECT_TRUE(std::regex_match(w.panel(3), std::regex("[0-2][0-9]:[0-5][0-9]"))) << w.panel(3);
    // At least these widths; wider where the font needs it for the longest text.
    EXPECT_GE(win.findChild<QLabel*>("Panel0")->width(), 165);
    EXPECT_GE(win.findChild<QLabel*>("Panel1")->width(), 80);
    EXPECT_GE(win.findChild<QLabel*>("Panel2")->width(), 450);

    // The image right after start: 1 MB of zeros, shown from address 0.
    ASSERT_EQ(win.state().image_buffer.bytes.size(), 0x100000u);
    // The size is asserted first, so a count equal to 0x100000 means that no byte differs from
    // zero.
    EXPECT_EQ(std::count(win.state().image_buffer.bytes.begin(),
                         win.state().image_buffer.bytes.end(), 0),
              0x100000);
    EXPECT_EQ(win.grid().scroll().top_row, 0);
}

TEST(MainWindowLook, WithoutAProgrammerTheOperationsAreDisabledAndThePortTestsEnabled)
{
    // The lambda changes the port options before the window starts. The fault it sets makes the
    // search for a programmer come up empty, which the status line reports at the end of this
    // test.
    WindowWorld w("2764", {}, [](setup::PortOptions& p) { p.faults.no_board_low = true; });
    MainWindow& win = *w.window;
    // A missing programmer is no reason for a box at start.
    EXPECT_TRUE(w.boxes.empty());
    EXPECT_FALSE(win.action("Optionen1")->isEnabled());
    // Button 4 clears the buffer and is disabled along with the chip buttons, although the
    // buffer's menu stays enabled further down. Opening, saving and leaving need no board.
    for (const char* b : {"SpeedButton4", "SpeedButton5", "SpeedButton6", "SpeedButton7",
                          "SpeedButton8"})
        EXPECT_FALSE(win.tool_button(b)->isEnabled()) << b;
    for (const char* b : {"SpeedButton1", "SpeedButton2", "SpeedButton3"})
        EXPECT_TRUE(win.tool_button(b)->isEnabled()) << b;
    EXPECT_TRUE(win.action("Druckertest1")->isEnabled());
    EXPECT_FALSE(win.action("Brennertest1")->isEnabled());
    EXPECT_TRUE(win.action("Puffer1")->isEnabled());
    // This entry runs the search for the programmer again, so it has to stay reachable while none
    // is found.
    EXPECT_TRUE(win.action("Einstellungen1")->isEnabled());

    // F2 lies in the disabled menu: nothing is read, nothing asked.
    w.show();
    // A type is chosen first so that a missing type cannot be what holds F2 back.
    win.run(Command::Type, 4);
    w.press(Qt::Key_F2);
    EXPECT_TRUE(w.boxes.empty());
    EXPECT_EQ(w.panel(2), "Kein Brenner gefunden (gesucht an 0278 und 0378).");
}

// What each key runs, seen in the status line and on the simulated chip.
TEST(MainWindowOperations, FunctionKeysReachTheirOperations)
{
    // 0x2000 bytes is the full size of a 2764. Each block below builds a new window and chip, so
    // no image, chip content or status text carries over from one key to another.
    const auto chip = pattern(0x2000);
    {
        SCOPED_TRACE("F2 reads the chip into the image, F3 compares it");
        WindowWorld w("2764", chip);
        w.show();
        w.window->run(Command::Type, 4);
        w.press(Qt::Key_F2);
        EXPECT_EQ(w.panel(2), "EPROM, EEPROM ... GELESEN.");
        const auto& image = w.window->state().image_buffer.bytes;
        EXPECT_TRUE(std::equal(chip.begin(), chip.end(), image.begin()));
        // The first byte behind the chip's range is still zero, so the read stored nothing at
        // address 0x2000, one past its last byte at 0x1FFF.
        EXPECT_EQ(image[0x2000], 0);
        // The exact list also fixes the order, insert before remove, and rules out any further box
        // during the read.
        EXPECT_EQ(w.box_texts(), (std::vector<std::string>{
                                     "EE-, EPROM ....\nIN TEXTOOL-SOCKEL EINLEGEN.",
                                     "EPROM, EEPROM ......\nAUS DEN TEXTOOL-SOCKEL NEHMEN."}));
        // This depends on the image that F2 has just filled. On a fresh window the image is all
        // zeros and would not be compared with anything useful.
        w.press(Qt::Key_F3);
        EXPECT_EQ(w.panel(2), "EPROM, EEPROM ... VERGLEICH IST OK.");
    }
    {
        SCOPED_TRACE("F4 blank test, F5 checksum of an erased 2764");
        WindowWorld w("2764");
        w.show();
        w.window->run(Command::Type, 4);
        w.press(Qt::Key_F4);
        EXPECT_EQ(w.panel(2), "EPROM, EEPROM ... IST LEER.");
        w.press(Qt::Key_F5);
        // The figure is a plain sum: 0x2000 bytes of 0xFF add up to 0x1FE000, whose low 8 bits are
        // 00 and low 16 bits E000. The image is all zeros here, so the value can come only from
        // the chip.
        EXPECT_EQ(w.panel(2), "CRC:  8-Bit: 00 16-Bit: E000 32-Bit: 001FE000");
    }
    {
        SCOPED_TRACE("F6 programs the image into the chip");
        WindowWorld w("2764");
        w.show();
        w.window->run(Command::Type, 4);
        // The image is written directly, without a load dialog. The copy replaces the first 0x2000
        // bytes in place and keeps the buffer's size.
        std::copy(chip.begin(), chip.end(), w.window->state().image_buffer.bytes.begin());
        w.press(Qt::Key_F6);
        EXPECT_EQ(w.panel(2), "EPROM, EEPROM ... PROGRAMMIERUNG IST OK.");
        EXPECT_EQ(w.chip_contents(), chip);
    }
    {
        SCOPED_TRACE("F7 programs one byte the user enters, in decimal");
        WindowWorld w("2764");
        w.show();
        w.window->run(Command::Type, 4);
        // The answers are taken in this order, address first and value second. Decimal 171 is
        // 0xAB, and it must land in cell 16; read as hexadecimal, the entries would give another
        // address and value.
        w.inputs = {"16", "171"};
        w.press(Qt::Key_F7);
        EXPECT_EQ(w.inputs_asked.size(), 2u);
        EXPECT_EQ(w.panel(2), "EPROM, EEPROM ... PROGRAMMIERUNG IST OK.");
        // The comparison covers the whole chip, so a write to any other cell fails the test as
        // well: everything but cell 16 has to stay at 0xFF.
        std::vector<std::uint8_t> expected(0x2000, 0xFF);
        expected[16] = 0xAB;
        EXPECT_EQ(w.chip_contents(), expected);
    }
}

TEST(MainWindowOperations, ToolbarReadButtonRunsTheRead)
{
    const auto chip = pattern(0x2000);
    WindowWorld w("2764", chip);
    w.window->run(Command::Type, 4);
    // The click is sent straight to the button, so this test needs no call to show the window. A
    // type has to be chosen before it, as for the keys.
    QTest::mouseClick(w.window->tool_button("SpeedButton6"), Qt::LeftButton);
    EXPECT_EQ(w.panel(2), "EPROM, EEPROM ... GELESEN.");
    EXPECT_EQ(w.window->state().image_buffer.bytes[1], chip[1]);
}

// A 29EE020 can be neither read nor programmed whole on this board: the
// refusal comes before the chip is asked for, and the panel shows it in place
// of the text of the work that never began.
TEST(MainWindowOperations, ARefusalThatNeedsNoChipComesBeforeTheInsertPrompt)
{
    WindowWorld w;
    w.window->run(Command::Type, 25);
    w.show();
    for (const Qt::Key key : {Qt::Key_F2, Qt::Key_F6}) {
        // Each key starts with an empty record. The comparison with a list of one box then proves
        // that no insert prompt came before or after the refusal.
        w.boxes.clear();
        w.press(key);
        EXPECT_EQ(w.box_texts(), std::vector<std::string>{"MIT DIESEM EE-, EPROMTYP SIND NICHT "
                                                          "ALLE\nADRESSEN ERREICHBAR, DAHER "
                                                          "ABBRUCH."});
        EXPECT_EQ(w.panel(2), "EPROM, EEPROM ... NICHT ALLE ADRESSEN ERREICHBAR.");
    }
}

TEST(MainWindowSelection, TypeAndModeChoicesSetMarksChecksAndPanels)
{
    WindowWorld w;
    MainWindow& win = *w.window;
    // The chosen type is marked by its icon and not by a check state, so the helper renders each
    // action's icon and compares it with the mark's own image. It returns all matches, so two
    // marks at once would be seen.
    auto marked = [&] {
        std::vector<int> types;
        const QImage on = win.type_mark(true).toImage();
        for (int t = 1; t <= 27; ++t)
            if (win.action("N27xx" + std::to_string(t))->icon().pixmap(16, 16).toImage() == on)
                types.push_back(t);
        return types;
    };
    // Collects every checked mode. The tests below expect lists of one element, which also proves
    // that the previously checked mode was cleared.
    auto checked = [&] {
        std::vector<int> modes;
        for (int m = 0; m <= 6; ++m)
            if (win.action("Mod" + std::to_string(m))->isChecked())
                modes.push_back(m);
        return modes;
    };
    EXPECT_TRUE(marked().empty());
    EXPECT_TRUE(checked().empty());

    // A mode first: checked and shown, the type panel keeps its design text.
    win.action("Mod3")->trigger();
    EXPECT_EQ(checked(), std::vector<int>{3});
    EXPECT_EQ(w.panel(1), "1 ms/ 3x");
    EXPECT_EQ(w.panel(0), "EE-, EPROMTYP");

    // Choosing a type brings its own mode along: the mode chosen by hand, 3, gives way to 1, "50
    // ms".
    win.action("N27xx1")->trigger();
    EXPECT_EQ(marked(), std::vector<int>{1});
    EXPECT_EQ(checked(), std::vector<int>{1});
    EXPECT_EQ(w.panel(0), "2kB     2716    25.0V");
    EXPECT_EQ(w.panel(1), "50 ms");

    // The other direction is different: a new mode leaves the type's mark where it is.
    win.action("Mod5")->trigger();
    EXPECT_EQ(checked(), std::vector<int>{5});
    EXPECT_EQ(w.panel(1), "Quick");
    EXPECT_EQ(marked(), std::vector<int>{1});

    // Again the type's mode replaces the one picked by hand, here 5 by 0, and the mark moves
    // instead of being added.
    win.action("N27xx4")->trigger();
    EXPECT_EQ(marked(), std::vector<int>{4});
    EXPECT_EQ(checked(), std::vector<int>{0});
    EXPECT_EQ(w.panel(1), "Auto");

    win.action("N27xx20")->trigger();
    EXPECT_EQ(marked(), std::vector<int>{20});
    EXPECT_EQ(w.panel(0), "8kB    28C64   EEPROM");
    EXPECT_EQ(w.panel(1), "10ms / EEP");

    // A disabled type cannot be chosen.
    win.action("N27xx9")->trigger();
    EXPECT_EQ(marked(), std::vector<int>{20});
}

TEST(MainWindowSelection, ClickingATypeInTheOpenMenuChoosesItAndClosesTheMenu)
{
    WindowWorld w;
    w.show();
    QMenu* types = w.window->menu("Typ1");
    types->popup(w.window->mapToGlobal(QPoint(20, 20)));
    // The assertion stops the test before a click could go to a menu that never opened.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(types));
    auto* cell = w.window->type_panel()->findChild<QToolButton*>("N27xx10Cell");
    ASSERT_NE(cell, nullptr);
    QTest::mouseClick(cell, Qt::LeftButton);
    EXPECT_EQ(w.panel(0), "64kB    27512   12.5V");
    EXPECT_EQ(w.panel(1), "Auto");
    // The cell is a button inside a panel and not an ordinary menu entry, so the closing of the
    // menu after the click is checked on its own.
    EXPECT_FALSE(types->isVisible());
}

TEST(MainWindowAbort, EscapeInTheGridOnlyTurnsARunningOperationIntoAnAbort)
{
    WindowWorld w("2764", pattern(0x2000));
    w.show();
    w.window->run(Command::Type, 4);
    // With nothing running, Escape must leave the tag at 0 and so not leave behind an abort that
    // would hit the next operation.
    QTest::keyClick(&w.window->grid(), Qt::Key_Escape);
    EXPECT_EQ(w.window->operation().tag, 0);

    std::vector<int> seen;
    // Called while a box is being answered, which is in the middle of the read. Other boxes are
    // passed over, so the three values recorded come from the insert prompt alone.
    w.on_box = [&](const QtUserHost::Box& box) {
        if (box.text != "EE-, EPROM ....\nIN TEXTOOL-SOCKEL EINLEGEN.")
            return;
        seen.push_back(w.window->operation().tag);
        QTest::keyClick(&w.window->grid(), Qt::Key_Escape);
        seen.push_back(w.window->operation().tag);
        QTest::keyClick(&w.window->grid(), Qt::Key_Escape);
        seen.push_back(w.window->operation().tag);
    };
    w.press(Qt::Key_F2);
    // The tag is 1 while the read runs and 3 after the first Escape. The second Escape leaves it
    // at 3, so pressing the key repeatedly does no further harm, and after the run it is back at
    // 0.
    EXPECT_EQ(seen, (std::vector<int>{1, 3, 3}));
    EXPECT_EQ(w.panel(2), "EPROM, EEPROM ... ABBRUCH DURCH DEN ANWENDER.");
    EXPECT_EQ(w.window->operation().tag, 0);
}

TEST(MainWindowClose, RefusedWhileAnOperationRunsAndAcceptedAfterwards)
{
    WindowWorld w;
    w.show();
    w.window->run(Command::Type, 4);
    // Both flags start with the value the test would reject, so a handler that is never called
    // makes it fail.
    bool closed_during = true;
    bool exit_ignored = false;
    w.on_box = [&](const QtUserHost::Box& box) {
        if (box.text != "EE-, EPROM ....\nIN TEXTOOL-SOCKEL EINLEGEN.")
            return;
        // QWidget::close() returns false when the window ignores the close event. The exit command
        // gives no result, so the window's visibility is checked after it.
        closed_during = w.window->close();
        w.window->run(Command::Exit);
        exit_ignored = w.window->isVisible();
    };
    w.press(Qt::Key_F4);
    EXPECT_FALSE(closed_during);
    EXPECT_TRUE(exit_ignored);
    EXPECT_TRUE(w.window->isVisible());
    // The refused attempts did not disturb the operation either: the blank test ran to its normal
    // result.
    EXPECT_EQ(w.panel(2), "EPROM, EEPROM ... IST LEER.");
    // Removes the handler, so the last close is tried with no operation running and without its
    // closing attempts.
    w.on_box = {};
    EXPECT_TRUE(w.window->close());
    EXPECT_FALSE(w.window->isVisible());
    // An accepted close also gives up the port.
    EXPECT_FALSE(w.window->world().active());
}

TEST(MainWindowOperations, ARunningOperationDisablesTheFourMenusOnly)
{
    WindowWorld w;
    w.window->run(Command::Type, 4);
    const std::vector<const char*> menus = {"Datei1", "Typ1",    "Modus1", "Puffer1",
                                            "Optionen1", "Extras1", "Hilfe1"};
    std::vector<bool> during;
    w.on_box = [&](const QtUserHost::Box& box) {
        if (box.text != "EE-, EPROM ....\nIN TEXTOOL-SOCKEL EINLEGEN.")
            return;
        // The states are recorded now and compared after the run, in the order of the list above
        // with the read button as an eighth value.
        for (const char* m : menus)
            during.push_back(w.window->action(m)->isEnabled());
        during.push_back(w.window->tool_button("SpeedButton6")->isEnabled());
    };
    w.window->run(Command::BlankTest);
    // Type, mode, buffer and options are locked while the chip is worked on. File, extras, help
    // and the toolbar's read button stay enabled.
    EXPECT_EQ(during, (std::vector<bool>{true, false, false, false, false, true, true, true}));
    for (const char* m : menus)
        EXPECT_TRUE(w.window->action(m)->isEnabled()) << m;
}

TEST(MainWindowClose, ExitCommandLatchesTheBoardsExitStateAndCloses)
{
    WindowWorld w;
    w.show();
    auto* clock = w.window->findChild<QTimer*>("Timer1");
    ASSERT_NE(clock, nullptr);
    EXPECT_EQ(clock->interval(), 30000);
    EXPECT_TRUE(clock->isActive());
    // Fetched before the window closes, since closing deactivates the world. The pointer is read
    // afterwards, so the simulated board has to outlive the close.
    sim::Board* board = w.window->world().board();
    w.window->action("Ende1")->trigger();
    EXPECT_FALSE(w.window->isVisible());
    EXPECT_FALSE(clock->isActive());
    // The exit state has the upper three outputs set and the lower five cleared, 1110 0000 in
    // binary.
    EXPECT_EQ(board->outputs(sim::ShiftRegister::ic5), 0xE0);
}

TEST(MainWindowClose, StopSignalDuringAnOperationAbortsItThenClosesAsTheExitCommandDoes)
{
    WindowWorld w("2764", pattern(0x2000));
    w.show();
    w.window->run(Command::Type, 4);
    sim::Board* board = w.window->world().board();
    // The stop comes from inside the insert prompt, so the read is already running but has not yet
    // got past its first box.
    w.on_box = [&](const QtUserHost::Box& box) {
        if (box.text == "EE-, EPROM ....\nIN TEXTOOL-SOCKEL EINLEGEN.")
            w.window->stop_requested();
    };
    w.press(Qt::Key_F2);
    // press() has returned, and the window is closed without any further call: the stop is
    // remembered through the abort and carried out after it.
    EXPECT_FALSE(w.window->isVisible());
    EXPECT_EQ(board->outputs(sim::ShiftRegister::ic5), 0xE0);
    // The read stopped at once: nothing of the chip reached the image.
    EXPECT_EQ(w.window->image().get_image_byte(0x100), 0);
}

// A stop signal while a chip is programmed, as the program's handler gives
// it: the flag first, the window's wake-up after. Nothing waits for a hand
// at the desk: no remove-chip box, and the window closes with the board in
// its exit state.
TEST(MainWindowClose, StopSignalDuringProgrammingSkipsTheRemoveChipBoxAndCloses)
{
    WindowWorld w("2764");
    w.show();
    w.window->run(Command::Type, 4);
    sim::Board* board = w.window->world().board();
    // The stop is queued and not made here, so that it arrives after the box has been answered,
    // when the running operation next lets the event loop work. That puts it in the middle of the
    // programming instead of before it.
    w.on_box = [&](const QtUserHost::Box& box) {
        if (box.text == "EE-, EPROM ....\nIN TEXTOOL-SOCKEL EINLEGEN.")
            QTimer::singleShot(0, w.window.get(), [&] {
                w.stop_signal = true;
                w.window->stop_requested();
            });
    };
    w.press(Qt::Key_F6);
    EXPECT_EQ(w.box_texts(), std::vector<std::string>{"EE-, EPROM ....\nIN TEXTOOL-SOCKEL EINLEGEN."});
    EXPECT_EQ(w.panel(2), "EPROM, EEPROM ... ABBRUCH DURCH DEN ANWENDER.");
    EXPECT_FALSE(w.window->isVisible());
    EXPECT_EQ(board->outputs(sim::ShiftRegister::ic5), 0xE0);
    // These two cells show that the stop fell between start and end. The image is all zeros, so
    // the first cell has lost its erased 0xFF, while the last one was not reached.
    EXPECT_NE(w.chip_contents()[0], 0xFF);
    EXPECT_EQ(w.chip_contents()[0x1FFF], 0xFF);
}

// The status panels and the offset figure show what they are given as
// characters, markup in a name included.
TEST(MainWindowStatusBar, PanelsShowMarkupAsItsCharacters)
{
    WindowWorld w;
    w.window->host().set_status_panel(2, "<b>x</b>");
    auto* panel = w.window->findChild<QLabel*>(QStringLiteral("Panel2"));
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->text().toStdString(), "<b>x</b>");
    // The text alone would not prove it: a label returns the same string when it renders it as
    // rich text. The plain format is what makes the tags appear as characters.
    EXPECT_EQ(panel->textFormat(), Qt::PlainText);
    EXPECT_EQ(w.window->offset_figure().textFormat(), Qt::PlainText);
}

TEST(MainWindowBuffer, AnfangAndEndeMoveTheGridToTheFirstAndLastRow)
{
    WindowWorld w;
    w.show();
    w.press(Qt::Key_E, Qt::ControlModifier);
    // The 0x100000 bytes of the image fill 0x10000 rows of 16, so the last row is 0xFFFF. The top
    // row is given as a lower bound because it depends on how many rows fit into the window.
    EXPECT_EQ(w.window->grid().current_cell().row, 0xFFFF);
    EXPECT_GT(w.window->grid().scroll().top_row, 0xFF00);
    w.press(Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(w.window->grid().current_cell().row, 0);
    EXPECT_EQ(w.window->grid().scroll().top_row, 0);

    // With a type chosen, "Ende" and Ctrl+End go to the chip's last byte:
    // a 2764 placed at 0x100 ends at image address 0x20FF.
    w.window->action("N27xx4")->trigger();
    w.window->image().set_offset(0x100);
    w.press(Qt::Key_E, Qt::ControlModifier);
    // The last byte is 0x100 + 0x2000 - 1 = 0x20FF: row 0x20F, and there the sixteenth byte, which
    // the grid keeps in column 16.
    EXPECT_EQ(w.window->grid().current_cell(), (Cell{.row = 0x20F, .column = 16}));
    // Moves the cursor away first, so the second check cannot pass on the position that "Ende"
    // left behind.
    w.press(Qt::Key_Home, Qt::ControlModifier);
    w.window->grid().setFocus();
    QTest::keyClick(&w.window->grid(), Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(w.window->grid().current_cell(), (Cell{.row = 0x20F, .column = 16}));
}

TEST(MainWindowBuffer, UnfinishedCommandsSayTheyAreNotThereYet)
{
    WindowWorld w;
    // Without a help file named, the help hook stays empty.
    for (const char* name : {"Inhalt1"}) {
        w.boxes.clear();
        w.window->action(name)->trigger();
        ASSERT_EQ(w.boxes.size(), 1u) << name;
        EXPECT_EQ(w.boxes[0].text, "noch nicht verfügbar") << name;
    }
    // Starts with a mode other than the expected one, so a click that never reaches the hook fails
    // the test.
    buffer::AddressMode asked = buffer::AddressMode::GoTo;
    w.window->hooks.address_dialog = [&](buffer::AddressMode m) { asked = m; };
    QTest::mouseClick(&w.window->offset_figure(), Qt::LeftButton);
    EXPECT_EQ(asked, buffer::AddressMode::Offset);
}

// The buffer's menu opens the modeless dialogs, and "Laden" asks for a file
// with the load dialog's title; going to an address moves the grid.
TEST(MainWindowBuffer, MenuEntriesOpenTheirDialogs)
{
    WindowWorld w;
    const struct {
        const char* action;
        const char* caption;
    } dialogs[] = {
        {"Fllen1", "Füllen Speicherbereich"},
        {"GeheAdresse1", "Gehe zu Adresse - Eingeben"},
    };
    for (const auto& d : dialogs) {
        SCOPED_TRACE(d.action);
        w.window->action(d.action)->trigger();
        // Lets pending events run before the search, so that a dialog which has just been opened
        // can become visible.
        QApplication::processEvents();
        bool shown = false;
        // A modeless dialog is a top-level widget of its own, so it is looked for by its title
        // among all visible ones. The first dialog is not closed before the second opens; the two
        // have to get along side by side.
        for (QWidget* top : QApplication::topLevelWidgets())
            shown = shown || (top->isVisible() && top->windowTitle().toStdString() == d.caption);
        EXPECT_TRUE(shown);
        // The message is built only when the check fails, and then there is a first box to read.
        EXPECT_TRUE(w.boxes.empty()) << w.boxes.front().text;
    }

    std::vector<std::string> asked;
    // An empty result stands for a cancelled file dialog. After it the command has to end quietly,
    // with no box, which is checked below.
    w.window->host().file_answerer = [&](const core::FileDialogRequest& r, bool) {
        asked.push_back(r.title);
        return std::optional<std::string>{};
    };
    w.window->action("Laden1")->trigger();
    EXPECT_EQ(asked, std::vector<std::string>{"Binärdaten in den Speicher laden."});
    EXPECT_TRUE(w.boxes.empty());
}

TEST(MainWindowExtras, BlankTestWhenProgrammingToggleAndBoardReset)
{
    WindowWorld w;
    QAction* blank_first = w.window->action("Leertestbeimprogr1");
    EXPECT_FALSE(blank_first->isChecked());
    blank_first->trigger();
    EXPECT_TRUE(blank_first->isChecked());
    // The check mark and the setting used by the operations are two separate states, so both are
    // compared after each of the two toggles.
    EXPECT_TRUE(w.window->operations().blank_test_before_programming());
    blank_first->trigger();
    EXPECT_FALSE(blank_first->isChecked());
    EXPECT_FALSE(w.window->operations().blank_test_before_programming());

    // "RESET vom Brennix" searches again: the board answers with its sound.
    const std::size_t before = w.window->host().sounds().size();
    w.window->action("Einstellungen1")->trigger();
    // Counting from the earlier size leaves out the sounds made at start and asks for exactly one
    // new one.
    ASSERT_EQ(w.window->host().sounds().size(), before + 1);
    EXPECT_EQ(w.window->host().sounds().back(), core::Sound::Information);
}

TEST(MainWindowClose, RefusedWhileAFillWorksOnTheImage)
{
    WindowWorld w;
    w.show();
    bool closed_during = true;
    bool filled_to_the_end = false;
    int pumps = 0;
    // The hook stands in for the fill dialog and does the fill itself, so the menu action returns
    // only when the work is over.
    w.window->hooks.range_dialog = [&](buffer::RangeMode) {
        // A long fill lets the window run; a close arriving then is refused.
        QTimer::singleShot(0, w.window.get(), [&] {
            ++pumps;
            closed_during = w.window->close();
        });
        // Both ends belong to the range: 0 to 0xFFFFF is the whole 1 MB, so the buffer's last byte
        // tells whether the fill got to its end in spite of the attempted close.
        w.window->image().grid().FillRange(0, 0xFFFFF, 0x5A);
        filled_to_the_end = w.window->state().image_buffer.bytes.back() == 0x5A;
    };
    w.window->action("Fllen1")->trigger();
    // Shows that the queued close really ran before the action returned; without it, the refusal
    // checked next would prove nothing.
    EXPECT_EQ(pumps, 1);
    EXPECT_FALSE(closed_during);
    EXPECT_TRUE(filled_to_the_end);
    // The filled image is in no file: the close asks, and "Nein" lets it go.
    w.answers.push_back(core::Answer::No);
    EXPECT_TRUE(w.window->close());
    ASSERT_FALSE(w.boxes.empty());
    EXPECT_EQ(w.boxes.back().text,
              "Der Puffer enthält Änderungen, die in keiner Datei stehen.\nVorher speichern?");
}

// A stop signal while a fill started from its modeless dialog works on the
// image: the fill ends, and then the window closes.
TEST(MainWindowClose, AStopSignalDuringAFillClosesTheWindowOnceTheFillHasEnded)
{
    WindowWorld w;
    w.show();
    // The zero timer cannot fire before events are processed, so the stop request reaches the
    // window while the fill below lets it run.
    QTimer::singleShot(0, w.window.get(), [&] {
        w.stop_signal = true;
        w.window->stop_requested();
    });
    w.window->image().grid().FillRange(0, 0xFFFFF, 0x5A);
    // The stop did not cut the fill short: the last byte has its new value.
    EXPECT_EQ(w.window->state().image_buffer.bytes.back(), 0x5A);
    // The close may follow from the event loop after the fill has returned, so the test waits for
    // it, for at most ten seconds.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !w.window->isVisible(); }, 10000));
}

TEST(MainWindowAbout, InfoShowsTheAboutBoxBesideTheWindowAndOkHidesIt)
{
    WindowWorld w;
    w.show();
    w.window->action("Info1")->trigger();
    QDialog* about = w.window->about_box();
    EXPECT_TRUE(about->isVisible());
    // The box must not be modal, as the window stays usable beside it.
    EXPECT_FALSE(about->isModal());
    EXPECT_EQ(about->windowTitle().toStdString(), "Infos");
    std::vector<std::string> texts;
    // The search goes through all nested children. The texts are then looked up one by one, so
    // further labels or another order do not matter.
    for (QLabel* l : about->findChildren<QLabel*>())
        texts.push_back(l->text().toStdString());
    for (const char* t : {"KAV-Brennix", "Version 1.0.76.20", "vom", "1997- 2006  14.05.2006",
                          "Eprombrenner der alle Standard-Eproms brennen kann."})
        EXPECT_NE(std::find(texts.begin(), texts.end(), t), texts.end()) << t;
    QTest::mouseClick(about->findChild<QPushButton*>("OKButton"), Qt::LeftButton);
    // OK hides the about box alone; the main window stays open.
    EXPECT_FALSE(about->isVisible());
    EXPECT_TRUE(w.window->isVisible());
}

}  // namespace
}  // namespace brennix::ui::test
