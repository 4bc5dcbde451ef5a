#pragma once

#include <QPoint>
#include <QRect>
#include <QString>

#include <array>
#include <cstdint>
#include <optional>

namespace brennix::ui {

// What the layout needs of a font: the advance of one character (the grid's
// font is monospaced) and the height of a line of text.
struct FontMeasure {
    int char_width;
    int line_height;
};

struct Cell {
    std::int32_t row;
    std::int32_t column;
    friend bool operator==(const Cell&, const Cell&) = default;
};

// Where the grid's rows and columns are, without painting: column 0 holds the
// row's address and stays in place, columns 1 to 16 one byte each, column 17
// the row's bytes as text. Viewport coordinates take the first row shown and
// how far the scrollable columns are shifted to the left.
class HexGridLayout {
public:
    static constexpr int column_count = 18;
    static constexpr int address_column = 0;
    static constexpr int first_byte_column = 1;
    static constexpr int last_byte_column = 16;
    static constexpr int text_column = 17;
    static constexpr int bytes_per_row = 16;
    static constexpr std::int32_t unbound_rows = 100;

    // The window's column widths and row height, laid out for Courier with
    // 8-pixel digits and 13-pixel lines; other fonts scale them.
    static constexpr std::array<int, column_count> stored_widths{
        82, 23, 23, 23, 32, 23, 23, 23, 32, 23, 23, 23, 32, 23, 23, 23, 32, 163};
    static constexpr int stored_row_height = 15;
    static constexpr FontMeasure stored_font{.char_width = 8, .line_height = 13};
    // The address is drawn this far right of its column's left edge.
    static constexpr int address_indent = 2;

    struct Scroll {
        std::int32_t top_row = 0;
        int left = 0;
    };

    explicit HexGridLayout(FontMeasure font = stored_font);

    void set_font(FontMeasure font);
    const FontMeasure& font() const { return font_; }
    void set_row_count(std::int32_t rows) { rows_ = rows; }
    std::int32_t row_count() const { return rows_; }
    static std::int32_t rows_for_size(std::size_t stream_size);

    int column_width(int column) const { return widths_[static_cast<std::size_t>(column)]; }
    // Left edge of a column in an unscrolled row.
    int column_left(int column) const;
    int total_width() const { return column_left(column_count); }
    int row_height() const { return row_height_; }

    std::optional<Cell> cell_at(QPoint pixel, Scroll scroll) const;
    QRect cell_rect(Cell cell, Scroll scroll) const;

    // Stream position of a byte cell and the byte cell of a position.
    static std::int64_t position_of(Cell cell)
    {
        return std::int64_t{cell.row} * bytes_per_row + cell.column - 1;
    }
    static Cell cell_of(std::int64_t position)
    {
        return {.row = static_cast<std::int32_t>(position / bytes_per_row),
            .column = static_cast<std::int32_t>(position % bytes_per_row) + 1};
    }
    static QString address_text(std::int32_t row);

    // The vertical scroll bar counts rows, one thumb position per row, so a
    // drag reaches every row of the image.
    int whole_rows(int viewport_height) const;
    std::int32_t thumb_maximum(int viewport_height) const;
    std::int32_t top_row_for_thumb(int thumb, int viewport_height) const;
    int horizontal_maximum(int viewport_width) const;

    // "Line 1A30": the caption, a blank, the first shown row's address
    // without leading zeros.
    static QString scroll_hint_text(const QString& hexhint, std::int32_t top_row);

private:
    FontMeasure font_;
    std::array<int, column_count> widths_{};
    int row_height_ = stored_row_height;
    std::int32_t rows_ = unbound_rows;
};

}  // namespace brennix::ui
