/*
 * Gathers the texts a status panel can show and works out how wide its label must be for the
 * widest of them. panel_texts draws on the device table, the programming modes and the status
 * messages, and fitting_panel_width measures such a list in pixels.
 */
#include "ui/window/StatusPanels.h"

#include <QFontMetrics>
#include <QLabel>

#include <algorithm>

#include "core/Translate.h"
#include "devices/DeviceTable.h"
#include "link/Link.h"
#include "ops/ChecksumReport.h"
#include "ops/ProgrammingModes.h"
#include "ops/StatusMessages.h"
#include "ui/QtText.h"

namespace brennix::ui {

std::string no_programmer_text(const std::string& searched)
{
    return core::tr("Kein Brenner gefunden ({1}).", {searched});
}

// A panel number without a case, the clock's 3 included, gives an empty list.
QStringList panel_texts(int panel)
{
    QStringList texts;
    switch (panel) {
    case 0:
        texts << q(core::tr(initial_panel_texts[0]));
        for (const auto& row : devices::device_table)
            texts << q(core::tr(row.name));
        break;
    case 1:
        texts << q(core::tr(initial_panel_texts[1]));
        for (const auto& m : ops::programming_modes)
            texts << q(m.caption);
        break;
    case 2:
        texts << q(core::tr(initial_panel_texts[2]))
              << q(no_programmer_text(link::search_summary({.searched = {0x278, 0x378}, .unreachable = {}})));
        for (std::uint8_t i = 0; i < ops::status_texts.size(); ++i)
            texts << q(ops::status_line(i));
        // Hex digits differ in width: each digit in every place.
        for (std::uint32_t digit = 0; digit < 16; ++digit)
            texts << q(ops::checksum_text(digit * 0x11111111u));
        break;
    default: break;
    }
    return texts;
}

// Font, frame style and margin are read from the label, so they have to be set before the call.
int fitting_panel_width(const QLabel& panel, const QStringList& texts, int minimum)
{
    const QFontMetrics metrics(panel.font());
    int widest = 0;
    for (const QString& t : texts)
        widest = std::max(widest, metrics.horizontalAdvance(t));
    // The frame on both sides and an average character's gap inside it.
    const int gap = metrics.averageCharWidth();
    // With a widest text of 150, frame 1, margin 0 and gap 7 this is 150 + 2 * 8 = 166, which
    // beats a minimum of 165.
    return std::max(minimum, widest + 2 * (panel.frameWidth() + panel.margin() + gap));
}

}  // namespace brennix::ui
