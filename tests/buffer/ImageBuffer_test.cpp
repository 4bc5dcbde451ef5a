/*
 * Drives the image buffer through its range and address dialogs, its clear operations and its byte
 * access, with a fresh ImageWorld for each test or table row. Addresses go in as hex text: a
 * dialog is opened, its fields are set, and OK converts and applies them. The offset links the
 * tests, because it shifts both chip addresses and dialog ranges within the image. To test what
 * happens during an operation, the tests set its tag to running or call back into the buffer from
 * the host's event hook, and expect changes to be turned away.
 */
#include "buffer/ImageBuffer.h"

#include <gtest/gtest.h>

#include <array>

#include "support/ImageWorld.h"

namespace brennix::buffer {
namespace {

using test::expected_after;
using test::first_difference;
using test::ImageWorld;

// Done changes bytes and reports in panel 2. Warning and Refused both stop at a box before the
// grid is asked, the first with one fixed text, the second with a text naming the addresses.
// Silent reaches the grid but leaves the bytes, the boxes and panel 2 untouched.
enum class Outcome { Done, Warning, Refused, Silent };

// The addresses stay hex text, as a user would type them, so a row also covers the conversion. The
// third entry is the fill value in Fill mode and the target address in Copy and Move. Rows ending
// in Warning or Silent leave the last member empty.
struct DialogCase {
    const char* what;
    RangeMode mode;
    std::int32_t offset;
    const char* start;
    const char* end;
    const char* third;
    Outcome outcome;
    const char* said = "";  // Done: panel 2 afterwards; Refused: the box
};

// The order matters: opening empties the three fields, so the texts must be set after it and
// before OK. They are assigned directly and do not pass through the field's type().
void enter(ImageWorld& w, const DialogCase& c)
{
    w.image.set_offset(c.offset);
    w.image.open_range_dialog(c.mode);
    auto& f = w.image.range_dialog().fields;
    f[0].text = c.start;
    f[1].text = c.end;
    f[2].text = c.third;
    w.image.range_dialog_ok();
}

TEST(RangeDialog, OkTestsTheRangeThenLetsTheGridWork)
{
    using enum RangeMode;
    // Ends are inclusive, so 0 to FFFFF fills the whole image. The rows sit on the edges of the
    // tests: 0 to 100000 differs by 0x100000 and is warned about, while 1 to 100000 differs by
    // 0xFFFFF and gets through to the grid. A copy of 0 to FF to FFF01 would put its last byte at
    // FFF01 + FF = 100000, one past the end; with offset 0x100 the same happens from FFE01. A
    // target equal to the source end is accepted, one below it is refused.
    constexpr std::array cases{
        DialogCase{"fill", Fill, 0, "10", "1F", "AA", Outcome::Done,
                   "PUFFER 000010 BIS 00001F MIT AA GEFÜLLT."},
        DialogCase{"fill at offset", Fill, 1, "0", "F", "3C", Outcome::Done,
                   "PUFFER 000000 BIS 00000F MIT 3C GEFÜLLT."},
        DialogCase{"fill all", Fill, 0, "0", "FFFFF", "1", Outcome::Done,
                   "PUFFER 000000 BIS 0FFFFF MIT 01 GEFÜLLT."},
        DialogCase{"fill one too long", Fill, 0, "0", "100000", "1", Outcome::Warning},
        DialogCase{"fill passing the tests, outside the image", Fill, 0, "1", "100000", "1",
                   Outcome::Silent},
        DialogCase{"fill start plus offset outside", Fill, 0xF0000, "10000", "10000", "1",
                   Outcome::Warning},
        DialogCase{"fill start outside", Fill, 0, "100000", "100000", "1", Outcome::Warning},
        // Below zero the offset brings the start back into the image; the start alone refuses it.
        DialogCase{"fill start outside at a negative offset", Fill, -0x10, "100000", "100000",
                   "AA", Outcome::Warning},
        DialogCase{"fill of negative addresses", Fill, 0, "80000000", "80000010", "1",
                   Outcome::Silent},
        DialogCase{"fill start above end", Fill, 0, "20", "10", "1", Outcome::Refused,
                   "Die Von-Adresse 000020 liegt\rhinter der Bis-Adresse 000010,\r"
                   "daher wird nichts gefüllt."},
        DialogCase{"copy", Copy, 0, "0", "FF", "100", Outcome::Done,
                   "PUFFER 000000 BIS 0000FF NACH 000100 KOPIERT."},
        DialogCase{"copy onto the source end", Copy, 0, "0", "FF", "FF", Outcome::Done,
                   "PUFFER 000000 BIS 0000FF NACH 0000FF KOPIERT."},
        DialogCase{"copy into the source", Copy, 0, "0", "FF", "80", Outcome::Refused,
                   "Die Zieladresse 000080 liegt\rvor der Bis-Adresse 0000FF,\r"
                   "daher wird nichts kopiert."},
        DialogCase{"copy start above end", Copy, 0, "FF", "0", "200", Outcome::Refused,
                   "Die Von-Adresse 0000FF liegt\rhinter der Bis-Adresse 000000,\r"
                   "daher wird nichts kopiert."},
        DialogCase{"copy to the image end and one past", Copy, 0, "0", "FF", "FFF01",
                   Outcome::Warning},
        DialogCase{"copy at offset to one past the end", Copy, 0x100, "0", "FF", "FFE01",
                   Outcome::Warning},
        DialogCase{"move", Move, 0, "0", "FF", "1000", Outcome::Done,
                   "PUFFER 000000 BIS 0000FF NACH 001000 VERSCHOBEN."},
        DialogCase{"move below the source", Move, 0, "100", "1FF", "0", Outcome::Refused,
                   "Die Zieladresse 000000 liegt\rvor der Bis-Adresse 0001FF,\r"
                   "daher wird nichts verschoben."},
        DialogCase{"move onto the source end", Move, 0x20, "0", "FF", "FF", Outcome::Done,
                   "PUFFER 000000 BIS 0000FF NACH 0000FF VERSCHOBEN."},
        DialogCase{"move to one past the end", Move, 0, "0", "FF", "FFF01", Outcome::Warning},
        DialogCase{"copy start outside at a negative offset", Copy, -0x100, "100000", "100000",
                   "100010", Outcome::Warning},
        DialogCase{"move start outside at a negative offset", Move, -0x100, "100000", "100000",
                   "100010", Outcome::Warning},
    };
    for (const auto& c : cases) {
        ImageWorld w;
        // A patterned image makes a stray write show up, which an image of zeros could hide when
        // the value written is zero.
        w.scramble();
        const auto before = w.bytes();
        // The count is taken before enter(), so it also spans setting the offset and opening the
        // dialog. In the Warning and Refused rows neither of those may repaint either.
        const int repaints = w.host.repaints;
        enter(w, c);
        // The grid is repainted after it was asked, whatever it answered; the box ends it all.
        EXPECT_EQ(w.host.repaints > repaints,
                  c.outcome != Outcome::Warning && c.outcome != Outcome::Refused)
            << c.what;
        const std::int32_t start = hex_text_value(c.start);
        const std::int32_t end = hex_text_value(c.end);
        const std::int32_t third = hex_text_value(c.third);
        // A row that is not Done must leave the image exactly as it was, so a partly done range
        // fails here too.
        const auto want = c.outcome == Outcome::Done
                              ? expected_after(before, c.mode, c.offset, start, end, third)
                              : before;
        EXPECT_EQ(first_difference(w.bytes(), want), -1) << c.what;
        // The dialog closes whatever the outcome, even after a refusal; only a running operation
        // keeps it open, as a later test shows.
        EXPECT_FALSE(w.image.range_dialog().visible) << c.what;
        if (c.outcome == Outcome::Warning) {
            // ASSERT guards the access to boxes[0] below. It leaves the whole test, so the
            // remaining rows are not run after such a failure.
            ASSERT_EQ(w.host.boxes.size(), 1u) << c.what;
            EXPECT_EQ(w.host.boxes[0].kind, core::BoxKind::Warning);
            EXPECT_EQ(w.host.boxes[0].caption, "Warnung");
            EXPECT_EQ(w.host.boxes[0].text,
                      "Adressen außerhalb von der\rMaximalen Speichergröße.");
            EXPECT_EQ(w.host.boxes[0].buttons, core::Buttons::Ok);
        } else if (c.outcome == Outcome::Refused) {
            ASSERT_EQ(w.host.boxes.size(), 1u) << c.what;
            EXPECT_EQ(w.host.boxes[0].kind, core::BoxKind::Warning);
            EXPECT_EQ(w.host.boxes[0].text, c.said) << c.what;
        } else {
            EXPECT_TRUE(w.host.boxes.empty()) << c.what;
        }
        // In a Refused row the expected text belongs to the box, so panel 2 must be empty there as
        // well.
        EXPECT_EQ(w.host.panel(2), c.outcome == Outcome::Done ? c.said : "") << c.what;
    }
}

// One dialog object serves the three modes in turn, so a caption, text or length limit left over
// from the previous mode would show.
TEST(RangeDialog, OpeningSetsTheModeAndEmptiesTheFields)
{
    ImageWorld w;
    RangeDialog& d = w.image.range_dialog();
    w.image.open_range_dialog(RangeMode::Copy);
    EXPECT_EQ(d.caption, "Kopieren Speicherbereich");
    EXPECT_EQ(d.label3, "Zur Zieladr.  :");
    // A range-for over a literal also visits its terminating NUL, so type() gets nine characters
    // here and the field must keep the eight digits alone.
    for (char c : "12345678")
        d.fields[2].type(c);
    EXPECT_EQ(d.fields[2].text, "12345678");

    w.image.open_range_dialog(RangeMode::Fill);
    EXPECT_TRUE(d.visible);
    EXPECT_EQ(d.caption, "Füllen Speicherbereich");
    EXPECT_EQ(d.label3, "Füllwert");
    for (const auto& f : d.fields)
        EXPECT_EQ(f.text, "");
    // In Fill mode the third field holds a byte, two hex digits: the C is dropped, though the same
    // field took eight characters in Copy mode.
    for (char c : "ABC")
        d.fields[2].type(c);
    EXPECT_EQ(d.fields[2].text, "AB");

    w.image.open_range_dialog(RangeMode::Move);
    EXPECT_EQ(d.caption, "Verschieben Speicherbereich");
    w.image.range_dialog_cancel();
    EXPECT_FALSE(d.visible);
}

TEST(RangeDialog, FieldsCountAsShownNotAsLastConverted)
{
    ImageWorld w;
    // Filling 10 to 1F with AA first gives a non-zero ground on which the later zeros can be seen.
    enter(w, {"first", RangeMode::Fill, 0, "10", "1F", "AA", Outcome::Done});
    ASSERT_EQ(w.bytes()[0x10], 0xAA);
    // Reopened: the value field stays empty and counts as 0, not as the AA of before.
    w.image.open_range_dialog(RangeMode::Fill);
    auto& f = w.image.range_dialog().fields;
    f[0].text = "12";
    f[1].text = "13";
    w.image.range_dialog_ok();
    // Bytes 11 and 14 border the second range and must keep AA, which shows that 12 to 13 covers
    // exactly two bytes.
    EXPECT_EQ(w.bytes()[0x11], 0xAA);
    EXPECT_EQ(w.bytes()[0x12], 0x00);
    EXPECT_EQ(w.bytes()[0x13], 0x00);
    EXPECT_EQ(w.bytes()[0x14], 0xAA);
}

// Three changes are tried while the tag says running: a fill, a clear and a new offset. Once the
// tag is idle, OK on the same dialog must carry out the fill without the entries being typed
// again.
TEST(ImageBuffer, NothingChangesTheImageWhileAnOperationRuns)
{
    ImageWorld w;
    w.image.put_image_byte(0x40, 0x99);
    w.operation.tag = core::OperationState::running;

    w.image.open_range_dialog(RangeMode::Fill);
    auto& f = w.image.range_dialog().fields;
    f[0].text = "0";
    f[1].text = "FF";
    f[2].text = "11";
    w.image.range_dialog_ok();
    w.image.clear_command();
    w.image.open_address_dialog(AddressMode::Offset);
    w.image.address_dialog().field.text = "100";
    EXPECT_FALSE(w.image.address_dialog_ok());

    // Byte 40 tells the cases apart: the fill would have made it 11, the clear 00.
    EXPECT_EQ(w.bytes()[0x40], 0x99);
    EXPECT_EQ(w.bytes()[0x00], 0x00);
    EXPECT_EQ(w.state.offset, 0);
    EXPECT_TRUE(w.image.range_dialog().visible) << "the entries wait for the operation to end";

    w.operation.tag = core::OperationState::idle;
    w.image.range_dialog_ok();
    // Address 40 lies in 0 to FF at offset 0. Had the offset of 100 been accepted earlier, the
    // fill would have started at 100 and left 99 here.
    EXPECT_EQ(w.bytes()[0x40], 0x11);
}

TEST(ImageBuffer, ClearAndOffsetWaitForARunningFillCopyOrMove)
{
    ImageWorld w;
    w.image.set_offset(0x10);
    // The hook plays a user who clicks while the copy lets events through, so both requests arrive
    // from inside CopyRange. If they were carried out, the offset would end as 0x20 instead of
    // 0x10.
    w.host.on_process_events = [&] {
        w.image.clear_command();
        w.image.open_address_dialog(AddressMode::Offset);
        w.image.address_dialog().field.text = "20";
        w.image.address_dialog_ok();
    };
    ASSERT_TRUE(w.image.grid().CopyRange(0, 0xFF, 0x100));
    EXPECT_EQ(w.state.offset, 0x10);
    EXPECT_EQ(w.host.offset_figure, "000010");
}

TEST(ImageBuffer, OffsetIsSetInAllItsPlaces)
{
    struct Case {
        const char* typed;
        std::int32_t value;
        const char* figure;
    };
    // Lower case is accepted and shown in upper case, and the figure is padded to six digits but
    // grows to eight when needed. ABCDEF12 does not fit a positive 32-bit number and becomes a
    // negative offset; an empty field counts as 0.
    constexpr std::array cases{
        Case{"12", 0x12, "000012"},
        Case{"abcdef12", static_cast<std::int32_t>(0xABCDEF12u), "ABCDEF12"},
        Case{"FFFFF", 0xFFFFF, "0FFFFF"},
        Case{"", 0, "000000"},
    };
    for (const auto& c : cases) {
        ImageWorld w;
        w.scramble();
        w.image.open_address_dialog(AddressMode::Offset);
        EXPECT_EQ(w.image.address_dialog().caption, "Offset - Eingeben");
        w.image.address_dialog().field.text = c.typed;
        // In Offset mode OK answers no address; that answer belongs to GoTo mode.
        EXPECT_FALSE(w.image.address_dialog_ok());
        EXPECT_FALSE(w.image.address_dialog().visible);
        EXPECT_EQ(w.state.offset, c.value) << c.typed;
        EXPECT_EQ(w.image.grid().Offset, c.value) << c.typed;
        EXPECT_EQ(w.host.offset_figure, c.figure) << c.typed;
        // The byte check needs an offset inside the image, since it is used as an index into the
        // bytes. The negative row skips it.
        if (c.value >= 0 && c.value < 0x100000) {
            EXPECT_EQ(w.image.get_image_byte(0), w.bytes()[c.value]) << c.typed;
        }
    }
}

TEST(ImageBuffer, GoToAnswersTheAddressAndLeavesTheOffset)
{
    ImageWorld w;
    w.image.set_offset(0x100);
    w.image.open_address_dialog(AddressMode::GoTo);
    EXPECT_EQ(w.image.address_dialog().caption, "Gehe zu Adresse - Eingeben");
    EXPECT_EQ(w.image.address_dialog().field.text, "");
    w.image.address_dialog().field.text = "12345";
    // The address comes back as typed, without the offset: 12345, not 12445.
    EXPECT_EQ(w.image.address_dialog_ok(), 0x12345);
    EXPECT_EQ(w.state.offset, 0x100);

    // Going to an address changes nothing, so it also works while a chip is read.
    w.operation.tag = core::OperationState::running;
    w.image.open_address_dialog(AddressMode::GoTo);
    w.image.address_dialog().field.text = "80000000";
    // The top bit makes this the lowest 32-bit number, so a negative result is a valid answer and
    // no sign of failure.
    EXPECT_EQ(w.image.address_dialog_ok(), INT32_MIN);
}

TEST(ImageBuffer, ChipBytesLieAtTheOffset)
{
    ImageWorld w;
    w.image.set_offset(0x100);
    w.image.put_image_byte(5, 0x42);
    // Chip address 5 at offset 0x100 is image byte 105.
    EXPECT_EQ(w.bytes()[0x105], 0x42);
    EXPECT_EQ(w.image.get_image_byte(5), 0x42);
    EXPECT_TRUE(w.image.image_byte_equals(5, 0x42));
    EXPECT_FALSE(w.image.image_byte_equals(5, 0x43));
    EXPECT_FALSE(w.image.image_byte_equals(4, 0x42));
}

// Unlike the clear command, clearing the buffer zeroes the bytes but leaves the offset in force,
// both in the state and in the grid.
TEST(ImageBuffer, ClearingTheBufferKeepsTheOffsetInPlace)
{
    ImageWorld w;
    w.image.set_offset(0x100);
    w.scramble();
    w.image.clear_buffer();
    EXPECT_EQ(std::count(w.bytes().begin(), w.bytes().end(), 0), 0x100000);
    EXPECT_EQ(w.state.offset, 0x100);
    EXPECT_EQ(w.image.grid().Offset, 0x100);
    // Writing after the clear shows that the kept offset still works: chip address 0 must land at
    // 100 and leave byte 0 alone.
    w.image.put_image_byte(0, 0x5A);
    EXPECT_EQ(w.bytes()[0x100], 0x5A);
    EXPECT_EQ(w.bytes()[0], 0x00);
    EXPECT_EQ(w.image.get_image_byte(0), 0x5A);
}

TEST(ImageBuffer, ClearCommandForgetsEverything)
{
    ImageWorld w;
    w.scramble();
    w.image.open_address_dialog(AddressMode::Offset);
    w.image.address_dialog().field.text = "1234";
    w.image.address_dialog_ok();
    // This entry is left without OK, so the clear command has a pending text to remove besides the
    // offset already applied.
    w.image.open_address_dialog(AddressMode::GoTo);
    w.image.address_dialog().field.text = "77";

    w.image.clear_command();
    EXPECT_EQ(std::count(w.bytes().begin(), w.bytes().end(), 0), 0x100000);
    EXPECT_EQ(w.state.offset, 0);
    EXPECT_EQ(w.image.grid().Offset, 0);
    EXPECT_EQ(w.host.offset_figure, "000000");
    EXPECT_EQ(w.image.address_dialog().field.text, "");
    EXPECT_FALSE(w.image.grid().view_stale()) << "the grid is bound anew";
}

}  // namespace
}  // namespace brennix::buffer
