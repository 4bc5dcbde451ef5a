#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "core/AppState.h"
#include "core/OperationState.h"
#include "core/Translate.h"
#include "core/UserHost.h"
#include "devices/DeviceTable.h"

namespace brennix::ops {

// What the "&Typ" menu offers for a device row.
struct TypeRule {
    std::uint8_t default_mode;  // the mode a choice of this type brings with it
    bool selectable;            // false: the menu item is disabled for the whole run
};

inline constexpr std::array<TypeRule, devices::type_count + 1> type_rules{{
    {.default_mode = 0, .selectable = false},  // no type
    {.default_mode = 1, .selectable = true},   // 2716
    {.default_mode = 1, .selectable = true},   // 2732
    {.default_mode = 1, .selectable = true},   // 2732A
    {.default_mode = 0, .selectable = true},   // 2764
    {.default_mode = 0, .selectable = true},   // 2764A
    {.default_mode = 0, .selectable = true},   // 27128
    {.default_mode = 0, .selectable = true},   // 27128A
    {.default_mode = 0, .selectable = true},   // 27256
    {.default_mode = 0, .selectable = false},  // 27256A
    {.default_mode = 0, .selectable = true},   // 27512
    {.default_mode = 0, .selectable = false},  // 27513
    {.default_mode = 0, .selectable = false},  // 27011
    {.default_mode = 5, .selectable = true},   // 271001
    {.default_mode = 5, .selectable = false},  // 272001
    {.default_mode = 5, .selectable = false},  // 274001
    {.default_mode = 5, .selectable = false},  // 278001
    {.default_mode = 6, .selectable = false},  // 2804
    {.default_mode = 6, .selectable = true},   // 2816
    {.default_mode = 6, .selectable = true},   // 2864
    {.default_mode = 6, .selectable = true},   // 28C64
    {.default_mode = 6, .selectable = true},   // 28C256
    {.default_mode = 6, .selectable = false},  // 28C512
    {.default_mode = 6, .selectable = true},   // 28F001
    {.default_mode = 6, .selectable = true},   // 29EE010
    {.default_mode = 6, .selectable = true},   // 29EE020
    {.default_mode = 6, .selectable = true},   // 29EE040
    {.default_mode = 6, .selectable = true},   // 29EE080
}};

static_assert([] {
    for (const auto& r : type_rules)
        if (r.default_mode >= 7)
            return false;
    return true;
}(), "every default mode is an item of the mode menu");

inline constexpr std::string_view insert_chip_text = core::tr_mark("EE-, EPROM ....\rIN TEXTOOL-SOCKEL EINLEGEN.");
inline constexpr std::string_view no_type_text = core::tr_mark("KEIN EE-,EPROMTYP ....\rAUSGEWÄHLT, DAHER ABBRUCH.");

// The user's choice of device type and programming mode, and the check that
// every chip operation makes first. The window builds the two menus and marks
// the items after marked_type() and checked_mode().
class TypeSelection {
public:
    TypeSelection(core::AppState& state, core::UserHost& host, const core::OperationState& op);

    // A type item chosen: the type's default mode comes with it. Refused
    // (false, nothing changed) for a disabled item or while an operation runs,
    // because a running scan reads the type on every byte.
    bool choose_type(std::uint8_t t);
    // A mode item chosen; refused like a type while an operation runs.
    bool choose_mode(std::uint8_t m);

    void show_type();
    void show_mode(std::uint8_t m);

    // true when a type is selected (and, unless silent, the user answered the
    // insert-chip prompt with OK); false with the no-type refusal otherwise.
    bool require_type(bool silent);
    // The insert-chip prompt alone: false when the user cancels it.
    bool ask_for_chip();

    std::uint8_t marked_type() const { return state_.type_index; }
    // Nothing is checked until the first choice, although the mode is 0 then.
    std::optional<std::uint8_t> checked_mode() const { return checked_mode_; }

private:
    // Choosing a type always resets the mode to the one given, even when the
    // user had chosen another before.
    void select_type(std::uint8_t t, std::uint8_t m);

    core::AppState& state_;
    core::UserHost& host_;
    const core::OperationState& op_;
    std::optional<std::uint8_t> checked_mode_;
};

}  // namespace brennix::ops
