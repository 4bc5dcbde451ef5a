#include "ScaledRun.h"
#include "WindowWorld.h"
#include "ui/simdesk/SimBoardWindow.h"

namespace brennix::ui::test {
namespace {

// On a 1280 x 800 screen, less a title bar and a panel of 40 physical
// pixels each, at whatever scale factor the environment gives: the window
// can be made that small, and its socket, registers and pages stay whole
// inside it.
TEST(SimWindowSize, FitsA1280By800ScreenAtTheScaleFactorInUse)
{
    WindowWorld w;
    w.window->action("SimBrenner1")->trigger();
    SimBoardWindow* sim = w.window->sim_window();
    ASSERT_NE(sim, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(sim));
    const qreal ratio = sim->devicePixelRatioF();
    const QSize screen(static_cast<int>(1280 / ratio), static_cast<int>((800 - 80) / ratio));
    const QSize least = sim->minimumSizeHint().expandedTo(sim->minimumSize());
    EXPECT_LE(least.width(), screen.width()) << "at " << ratio;
    EXPECT_LE(least.height(), screen.height()) << "at " << ratio;
    sim->resize(screen);
    QApplication::processEvents();
    EXPECT_LE(sim->width(), screen.width());
    EXPECT_LE(sim->height(), screen.height());
    for (const char* name : {"SimSocket", "SimRegisters", "SimPages", "SimLed", "SimVpp"}) {
        auto* part = sim->findChild<QWidget*>(QString::fromLatin1(name));
        ASSERT_NE(part, nullptr) << name;
        const QRect in_window(part->mapTo(sim, QPoint(0, 0)), part->size());
        EXPECT_TRUE(sim->rect().contains(in_window)) << name << " at " << ratio;
        EXPECT_GE(part->width(), part->minimumSizeHint().width()) << name << " at " << ratio;
    }
}

TEST(SimWindowSize, FitsAtAScaleFactorOfOneAndAHalf)
{
    if (qgetenv("QT_SCALE_FACTOR") == "1.5")
        GTEST_SKIP() << "already the scaled run";
    expect_passes_at_one_and_a_half("SimWindowSize.FitsA1280By800ScreenAtTheScaleFactorInUse",
                                    "offscreen:size=1280x800");
}

}  // namespace
}  // namespace brennix::ui::test
