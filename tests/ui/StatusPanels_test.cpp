#include <QFont>
#include <QLabel>
#include <QStatusBar>

#include "ScaledRun.h"
#include "WindowWorld.h"

namespace brennix::ui::test {
namespace {

// Columns of the panel's inside that carry ink of its text: the first and
// the last, or -1 when there is none.
std::pair<int, int> ink_columns(QLabel& panel)
{
    const QImage image = panel.grab().toImage();
    const qreal ratio = image.devicePixelRatio();
    const int frame = static_cast<int>(std::ceil(panel.frameWidth() * ratio));
    const QColor background = panel.palette().color(panel.backgroundRole());
    int first = -1;
    int last = -1;
    for (int x = frame; x < image.width() - frame; ++x)
        for (int y = frame; y < image.height() - frame; ++y) {
            const QColor c = image.pixelColor(x, y);
            if (std::abs(c.lightness() - background.lightness()) > 60) {
                if (first < 0)
                    first = x;
                last = x;
                break;
            }
        }
    return {first, last};
}

// Each type name in panel 0 and each mode in panel 1 is drawn whole, with a
// gap of at least two pixels to the frame on either side, in a wide font
// and at whatever scale factor the environment gives.
TEST(StatusPanels, EveryTypeNameAndModeFitsItsPanelWithAGapToTheFrame)
{
    const QFont before = QApplication::font();
    QFont wide(QStringLiteral("DejaVu Sans"));
    wide.setPointSize(9);
    QApplication::setFont(wide);
    {
        WindowWorld w;
        w.show();
        auto* panel0 = w.window->statusBar()->findChild<QLabel*>(QStringLiteral("Panel0"));
        auto* panel1 = w.window->statusBar()->findChild<QLabel*>(QStringLiteral("Panel1"));
        ASSERT_NE(panel0, nullptr);
        ASSERT_NE(panel1, nullptr);
        const qreal ratio = w.window->devicePixelRatioF();
        const int gap = static_cast<int>(std::ceil(2 * ratio));
        const int frame = static_cast<int>(std::ceil(panel0->frameWidth() * ratio));
        struct Case {
            int number;     // type 1 to 27, or mode 100 + m
            const char* text;
        };
        for (const Case c : {Case{24, "128kB  29EE010 EEPROM"}, Case{27, "1  MB  29EE080 EEPROM"},
                             Case{21, "32kB   28C256   EEPROM"}, Case{104, "1 ms/ 1x"},
                             Case{106, "10ms / EEP"}}) {
            QLabel* panel = c.number >= 100 ? panel1 : panel0;
            if (c.number >= 100)
                w.window->run(Command::Mode, static_cast<std::uint8_t>(c.number - 100));
            else
                w.window->run(Command::Type, static_cast<std::uint8_t>(c.number));
            ASSERT_EQ(panel->text().toStdString(), c.text);
            const auto [first, last] = ink_columns(*panel);
            const int width = static_cast<int>(panel->width() * ratio);
            EXPECT_GE(first, frame + gap) << c.text << " at " << ratio;
            EXPECT_LE(last, width - 1 - frame - gap) << c.text << " at " << ratio;
        }
    }
    QApplication::setFont(before);
}

// The same at a scale factor of 1.5, in a test program of its own: the
// factor is read once, when the application starts.
TEST(StatusPanels, TheyFitAtAScaleFactorOfOneAndAHalf)
{
    if (qgetenv("QT_SCALE_FACTOR") == "1.5")
        GTEST_SKIP() << "already the scaled run";
    expect_passes_at_one_and_a_half("StatusPanels.EveryTypeNameAndModeFitsItsPanelWithAGapToTheFrame",
                                    "offscreen");
}

}  // namespace
}  // namespace brennix::ui::test
