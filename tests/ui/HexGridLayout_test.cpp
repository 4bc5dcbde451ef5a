/*
 * Checks the geometry and the address arithmetic of the hex grid, without a window. The grid has
 * 18 columns: 0 for the address, 1 to 16 for the bytes and 17 for the text. Column widths and row
 * height follow from a FontMeasure, and cells, stream positions and pixels are converted in both
 * directions. Tests that depend on the number of rows call set_row_count() first.
 */
#include "ui/hexgrid/HexGridLayout.h"

#include <gtest/gtest.h>

#include <array>

#include "CellPrint.h"

namespace brennix::ui {

namespace {

using Scroll = HexGridLayout::Scroll;

// The widths add up to the total: 82 for the address, four groups of 23 + 23 + 23 + 32 = 101, and
// 163 for the text give 649. The row height is the line height of 13 plus 2.
TEST(HexGridLayout, CourierMetricsGiveTheWindowsColumnWidths)
{
    const HexGridLayout layout(FontMeasure{.char_width = 8, .line_height = 13});
    constexpr std::array<int, 18> want{
        82, 23, 23, 23, 32, 23, 23, 23, 32, 23, 23, 23, 32, 23, 23, 23, 32, 163};
    for (int c = 0; c < 18; ++c)
        EXPECT_EQ(layout.column_width(c), want[static_cast<std::size_t>(c)]) << "column " << c;
    EXPECT_EQ(layout.row_height(), 15);
    EXPECT_EQ(layout.total_width(), 649);
}

// Only lower bounds here, since exact widths are checked for one font alone: eight digits for the
// address, two per byte, sixteen characters for the text.
TEST(HexGridLayout, EveryFontGetsColumnsThatHoldTheirText)
{
    constexpr std::array fonts{
        FontMeasure{.char_width = 4, .line_height = 7},
        FontMeasure{.char_width = 7, .line_height = 13},
        FontMeasure{.char_width = 12, .line_height = 20},
        FontMeasure{.char_width = 21, .line_height = 33},
    };
    for (const auto& f : fonts) {
        const HexGridLayout layout(f);
        const int w = f.char_width;
        EXPECT_GE(layout.column_width(0), 2 + 8 * w) << "address, char width " << w;
        for (int c = 1; c <= 16; ++c)
            EXPECT_GE(layout.column_width(c), 2 * w) << "byte column " << c << ", char width " << w;
        EXPECT_GE(layout.column_width(17), 16 * w) << "text, char width " << w;
        EXPECT_GE(layout.row_height(), f.line_height + 2) << "char width " << w;
        // Every fourth byte column keeps its wider gap.
        EXPECT_GT(layout.column_width(4), layout.column_width(3)) << "char width " << w;
    }
}

// A row holds 16 bytes, so 17 bytes need a second row, and the address is the row number times 16:
// row 0x1A3 starts at 1A30.
TEST(HexGridLayout, RowsAndTheirAddresses)
{
    EXPECT_EQ(HexGridLayout::rows_for_size(0x100000), 65536);
    EXPECT_EQ(HexGridLayout::rows_for_size(17), 2);
    EXPECT_EQ(HexGridLayout::rows_for_size(16), 1);
    EXPECT_EQ(HexGridLayout::address_text(65535), QStringLiteral("000FFFF0"));
    EXPECT_EQ(HexGridLayout::address_text(0), QStringLiteral("00000000"));
    EXPECT_EQ(HexGridLayout::address_text(0x1A3), QStringLiteral("00001A30"));
}

// Byte columns count from 1, so row 2, column 3 is position 2 * 16 + 3 - 1 = 34. Back again,
// 0x12345 is row 0x1234 and column 5 + 1 = 6.
TEST(HexGridLayout, CellsAndStreamPositions)
{
    EXPECT_EQ(HexGridLayout::position_of({.row = 2, .column = 3}), 34);
    EXPECT_EQ(HexGridLayout::position_of({.row = 0, .column = 1}), 0);
    EXPECT_EQ(HexGridLayout::position_of({.row = 65535, .column = 16}), 0xFFFFF);
    EXPECT_EQ(HexGridLayout::cell_of(0x12345), (Cell{.row = 0x1234, .column = 6}));
    EXPECT_EQ(HexGridLayout::cell_of(34), (Cell{.row = 2, .column = 3}));
    EXPECT_EQ(HexGridLayout::cell_of(0xFFFFF), (Cell{.row = 65535, .column = 16}));
}

TEST(HexGridLayout, PixelsToCells)
{
    HexGridLayout layout;
    layout.set_row_count(65536);
    struct Case {
        QPoint pixel;
        Scroll scroll;
        std::optional<Cell> cell;
    };
    // Most cases sit on either side of a column edge: column 3 ends at pixel 150 and column 4,
    // wider by its gap, runs from 151 to 182. The address column does not scroll sideways, so with
    // left at 100 pixel 81 is still column 0, while 82 stands for 182 and hits column 4. With row
    // 65535 on top, the line below it has no cell.
    const std::array cases{
        Case{{0, 0}, {}, Cell{0, 0}},
        Case{{81, 14}, {}, Cell{0, 0}},
        Case{{82, 15}, {}, Cell{1, 1}},
        Case{{105, 0}, {}, Cell{0, 2}},
        Case{{150, 0}, {}, Cell{0, 3}},
        Case{{151, 0}, {}, Cell{0, 4}},
        Case{{182, 0}, {}, Cell{0, 4}},
        Case{{183, 0}, {}, Cell{0, 5}},
        Case{{485, 0}, {}, Cell{0, 16}},
        Case{{486, 0}, {}, Cell{0, 17}},
        Case{{648, 29}, {}, Cell{1, 17}},
        Case{{649, 0}, {}, std::nullopt},
        Case{{-1, 0}, {}, std::nullopt},
        Case{{90, 30}, {.top_row = 0x1230, .left = 0}, Cell{0x1232, 1}},
        Case{{82, 0}, {.top_row = 0, .left = 100}, Cell{0, 4}},
        Case{{81, 0}, {.top_row = 0, .left = 100}, Cell{0, 0}},
        Case{{0, 15}, {.top_row = 65535, .left = 0}, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(layout.cell_at(c.pixel, c.scroll), c.cell)
            << "pixel " << c.pixel.x() << "," << c.pixel.y() << " top " << c.scroll.top_row;

    EXPECT_EQ(layout.cell_rect({.row = 2, .column = 3}, {}), QRect(128, 30, 23, 15));
    // Column 17 starts at 486, less 10 scrolled is 476; the row is the fifth below the top, 5 * 15
    // = 75.
    EXPECT_EQ(layout.cell_rect({.row = 0x1235, .column = 17}, {.top_row = 0x1230, .left = 10}),
              QRect(476, 75, 163, 15));
    EXPECT_EQ(layout.cell_rect({.row = 3, .column = 0}, {.top_row = 0, .left = 10}),
              QRect(0, 45, 82, 15));
}

// Each corner and the centre of a visible cell's rectangle must lead back to that cell, for
// several fonts and scroll positions.
TEST(HexGridLayout, CellRectanglesAndPixelsRoundTrip)
{
    constexpr std::array fonts{FontMeasure{8, 13}, FontMeasure{7, 13}, FontMeasure{13, 21}};
    constexpr std::array cells{Cell{0, 0}, Cell{0, 1}, Cell{5, 4}, Cell{9, 5}, Cell{17, 8},
        Cell{40, 12}, Cell{41, 16}, Cell{65535, 17}, Cell{65500, 13}};
    constexpr std::array scrolls{Scroll{0, 0}, Scroll{0, 37}, Scroll{65490, 0}};
    for (const auto& f : fonts) {
        HexGridLayout layout(f);
        layout.set_row_count(65536);
        for (const auto& s : scrolls) {
            for (const auto& cell : cells) {
                const QRect r = layout.cell_rect(cell, s);
                // Above the first row shown, or scrolled in under the address column.
                if (cell.row < s.top_row || (cell.column > 0 && r.left() < layout.column_width(0)))
                    continue;
                // QRect's bottomRight() is the last pixel inside the rectangle, so it still
                // belongs to the cell.
                for (const QPoint p : {r.topLeft(), r.center(), r.bottomRight()})
                    EXPECT_EQ(layout.cell_at(p, s), cell)
                        << "row " << cell.row << " column " << cell.column << " char width "
                        << f.char_width << " left " << s.left;
            }
        }
    }
}

// The thumb's range is the row count less the rows that fit: 65536 - 30 = 65506. At the maximum
// the last row shown is 65506 + 29 = 65535, and positions beyond either end are held to the range.
TEST(HexGridLayout, TheThumbReachesEveryRow)
{
    HexGridLayout layout;
    layout.set_row_count(65536);
    const int height = 30 * 15;
    EXPECT_EQ(layout.whole_rows(height), 30);
    const std::int32_t max = layout.thumb_maximum(height);
    EXPECT_EQ(max, 65506);
    EXPECT_EQ(layout.top_row_for_thumb(max, height) + 30 - 1, 65535);
    EXPECT_EQ(layout.top_row_for_thumb(1, height), 1) << "one row per thumb step";
    EXPECT_EQ(layout.top_row_for_thumb(32768, height), 32768);
    EXPECT_EQ(layout.top_row_for_thumb(70000, height), 65506);
    EXPECT_EQ(layout.top_row_for_thumb(-5, height), 0);

    // Fewer rows than fit leave nothing to scroll, so the maximum is 0 and not negative.
    layout.set_row_count(2);
    EXPECT_EQ(layout.thumb_maximum(height), 0);
}

// The hint shows the row's address like address_text(), but without leading zeros.
TEST(HexGridLayout, ScrollHintNamesTheFirstRowShown)
{
    EXPECT_EQ(HexGridLayout::scroll_hint_text(QStringLiteral("Line"), 0x1A3), QStringLiteral("Line 1A30"));
    EXPECT_EQ(HexGridLayout::scroll_hint_text(QStringLiteral("Line"), 0), QStringLiteral("Line 0"));
    EXPECT_EQ(HexGridLayout::scroll_hint_text(QStringLiteral("Line"), 65535), QStringLiteral("Line FFFF0"));
}

}  // namespace
}  // namespace brennix::ui
