#include "ui/window/MainWindowIcons.h"

#include <QPainter>

namespace brennix::ui {

// Image 0 of a type entry: an empty socket; image 1: the chip in it.
QPixmap socket_mark(bool chosen)
{
    QPixmap pixmap(mark_size, mark_size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0x60, 0x60, 0x60), 1));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(2.5, 1.5, 11, 13));
    if (chosen) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x10, 0x80, 0x20));
        p.drawRect(QRectF(4, 3, 8, 10));
        p.setBrush(QColor(0xF0, 0xF0, 0xF0));
        p.drawEllipse(QRectF(6.5, 3.5, 3, 2));
    }
    return pixmap;
}

QPixmap blank_mark()
{
    QPixmap pixmap(mark_size, mark_size);
    pixmap.fill(Qt::transparent);
    return pixmap;
}

QIcon program_icon()
{
    QIcon icon;
    for (const int side : {16, 24, 32, 48, 64, 128, 256})
        icon.addFile(QStringLiteral(":/icons/brennix-%1.png").arg(side), QSize(side, side));
    return icon;
}

}  // namespace brennix::ui
