/*
 * Sends command sequences to a simulated flash over the board's registers and checks its erase,
 * program and status answers. Each command is a series of bus writes, built from an address, a
 * byte and the row layout that decides which address lines reach the chip. The tests use a 32 KB
 * part made up for a pinout that carries the command addresses, and a last one shows a real row
 * that does not. Reads move the virtual clock as well, so polling alone can bring an erase to its
 * end.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "BoardDriver.h"
#include "RowWords.h"
#include "core/Clock.h"
#include "sim/Board.h"
#include "sim/ChipCatalog.h"
#include "sim/Flash.h"

using namespace std::chrono_literals;
using brennix::core::VirtualClock;
using namespace brennix::sim;
using namespace brennix::sim::testing;

namespace {

using enum Signal;

// A 32 KB flash on the 28C256's pinout (A14 on pin 1, /WE on pin 27), so the
// board reaches every line the command addresses need.
constexpr std::array flash28{a14, a12, a7, a6, a5, a4, a3, a2, a1, a0, d0, d1, d2, gnd,
                             d3, d4, d5, d6, d7, ce, a10, oe, a11, a9, a8, a13, we, vcc};
// The erase test measures the 20 ms busy time, and the size has to match the bytes that insert()
// loads.
constexpr PartInfo flash32k{.part = "FLASH32K", .row_name = "", .family = ChipFamily::flash,
                            .pinout = flash28, .size = 0x8000, .style = EpromStyle::ce_pulse,
                            .vpp = 0.0f, .vpp_max = 0.0f, .min_pulse_ms = 0.0, .cell_ms = 0.0,
                            .page_bits = 0, .busy = 20ms};

// The 28C256 row's address layout fits this pinout.
constexpr std::uint8_t layout = 21;

struct FlashTest : ::testing::Test {
    VirtualClock clock;
    Board board{clock};
    BoardDriver drv{board};

    Chip& insert(ChipOptions options = {})
    {
        board.insert(std::make_unique<Flash>(flash32k, options));
        // 0x3C differs from the erased 0xFF and has both 0 and 1 bits, so an unwanted erase or
        // program shows.
        board.chip()->load(std::vector<std::uint8_t>(0x8000, 0x3C));
        return *board.chip();
    }

    void apply(std::uint8_t t, std::uint32_t a, std::uint8_t h, std::uint8_t l)
    {
        const Word w = row_word(t, static_cast<std::int32_t>(a), h, l);
        drv.control(w.ic4, w.ic5);
    }

    // /WE low then high with /CE low, as a bus write cycle.
    void bus_write(std::uint32_t a, std::uint8_t v, std::uint8_t t = layout)
    {
        drv.low_address(a);
        drv.shift(v, BoardDriver::ic2_clock);
        drv.drive(true);
        // Bit 7 is /WE: 0x02 pulls it low with /CE low and /OE high, and 0x82 raises it again.
        // Address and data stay put across both words, as the chip needs them for the whole cycle.
        apply(t, a, 0x02, 0x02);
        apply(t, a, 0x82, 0x02);
        drv.drive(false);
    }

    void send(const std::vector<std::pair<std::uint32_t, std::uint8_t>>& cycles, std::uint8_t t = layout)
    {
        for (const auto& [a, v] : cycles)
            bus_write(a, v, t);
    }

    std::uint8_t read(std::uint32_t a, std::uint8_t t = layout)
    {
        drv.drive(false);
        drv.low_address(a);
        // 0x83 takes /CE and /OE high before 0x80 lowers them, so repeated reads of one address
        // are separate accesses and the toggle bit can change between them.
        apply(t, a, 0x83, 0x02);
        apply(t, a, 0x80, 0x02);
        return drv.shift_in();
    }

    static inline const std::vector<std::pair<std::uint32_t, std::uint8_t>> chip_erase{
        {0x5555, 0xAA}, {0x2AAA, 0x55}, {0x5555, 0x80}, {0x5555, 0xAA}, {0x2AAA, 0x55}, {0x5555, 0x10}};
};

}  // namespace

TEST_F(FlashTest, ChipEraseReportsThroughDataPollingUntilItsTimeIsUp)
{
    auto& chip = insert();
    send(chip_erase);
    const auto started = clock.now();

    std::uint8_t v = read(0);
    EXPECT_EQ(v & 0x80, 0x00);
    std::uint8_t previous = v;
    int polls = 1;
    // No elapse here: the register accesses of the reads advance the clock. The poll limit keeps
    // an erase that never ends from hanging the test.
    while (!(v & 0x80) && polls < 10000) {
        v = read(0);
        // The read that ends the loop returns stored data, not status, so the toggle rule does not
        // apply to it.
        if (!(v & 0x80)) {
            EXPECT_EQ((v ^ previous) & 0x40, 0x40) << "toggle bit";
        }
        previous = v;
        ++polls;
    }
    EXPECT_EQ(v, 0xFF);
    EXPECT_GE(clock.now() - started, 20ms);
    EXPECT_LT(clock.now() - started, 21ms);
    EXPECT_GT(polls, 10);
    EXPECT_EQ(read(0x7FFF), 0xFF);
    EXPECT_TRUE(std::all_of(chip.contents().begin(), chip.contents().end(), [](auto b) { return b == 0xFF; }));
    // One logged write for each of the six command cycles; the polling adds none.
    EXPECT_EQ(board.events().count(PulseKind::write), 6u);
}

TEST_F(FlashTest, AnyWrongCycleReturnsTheStateMachineToRead)
{
    using Cycles = std::vector<std::pair<std::uint32_t, std::uint8_t>>;
    // In order: second address off by one, last address without A14 (0x1555 for 0x5555), a reset
    // byte as the fourth cycle, last cycle left out, second cycle left out.
    const std::vector<Cycles> broken{
        {{0x5555, 0xAA}, {0x2AAB, 0x55}, {0x5555, 0x80}, {0x5555, 0xAA}, {0x2AAA, 0x55}, {0x5555, 0x10}},
        {{0x5555, 0xAA}, {0x2AAA, 0x55}, {0x5555, 0x80}, {0x5555, 0xAA}, {0x2AAA, 0x55}, {0x1555, 0x10}},
        {{0x5555, 0xAA}, {0x2AAA, 0x55}, {0x5555, 0x80}, {0x5555, 0xF0}, {0x2AAA, 0x55}, {0x5555, 0x10}},
        {{0x5555, 0xAA}, {0x2AAA, 0x55}, {0x5555, 0x80}, {0x5555, 0xAA}, {0x2AAA, 0x55}},
        {{0x5555, 0xAA}, {0x5555, 0x80}, {0x5555, 0xAA}, {0x2AAA, 0x55}, {0x5555, 0x10}},
    };
    insert();
    for (std::size_t i = 0; i < broken.size(); ++i) {
        SCOPED_TRACE(i);
        send(broken[i]);
        bus_write(0, 0xF0);  // reset, in case the sequence was left half done
        EXPECT_EQ(read(0), 0x3C);
        // Well past the 20 ms an erase takes, so one started by mistake would have changed the
        // byte to 0xFF.
        clock.elapse(50ms);
        EXPECT_EQ(read(0x10), 0x3C);
    }
}

TEST_F(FlashTest, ByteProgramOnlyClearsBits)
{
    insert();
    send({{0x5555, 0xAA}, {0x2AAA, 0x55}, {0x5555, 0xA0}, {0x0400, 0xC3}});
    // 0x3C and 0xC3 share no 1 bit, so the result is 0x00; the neighbouring byte must keep its
    // value.
    EXPECT_EQ(read(0x0400), 0x3C & 0xC3);
    EXPECT_EQ(read(0x0401), 0x3C);
}

TEST_F(FlashTest, AnEraseThatNeverFinishesKeepsDq7Low)
{
    auto& chip = insert({.erase_never_finishes = true});
    send(chip_erase);
    // Ten seconds are 500 times the part's busy time.
    clock.sleep_ms(10'000);
    EXPECT_EQ(read(0) & 0x80, 0x00);
    bus_write(0, 0xF0);  // not even a reset ends it
    EXPECT_EQ(read(0) & 0x80, 0x00);
    EXPECT_EQ(chip.contents()[0], 0x3C);
}

// Through the 32-pin adapter the row layout for the 29EE010 carries neither
// A10 nor A14: 0x5555 arrives as 0x1155 and the chip stays in read mode.
TEST_F(FlashTest, The29EE010RowCannotReachTheCommandAddresses)
{
    board.insert(make_chip("29EE010"));
    board.chip()->load(std::vector<std::uint8_t>(0x100, 0x3C));
    bus_write(0x5555, 0xAA, 24);
    // In row_word, layout 24 masks out bit 3 of the high byte, which is A10, and puts A15 rather
    // than A14 in the low byte: 0x5555 less 0x4400 is 0x1155.
    ASSERT_EQ(board.events().pulses().size(), 1u);
    EXPECT_EQ(board.events().pulses()[0].address, 0x1155u);

    send(chip_erase, 24);
    clock.elapse(50ms);
    EXPECT_EQ(read(0, 24), 0x3C);
}
