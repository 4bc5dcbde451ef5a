#pragma once

#include <QIcon>
#include <QPixmap>

namespace brennix::ui {

// The side of a "&Typ" entry's mark, in pixels.
inline constexpr int mark_size = 16;

// A "&Typ" entry's mark: an empty socket, or the chip in it when chosen.
QPixmap socket_mark(bool chosen);
// The transparent mark of the entries that are not types.
QPixmap blank_mark();
// The packaged icons (packaging/icons), built into the program: the window and
// the about box show the picture the menu entry shows, with its simpler
// drawings at 16 and 24 pixels.
QIcon program_icon();

}  // namespace brennix::ui
