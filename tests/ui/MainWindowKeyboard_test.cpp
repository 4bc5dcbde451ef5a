#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QMenu>
#include <QTimer>
#include <QToolButton>

#include "WindowWorld.h"
#include "ui/HelpSystem.h"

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

}  // namespace
}  // namespace brennix::ui::test
