#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "buffer/HexEntry.h"
#include "buffer/HexGridModel.h"
#include "core/AppState.h"
#include "core/OperationState.h"
#include "core/Translate.h"
#include "core/UserHost.h"

namespace brennix::buffer {

inline constexpr std::string_view out_of_range_text =
    core::tr_mark("Adressen außerhalb von der\rMaximalen Speichergröße.");

enum class RangeMode : std::uint8_t { Fill = 0, Move = 1, Copy = 3 };
enum class AddressMode : std::uint8_t { Offset = 0, GoTo = 1 };

// The state of the modeless range dialog (fill, move, copy). The window's
// widgets mirror it: what the user types goes into fields[i].text.
struct RangeDialog {
    RangeMode Tag = RangeMode::Fill;
    std::string caption = core::tr("Füllen Speicherbereich");
    std::string label3 = core::tr("Füllwert       :");
    std::array<HexEntry, 3> fields{};  // start, end, fill value or destination
    bool visible = false;
};

// The state of the modeless address dialog (offset, go to address).
struct AddressDialog {
    AddressMode Tag = AddressMode::Offset;
    std::string caption;
    HexEntry field{};
    bool visible = false;
};

// The 1 MB image with its offset: byte access for the chip operations, the
// clear command and the rules of the range and address dialogs. The storage
// is AppState::image_buffer; start-up creates it and calls clear_buffer().
class ImageBuffer {
public:
    ImageBuffer(core::AppState& state, core::UserHost& host, core::OperationState& operation);
    ImageBuffer(const ImageBuffer&) = delete;
    ImageBuffer& operator=(const ImageBuffer&) = delete;

    // Chip addresses; the caller keeps offset + a inside the image.
    std::uint8_t get_image_byte(std::int32_t chip_address) const;
    void put_image_byte(std::int32_t chip_address, std::uint8_t v);
    bool image_byte_equals(std::int32_t chip_address, std::uint8_t v) const;
    // A fill, copy or move is still running (it lets the window run meanwhile).
    bool range_operation_running() const;

    // Commands that change the image or the offset do nothing while a chip
    // operation or a range operation runs.
    bool image_may_change() const;

    void clear_buffer();
    // "Löschen" in "&Puffer" and the toolbar's "Puffer löschen".
    void clear_command();

    // The offset in all its places: application state,
    // offset figure and the grid's Offset.
    void set_offset(std::int32_t value);
    static std::string offset_figure(std::int32_t value) { return hex_figure(value, 6); }

    void open_range_dialog(RangeMode mode);
    // Works on the values the fields show at OK, whichever field had the focus.
    void range_dialog_ok();
    void range_dialog_cancel();

    void open_address_dialog(AddressMode mode);
    // The address the grid is to go to, for the go-to mode.
    std::optional<std::int32_t> address_dialog_ok();
    void address_dialog_cancel();

    HexGridModel& grid() { return grid_; }
    const HexGridModel& grid() const { return grid_; }
    RangeDialog& range_dialog() { return range_; }
    AddressDialog& address_dialog() { return address_; }

private:
    core::AppState& state_;
    core::UserHost& host_;
    core::OperationState& operation_;
    HexGridModel grid_;
    RangeDialog range_;
    AddressDialog address_;
};

}  // namespace brennix::buffer
