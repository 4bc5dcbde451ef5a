#include <QIcon>
#include <QImage>

#include <gtest/gtest.h>

#include "WindowWorld.h"

namespace brennix::ui::test {
namespace {

// The window's icon is the picture the package installs for the menu entry,
// the simpler drawings at 16 and 24 pixels included: at every installed size
// the window shows exactly the installed file's pixels (compared premultiplied,
// as a pixmap holds them).
TEST(ProgramIcon, TheWindowShowsTheInstalledIconAtEverySize)
{
    WindowWorld w;
    const QIcon icon = w.window->windowIcon();
    for (const int side : {16, 24, 32, 48, 64, 128, 256}) {
        SCOPED_TRACE(side);
        const QString file =
            QStringLiteral(BRENNIX_BINARY_DIR "/packaging/icons/brennix-%1.png").arg(side);
        const QImage installed = QImage(file).convertToFormat(QImage::Format_ARGB32_Premultiplied);
        ASSERT_EQ(installed.size(), QSize(side, side));
        const QImage shown =
            icon.pixmap(QSize(side, side)).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
        EXPECT_EQ(shown, installed);
    }
}

}  // namespace
}  // namespace brennix::ui::test
