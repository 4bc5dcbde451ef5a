#pragma once

#include <QString>
#include <QStringList>

#include <array>
#include <string>

#include "core/Translate.h"

class QLabel;

namespace brennix::ui {

// What the panels show before anything has happened; panel 3 is the clock.
inline constexpr std::array<const char*, 4> initial_panel_texts = {
    core::tr_mark("EE-, EPROMTYP"), core::tr_mark("MODUS"), core::tr_mark("STATUS VOM BRENNIX Vx.xx"),
    core::tr_mark("UHRZEIT")};

// Panel 2 when the search found no programmer: `searched` says where it looked.
std::string no_programmer_text(const std::string& searched);

// Every text the program puts into status panel 0 (type), 1 (mode) or 2
// (operation status), for sizing the panel; panel 3 is the clock.
QStringList panel_texts(int panel);

// The width a sunken panel needs to show each of `texts` in its own font
// with a clear gap to its frame; at least `minimum`.
int fitting_panel_width(const QLabel& panel, const QStringList& texts, int minimum);

}  // namespace brennix::ui
