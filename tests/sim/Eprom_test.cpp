/*
 * Programs, reads and overstresses simulated EPROMs through the board's control words and checks
 * both the bytes and the event log. A pattern holds the control words of one pinout, and the rig
 * merges address bits into them, holds a pulse for a given virtual time and reads the byte back.
 * Repeating such pulses until the byte verifies gives the programming loop that several tests
 * build on. The rig is separate from the test fixture, so a test can also create fresh boards of
 * its own.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <vector>

#include "BoardDriver.h"
#include "core/Clock.h"
#include "sim/Board.h"

using namespace std::chrono_literals;
using brennix::core::VirtualClock;
using namespace brennix::sim;
using namespace brennix::sim::testing;

namespace {

// The control lines of one EPROM pinout, without the address bits.
struct Pattern {
    // Pulse and verify are single steps from idle: for the 2764, 0x82 to 0x02 drops bit 7 (/PGM)
    // and 0x82 to 0x80 drops bit 1 (/OE). The second byte stays 0x52 throughout, so the
    // programming voltage is not switched between pulse and verify.
    Word read, idle, program, verify;
};
// 2764 at 21 V on pin 1, /PGM on pin 27.
constexpr Pattern p2764{{0x80, 0x02}, {0x82, 0x52}, {0x02, 0x52}, {0x80, 0x52}};
// 2764A: the same at 12.5 V.
constexpr Pattern p2764a{{0x80, 0x02}, {0x82, 0x32}, {0x02, 0x32}, {0x80, 0x32}};
// 27256: /CE pulse with 12.5 V on pin 1, verify with /CE high and /OE low.
constexpr Pattern p27256{{0x00, 0x02}, {0x03, 0x32}, {0x02, 0x32}, {0x01, 0x32}};

struct Rig {
    VirtualClock clock;
    Board board{clock};
    BoardDriver drv{board};

    // The returned reference is for the chip just inserted; a test that inserts again has to take
    // the new one from the board.
    Chip& insert(std::string_view part, ChipOptions options = {})
    {
        board.insert(make_chip(part, options));
        return *board.chip();
    }

    // The pattern's words carry no address bits, so the same pattern serves any address.
    Word at(std::uint32_t a, Word w) const { return address_word(a, w.ic4, w.ic5); }

    std::uint8_t read(std::uint32_t a, const Pattern& p)
    {
        // The latch has to let go of the data lines before the chip's outputs come on.
        drv.drive(false);
        address_and_word(drv, a, at(a, p.read));
        return drv.shift_in();
    }

    // One pulse of `length` and the verify read after it.
    std::uint8_t pulse(std::uint32_t a, std::uint8_t data, const Pattern& p, brennix::core::Clock::Duration length)
    {
        // Address and voltage are set up in the idle state, so the program word changes nothing
        // but the pulse line.
        address_and_word(drv, a, at(a, p.idle));
        drv.shift(data, BoardDriver::ic2_clock);
        drv.drive(true);
        hold_word(drv, clock, at(a, p.program), length, at(a, p.idle));
        // Released before the verify word lowers /OE; otherwise the latch and the chip would drive
        // the lines together.
        drv.drive(false);
        drv.control(at(a, p.verify).ic4, at(a, p.verify).ic5);
        return drv.shift_in();
    }

    // 1 ms pulses until the byte verifies; the number of pulses, 0 if never.
    int program_intelligent(std::uint32_t a, std::uint8_t data, const Pattern& p, int max_pulses)
    {
        // The comparison is exact, so data that asks for a 1 where the cell already holds 0 uses
        // up all pulses and gives 0.
        for (int n = 1; n <= max_pulses; ++n)
            if (pulse(a, data, p, 1ms) == data)
                return n;
        return 0;
    }
};

struct EpromTest : ::testing::Test, Rig {};

}  // namespace

TEST_F(EpromTest, PulsesOnlyPullBitsFromOneToZero)
{
    struct Case {
        std::uint8_t before, data, after;
    };
    auto& chip = insert("2764");
    // The last value is before AND data: 0xF0 with 0x0F leaves 0x00, and 0x3C with 0xFF stays
    // 0x3C.
    const std::vector<Case> cases{
        {0xFF, 0xA5, 0xA5}, {0xF0, 0x0F, 0x00}, {0x00, 0xFF, 0x00}, {0x3C, 0xFF, 0x3C}, {0x81, 0x7E, 0x00}};
    std::vector<std::uint8_t> image;
    for (const auto& c : cases)
        image.push_back(c.before);
    chip.load(image);
    for (std::uint32_t a = 0; a < cases.size(); ++a) {
        // A fixed eight pulses instead of the verify loop, because cases such as 0xF0 with 0x0F
        // can never read back as their data.
        for (int i = 0; i < 8; ++i)
            pulse(a, cases[a].data, p2764, 1ms);
        EXPECT_EQ(read(a, p2764), cases[a].after) << a;
    }
    EXPECT_EQ(board.events().count(HardwareEventKind::short_pulse), 0u);
}

TEST_F(EpromTest, TooLittlePulseTimeLeavesTheByteUnprogrammed)
{
    insert("2764");
    EXPECT_EQ(pulse(0x10, 0x00, p2764, 100us), 0xFF);
    EXPECT_EQ(board.events().count(HardwareEventKind::short_pulse), 1u);
    // Pulse time adds up: enough short pulses program the byte after all.
    int pulses = 1;
    // The pulse runs before the limit is tested, and the one that succeeds is not counted. A
    // result above 1 therefore means that at least three pulses were needed in all; a byte that
    // never programs ends at 100.
    while (pulse(0x10, 0x00, p2764, 100us) != 0x00 && pulses < 100)
        ++pulses;
    EXPECT_GT(pulses, 1);
    EXPECT_LT(pulses, 100);
    EXPECT_EQ(read(0x10, p2764), 0x00);
}

TEST_F(EpromTest, SomeBytesNeedSeveralPulsesReproduciblyPerSeed)
{
    // A new rig for each call keeps earlier pulses out of the result, so two calls with one seed
    // can be compared.
    const auto pulses_per_byte = [](std::uint64_t seed) {
        Rig t;
        t.insert("27256", {.seed = seed});
        std::vector<int> counts;
        for (std::uint32_t a = 0; a < 256; ++a)
            counts.push_back(t.program_intelligent(a, 0x00, p27256, 25));
        return counts;
    };
    const auto counts = pulses_per_byte(7);
    std::map<int, int> histogram;
    for (int n : counts)
        ++histogram[n];
    // Key 0 stands for bytes that ran out of pulses. count() looks without inserting, where
    // operator[] would add the key and change what count() finds.
    EXPECT_EQ(histogram.count(0), 0u) << "every byte programs";
    EXPECT_GT(histogram[1], 128) << "most bytes take one pulse";
    EXPECT_GT(256 - histogram[1], 5) << "some need more";
    // The map is sorted, so its last key is the highest pulse count any byte took.
    EXPECT_LE(histogram.rbegin()->first, 6);

    // Compares the counts address by address, not just their distribution.
    EXPECT_EQ(pulses_per_byte(7), counts);
    EXPECT_NE(pulses_per_byte(8), counts);
}

TEST_F(EpromTest, WeakCellsNeverProgram)
{
    insert("27256", {.seed = 3, .weak_cell_fraction = 0.01});
    int failed = 0;
    for (std::uint32_t a = 0; a < 128; ++a) {
        // Adds 1 for a byte that did not reach 0x00 within 50 pulses.
        failed += program_intelligent(a, 0x00, p27256, 50) == 0;
        // What the chip names as weak is exactly what stayed 1.
        EXPECT_EQ(read(a, p27256), board.chip()->weak_bits(a)) << "address " << a;
    }
    EXPECT_GT(failed, 0);
    EXPECT_LT(failed, 40);
    // With the same seed but no weak fraction given, no bit may be reported weak.
    insert("27256", {.seed = 3});
    for (std::uint32_t a = 0; a < 128; ++a)
        EXPECT_EQ(board.chip()->weak_bits(a), 0) << "address " << a;
}

TEST_F(EpromTest, OverVoltageDamagesAndReadsTurnUnreliable)
{
    auto& chip = insert("2764A");
    chip.load(std::vector<std::uint8_t>(16, 0x5A));
    EXPECT_EQ(read(3, p2764a), 0x5A);
    pulse(0, 0x00, p2764, 1ms);  // the 2764's 21 V
    EXPECT_TRUE(chip.damaged());
    // Idle, program and verify words all carry the excess voltage, yet the damage is logged once.
    EXPECT_EQ(board.events().count(HardwareEventKind::overvoltage_damage), 1u);

    std::set<std::uint8_t> seen;
    // Address 3 was never pulsed, so differing reads there show that the damage affects the whole
    // part.
    for (int i = 0; i < 32; ++i)
        seen.insert(read(3, p2764a));
    EXPECT_GT(seen.size(), 1u);
}

TEST_F(EpromTest, ProgrammingVoltageOnAnAddressPinIsRecordedAndDamages)
{
    auto& chip = insert("27256");
    drv.control(0x00, 0x2A);  // 12.5 V routed onto pin 23, the 27256's A11
    const auto events = board.events().events();
    // Must stop the test on a mismatch, as both entries are indexed below. The wrong pin is logged
    // before the damage it causes.
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].kind, HardwareEventKind::vpp_on_wrong_pin);
    EXPECT_EQ(events[0].pin, 23);
    EXPECT_EQ(events[0].volts, 12.5f);
    EXPECT_EQ(events[1].kind, HardwareEventKind::overvoltage_damage);
    EXPECT_TRUE(chip.damaged());

    // Pin 1 is outside a 24-pin part: nothing there can hurt it.
    insert("2716");
    // Cleared after the insert, so the entries from the 27256 don't count against the 2716.
    board.events().clear();
    drv.control(0x00, 0x92);  // 25 V onto pin 1
    EXPECT_TRUE(board.events().events().empty());
    EXPECT_FALSE(board.chip()->damaged());
}

TEST_F(EpromTest, UvLightErasesEveryByte)
{
    auto& chip = insert("2764");
    // Stores 0x00, 0x11, 0x22 and 0x33, so address 2 holds 0x22 until the erase.
    for (std::uint32_t a = 0; a < 4; ++a)
        program_intelligent(a, static_cast<std::uint8_t>(a * 0x11), p2764, 25);
    EXPECT_EQ(read(2, p2764), 0x22);
    chip.uv_erase();
    EXPECT_TRUE(std::all_of(chip.contents().begin(), chip.contents().end(), [](auto b) { return b == 0xFF; }));
    EXPECT_EQ(read(2, p2764), 0xFF);
}

TEST_F(EpromTest, EveryPulseIsLoggedWithAddressLengthAndVoltage)
{
    insert("2764");
    pulse(0x1234, 0x5A, p2764, 1ms);
    pulse(0x1FFF, 0x00, p2764, 5ms);
    const auto pulses = board.events().pulses();
    ASSERT_EQ(pulses.size(), 2u);
    EXPECT_EQ(pulses[0].kind, PulseKind::program);
    EXPECT_EQ(pulses[0].address, 0x1234u);
    EXPECT_EQ(pulses[0].data, 0x5A);
    EXPECT_EQ(pulses[0].volts, 21.0f);
    // The pulse ends at the strobe of the next word, some 50 register accesses later.
    EXPECT_GT(pulses[0].length_ms(), 1.0);
    EXPECT_LT(pulses[0].length_ms(), 1.1);
    // Address 0x1FFF is the last byte of the 8 KB part. The overhead stays below 0.1 ms for the
    // longer pulse too, so it does not grow with the length.
    EXPECT_EQ(pulses[1].address, 0x1FFFu);
    EXPECT_GT(pulses[1].length_ms(), 5.0);
    EXPECT_LT(pulses[1].length_ms(), 5.1);
}

TEST_F(EpromTest, LatchAndChipDrivingTogetherIsContention)
{
    auto& chip = insert("2764");
    chip.load(std::vector<std::uint8_t>{0x0F});
    address_and_word(drv, 0, at(0, p2764.read));
    EXPECT_EQ(board.data_lines(), 0x0F);
    // 0xF0 is the complement of the chip's 0x0F, so the two sides disagree on all eight lines.
    drv.shift(0xF0, BoardDriver::ic2_clock);
    drv.strobe();
    drv.drive(true);
    EXPECT_TRUE(board.contention());
    // Releasing and driving again while the chip still outputs starts a second contention. The log
    // counts such starts, while contention() tells the present state.
    drv.drive(false);
    drv.drive(true);
    drv.control(at(0, p2764.idle).ic4, at(0, p2764.idle).ic5);  // chip outputs off
    EXPECT_FALSE(board.contention());
    EXPECT_EQ(board.data_lines(), 0xF0);
    EXPECT_EQ(board.events().count(HardwareEventKind::bus_contention), 2u);
}

TEST_F(EpromTest, A24PinPartWithoutPin26IsUnpowered)
{
    auto& chip = insert("2716");
    chip.load(std::vector<std::uint8_t>{0x42});
    drv.control(0x00, 0x02);
    EXPECT_EQ(chip.mode(), ChipMode::read);
    EXPECT_EQ(board.data_lines(), 0x42);
    drv.control(0x40, 0x02);  // pin 26 switched off: no supply
    EXPECT_EQ(chip.mode(), ChipMode::unpowered);
    // Lines that nobody drives read as 1.
    EXPECT_EQ(board.data_lines(), 0xFF);
}

TEST_F(EpromTest, PagedPartsTakeTheirPageFromAWriteToPin27)
{
    auto& chip = insert("27513");
    std::vector<std::uint8_t> image(0x10000);
    // Shifting by 14 splits the 64 KB into four pages of 16 KB, numbered 0 to 3.
    for (std::size_t i = 0; i < image.size(); ++i)
        image[i] = static_cast<std::uint8_t>(i >> 14);  // the page number
    chip.load(image);
    // /WE (pin 27) low with /CE low and /OE high loads the page from D0-D1.
    const Pattern paged{{0x80, 0x02}, {}, {}, {}};
    EXPECT_EQ(read(0x0123, paged), 0);
    drv.shift(0x02, BoardDriver::ic2_clock);
    drv.drive(true);
    drv.control(0x02, 0x02);
    // Raising /WE, /CE and /OE ends the page write. The same address 0x0123 then reads from image
    // offset 0x8123, which holds 2.
    drv.control(0x83, 0x02);
    EXPECT_EQ(read(0x0123, paged), 2);
}
