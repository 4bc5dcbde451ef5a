#pragma once

#include <QDir>
#include <QImage>
#include <QWidget>

#include <memory>

#include "ui/window/MainWindow.h"

namespace brennix::shots {

// Writes a PNG into the folder and names it on standard output.
bool save_image(const QImage& image, const QDir& folder, const char* name);
bool save(QWidget& widget, const QDir& folder, const char* name);
// A top-level window as the desktop frames it: offscreen there is no frame,
// and the caption belongs to what is to be judged.
bool save_window(QWidget& window, const QDir& folder, const char* name);
// The main window on the simulated board, started with a 2764 in the socket
// and chosen; the boxes of its start are answered with their first button.
std::unique_ptr<ui::MainWindow> started_2764_window();

}  // namespace brennix::shots
