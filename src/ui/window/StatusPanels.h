#pragma once

#include <QString>
#include <QStringList>

class QLabel;

namespace brennix::ui {

// Every text the program puts into status panel 0 (type), 1 (mode) or 2
// (operation status), for sizing the panel; panel 3 is the clock.
QStringList panel_texts(int panel);

// The width a sunken panel needs to show each of `texts` in its own font
// with a clear gap to its frame; at least `minimum`.
int fitting_panel_width(const QLabel& panel, const QStringList& texts, int minimum);

}  // namespace brennix::ui
