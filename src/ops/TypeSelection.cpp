/*
 * Holds the rules for choosing a chip type and programming mode, and the check made before a chip
 * operation. Choices land in the shared AppState, and the two status panels are refreshed from
 * there. Choosing a type replaces the mode as well, while choosing a mode leaves the type alone.
 */
#include "ops/TypeSelection.h"

#include "core/Translate.h"
#include "ops/ProgrammingModes.h"
#include "ops/StatusMessages.h"

namespace brennix::ops {

TypeSelection::TypeSelection(core::AppState& state, core::UserHost& host,
                             const core::OperationState& op)
    : state_(state), host_(host), op_(op)
{
}

bool TypeSelection::choose_type(std::uint8_t t)
{
    // The range tests come before the lookup, so type_rules is never indexed past its last row.
    if (!op_.is_idle() || t == 0 || t > devices::type_count || !type_rules[t].selectable)
        return false;
    select_type(t, type_rules[t].default_mode);
    return true;
}

bool TypeSelection::choose_mode(std::uint8_t m)
{
    if (!op_.is_idle() || m >= mode_count)
        return false;
    state_.mode = m;
    checked_mode_ = m;
    show_mode(m);
    return true;
}

void TypeSelection::select_type(std::uint8_t t, std::uint8_t m)
{
    state_.type_index = t;
    state_.mode = m;
    show_type();
    checked_mode_ = m;
    show_mode(m);
}

void TypeSelection::show_type()
{
    // An index beyond the table shows the row for no type instead of reading outside it.
    const std::uint8_t t = state_.type_index <= devices::type_count ? state_.type_index : 0;
    // Only the row for no type has words; the chips' rows are figures and names.
    host_.set_status_panel(0, core::tr(devices::device_row(t).name));
}

void TypeSelection::show_mode(std::uint8_t m)
{
    if (m < mode_count)
        host_.set_status_panel(1, programming_modes[m].caption);
}

bool TypeSelection::require_type(bool silent)
{
    // silent skips only the insert-chip prompt; a missing type still beeps and shows the error
    // box.
    if (state_.type_index != 0)
        return silent || ask_for_chip();
    host_.beep(core::Sound::Error);
    host_.message_box(core::BoxKind::Error, core::tr(no_type_text), core::Buttons::Ok);
    show_status(host_, status::no_type);
    return false;
}

bool TypeSelection::ask_for_chip()
{
    // The last moment to say no before the board touches the chip.
    return host_.message_box(core::BoxKind::Information, core::tr(insert_chip_text),
                             core::Buttons::OkCancel) == core::Answer::Ok;
}

}  // namespace brennix::ops
