/*
 * Reads simulated chips through the board's registers alone and compares the result with the image
 * loaded into them. Each byte takes a counter move, a control word with its strobe, and eight bits
 * shifted in.
 */
#include <gtest/gtest.h>

#include <numeric>
#include <vector>

#include "BoardDriver.h"
#include "core/Clock.h"
#include "sim/Board.h"

using brennix::core::VirtualClock;
using namespace brennix::sim;
using namespace brennix::sim::testing;

namespace {

// The shifted terms make 256-byte pages differ, so a wrong upper address line shows: offset 0
// gives 00, 0x100 gives 01, 0x2000 gives 21.
std::vector<std::uint8_t> pattern(std::size_t n)
{
    std::vector<std::uint8_t> bytes(n);
    for (std::size_t i = 0; i < n; ++i)
        bytes[i] = static_cast<std::uint8_t>((i * 37u) ^ (i >> 8) ^ (i >> 13));
    return bytes;
}

// Reads the whole chip in address order, stepping the counter once per byte.
std::vector<std::uint8_t> read_all(BoardDriver& drv, std::size_t size, std::uint8_t ic4_read,
                                   std::uint8_t ic5_read)
{
    std::vector<std::uint8_t> out(size);
    drv.drive(false);
    drv.counter_reset();
    for (std::uint32_t a = 0; a < size; ++a) {
        // The counter supplies A0-A9 only, so it restarts every 1024 bytes while address_word
        // carries the rest.
        if (a % 1024 == 0)
            drv.counter_reset();
        else
            drv.counter_step();
        const Word w = address_word(a, ic4_read, ic5_read);
        // Needed for every byte, even with the word unchanged: its strobe loads the read-back
        // register that shift_in empties.
        drv.control(w.ic4, w.ic5);
        out[a] = drv.shift_in();
    }
    return out;
}

}  // namespace

TEST(ChipReading, ContentsComeBackThroughTheRegisters)
{
    struct Case {
        const char* part;
        std::uint8_t ic4, ic5;  // /CE and /OE low, plus what the pinout needs high
    };
    // 0x80 holds pin 27 high. On the 27256 and 27C512 that pin is A14, so address_word must drive
    // it alone.
    for (const Case c : {Case{"2764", 0x80, 0x02}, Case{"27256", 0x00, 0x02},
                         Case{"27C512", 0x00, 0x02}, Case{"28C64", 0x80, 0x02}}) {
        SCOPED_TRACE(c.part);
        VirtualClock clock;
        Board board{clock};
        BoardDriver drv{board};
        auto chip = make_chip(c.part);
        ASSERT_TRUE(chip);
        const auto image = pattern(chip->contents().size());
        chip->load(image);
        board.insert(std::move(chip));

        EXPECT_EQ(read_all(drv, image.size(), c.ic4, c.ic5), image);
        EXPECT_EQ(board.events().events().size(), 0u);
    }
}

TEST(ChipReading, AnEmptySocketReadsFF)
{
    VirtualClock clock;
    Board board{clock};
    BoardDriver drv{board};
    const auto bytes = read_all(drv, 64, 0x80, 0x02);
    EXPECT_EQ(bytes, std::vector<std::uint8_t>(64, 0xFF));
}
