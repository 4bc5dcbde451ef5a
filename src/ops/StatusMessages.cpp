/*
 * Builds the panel 2 line from the fixed prefix, left untranslated, and a translated text, and
 * shows a status index through the host.
 */
#include "ops/StatusMessages.h"

namespace brennix::ops {

std::string refusal_line(Refusal why)
{
    std::string line(status_prefix);
    // The static_assert on leading blanks covers only status_texts, so each text here must bring
    // its own.
    switch (why) {
    case Refusal::OutsideImage: line += core::tr(" PASST NICHT IN DEN SPEICHER."); break;
    case Refusal::Unreachable: line += core::tr(" NICHT ALLE ADRESSEN ERREICHBAR."); break;
    case Refusal::NoWriteCycle: line += core::tr(" NICHT PROGRAMMIERBAR."); break;
    }
    return line;
}

std::string status_line(std::uint8_t index)
{
    if (index >= status_texts.size())
        return {};
    std::string line(status_prefix);
    line += core::tr(status_texts[index]);
    return line;
}

void show_status(core::UserHost& host, std::uint8_t index)
{
    // Tested first, so remove_chip must stay beyond the table: with 31 texts, index 30 would set
    // the panel and never open the box.
    if (index < status_texts.size()) {
        if (index == status::aborted)
            host.beep(core::Sound::Error);
        host.set_status_panel(2, status_line(index));
    } else if (index == status::remove_chip) {
        host.beep(core::Sound::Error);
        host.message_box(core::BoxKind::Information, core::tr(remove_chip_text), core::Buttons::Ok);
        host.repaint_image();
    }
}

}  // namespace brennix::ops
