/*
 * Connects the image and its offset with the grid that reads and writes them, and holds the rules
 * of two dialogs. Opening a dialog sets its mode and empties its fields; OK converts the typed
 * text, checks it and passes the numbers on to the grid or to the offset. The offset is kept both
 * in the application state and in the grid, so changes go through set_offset. Commands look at the
 * operation state first, because range operations let the window run and further commands can
 * arrive meanwhile.
 */
#include "buffer/ImageBuffer.h"

#include <algorithm>

namespace brennix::buffer {

namespace {

struct RangeModeLook {
    RangeMode mode;
    std::string_view caption;
    std::string_view label3;
    int value_digits;  // maximum length of the third field
};

// Found by mode and not by index: Move is 1 and Copy is 3, which do not match the row positions.
constexpr std::array<RangeModeLook, 3> range_modes{{
    {.mode = RangeMode::Fill, .caption = "Füllen Speicherbereich", .label3 = "Füllwert",
     .value_digits = 2},
    {.mode = RangeMode::Copy, .caption = "Kopieren Speicherbereich", .label3 = "Zur Zieladr.  :",
     .value_digits = 8},
    {.mode = RangeMode::Move, .caption = "Verschieben Speicherbereich",
     .label3 = "Zur Zieladr.  :", .value_digits = 8},
}};

// A mode without a row would silently get the Fill row; the assertion below rules that out for
// Move and Copy at compile time.
constexpr const RangeModeLook& look_of(RangeMode mode)
{
    for (const auto& row : range_modes)
        if (row.mode == mode)
            return row;
    return range_modes[0];
}

static_assert(look_of(RangeMode::Move).mode == RangeMode::Move &&
                  look_of(RangeMode::Copy).mode == RangeMode::Copy,
              "every range mode has its row");

constexpr std::string_view address_caption(AddressMode mode)
{
    switch (mode) {
    case AddressMode::Offset: return "Offset - Eingeben";
    case AddressMode::GoTo: return "Gehe zu Adresse - Eingeben";
    }
    return {};
}

// The dialog's tests are made in wrapping 32-bit arithmetic like the entry
// values themselves; the grid then checks the real addresses.
constexpr std::int32_t add32(std::int32_t a, std::int32_t b)
{
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}
constexpr std::int32_t sub32(std::int32_t a, std::int32_t b)
{
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) - static_cast<std::uint32_t>(b));
}

constexpr std::int32_t image_last = static_cast<std::int32_t>(core::MemoryStream::image_size - 1);

}  // namespace

ImageBuffer::ImageBuffer(core::AppState& state, core::UserHost& host,
                         core::OperationState& operation)
    : state_(state), host_(host), operation_(operation), grid_(host)
{
    grid_.SetStream(&state_.image_buffer);
    grid_.Offset = state_.offset;
}

std::uint8_t ImageBuffer::get_image_byte(std::int32_t chip_address) const
{
    return grid_.GetByte(chip_address);
}

void ImageBuffer::put_image_byte(std::int32_t chip_address, std::uint8_t v)
{
    grid_.SetByte(chip_address, v);
}

// Outside the image the grid reads 0, so a comparison with 0 is true there.
bool ImageBuffer::image_byte_equals(std::int32_t chip_address, std::uint8_t v) const
{
    return get_image_byte(chip_address) == v;
}

bool ImageBuffer::range_operation_running() const { return grid_.any_busy(); }

// A chip being programmed reads the image as it goes, and a running fill,
// copy or move would go on writing over whatever another command put there.
bool ImageBuffer::image_may_change() const
{
    return operation_.is_idle() && !range_operation_running();
}

// ClearAll works at offset 0 for its duration, so the whole image is zeroed whatever offset is
// set, and the offset is kept.
void ImageBuffer::clear_buffer()
{
    grid_.SetStream(&state_.image_buffer);
    grid_.ClearAll();
}

void ImageBuffer::clear_command()
{
    if (!image_may_change())
        return;
    clear_buffer();
    address_.field.text.clear();
    set_offset(0);
    // The fill left the view cache marked stale; binding the stream again builds a fresh one from
    // the cleared image.
    grid_.SetStream(&state_.image_buffer);
}

// Takes any value unchecked, negative ones included; the grid tests each sum of offset and address
// when it is used.
void ImageBuffer::set_offset(std::int32_t value)
{
    state_.offset = value;
    host_.set_offset_figure(offset_figure(value));
    grid_.Offset = value;
}

void ImageBuffer::open_range_dialog(RangeMode mode)
{
    const RangeModeLook& look = look_of(mode);
    range_.Tag = mode;
    range_.caption = look.caption;
    range_.label3 = look.label3;
    range_.fields[2].max_length = look.value_digits;
    range_.visible = true;
    // Only the text is emptied. Hexvalue keeps its former number until ConvertText reads the empty
    // text as 0.
    for (auto& f : range_.fields)
        f.text.clear();
}

void ImageBuffer::range_dialog_ok()
{
    if (!operation_.is_idle())
        return;
    // Every field counts as what it shows; an emptied field is 0.
    for (auto& f : range_.fields)
        f.ConvertText();
    const std::int32_t start = range_.fields[0].Hexvalue;
    const std::int32_t end = range_.fields[1].Hexvalue;
    const std::int32_t third = range_.fields[2].Hexvalue;
    const std::int32_t off = grid_.Offset;
    // Hidden before the checks, so refused values close the dialog too.
    range_.visible = false;

    // Start is also tested alone, since a negative offset can pull the sum back into range: start
    // 0x100005 with offset -0x10 gives 0xFFFF5.
    const bool source_outside = add32(start, off) > image_last || start > image_last;
    bool outside = false;
    switch (range_.Tag) {
    case RangeMode::Fill: outside = sub32(end, start) > image_last || source_outside; break;
    case RangeMode::Move:
    case RangeMode::Copy:
        // This is the last destination address. Offset 0x100, destination 0xFFF00 and a range from
        // 0 to 0xFF give 0x1000FF, past a last address of 0xFFFFF.
        outside = add32(add32(off, third), sub32(end, start)) > image_last || source_outside;
        break;
    }
    if (outside) {
        host_.message_box(core::BoxKind::Warning, out_of_range_text, core::Buttons::Ok);
        return;
    }
    switch (range_.Tag) {
    case RangeMode::Fill:
        // Pasted text can be longer than two digits; the mask keeps the low byte, so 0x123 fills
        // with 0x23.
        grid_.FillRange(start, end, static_cast<std::uint8_t>(third & 0xFF));
        break;
    case RangeMode::Move: grid_.MoveRange(start, end, third); break;
    case RangeMode::Copy: grid_.CopyRange(start, end, third); break;
    }
    host_.repaint_image();
}

void ImageBuffer::range_dialog_cancel() { range_.visible = false; }

void ImageBuffer::open_address_dialog(AddressMode mode)
{
    address_.field.text.clear();
    address_.caption = address_caption(mode);
    address_.Tag = mode;
    address_.visible = true;
}

std::optional<std::int32_t> ImageBuffer::address_dialog_ok()
{
    // The chip operation in progress works at the offset it started with.
    if (address_.Tag == AddressMode::Offset && !image_may_change())
        return std::nullopt;
    // A refused offset has returned above with the dialog still open and its text untouched.
    address_.visible = false;
    address_.field.ConvertText();
    const std::int32_t value = address_.field.Hexvalue;
    switch (address_.Tag) {
    case AddressMode::GoTo: return value;
    // No address is returned here, so the caller moves the grid only for the go-to mode.
    case AddressMode::Offset: set_offset(value); return std::nullopt;
    }
    return std::nullopt;
}

void ImageBuffer::address_dialog_cancel() { address_.visible = false; }

}  // namespace brennix::buffer
