#include "ui/dialogs/BufferDialogs.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "support/ImageWorld.h"
#include "ui/hexgrid/THexEdit.h"
#include "ui/hexgrid/THexGrid.h"

namespace brennix::ui {
namespace {

using buffer::AddressMode;
using buffer::RangeMode;

// The line break is a lone carriage return, and the boxes are compared with it exactly.
constexpr std::string_view warning_text = "Adressen außerhalb von der\rMaximalen Speichergröße.";

// A started program's image under a stand-in main window, with both dialogs.
// The image holds a pattern, so that a byte changed by mistake shows.
struct DialogWorld : buffer::test::ImageWorld {
    QWidget window;
    RangeDialogWidget range{image, &window};
    AddressDialogWidget address{image, host, &window};

    DialogWorld()
    {
        fill_pattern(7, 3);
        window.resize(400, 300);
    }

    // The window system's activation arrives as an event; the widgets know
    // of it once QApplication has handed the focus on.
    static bool active(QWidget& top)
    {
        // The event loop keeps running during the wait, which lets the activation arrive. If it
        // does not come in time the result is false.
        return QTest::qWaitFor([&] { return QApplication::activeWindow() == &top; });
    }
    // A failed ASSERT here or in open() leaves only that function: the test is marked as failed
    // but goes on.
    void show()
    {
        window.show();
        window.activateWindow();
        ASSERT_TRUE(active(window));
    }
    void open(RangeMode mode)
    {
        range.open_mode(mode);
        ASSERT_TRUE(active(range));
        // The first key typed has to land in the first field, so the focus is checked before a
        // test types.
        ASSERT_EQ(QApplication::focusWidget(), range.HexEdit1());
    }
    void open(AddressMode mode)
    {
        address.open_mode(mode);
        ASSERT_TRUE(active(address));
        ASSERT_EQ(QApplication::focusWidget(), address.HexEdit1());
    }
    // Keys go where the keyboard focus is, as the user's do: "\t" moves on,
    // "\r" is Return.
    static void type(const char* keys)
    {
        // The focus is asked for anew at each key, because a tab moves it in the middle of the
        // text: "0\tff\t100\r" fills three fields and confirms. A Return that closes the dialog
        // has to be the last key.
        for (const char* k = keys; *k != '\0'; ++k)
            QTest::keyClick(QApplication::focusWidget(), *k);
    }
    static void press(Qt::Key key) { QTest::keyClick(QApplication::focusWidget(), key); }
};

// Joins caption and text with a bar, so one comparison covers the number, the order and the
// wording of the boxes.
std::vector<std::string> texts_of(const std::vector<testkit::ScriptedHost::Box>& boxes)
{
    std::vector<std::string> out;
    for (const auto& b : boxes)
        out.push_back(b.caption + "|" + b.text);
    return out;
}

// The last figure is the length limit of the third field: a fill value is one byte and takes two
// hex digits, a target address takes up to eight.
struct RangeLook {
    RangeMode mode;
    const char* caption;
    const char* label3;
    int third_digits;
};

TEST(RangeDialogWidget, EachModeShowsItsCaptionLabelsAndFieldLengths)
{
    constexpr std::array looks{
        RangeLook{RangeMode::Fill, "Füllen Speicherbereich", "Füllwert", 2},
        RangeLook{RangeMode::Copy, "Kopieren Speicherbereich", "Zur Zieladr.  :", 8},
        RangeLook{RangeMode::Move, "Verschieben Speicherbereich", "Zur Zieladr.  :", 8},
        // Fill again after copy: the third field takes two digits once more.
        RangeLook{RangeMode::Fill, "Füllen Speicherbereich", "Füllwert", 2},
    };
    DialogWorld w;
    w.show();
    // The dialog stays open from one row to the next. Each opening therefore has to replace the
    // caption, labels and limits of a visible dialog and to empty what the row before typed.
    for (const auto& look : looks) {
        SCOPED_TRACE(look.caption);
        w.open(look.mode);
        EXPECT_TRUE(w.range.isVisible());
        EXPECT_FALSE(w.range.isModal());
        EXPECT_EQ(w.range.windowTitle().toStdString(), look.caption);
        EXPECT_EQ(w.range.Label1()->text().toStdString(), "Von Hexadr. :");
        EXPECT_EQ(w.range.Label2()->text().toStdString(), "Bis Hexadr.  :");
        EXPECT_EQ(w.range.Label3()->text().toStdString(), look.label3);
        EXPECT_EQ(w.range.HexEdit1()->maxLength(), 8);
        EXPECT_EQ(w.range.HexEdit2()->maxLength(), 8);
        EXPECT_EQ(w.range.HexEdit3()->maxLength(), look.third_digits);
        EXPECT_EQ(w.range.OKBtn()->text().toStdString(), "&OK");
        EXPECT_TRUE(w.range.OKBtn()->isDefault());
        EXPECT_EQ(w.range.CancelBtn()->text().toStdString(), "A&bbrechen");
        for (THexEdit* field : {w.range.HexEdit1(), w.range.HexEdit2(), w.range.HexEdit3()})
            EXPECT_EQ(field->text().toStdString(), "") << "every opening empties the fields";
        // Nine digits go into a field of eight, so the 9 is dropped. The third field keeps all of
        // "1ff12345" or, in fill mode, only "1f".
        w.type("123456789");
        w.press(Qt::Key_Tab);
        w.press(Qt::Key_Tab);
        w.type("1ff12345");
        EXPECT_EQ(w.range.HexEdit1()->text().toStdString(), "12345678");
        EXPECT_EQ(w.range.HexEdit3()->text().toStdString(),
                  look.third_digits == 2 ? "1f" : "1ff12345");
    }
}

enum class Confirm { ReturnKey, OkButton };

struct RangeCase {
    const char* what;
    RangeMode mode;
    std::int32_t offset;
    const char* start;
    const char* end;
    const char* third;
    Confirm confirm;
    std::int64_t first_changed;  // image addresses the operation writes; -1: none
    std::int64_t last_changed;
    std::string_view box;  // the warning shown; empty: none
};

// Only fills change bytes in this table: every other row is refused.
std::uint8_t expected_byte(const RangeCase& c, const std::vector<std::uint8_t>& old,
                           std::int64_t a)
{
    // With -1 at both ends no address can match, as a starts at 0, and the old byte is expected
    // everywhere.
    if (a >= c.first_changed && a <= c.last_changed)
        return static_cast<std::uint8_t>(std::stoi(c.third, nullptr, 16));
    return old[static_cast<std::size_t>(a)];
}

TEST(RangeDialogWidget, OkWorksOnWhatTheFieldsShow)
{
    constexpr std::array cases{
        RangeCase{"fill", RangeMode::Fill, 0, "10", "1f", "aa", Confirm::ReturnKey, 0x10, 0x1F,
                  ""},
        RangeCase{"fill one byte", RangeMode::Fill, 0, "1", "1", "5", Confirm::OkButton, 1, 1,
                  ""},
        RangeCase{"fill at offset 1", RangeMode::Fill, 1, "0", "f", "3c", Confirm::OkButton, 1,
                  0x10, ""},
        RangeCase{"fill one past the image", RangeMode::Fill, 0, "0", "100000", "1",
                  Confirm::ReturnKey, -1, -1, warning_text},
        RangeCase{"fill reaching outside, refused by the grid", RangeMode::Fill, 0, "1",
                  "100000", "1", Confirm::ReturnKey, -1, -1, ""},
        RangeCase{"fill at the image's end through the offset", RangeMode::Fill, 0xF0000,
                  "10000", "10000", "1", Confirm::OkButton, -1, -1, warning_text},
        RangeCase{"copy into the source", RangeMode::Copy, 0, "0", "ff", "80", Confirm::ReturnKey,
                  -1, -1,
                  "Die Zieladresse 000080 liegt\rvor der Bis-Adresse 0000FF,\r"
                  "daher wird nichts kopiert."},
        RangeCase{"copy past the image", RangeMode::Copy, 0, "0", "ff", "fff01",
                  Confirm::OkButton, -1, -1, warning_text},
        RangeCase{"move past the image", RangeMode::Move, 0x100, "0", "ff", "ffe01",
                  Confirm::ReturnKey, -1, -1, warning_text},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        DialogWorld w;
        w.image.set_offset(c.offset);
        const std::vector<std::uint8_t> old = w.bytes();
        w.show();
        w.open(c.mode);
        w.type(c.start);
        w.press(Qt::Key_Tab);
        w.type(c.end);
        w.press(Qt::Key_Tab);
        w.type(c.third);
        switch (c.confirm) {
        case Confirm::ReturnKey: w.press(Qt::Key_Return); break;
        case Confirm::OkButton: QTest::mouseClick(w.range.OKBtn(), Qt::LeftButton); break;
        }
        EXPECT_FALSE(w.range.isVisible());
        std::vector<std::string> expected_boxes;
        if (!c.box.empty())
            expected_boxes.push_back("Warnung|" + std::string(c.box));
        EXPECT_EQ(texts_of(w.host.boxes), expected_boxes);
        std::size_t wrong = 0;
        for (std::int64_t a = 0; a < 0x100000; ++a)
            wrong += w.bytes()[static_cast<std::size_t>(a)] != expected_byte(c, old, a);
        EXPECT_EQ(wrong, 0u);
    }
}

TEST(RangeDialogWidget, CopyAndMoveThroughTheDialog)
{
    DialogWorld w;
    const std::vector<std::uint8_t> old = w.bytes();
    w.show();
    w.open(RangeMode::Copy);
    // The text ends with Return, so the copy is done when type() comes back. Its 0x100 bytes land
    // at 0x100 to 0x1FF, and the loops check that range, all that follows it and the source.
    w.type("0\tff\t100\r");
    for (std::size_t i = 0; i < 0x100; ++i)
        ASSERT_EQ(w.bytes()[0x100 + i], old[i]) << i;
    for (std::size_t i = 0x200; i < w.bytes().size(); ++i)
        ASSERT_EQ(w.bytes()[i], old[i]) << i;
    for (std::size_t i = 0; i < 0x100; ++i)
        ASSERT_EQ(w.bytes()[i], old[i]) << "a copy keeps its source " << i;

    // The copy has changed the image, so the move needs a snapshot of its own to be compared with.
    const std::vector<std::uint8_t> before_move = w.bytes();
    w.open(RangeMode::Move);
    w.type("0\tff\t1000\r");
    for (std::size_t i = 0; i < 0x100; ++i) {
        ASSERT_EQ(w.bytes()[0x1000 + i], before_move[i]) << i;
        ASSERT_EQ(w.bytes()[i], 0x00) << "a move clears its source " << i;
    }
    // What lies between the source and the target, and after the target's end at 0x10FF, has to
    // stay as it was.
    for (std::size_t i = 0x100; i < 0x1000; ++i)
        ASSERT_EQ(w.bytes()[i], before_move[i]) << i;
    for (std::size_t i = 0x1100; i < w.bytes().size(); ++i)
        ASSERT_EQ(w.bytes()[i], before_move[i]) << i;
    EXPECT_TRUE(w.host.boxes.empty());
}

TEST(RangeDialogWidget, EscapeAndAbbrechenChangeNothing)
{
    DialogWorld w;
    const std::vector<std::uint8_t> old = w.bytes();
    // Taken after the world is built, so the comparison at the end counts only repaints that the
    // dialogs cause.
    const int repaints = w.host.repaints;
    w.show();
    w.open(RangeMode::Fill);
    // These entries would fill the image to its last address, so a fill carried out in spite of
    // Escape could not go unseen.
    w.type("0\tfffff\t55");
    w.press(Qt::Key_Escape);
    EXPECT_FALSE(w.range.isVisible());

    w.open(RangeMode::Move);
    w.type("0\tff\t1000");
    QTest::mouseClick(w.range.CancelBtn(), Qt::LeftButton);
    EXPECT_FALSE(w.range.isVisible());

    EXPECT_TRUE(w.bytes() == old);
    EXPECT_TRUE(w.host.boxes.empty());
    EXPECT_EQ(w.host.repaints, repaints);
}

TEST(RangeDialogWidget, OkWhileAChipOperationRunsLeavesTheDialogOpen)
{
    DialogWorld w;
    const std::vector<std::uint8_t> old = w.bytes();
    w.show();
    w.open(RangeMode::Fill);
    w.type("0\tff\t11");
    // While the tag says running, OK leaves both the image and the dialog alone. The entries stay
    // in the fields, and after the return to idle the same click carries them out without new
    // typing.
    w.operation.tag = core::OperationState::running;
    QTest::mouseClick(w.range.OKBtn(), Qt::LeftButton);
    EXPECT_TRUE(w.range.isVisible());
    EXPECT_TRUE(w.bytes() == old);

    w.operation.tag = core::OperationState::idle;
    QTest::mouseClick(w.range.OKBtn(), Qt::LeftButton);
    EXPECT_FALSE(w.range.isVisible());
    for (std::size_t i = 0; i <= 0xFF; ++i)
        ASSERT_EQ(w.bytes()[i], 0x11) << i;
    // The end address belongs to the range: 0xFF was filled, and 0x100 is the first byte left
    // alone.
    EXPECT_EQ(w.bytes()[0x100], old[0x100]);
}

TEST(AddressDialogWidget, EachModeShowsItsCaptionAndField)
{
    struct Look {
        AddressMode mode;
        const char* caption;
    };
    // Offset comes a second time after GoTo, so each mode has to replace the caption the other one
    // left.
    constexpr std::array looks{
        Look{AddressMode::Offset, "Offset - Eingeben"},
        Look{AddressMode::GoTo, "Gehe zu Adresse - Eingeben"},
        Look{AddressMode::Offset, "Offset - Eingeben"},
    };
    DialogWorld w;
    w.show();
    for (const auto& look : looks) {
        SCOPED_TRACE(look.caption);
        w.open(look.mode);
        EXPECT_FALSE(w.address.isModal());
        EXPECT_EQ(w.address.windowTitle().toStdString(), look.caption);
        EXPECT_EQ(w.address.Label1()->text().toStdString(), "Hexwert :");
        EXPECT_EQ(w.address.HexEdit1()->maxLength(), 8);
        EXPECT_EQ(w.address.HexEdit1()->text().toStdString(), "");
        EXPECT_EQ(w.address.OKBtn()->text().toStdString(), "&OK");
        EXPECT_TRUE(w.address.OKBtn()->isDefault());
        EXPECT_EQ(w.address.CancelBtn()->text().toStdString(), "A&bbrechen");
        w.type("123456789");
        EXPECT_EQ(w.address.HexEdit1()->text().toStdString(), "12345678");
    }
}

TEST(AddressDialogWidget, OffsetModeSetsTheOffsetEverywhere)
{
    struct OffsetCase {
        const char* typed;
        std::int32_t offset;
        const char* figure;
    };
    // The figure has at least six digits, filled with zeros and in capitals. The value abcdef12
    // does not fit a positive 32-bit number, so the offset keeps its bits as a negative one while
    // the figure still shows all eight digits. An empty field counts as 0.
    constexpr std::array cases{
        OffsetCase{"12", 0x12, "000012"},
        OffsetCase{"abcdef12", static_cast<std::int32_t>(0xABCDEF12u), "ABCDEF12"},
        OffsetCase{"", 0, "000000"},
    };
    DialogWorld w;
    w.show();
    std::vector<std::int32_t> gone_to;
    // The handler only notes its calls: in offset mode the dialog must not send the grid anywhere.
    w.address.set_goto_handler([&](std::int32_t a) {
        gone_to.push_back(a);
        return GotoResult::Moved;
    });
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        w.open(AddressMode::Offset);
        w.type(c.typed);
        w.press(Qt::Key_Return);
        EXPECT_FALSE(w.address.isVisible());
        // The offset is kept in the program state and in the grid and shown by the host, and all
        // three have to agree.
        EXPECT_EQ(w.state.offset, c.offset);
        EXPECT_EQ(w.image.grid().Offset, c.offset);
        EXPECT_EQ(w.host.offset_figure, c.figure);
    }
    EXPECT_TRUE(gone_to.empty());

    // Escape keeps the offset.
    w.open(AddressMode::Offset);
    w.type("40");
    w.press(Qt::Key_Escape);
    EXPECT_FALSE(w.address.isVisible());
    // The last row left the offset at 0, so a 40 taken over by mistake would show.
    EXPECT_EQ(w.state.offset, 0);
    EXPECT_TRUE(w.host.boxes.empty());
}

TEST(AddressDialogWidget, GotoSendsTheGridToTheAddressAndTellsOfOnesOutsideTheImage)
{
    DialogWorld w;
    THexGrid grid(w.image.grid(), &w.window);
    grid.resize(grid.layout().total_width() + 40, 20 * grid.layout().row_height());
    w.image.set_offset(0x40);
    // The grid's answer goes back to the dialog, which warns when the address lies outside the
    // image.
    w.address.set_goto_handler([&](std::int32_t a) { return grid.GotoAddress(a); });
    w.show();

    w.open(AddressMode::GoTo);
    w.type("123");
    QTest::mouseClick(w.address.OKBtn(), Qt::LeftButton);
    EXPECT_FALSE(w.address.isVisible());
    // A row holds 16 bytes, so 0x123 is byte 3 of row 0x12, and that byte stands in column 4. With
    // the offset 0x40 added it would be 0x163, in row 0x16.
    EXPECT_EQ(grid.current_cell(), (Cell{.row = 0x12, .column = 4})) << "the offset is not added";
    EXPECT_EQ(w.state.offset, 0x40);
    EXPECT_TRUE(w.host.boxes.empty());

    w.open(AddressMode::GoTo);
    w.type("100000");
    w.press(Qt::Key_Return);
    EXPECT_EQ(grid.current_cell(), (Cell{.row = 0x12, .column = 4}));
    EXPECT_EQ(texts_of(w.host.boxes), std::vector<std::string>{"Warnung|" + std::string(warning_text)});

    w.open(AddressMode::GoTo);
    w.type("fffff");
    w.press(Qt::Key_Escape);
    EXPECT_EQ(grid.current_cell(), (Cell{.row = 0x12, .column = 4}));
    // Still the one box of the address before: Escape neither moves the grid nor warns.
    EXPECT_EQ(w.host.boxes.size(), 1u);
}

TEST(AddressDialogWidget, TheClearCommandEmptiesAnOpenDialogsField)
{
    DialogWorld w;
    w.show();
    w.open(AddressMode::Offset);
    w.type("1234");
    // The clear command acts on the image's side, and refresh() then brings the open widget in
    // line with it. Return afterwards confirms an empty field, which gives offset 0 and not
    // 0x1234.
    w.image.clear_command();
    w.address.refresh();
    EXPECT_EQ(w.address.HexEdit1()->text().toStdString(), "");
    w.press(Qt::Key_Return);
    EXPECT_EQ(w.state.offset, 0);
}

}  // namespace
}  // namespace brennix::ui
