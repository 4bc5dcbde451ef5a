#pragma once

#include <QDir>
#include <QImage>
#include <QWidget>

namespace brennix::shots {

// Writes a PNG into the folder and names it on standard output.
bool save_image(const QImage& image, const QDir& folder, const char* name);
bool save(QWidget& widget, const QDir& folder, const char* name);
// A top-level window as the desktop frames it: offscreen there is no frame,
// and the caption belongs to what is to be judged.
bool save_window(QWidget& window, const QDir& folder, const char* name);

}  // namespace brennix::shots
