/*
 * Renders widgets, bare or with a drawn caption bar, into PNG files through save_image, where a
 * failed write is reported on standard error and returned as false, and prepares the simulated
 * main window to be pictured.
 */
#include "ShotFiles.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPixmap>

#include <cstdio>

namespace brennix::shots {

bool save_image(const QImage& image, const QDir& folder, const char* name)
{
    const QString path = folder.filePath(QString::fromLatin1(name));
    if (!image.save(path, "PNG")) {
        std::fprintf(stderr, "brennix-ui-shots: cannot write %s\n", qPrintable(path));
        return false;
    }
    std::printf("%s\n", qPrintable(path));
    return true;
}

bool save(QWidget& widget, const QDir& folder, const char* name)
{
    return save_image(widget.grab().toImage(), folder, name);
}

bool save_window(QWidget& window, const QDir& folder, const char* name)
{
    const QPixmap body = window.grab();
    QFont font = window.font();
    font.setBold(true);
    const int bar = QFontMetrics(font).height() + 10;
    // Room for the caption on top and a one-pixel border on the other sides: a 400 by 300 body
    // with a bar of 25 gives 402 by 326, with the body at (1, 25).
    QImage framed(body.width() + 2, body.height() + bar + 1, QImage::Format_RGB32);
    framed.fill(QColor(0x5A, 0x6E, 0x8C));
    QPainter painter(&framed);
    painter.drawPixmap(1, bar, body);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(QRect(8, 0, body.width() - 8, bar), Qt::AlignVCenter | Qt::AlignLeft,
                     window.windowTitle());
    painter.end();
    return save_image(framed, folder, name);
}

std::unique_ptr<ui::MainWindow> started_2764_window()
{
    ui::MainWindowSettings settings;
    settings.port.port.kind = port::PortChoice::Kind::Sim;
    settings.port.sim_chip = "2764";
    auto window = std::make_unique<ui::MainWindow>(settings);
    // Set before start(), whose boxes would otherwise wait for a user.
    window->host().box_answerer = [](const ui::QtUserHost::Box& box) {
        return core::first_button(box.buttons);
    };
    window->start();
    window->run(ui::Command::Type, 4);
    return window;
}

}  // namespace brennix::shots
