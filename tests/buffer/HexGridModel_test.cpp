#include "buffer/HexGridModel.h"

#include <gtest/gtest.h>

#include <array>
#include <stdexcept>

#include "support/ImageWorld.h"

namespace brennix::buffer {
namespace {

using test::expected_after;
using test::first_difference;
using test::ImageWorld;

// Addresses are relative to offset, and end is inclusive: 0x10 to 0x1F covers 16 bytes. The offset
// is added to a destination in third as well, but not to a fill value.
struct RangeCase {
    const char* what;
    RangeMode mode;
    std::int32_t offset;
    std::int32_t start;
    std::int32_t end;
    std::int32_t third;  // fill value or destination
};

// Sets Offset on the grid alone, which is enough because the range calls add it to their addresses
// themselves.
bool run(HexGridModel& grid, const RangeCase& c)
{
    grid.Offset = c.offset;
    switch (c.mode) {
    case RangeMode::Fill: return grid.FillRange(c.start, c.end, static_cast<std::uint8_t>(c.third));
    case RangeMode::Move: return grid.MoveRange(c.start, c.end, c.third);
    case RangeMode::Copy: return grid.CopyRange(c.start, c.end, c.third);
    }
    return false;
}

TEST(HexGridModel, RangeOperationsChangeExactlyTheirBytes)
{
    // A destination may equal the last source byte: copying 0x10..0x2F to 0x2F shares one byte,
    // and the old source must still arrive whole. The fill of 3..0x1402 starts and ends off a
    // four-byte boundary, with one loose byte before the words and three after them. The last move
    // ends exactly at 0xFF000 + 0xFFF = 0xFFFFF, the highest address.
    constexpr std::array cases{
        RangeCase{"fill 0x10..0x1F", RangeMode::Fill, 0, 0x10, 0x1F, 0xAA},
        RangeCase{"fill one byte", RangeMode::Fill, 0, 1, 1, 0x55},
        RangeCase{"fill at offset 1", RangeMode::Fill, 1, 0, 0x0F, 0x3C},
        RangeCase{"fill head, words, tail", RangeMode::Fill, 0, 3, 0x1402, 0x81},
        RangeCase{"fill inside one word", RangeMode::Fill, 0, 0x101, 0x102, 0x7E},
        RangeCase{"fill the whole image", RangeMode::Fill, 0, 0, 0xFFFFF, 0xFF},
        RangeCase{"copy behind the source", RangeMode::Copy, 0, 0, 0xFF, 0x100},
        RangeCase{"copy at offset", RangeMode::Copy, 0x800, 0x10, 0x3FF, 0x1000},
        RangeCase{"copy onto the last source byte", RangeMode::Copy, 0, 0x10, 0x2F, 0x2F},
        RangeCase{"long copy onto the last source byte", RangeMode::Copy, 0, 0, 0x1233, 0x1233},
        RangeCase{"copy a byte onto itself", RangeMode::Copy, 0, 7, 7, 7},
        RangeCase{"move far", RangeMode::Move, 0, 0, 0xFF, 0x1000},
        RangeCase{"move onto the last source byte", RangeMode::Move, 0, 0x10, 0x2F, 0x2F},
        RangeCase{"long move onto the last source byte", RangeMode::Move, 0x10, 0, 0x1233, 0x1233},
        RangeCase{"move a byte onto itself", RangeMode::Move, 0, 7, 7, 7},
        RangeCase{"move to the image end", RangeMode::Move, 0, 0, 0xFFF, 0xFF000},
    };
    for (const auto& c : cases) {
        ImageWorld w;
        w.scramble();
        // Must be computed before the run, because the grid changes these same bytes in place.
        const auto want = expected_after(w.bytes(), c.mode, c.offset, c.start, c.end, c.third);
        EXPECT_TRUE(run(w.image.grid(), c)) << c.what;
        EXPECT_EQ(first_difference(w.bytes(), want), -1) << c.what;
        EXPECT_FALSE(w.image.grid().any_busy()) << c.what;
    }
}

TEST(HexGridModel, RefusedRangesChangeNothingAndShowNothing)
{
    // Most of these miss by one: 0xFFFF0 plus offset 0x10 gives 0x100000, and copying 0..0xFF to
    // 0xFFF01 would end there too, one past the last byte. With INT32_MIN as start, even end minus
    // start does not fit in 32 bits.
    constexpr std::array cases{
        RangeCase{"start above end", RangeMode::Fill, 0, 0x20, 0x1F, 0},
        RangeCase{"end beyond the image", RangeMode::Fill, 0, 1, 0x100000, 0},
        RangeCase{"end plus offset beyond", RangeMode::Fill, 0x10, 0, 0xFFFF0, 0},
        RangeCase{"negative start", RangeMode::Fill, 0, INT32_MIN, 0x10, 0},
        RangeCase{"negative offset", RangeMode::Fill, -1, 0, 0x10, 0},
        RangeCase{"copy below the source end", RangeMode::Copy, 0, 0, 0xFF, 0x80},
        RangeCase{"copy past the image end", RangeMode::Copy, 0, 0, 0xFF, 0xFFF01},
        RangeCase{"move below the source end", RangeMode::Move, 0, 0x10, 0x20, 0x1F},
        RangeCase{"move from beyond the image", RangeMode::Move, 0x100, 0xFFF00, 0xFFF00, 0xFFF00},
        RangeCase{"move to a negative address", RangeMode::Move, 0, 0, 0x10, INT32_MIN},
    };
    for (const auto& c : cases) {
        ImageWorld w;
        w.scramble();
        const auto before = w.bytes();
        EXPECT_FALSE(run(w.image.grid(), c)) << c.what;
        EXPECT_EQ(first_difference(w.bytes(), before), -1) << c.what;
        // The grid refuses by its return value alone; the warning box belongs to the range dialog.
        EXPECT_TRUE(w.host.boxes.empty()) << c.what;
    }
}

TEST(HexGridModel, UnboundGridDoesNothing)
{
    // Without a stream the grid still reports 100 rows and reads 0, so callers can query it before
    // an image is bound.
    testkit::ScriptedHost host;
    HexGridModel grid(host);
    EXPECT_EQ(grid.row_count(), 100);
    EXPECT_EQ(grid.GetByte(0), 0);
    EXPECT_FALSE(grid.FillRange(0, 0, 1));
    EXPECT_FALSE(grid.CopyRange(0, 0, 1));
    EXPECT_FALSE(grid.MoveRange(0, 0, 1));
    EXPECT_FALSE(grid.goto_cell(0));
    EXPECT_EQ(grid.view(), nullptr);
}

TEST(HexGridModel, LetsTheWindowRunAndRefusesASecondOperationOfTheSameKind)
{
    ImageWorld w;
    HexGridModel& grid = w.image.grid();
    int nested_fills = 0;
    int nested_copies = 0;
    w.host.events_processed = 0;
    w.host.on_process_events = [&] {
        EXPECT_TRUE(w.image.range_operation_running());
        // Tried at the first pause alone, so nested_copies can reach exactly 1. The four-byte copy
        // is too short to pause itself and leaves the event count below undisturbed.
        if (w.host.events_processed == 1) {
            nested_fills += grid.FillRange(0, 3, 0x11);
            nested_copies += grid.CopyRange(0x10, 0x13, 0x20);
        }
    };
    ASSERT_TRUE(grid.FillRange(0, 0xFFFFF, 0x5A));
    // The fill pauses once per 64 words of four bytes: 0x100000 bytes are 262144 words, hence 4096
    // pauses.
    EXPECT_EQ(w.host.events_processed, 0x100000 / 4 / 64);
    EXPECT_EQ(nested_fills, 0);
    EXPECT_EQ(nested_copies, 1) << "a copy may run inside a fill";
    EXPECT_FALSE(w.image.range_operation_running());

    w.host.events_processed = 0;
    // This one-byte copy would be valid on its own, so its refusal comes from the copy already
    // running.
    w.host.on_process_events = [&] { EXPECT_FALSE(grid.CopyRange(0, 0, 0x80000)); };
    ASSERT_TRUE(grid.CopyRange(0, 0xFFF, 0x1000));
    // Copy and move pause once per 256 bytes, giving 16 pauses here and 4 for the move below.
    EXPECT_EQ(w.host.events_processed, 0x1000 / 256);
    w.host.events_processed = 0;
    w.host.on_process_events = [&] { EXPECT_FALSE(grid.MoveRange(0, 0, 0x80000)); };
    ASSERT_TRUE(grid.MoveRange(0, 0x3FF, 0x1000));
    EXPECT_EQ(w.host.events_processed, 0x400 / 256);
}

TEST(HexGridModel, AFailureWhileTheWindowRunsEndsTheOperationCleanly)
{
    ImageWorld w;
    HexGridModel& grid = w.image.grid();
    w.bytes()[0x300] = 0x77;
    w.host.on_process_events = [] { throw std::runtime_error("window gone wrong"); };
    // The first pause comes after 64 words, so 0x00..0xFF are filled when the exception strikes
    // and 0x100 is not. That also leaves the 0x77 at 0x300 in place for the copy, which carries it
    // to 0x700, well beyond its own first pause, yet still answers false.
    EXPECT_FALSE(grid.FillRange(0, 0x7FF, 0x22));
    EXPECT_FALSE(grid.fill_busy());
    EXPECT_EQ(w.bytes()[0xFF], 0x22);
    EXPECT_EQ(w.bytes()[0x100], 0) << "the words after the failure are skipped";
    EXPECT_FALSE(grid.CopyRange(0, 0x3FF, 0x400));
    EXPECT_FALSE(grid.copy_busy());
    EXPECT_EQ(w.bytes()[0x700], 0x77) << "the copy goes on after the failure";

    // The window closed and took the image with it.
    w.host.on_process_events = [&] { w.state.image_buffer.release(); };
    EXPECT_FALSE(grid.FillRange(0, 0xFFFFF, 0x33));
    // Without a new buffer the move would have no image from the start, and its refusal would say
    // nothing about losing one midway.
    w.state.image_buffer.create();
    w.host.on_process_events = [&] { w.state.image_buffer.release(); };
    EXPECT_FALSE(grid.MoveRange(0, 0xFFF, 0x1000));
    EXPECT_FALSE(grid.any_busy());
}

TEST(HexGridModel, ByteAccessAddsTheOffsetAndKeepsTheViewCurrent)
{
    ImageWorld w;
    HexGridModel& grid = w.image.grid();
    EXPECT_EQ(grid.row_count(), 65536);
    grid.SetStream(nullptr);
    ASSERT_FALSE(grid.view_stale());
    // Loads the view's window while address 1 still holds 0; otherwise the later lookups could not
    // reveal an outdated cache.
    EXPECT_EQ(grid.view()->Lookup(1, 1).data[0], 0);

    grid.Offset = 0x100;
    grid.SetByte(1, 0x41);
    EXPECT_EQ(w.bytes()[0x101], 0x41);
    EXPECT_EQ(grid.GetByte(1), 0x41);
    EXPECT_EQ(grid.GetByte(-0x100 + 0x101), 0x41);
    grid.Offset = 0;
    grid.SetByte(1, 0x42);
    EXPECT_EQ(grid.view()->Lookup(1, 1).data[0], 0x42) << "no write may leave the view stale";
    // View addresses take no offset: the byte set at 1 with offset 0x100 is found at 0x101.
    EXPECT_EQ(grid.view()->Lookup(0x101, 1).data[0], 0x41);

    grid.SetStream(nullptr);
    EXPECT_FALSE(grid.view_stale()) << "a new binding starts clean";
    EXPECT_EQ(grid.view()->Lookup(0x10, 1).data[0], 0);
    ASSERT_TRUE(grid.FillRange(0x10, 0x10, 0x99));
    // The fill marks the view stale, and fetching it through view() on the next line brings the
    // new byte.
    EXPECT_TRUE(grid.view_stale());
    EXPECT_EQ(grid.view()->Lookup(0x10, 1).data[0], 0x99);
}

TEST(HexGridModel, ViewWindowServesWholeRowsAndNothingOutside)
{
    core::MemoryStream s;
    // The length is 0x8000 plus one row of 16, and each byte holds the low part of its address, so
    // the byte at 0x7FFF must read 0xFF.
    s.bytes.resize(0x8010);
    for (std::size_t i = 0; i < s.bytes.size(); ++i)
        s.bytes[i] = static_cast<std::uint8_t>(i);
    ViewCache cache(s);
    // A row straddling the end of the first window is fetched whole.
    const auto row = cache.Lookup(0x7FF0, 16);
    ASSERT_EQ(row.count, 16u);
    EXPECT_EQ(row.data[15], 0xFF);
    EXPECT_EQ(cache.Lookup(0x8000, 16).count, 16u);
    EXPECT_EQ(cache.Lookup(0x8008, 16).count, 8u) << "the stream ends there";
    EXPECT_EQ(cache.Lookup(0x8010, 1).count, 0u);
    EXPECT_EQ(cache.Lookup(-1, 1).count, 0u);
    // Refused for its length, since the stream holds more than 16384 bytes from here.
    EXPECT_EQ(cache.Lookup(0, 16384).count, 0u);

    testkit::ScriptedHost host;
    HexGridModel grid(host);
    s.bytes.resize(17);
    grid.SetStream(&s);
    // A row has 16 bytes and a started row counts, so 17 bytes need two.
    EXPECT_EQ(grid.row_count(), 2);
}

TEST(HexGridModel, GotoCellFollowsTheAddress)
{
    ImageWorld w;
    const auto cell = w.image.grid().goto_cell(0x12345);
    ASSERT_TRUE(cell);
    // The row is the address divided by 16. The column is the last hex digit plus one, so 5 lands
    // in column 6.
    EXPECT_EQ(cell->row, 0x1234);
    EXPECT_EQ(cell->column, 6);
    EXPECT_FALSE(w.image.grid().goto_cell(0x100000));
    EXPECT_FALSE(w.image.grid().goto_cell(-1));
}

TEST(HexGridModel, ACellEditStoresAtTheStreamPositionWithoutTheOffset)
{
    ImageWorld w;
    HexGridModel& grid = w.image.grid();
    grid.Offset = 0x100;
    // Position 34 is byte 2 of the row starting at 32. Unlike SetByte, this call leaves the offset
    // out, because a cell already stands for a stream position.
    EXPECT_TRUE(grid.put_view_byte(34, 0xFF));
    EXPECT_EQ(w.bytes()[34], 0xFF);
    EXPECT_EQ(w.bytes()[34 + 0x100], 0x00);
    EXPECT_TRUE(grid.view_stale());
    EXPECT_EQ(grid.view()->Lookup(32, 16).data[2], 0xFF);
    EXPECT_FALSE(grid.put_view_byte(0x100000, 1));
    EXPECT_FALSE(grid.put_view_byte(-1, 1));
    EXPECT_EQ(grid.stream_size(), 0x100000u);
}

}  // namespace
}  // namespace brennix::buffer
