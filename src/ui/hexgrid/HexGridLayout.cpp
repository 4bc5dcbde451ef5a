/*
 * Derives a grid's column widths and row height from the font's measure, and converts between
 * viewport pixels, cells, stream addresses and scroll positions. The address column stays put
 * while the others shift by the horizontal scroll, a rule that hit testing and cell rectangles
 * must both follow to agree. Vertical scrolling counts whole rows, horizontal scrolling pixels.
 */
#include "ui/hexgrid/HexGridLayout.h"

#include <algorithm>

namespace brennix::ui {

namespace {

int scaled(int stored, int actual, int reference)
{
    // Half the divisor is added to round to the nearest pixel: 20 * 9 / 8 is 22.5 and gives 23.
    return (stored * actual + reference / 2) / reference;
}

// What a column must hold at least, whatever the stored width says: its
// characters and a little air.
int least_width(int column, int char_width)
{
    if (column == HexGridLayout::address_column)
        return 8 * char_width + 2 * HexGridLayout::address_indent;
    if (column == HexGridLayout::text_column)
        return HexGridLayout::bytes_per_row * char_width + 2;
    return 2 * char_width + 2;
}

}  // namespace

HexGridLayout::HexGridLayout(FontMeasure font) : font_(font)
{
    set_font(font);
}

void HexGridLayout::set_font(FontMeasure font)
{
    // With at least 1 here the row height comes to at least 3, so the divisions by it below cannot
    // meet zero.
    font_.char_width = std::max(font.char_width, 1);
    font_.line_height = std::max(font.line_height, 1);
    for (int c = 0; c < column_count; ++c) {
        const int stored = stored_widths[static_cast<std::size_t>(c)];
        widths_[static_cast<std::size_t>(c)] = std::max(
            scaled(stored, font_.char_width, stored_font.char_width), least_width(c, font_.char_width));
    }
    row_height_ = std::max(scaled(stored_row_height, font_.line_height, stored_font.line_height),
                           font_.line_height + 2);
}

std::int32_t HexGridLayout::rows_for_size(std::size_t stream_size)
{
    // Rounds up so that a partly filled last row counts; an empty stream has no rows.
    return static_cast<std::int32_t>((stream_size + bytes_per_row - 1) / bytes_per_row);
}

int HexGridLayout::column_left(int column) const
{
    int x = 0;
    for (int c = 0; c < column; ++c)
        x += widths_[static_cast<std::size_t>(c)];
    return x;
}

std::optional<Cell> HexGridLayout::cell_at(QPoint pixel, Scroll scroll) const
{
    // Division truncates towards zero, so a pixel just above the grid would otherwise count as the
    // top row.
    if (pixel.x() < 0 || pixel.y() < 0)
        return std::nullopt;
    // Added in 64 bits, so a top row near the 32-bit limit cannot wrap round and pass the check
    // below.
    const std::int64_t row = std::int64_t{scroll.top_row} + pixel.y() / row_height_;
    if (row >= rows_)
        return std::nullopt;
    const auto r = static_cast<std::int32_t>(row);
    // Tested before the scroll is added, because the address column covers whatever has scrolled
    // beneath it.
    if (pixel.x() < widths_[0])
        return Cell{.row = r, .column = address_column};
    const int x = pixel.x() + scroll.left;
    int left = widths_[0];
    for (int c = 1; c < column_count; ++c) {
        left += widths_[static_cast<std::size_t>(c)];
        if (x < left)
            return Cell{.row = r, .column = c};
    }
    return std::nullopt;
}

QRect HexGridLayout::cell_rect(Cell cell, Scroll scroll) const
{
    const int x = column_left(cell.column) - (cell.column == address_column ? 0 : scroll.left);
    // Negative for rows above the top one; the rectangle is not cut to the viewport.
    const auto y = static_cast<int>((std::int64_t{cell.row} - scroll.top_row) * row_height_);
    return {x, y, column_width(cell.column), row_height_};
}

QString HexGridLayout::address_text(std::int32_t row)
{
    return QStringLiteral("%1")
        .arg(static_cast<qulonglong>(std::int64_t{row} * bytes_per_row), 8, 16, QLatin1Char('0'))
        .toUpper();
}

int HexGridLayout::whole_rows(int viewport_height) const
{
    return std::max(viewport_height / row_height_, 1);
}

std::int32_t HexGridLayout::thumb_maximum(int viewport_height) const
{
    // The last position shows the final row whole at the bottom: 20 rows with 5 fitting give 15,
    // and 0 when all fit.
    return std::max(rows_ - whole_rows(viewport_height), 0);
}

std::int32_t HexGridLayout::top_row_for_thumb(int thumb, int viewport_height) const
{
    return std::clamp(thumb, 0, thumb_maximum(viewport_height));
}

int HexGridLayout::horizontal_maximum(int viewport_width) const
{
    return std::max(total_width() - viewport_width, 0);
}

QString HexGridLayout::scroll_hint_text(const QString& hexhint, std::int32_t top_row)
{
    const QString address
        = QString::number(static_cast<qulonglong>(std::int64_t{top_row} * bytes_per_row), 16).toUpper();
    // The cut drops the end, so an overlong hint loses address digits first.
    return (hexhint + QLatin1Char(' ') + address).left(255);
}

}  // namespace brennix::ui
