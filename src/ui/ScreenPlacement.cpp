/*
 * Works out the new top-left corner from the frame rectangle, since move() places a window by its
 * frame.
 */
#include "ui/ScreenPlacement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace brennix::ui {

void centre_on_screen(QWidget& window)
{
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect r = window.frameGeometry();
        r.moveCenter(screen->availableGeometry().center());
        window.move(r.topLeft());
    }
}

}  // namespace brennix::ui
