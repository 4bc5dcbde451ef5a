#include "ui/window/PieGauge.h"

#include <QPainter>

#include <algorithm>

namespace brennix::ui {

PieGauge::PieGauge(QWidget* parent) : QWidget(parent) {}

void PieGauge::setProgress(int progress)
{
    progress = std::clamp(progress, 0, 100);
    if (progress == progress_)
        return;
    progress_ = progress;
    update();
}

void PieGauge::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const int side = std::min(width(), height()) - 2;
    const QRectF pie((width() - side) / 2.0, (height() - side) / 2.0, side, side);
    p.setPen(QPen(palette().color(QPalette::WindowText), 1));
    p.setBrush(palette().color(QPalette::Base));
    p.drawEllipse(pie);
    if (progress_ > 0) {
        p.setBrush(palette().color(QPalette::Highlight));
        // Qt counts angles in sixteenths of a degree, counter-clockwise from three o'clock.
        p.drawPie(pie, 90 * 16, -progress_ * 360 * 16 / 100);
    }
    QFont f = font();
    f.setBold(true);
    p.setFont(f);
    const QString figure = QString::number(progress_) + QLatin1Char('%');
    // The figure sits on a small plate of its own so that it stays readable over both halves.
    const QRectF text = p.fontMetrics().boundingRect(figure).adjusted(-2, 0, 2, 0);
    QRectF plate(0, 0, text.width(), text.height());
    plate.moveCenter(pie.center());
    p.setPen(Qt::NoPen);
    p.setBrush(palette().color(QPalette::Base));
    p.drawRoundedRect(plate, 2, 2);
    p.setPen(palette().color(QPalette::Text));
    p.drawText(plate, Qt::AlignCenter, figure);
}

}  // namespace brennix::ui
