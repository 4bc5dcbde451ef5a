/*
 * Drives the hex grid through keys, mouse and scroll bars and checks the bytes in the image behind
 * it, the current cell, the selection and the painted pixels. Column 0 holds a row's address,
 * columns 1 to 16 its bytes and column 17 the same bytes as text, so a byte cell stands for
 * position row * 16 + column - 1. Typing opens an editor on the current cell, and the second
 * digit, Return or a click elsewhere writes the byte to the stream. Painting tests compare cells
 * pixel by pixel with a second grid or with other cells. Bytes put straight into the image are
 * followed by SetStream, which makes the grid read them.
 */
#include "ui/hexgrid/THexGrid.h"

#include <QFontDatabase>
#include <QLabel>
#include <QPainterPath>
#include <QRawFont>
#include <QLineEdit>
#include <QScrollBar>

#include <gtest/gtest.h>

#include "UiWorld.h"

namespace brennix::ui {

namespace {

using test::GridWorld;

TEST(THexGrid, TwoTypedDigitsStoreTheByteAtTheCellsStreamPositionWithoutTheOffset)
{
    GridWorld w;
    w.model.Offset = 0x100;
    w.show();
    // Row 2, column 3 is position 2 * 16 + 3 - 1 = 34. The model's Offset of 0x100 must not be
    // added when the byte is stored.
    w.click({.row = 2, .column = 3});
    EXPECT_EQ(w.grid.current_cell(), (Cell{.row = 2, .column = 3}));
    w.type("ff");
    EXPECT_EQ(w.image.bytes[34], 0xFF);
    EXPECT_EQ(w.image.bytes[34 + 0x100], 0x00);
    EXPECT_EQ(w.grid.InplaceEditor(), nullptr) << "two digits finish the byte";
    EXPECT_EQ(w.grid.current_cell(), (Cell{.row = 2, .column = 4})) << "and move on to the next";

    // A run of bytes typed on, from a row's last byte to the next row's first.
    w.type("3c");
    EXPECT_EQ(w.image.bytes[35], 0x3C);
    w.click({.row = 3, .column = 15});
    // Starts at 3 * 16 + 14 = 62. The second byte fills column 16, the third goes to row 4, column
    // 1, and the cell ends one further on, in column 2.
    w.type("a1b2c3");
    EXPECT_EQ(w.image.bytes[62], 0xA1);
    EXPECT_EQ(w.image.bytes[63], 0xB2);
    EXPECT_EQ(w.image.bytes[64], 0xC3);
    EXPECT_EQ(w.grid.current_cell(), (Cell{.row = 4, .column = 2}));
    // Rectangles of cells have the column as x and the row as y: column 2, row 4, one cell wide
    // and high.
    EXPECT_EQ(w.grid.selection(), QRect(2, 4, 1, 1)) << "no range spanned on the way";
}

TEST(THexGrid, TypingAtTheImagesLastByteStaysThere)
{
    // 0x20 bytes make two full rows, so row 1, column 16 is position 0x1F, with no next cell to
    // move to.
    GridWorld w(0x20);
    w.show();
    w.click({.row = 1, .column = 16});
    w.type("5a");
    EXPECT_EQ(w.image.bytes[0x1F], 0x5A);
    EXPECT_EQ(w.grid.current_cell(), (Cell{.row = 1, .column = 16}));
}

TEST(THexGrid, TheCellEditorTakesOnlyHexadecimalDigits)
{
    GridWorld w;
    w.image.bytes[0x10] = 0x41;
    // With a stream already bound, null keeps it and makes the grid read its bytes again; the
    // edits below still land in w.image.
    w.grid.SetStream(nullptr);
    w.show();
    w.click({.row = 1, .column = 1});
    w.press(Qt::Key_F2);
    QLineEdit* editor = w.grid.InplaceEditor();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->text(), QStringLiteral("41"));

    w.type("g. x,");
    EXPECT_EQ(editor->text(), QStringLiteral("41"));
    EXPECT_EQ(w.grid.InplaceEditor(), editor);
    // The first digit replaces the byte shown instead of being appended to it, and the refused
    // keys before it have not changed that.
    w.type("7");
    EXPECT_EQ(editor->text(), QStringLiteral("7"));
    EXPECT_EQ(w.image.bytes[0x10], 0x41) << "one digit is no byte yet";
    w.type("z");
    EXPECT_EQ(editor->text(), QStringLiteral("7"));
    w.press(Qt::Key_Return);
    EXPECT_EQ(w.image.bytes[0x10], 0x07) << "a single digit left behind is the byte's low digit";
    EXPECT_EQ(w.grid.InplaceEditor(), nullptr);

    // Return has two roles: with an editor open it stores and closes, without one it opens the
    // editor. Storing by Return leaves the current cell where it was, so this is position 0x10
    // again.
    w.press(Qt::Key_Return);
    ASSERT_NE(w.grid.InplaceEditor(), nullptr);
    EXPECT_EQ(w.grid.InplaceEditor()->text(), QStringLiteral("07"));
    w.type("E");
    w.press(Qt::Key_Escape);
    EXPECT_EQ(w.grid.InplaceEditor(), nullptr);
    EXPECT_EQ(w.image.bytes[0x10], 0x07) << "Escape drops what was typed";
    // The first digit opens the editor and the second finishes the byte, 0xBE. That moves the cell
    // on to position 0x11, where the 9 typed next belongs.
    w.type("b");
    w.type("E");
    EXPECT_EQ(w.image.bytes[0x10], 0xBE);
    // Leaving a half-typed byte for another cell by mouse stores it too.
    w.type("9");
    w.click({.row = 5, .column = 5});
    EXPECT_EQ(w.image.bytes[0x11], 0x09);
    EXPECT_EQ(w.grid.InplaceEditor(), nullptr);

    w.type("q");
    EXPECT_EQ(w.grid.InplaceEditor(), nullptr) << "a letter that is no digit opens no editor";
    // End moves to column 17, the text column, where even a valid digit must open no editor.
    w.press(Qt::Key_End);
    w.type("1");
    EXPECT_EQ(w.grid.InplaceEditor(), nullptr) << "the text column is not edited";
}

TEST(THexGrid, EscapeCallsTheHandlerInTheGridAndInItsEditor)
{
    GridWorld w;
    int escapes = 0;
    w.grid.set_escape_handler([&] { ++escapes; });
    w.show();
    w.press(Qt::Key_Escape);
    EXPECT_EQ(escapes, 1);
    // With the editor open the key goes to the editor and not to the grid, yet the handler must be
    // called once for it too, and the 4 must be dropped.
    w.type("4");
    ASSERT_NE(w.grid.InplaceEditor(), nullptr);
    w.press(Qt::Key_Escape);
    EXPECT_EQ(escapes, 2);
    EXPECT_EQ(w.grid.InplaceEditor(), nullptr);
    EXPECT_EQ(w.image.bytes[0], 0x00) << "Escape drops the unfinished byte";
}

TEST(THexGrid, TheViewShowsBytesWrittenAfterItWasPainted)
{
    // The reference: it holds 0x41 before anything is painted, so its cells show what the other
    // grid must look like after its write.
    GridWorld fresh;
    fresh.image.bytes[1] = 0x41;
    fresh.grid.SetStream(&fresh.image);
    GridWorld written;

    // Column 2 of row 0 is position 1, and column 17 shows the same byte as a character, so one
    // write has to refresh both cells.
    const Cell byte{.row = 0, .column = 2};
    const Cell text{.row = 0, .column = 17};
    const QImage before = written.cell_pixels(byte);
    const QImage text_before = written.cell_pixels(text);
    // Guards the comparison: if 00 and 41 painted alike, the equalities below would prove nothing.
    ASSERT_NE(before, fresh.cell_pixels(byte));

    // Position 1 is no multiple of the cache window: no write may leave it showing 00.
    written.model.SetByte(1, 0x41);
    EXPECT_EQ(written.cell_pixels(byte), fresh.cell_pixels(byte));
    EXPECT_EQ(written.cell_pixels(text), fresh.cell_pixels(text));
    EXPECT_NE(written.cell_pixels(text), text_before);

    // Written straight into the image and bound again, as a file load does.
    written.image.bytes[1] = 0x00;
    written.grid.SetStream(nullptr);
    EXPECT_EQ(written.cell_pixels(byte), before);
}

// Each code is drawn as the font draws that character, control codes
// included, never as a stand-in: two codes look alike in the text column
// exactly when the font gives them the same glyph, or both an empty one.
// The font is one the test names, so that the answer does not hang on what
// "monospace" is on the machine.
TEST(THexGrid, TheTextColumnDrawsEveryCodeAsItsOwnCharacter)
{
    const QString file = QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf");
    const int id = QFontDatabase::addApplicationFont(file);
    ASSERT_GE(id, 0) << file.toStdString() << " (fonts-dejavu-core)";
    const QStringList families = QFontDatabase::applicationFontFamilies(id);
    ASSERT_FALSE(families.isEmpty());
    QFont font(families.front());
    font.setPixelSize(13);

    GridWorld w;
    w.grid.setFont(font);
    // Sized after the font is set, because the layout depends on it. Twenty rows leave room for
    // the twelve rows of codes, and the width takes in the text column.
    w.grid.resize(w.grid.layout().total_width() + 40, 20 * w.grid.layout().row_height());
    const std::vector<std::uint8_t> codes = {0x00, 0x01, 0x1F, ' ', '.', 'A', 'B',
                                             0x7F, 0x80, 0xA0, 0xE4, 0xFF};
    // Row n holds sixteen copies of codes[n], so its text cell shows one character repeated and
    // two rows can be compared as whole pictures.
    for (std::size_t row = 0; row < codes.size(); ++row)
        for (std::size_t i = 0; i < 16; ++i)
            w.image.bytes[row * 16 + i] = codes[row];
    w.grid.SetStream(nullptr);

    const QRawFont raw(file, 13);
    ASSERT_TRUE(raw.isValid());
    std::vector<QImage> drawn;
    std::vector<quint32> glyphs;
    for (std::size_t row = 0; row < codes.size(); ++row) {
        drawn.push_back(w.cell_pixels({static_cast<int>(row), 17}));
        // The byte value is taken as the Unicode code point, so 0xE4 is ä. A character with no
        // glyph index counts as glyph 0.
        glyphs.push_back(raw.glyphIndexesForString(QString(QChar(char16_t{codes[row]}))).value(0));
    }
    // Each pair once, 12 * 11 / 2 = 66 in all. The check works both ways: equal glyphs must paint
    // equally and different visible ones differently.
    for (std::size_t a = 0; a < codes.size(); ++a)
        for (std::size_t b = a + 1; b < codes.size(); ++b) {
            const bool alike = glyphs[a] == glyphs[b] || (raw.pathForGlyph(glyphs[a]).isEmpty() &&
                                                          raw.pathForGlyph(glyphs[b]).isEmpty());
            EXPECT_EQ(drawn[a] == drawn[b], alike)
                << "codes " << int(codes[a]) << " and " << int(codes[b]) << ", glyphs "
                << glyphs[a] << " and " << glyphs[b];
        }
    // The font draws code 0 and a blank differently, and the dot is its own.
    EXPECT_NE(drawn[0], drawn[3]);
    EXPECT_NE(drawn[0], drawn[4]);
}

TEST(THexGrid, ARowPastTheStreamsEndShowsOnlyTheBytesThatExist)
{
    // 17 bytes fill row 0 and leave row 1 with position 16 alone, in column 1. Columns 2 to 16 of
    // that row lie past the end.
    GridWorld short_stream(17);
    short_stream.image.bytes[16] = 0x41;
    short_stream.grid.SetStream(nullptr);
    GridWorld padded(32);
    padded.image.bytes[16] = 0x41;
    // The padded stream has real blanks at 17 to 31, where the short one has no bytes. The byte
    // columns would differ, but the text cells must look the same.
    for (std::size_t i = 17; i < 32; ++i)
        padded.image.bytes[i] = ' ';
    padded.grid.SetStream(nullptr);

    const QImage first = short_stream.cell_pixels({1, 1});
    const QImage second = short_stream.cell_pixels({1, 2});
    EXPECT_NE(first, second) << "position 16 is shown";
    EXPECT_EQ(second, short_stream.cell_pixels({1, 15})) << "nothing beyond the stream's end";
    // One character, then nothing: the same pixels as "A" followed by blanks.
    EXPECT_EQ(short_stream.cell_pixels({1, 17}), padded.cell_pixels({1, 17}));
}

TEST(THexGrid, TheCellEditorStaysOnItsCellWhileTheViewScrolls)
{
    GridWorld w;
    w.show();
    w.click({.row = 5, .column = 9});
    // A single digit leaves the byte unfinished, so the editor is still open when the view
    // scrolls.
    w.type("a");
    QLineEdit* editor = w.grid.InplaceEditor();
    ASSERT_NE(editor, nullptr);
    w.grid.verticalScrollBar()->setValue(3);
    w.grid.horizontalScrollBar()->setValue(20);
    // The expected place is worked out from the scroll state after both bars have moved, so the
    // editor must have followed in both directions.
    EXPECT_EQ(editor->geometry(), w.grid.layout().cell_rect({5, 9}, w.grid.scroll()));
    w.type("5");
    // Column 9 of row 5 is position 5 * 16 + 8 = 88. The value A5 shows that the digit typed
    // before scrolling was kept.
    EXPECT_EQ(w.image.bytes[5 * 16 + 8], 0xA5);
}

TEST(THexGrid, AGridClosedDuringAnEditStoresNothing)
{
    // Image, host and model are declared outside the block so that they outlive the grid and the
    // image can be examined after it is gone.
    core::MemoryStream image;
    image.create();
    testkit::ScriptedHost host;
    buffer::HexGridModel model(host);
    {
        THexGrid grid(model);
        grid.SetStream(&image);
        grid.show();
        grid.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&grid));
        grid.setFocus();
        QTest::keyClick(&grid, '9');
        ASSERT_NE(grid.InplaceEditor(), nullptr);
        // The grid is destroyed with the focus still in the editor. Clicking away from a
        // half-typed byte stores it, as an earlier test shows; destruction must not, so byte 0
        // stays 00.
        ASSERT_TRUE(grid.InplaceEditor()->hasFocus());
    }
    EXPECT_EQ(image.bytes[0], 0x00);
}

TEST(THexGrid, AFontChangeWidensTheColumnsToHoldTheirText)
{
    GridWorld w;
    const int text_before = w.grid.layout().column_width(17);
    QFont big = THexGrid::default_font();
    big.setPixelSize(24);
    w.grid.setFont(big);
    const QFontMetrics m(big);
    EXPECT_GT(w.grid.layout().column_width(17), text_before);
    // Room for sixteen W, one character for each byte of a row.
    EXPECT_GE(w.grid.layout().column_width(17), m.horizontalAdvance(QString(16, QLatin1Char('W'))));
    // 000FFFF0 is the address of the last row of a 0x100000 byte image, 65535 * 16, written with
    // eight digits. Two pixels are asked for beyond the text.
    EXPECT_GE(w.grid.layout().column_width(0), m.horizontalAdvance(QStringLiteral("000FFFF0")) + 2);
    EXPECT_GE(w.grid.layout().column_width(1), m.horizontalAdvance(QStringLiteral("FF")));
    EXPECT_GE(w.grid.layout().row_height(), m.height());
}

TEST(THexGrid, RowsFollowTheStreamAndTheThumbReachesTheLastRow)
{
    GridWorld w;
    // 65536 rows of 16 bytes are 0x100000 bytes, the size the default GridWorld works with.
    EXPECT_EQ(w.grid.layout().row_count(), 65536);
    QScrollBar* bar = w.grid.verticalScrollBar();
    bar->setValue(bar->maximum());
    // Whole rows only: the division drops a row cut off at the lower edge, so the last row must be
    // fully in view at the bar's maximum.
    const int shown = w.grid.viewport()->height() / w.grid.layout().row_height();
    EXPECT_EQ(w.grid.scroll().top_row + shown - 1, 65535);
    // The top row runs from 0 to 65536 - shown. With 20 rows shown that is 0 to 65516, or 65517
    // positions.
    EXPECT_EQ(bar->maximum() - bar->minimum() + 1, 65536 - shown + 1) << "one thumb step per row";

    GridWorld small(17);
    // 17 / 16 is rounded up, so the one byte left over gets a row of its own.
    EXPECT_EQ(small.grid.layout().row_count(), 2);
    EXPECT_TRUE(small.grid.isEnabled());

    testkit::ScriptedHost host;
    buffer::HexGridModel model(host);
    // A grid that has had no stream starts with 100 rows. Null then leaves it with nothing to show
    // and disables it, unlike a grid that is already bound.
    THexGrid unbound(model);
    EXPECT_EQ(unbound.layout().row_count(), 100);
    unbound.SetStream(nullptr);
    EXPECT_FALSE(unbound.isEnabled());
}

TEST(THexGrid, GotoAddressMovesToTheCellAndReportsAddressesOutsideTheImage)
{
    GridWorld w;
    w.show();
    // All but the last hexadecimal digit give the row, 0x1234, and the last one plus 1 the column,
    // 5 + 1 = 6.
    EXPECT_EQ(w.grid.GotoAddress(0x12345), GotoResult::Moved);
    EXPECT_EQ(w.grid.current_cell(), (Cell{.row = 0x1234, .column = 6}));
    EXPECT_EQ(w.grid.selection(), QRect(6, 0x1234, 1, 1));
    // The target row in the middle of the view, as far as the image's ends allow.
    const int shown = w.grid.viewport()->height() / w.grid.layout().row_height();
    // The last jump below needs this: row 2 centred among at least 10 rows would put the top row
    // below 0, so it must be held at 0.
    ASSERT_GE(shown, 10);
    EXPECT_EQ(w.grid.scroll().top_row, 0x1234 - shown / 2);
    EXPECT_EQ(w.grid.LastGoto(), 0x12345);

    EXPECT_EQ(w.grid.GotoAddress(0x12345), GotoResult::AlreadyThere);
    // AlreadyThere depends on the current cell and not on the last address alone, so moving away
    // by mouse makes the same address a move again.
    w.click({.row = 0x1234, .column = 2});
    EXPECT_EQ(w.grid.GotoAddress(0x12345), GotoResult::Moved) << "the same address again moves back";
    EXPECT_EQ(w.grid.current_cell(), (Cell{.row = 0x1234, .column = 6}));

    w.click({.row = 0x1234, .column = 1});
    // The first address past the end, as the image ends at 0xFFFFF. The two calls after it pass
    // negative numbers, since the address is a signed 32-bit value.
    EXPECT_EQ(w.grid.GotoAddress(0x100000), GotoResult::OutsideImage);
    EXPECT_EQ(w.grid.GotoAddress(static_cast<std::int32_t>(0x80000000u)), GotoResult::OutsideImage);
    EXPECT_EQ(w.grid.GotoAddress(-1), GotoResult::OutsideImage);
    // A refused address changes neither the current cell nor the remembered address.
    EXPECT_EQ(w.grid.current_cell(), (Cell{.row = 0x1234, .column = 1}));
    EXPECT_EQ(w.grid.LastGoto(), 0x12345);

    EXPECT_EQ(w.grid.GotoAddress(0xFFFFF), GotoResult::Moved);
    EXPECT_EQ(w.grid.current_cell(), (Cell{.row = 65535, .column = 16}));
    // Centring row 65535 would show rows past the end, so the view stops with the last row at its
    // lower edge.
    EXPECT_EQ(w.grid.scroll().top_row, 65536 - shown);
    EXPECT_EQ(w.grid.GotoAddress(0x25), GotoResult::Moved);
    EXPECT_EQ(w.grid.scroll().top_row, 0);

    testkit::ScriptedHost host;
    buffer::HexGridModel model(host);
    THexGrid unbound(model);
    EXPECT_EQ(unbound.GotoAddress(0), GotoResult::NoStream);
}

TEST(THexGrid, KeysMoveTheCurrentCellAndShiftSpansARange)
{
    GridWorld w;
    w.show();
    const auto at = [&](std::int32_t row, std::int32_t column) {
        return Cell{.row = row, .column = column};
    };
    EXPECT_EQ(w.grid.current_cell(), at(0, 1));
    w.press(Qt::Key_Left);
    EXPECT_EQ(w.grid.current_cell(), at(0, 1)) << "the address column is never current";
    w.press(Qt::Key_Up);
    EXPECT_EQ(w.grid.current_cell(), at(0, 1));
    for (int i = 0; i < 3; ++i)
        w.press(Qt::Key_Right);
    w.press(Qt::Key_Down);
    EXPECT_EQ(w.grid.current_cell(), at(1, 4));
    // Shift keeps the cell where the range began, row 1, column 4, and moves the other corner. The
    // expected rectangle is given by its two corner cells, both included.
    w.press(Qt::Key_Right, Qt::ShiftModifier);
    w.press(Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_EQ(w.grid.selection(), QRect(QPoint(4, 1), QPoint(5, 2)));
    w.press(Qt::Key_End);
    EXPECT_EQ(w.grid.current_cell(), at(2, 17));
    // A move without Shift collapses the range to the new current cell.
    EXPECT_EQ(w.grid.selection(), QRect(17, 2, 1, 1));
    w.press(Qt::Key_Home);
    EXPECT_EQ(w.grid.current_cell(), at(2, 1));
    w.press(Qt::Key_PageDown);
    const int page = w.grid.viewport()->height() / w.grid.layout().row_height();
    EXPECT_EQ(w.grid.current_cell(), at(2 + page, 1));
    // Ctrl+End: the image's last byte while no end is set.
    w.press(Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(w.grid.current_cell(), at(65535, 16));
    EXPECT_EQ(w.grid.scroll().top_row, 65536 - page);
    w.press(Qt::Key_Down);
    EXPECT_EQ(w.grid.current_cell(), at(65535, 16));
    // The window's end: a 2764 at offset 0x100 ends at image position 0x20FF.
    w.grid.set_end_position([] { return std::int64_t{0x20FF}; });
    w.press(Qt::Key_End, Qt::ControlModifier);
    // 0x20FF / 16 is row 0x20F, and the remainder 15 is column 16.
    EXPECT_EQ(w.grid.current_cell(), at(0x20F, 16));
    w.press(Qt::Key_Home, Qt::ControlModifier);
    EXPECT_EQ(w.grid.current_cell(), at(0, 1));
    EXPECT_EQ(w.grid.scroll().top_row, 0);
}

TEST(THexGrid, DraggingTheMouseSelectsARange)
{
    GridWorld w;
    w.show();
    const auto centre = [&](Cell c) { return w.grid.layout().cell_rect(c, w.grid.scroll()).center(); };
    QTest::mousePress(w.grid.viewport(), Qt::LeftButton, {}, centre({1, 2}));
    // A drag step has no button as its cause but the left one among those held. Building the event
    // by hand sets both, and it goes straight to the viewport between press and release.
    QMouseEvent move(QEvent::MouseMove, centre({3, 5}), w.grid.viewport()->mapToGlobal(centre({3, 5})),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w.grid.viewport(), &move);
    QTest::mouseRelease(w.grid.viewport(), Qt::LeftButton, {}, centre({3, 5}));
    EXPECT_EQ(w.grid.selection(), QRect(QPoint(2, 1), QPoint(5, 3)));
    EXPECT_EQ(w.grid.current_cell(), (Cell{3, 5}));
}

TEST(THexGrid, TheScrollHintShowsTheFirstRowWhileTheThumbIsDragged)
{
    GridWorld w;
    w.grid.ShowHexHint = true;
    w.grid.ShowHint = true;
    w.show();
    QScrollBar* bar = w.grid.verticalScrollBar();
    // Marks the thumb as held, so that the position set next counts as dragging; the hint belongs
    // to the drag and is gone once the thumb is released.
    bar->setSliderDown(true);
    bar->setSliderPosition(0x1A3);
    ASSERT_NE(w.grid.hint_window(), nullptr);
    // The hint gives the address of the top row, not its number: 0x1A3 * 16 = 0x1A30.
    EXPECT_EQ(w.grid.hint_window()->text(), QStringLiteral("Line 1A30"));
    EXPECT_EQ(w.grid.scroll().top_row, 0x1A3);
    EXPECT_FALSE(w.grid.ShowHint) << "no tool tip over the hint during the drag";
    bar->setSliderPosition(0x8000);
    EXPECT_EQ(w.grid.hint_window()->text(), QStringLiteral("Line 80000"));
    bar->setSliderDown(false);
    EXPECT_EQ(w.grid.hint_window(), nullptr);
    EXPECT_TRUE(w.grid.ShowHint);

    GridWorld quiet;
    quiet.show();
    QScrollBar* other = quiet.grid.verticalScrollBar();
    other->setSliderDown(true);
    other->setSliderPosition(0x10);
    EXPECT_EQ(quiet.grid.hint_window(), nullptr) << "ShowHexHint is off by default";
    other->setSliderDown(false);
}

}  // namespace
}  // namespace brennix::ui
