#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QMenu>
#include <QMenuBar>
#include <QTimer>
#include <QToolButton>

#include "WindowWorld.h"
#include "ui/help/HelpSystem.h"

namespace brennix::ui::test {
namespace {

// The program's event loop ends when the main window closes, also with the
// help window still open beside it.
TEST(MainWindowEnd, ClosingTheWindowWithTheHelpOpenEndsTheEventLoop)
{
    setup::PortOptions port;
    port.port.kind = port::PortChoice::Kind::Sim;
    port.sim_chip = "2764";
    GrantedPriority priority;
    MainWindowSettings settings{.port = port, .priority = &priority};
    settings.help_file = BRENNIX_BINARY_DIR "/bin/brennix.qch";
    MainWindow window(settings);
    window.host().box_answerer = [](const QtUserHost::Box& box) {
        return core::first_button(box.buttons);
    };
    window.start();
    window.show();
    window.run(Command::HelpContents);
    ASSERT_NE(window.help_system()->window(), nullptr);
    ASSERT_TRUE(window.help_system()->window()->isVisible());
    window.run(Command::Info);

    bool help_open_at_close = false;
    QTimer::singleShot(0, &window, [&] {
        help_open_at_close = window.help_system()->window()->isVisible();
        window.close();
    });
    // Bounded: a loop the close does not end is ended here with another code.
    QTimer hang;
    hang.setSingleShot(true);
    QObject::connect(&hang, &QTimer::timeout, [] { QCoreApplication::exit(7); });
    hang.start(20000);
    const int code = QApplication::exec();
    hang.stop();
    EXPECT_TRUE(help_open_at_close);
    EXPECT_EQ(code, 0);
    EXPECT_FALSE(window.isVisible());
    EXPECT_FALSE(window.help_system()->window()->isVisible());
    EXPECT_FALSE(window.about_box()->isVisible());
}

TEST(MainWindowFocus, TheGridHoldsTheFocusAtStartAndAfterAToolbarCommand)
{
    WindowWorld w("2764", pattern(0x2000));
    w.window->show();
    w.window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.window.get()));
    EXPECT_EQ(QApplication::focusWidget(), &w.window->grid());

    w.window->run(Command::Type, 4);
    QToolButton* blank = w.window->tool_button("SpeedButton5");
    blank->setFocus(Qt::TabFocusReason);
    ASSERT_EQ(QApplication::focusWidget(), blank);
    QTest::keyClick(blank, Qt::Key_Space);
    EXPECT_EQ(w.panel(2), "EPROM, EEPROM ... NICHT LEER.");
    EXPECT_EQ(QApplication::focusWidget(), &w.window->grid());
}

// Escape stops a run from wherever the keyboard is in the window, here the
// toolbar button that started it; a chip read stops short of its end.
TEST(MainWindowFocus, EscapeWithTheFocusOnTheToolbarStopsARun)
{
    WindowWorld w("2764", pattern(0x2000));
    w.show();
    w.window->run(Command::Type, 4);
    QToolButton* read = w.window->tool_button("SpeedButton6");
    read->setFocus(Qt::TabFocusReason);
    w.on_box = [&](const QtUserHost::Box& box) {
        if (box.text != "EE-, EPROM ....\nIN TEXTOOL-SOCKEL EINLEGEN.")
            return;
        QTest::keyClick(read, Qt::Key_Escape);
    };
    QTest::keyClick(read, Qt::Key_Space);
    EXPECT_EQ(w.panel(2), "EPROM, EEPROM ... ABBRUCH DURCH DEN ANWENDER.");
    EXPECT_EQ(w.window->operation().tag, 0);
    // Without an operation Escape on the toolbar changes nothing.
    QTest::keyClick(read, Qt::Key_Escape);
    EXPECT_EQ(w.window->operation().tag, 0);
}

// Keys go where the keyboard is while a menu is open: the topmost popup,
// or the widget inside it that has the focus.
void popup_key(Qt::Key key)
{
    QWidget* popup = QApplication::activePopupWidget();
    ASSERT_NE(popup, nullptr);
    QWidget* to = popup->focusWidget() != nullptr ? popup->focusWidget() : popup;
    QTest::keyClick(to, key);
}

// The share of a button's pixels in the highlight colour of the palette.
double highlighted_share(QToolButton& b)
{
    const QImage image = b.grab().toImage();
    const QColor highlight = b.palette().color(QPalette::Highlight);
    int hits = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            hits += image.pixelColor(x, y) == highlight ? 1 : 0;
    return static_cast<double>(hits) / (image.width() * image.height());
}

// "&Typ" by keys alone: Alt+T opens it on its first type, the arrows move a
// visible highlight down a column, across the columns and into a submenu,
// and Return or Space choose; the menu closes and panel 0 names the type.
TEST(TypeMenuByKeys, AltTArrowsAndReturnChooseATypeAndPanelZeroShowsIt)
{
    struct Case {
        std::vector<Qt::Key> keys;  // after Alt+T, before the key that chooses
        Qt::Key choose;
        const char* highlighted;    // the caption highlighted before choosing
        const char* panel0;
    };
    const std::vector<Case> cases = {
        {{}, Qt::Key_Return, "2kB     2716      25V", "2kB     2716    25.0V"},
        {{Qt::Key_Down, Qt::Key_Down, Qt::Key_Down, Qt::Key_Down, Qt::Key_Down}, Qt::Key_Return,
         "64kB   27512    12.5V", "64kB    27512   12.5V"},
        // Up from the top wraps to the column's last type that can be chosen.
        {{Qt::Key_Up}, Qt::Key_Space, "128kB 271001  12.5V", "128kB  271001   12.5V"},
        // Across: the nearest row of the next column; the fourth column has
        // nothing to choose and is passed over.
        {{Qt::Key_Right, Qt::Key_Right, Qt::Key_Down, Qt::Key_Down}, Qt::Key_Return,
         "1 MB   29EE080", "1  MB  29EE080 EEPROM"},
        // Right from the third column wraps to the first; Tab steps on.
        {{Qt::Key_Right, Qt::Key_Right, Qt::Key_Right, Qt::Key_Left, Qt::Key_Tab}, Qt::Key_Return,
         "512kB 29EE040", "512kB  29EE040 EEPROM"},
    };
    for (const Case& c : cases) {
        WindowWorld w;
        w.show();
        QTest::keyClick(w.window.get(), Qt::Key_T, Qt::AltModifier);
        QMenu* types = w.window->menu("Typ1");
        ASSERT_TRUE(QTest::qWaitFor([&] { return types->isVisible(); }, 5000));
        for (const Qt::Key k : c.keys)
            popup_key(k);
        QToolButton* lit = nullptr;
        for (auto* b : w.window->type_panel()->findChildren<QToolButton*>())
            if (highlighted_share(*b) > 0.5) {
                EXPECT_EQ(lit, nullptr) << "two entries highlighted";
                lit = b;
            }
        ASSERT_NE(lit, nullptr) << c.highlighted;
        EXPECT_EQ(lit->text().toStdString(), c.highlighted);
        popup_key(c.choose);
        EXPECT_EQ(w.panel(0), c.panel0);
        EXPECT_FALSE(types->isVisible()) << c.panel0;
    }
}

// Right on a submenu's entry opens it on its first type; Left goes back.
TEST(TypeMenuByKeys, RightOpensASubmenuWhereTheArrowsAndReturnGoOn)
{
    WindowWorld w;
    w.show();
    QTest::keyClick(w.window.get(), Qt::Key_T, Qt::AltModifier);
    QMenu* types = w.window->menu("Typ1");
    ASSERT_TRUE(QTest::qWaitFor([&] { return types->isVisible(); }, 5000));
    popup_key(Qt::Key_Down);
    popup_key(Qt::Key_Right);
    QMenu* sub = w.window->menu("N4kB27321");
    ASSERT_TRUE(QTest::qWaitFor([&] { return sub->isVisible(); }, 5000));
    ASSERT_NE(sub->activeAction(), nullptr);
    EXPECT_EQ(sub->activeAction()->text().toStdString(), "2732          25V");
    popup_key(Qt::Key_Left);
    EXPECT_FALSE(sub->isVisible());
    EXPECT_TRUE(types->isVisible());
    popup_key(Qt::Key_Down);
    popup_key(Qt::Key_Return);
    QMenu* sub8 = w.window->menu("N8kB27641");
    ASSERT_TRUE(QTest::qWaitFor([&] { return sub8->isVisible(); }, 5000));
    popup_key(Qt::Key_Down);
    popup_key(Qt::Key_Return);
    EXPECT_EQ(w.panel(0), "8kB     2764A   12.5V");
    EXPECT_FALSE(sub8->isVisible());
    EXPECT_FALSE(types->isVisible());
}

}  // namespace
}  // namespace brennix::ui::test
