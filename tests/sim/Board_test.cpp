#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "BoardDriver.h"
#include "core/Clock.h"
#include "sim/Board.h"

using namespace std::chrono_literals;
using brennix::core::VirtualClock;
using namespace brennix::sim;
using brennix::sim::testing::BoardDriver;

namespace {

struct BoardTest : ::testing::Test {
    VirtualClock clock;
    Board board{clock};
    BoardDriver drv{board};
};

}  // namespace

TEST_F(BoardTest, ShiftedBitsReachTheOutputsMsbFirstAndOnlyAtTheStrobe)
{
    struct Case {
        ShiftRegister reg;
        std::uint8_t clock;
    };
    for (const Case c : {Case{ShiftRegister::ic2, BoardDriver::ic2_clock},
                         Case{ShiftRegister::ic4, BoardDriver::ic4_clock},
                         Case{ShiftRegister::ic5, BoardDriver::ic5_clock}}) {
        for (std::uint8_t value : {0x01, 0x80, 0xA5, 0x3C}) {
            SCOPED_TRACE(::testing::Message() << "register " << int(c.reg) << " value " << int(value));
            const std::uint8_t before = board.outputs(c.reg);
            drv.shift(value, c.clock);
            EXPECT_EQ(board.shift_stage(c.reg), value);  // first bit shifted sits on Q8
            EXPECT_EQ(board.outputs(c.reg), before);
            drv.strobe();
            EXPECT_EQ(board.outputs(c.reg), value);
        }
    }
}

TEST_F(BoardTest, ASerialBitWrittenTogetherWithTheClockEdgeComesTooLate)
{
    drv.put(0x00);
    drv.put(BoardDriver::serial | BoardDriver::ic4_clock);
    drv.put(BoardDriver::serial);
    EXPECT_EQ(board.shift_stage(ShiftRegister::ic4) & 0x01, 0x00);
    drv.put(BoardDriver::serial | BoardDriver::ic4_clock);
    EXPECT_EQ(board.shift_stage(ShiftRegister::ic4) & 0x01, 0x01);
}

TEST_F(BoardTest, OneStrobeLatchesAllThreeRegistersAndThePinsFollow)
{
    drv.shift(0x5A, BoardDriver::ic2_clock);
    drv.shift(0x20, BoardDriver::ic4_clock);  // A12 high
    drv.shift(0x03, BoardDriver::ic5_clock);  // A15 high, LED on
    EXPECT_EQ(board.pin_volts(2), 0.0f);
    EXPECT_FALSE(board.led());

    drv.strobe();
    EXPECT_EQ(board.outputs(ShiftRegister::ic2), 0x5A);
    EXPECT_EQ(board.outputs(ShiftRegister::ic4), 0x20);
    EXPECT_EQ(board.outputs(ShiftRegister::ic5), 0x03);
    EXPECT_EQ(board.pin_volts(2), 5.0f);
    EXPECT_EQ(board.pin_volts(1), 5.0f);
    EXPECT_TRUE(board.led());
    // The latch reaches the data lines only with data drive on.
    EXPECT_EQ(board.data_lines(), 0xFF);
    drv.drive(true);
    EXPECT_EQ(board.data_lines(), 0x5A);
}

TEST_F(BoardTest, OutputsFollowTheStagesWhileTheStrobeIsHigh)
{
    board.write(board.base() + 2, 0x01);
    drv.shift(0x81, BoardDriver::ic4_clock);
    EXPECT_EQ(board.outputs(ShiftRegister::ic4), 0x81);
    board.write(board.base() + 2, 0x00);
    drv.shift(0x00, BoardDriver::ic4_clock);
    EXPECT_EQ(board.outputs(ShiftRegister::ic4), 0x81);
}

TEST_F(BoardTest, CounterStepsOncePerClockPulseAndClearsOnReset)
{
    for (int i = 0; i < 5; ++i)
        drv.counter_step();
    EXPECT_EQ(board.counter(), 5);
    // A0 on pin 10, A2 on pin 8.
    EXPECT_EQ(board.pin_volts(10), 5.0f);
    EXPECT_EQ(board.pin_volts(9), 0.0f);
    EXPECT_EQ(board.pin_volts(8), 5.0f);

    // A pulse is a step whichever level the clock line rests at.
    drv.put(static_cast<std::uint8_t>(drv.lines() | BoardDriver::counter_clock));
    EXPECT_EQ(board.counter(), 5);
    drv.counter_step();
    EXPECT_EQ(board.counter(), 6);

    drv.counter_reset();
    EXPECT_EQ(board.counter(), 0);
    EXPECT_EQ(board.pin_volts(8), 0.0f);

    // While reset is held the clock does nothing.
    drv.put(static_cast<std::uint8_t>(drv.lines() | BoardDriver::counter_reset_line));
    drv.counter_step();
    EXPECT_EQ(board.counter(), 0);
    drv.put(static_cast<std::uint8_t>(drv.lines() & ~BoardDriver::counter_reset_line));

    for (int i = 0; i < 1025; ++i)
        drv.counter_step();
    EXPECT_EQ(board.low_address(), 1);  // A0-A9 only: Q11 and Q12 are not wired
    EXPECT_EQ(board.pin_volts(24), 0.0f);  // A9
}

TEST_F(BoardTest, ReadBackLoadsWhileTheStrobeIsHighAndShowsD7First)
{
    drv.shift(0x96, BoardDriver::ic2_clock);
    drv.strobe();
    drv.drive(true);
    // No strobe since the lines changed: the register still holds what it
    // loaded before (the undriven lines, all high).
    EXPECT_EQ(drv.shift_in(), 0xFF);

    drv.strobe();
    EXPECT_EQ(board.readback_register(), 0x96);
    EXPECT_EQ(board.status_register() & 0x80, 0x80);
    EXPECT_EQ(drv.shift_in(), 0x96);
    // Eight clocks later only the grounded serial input is left.
    EXPECT_EQ(board.readback_register(), 0x00);

    // Read clocks while the strobe is high do not shift: the load wins.
    board.write(board.base() + 2, 0x01);
    drv.put(static_cast<std::uint8_t>(drv.lines() | BoardDriver::read_clock));
    drv.put(static_cast<std::uint8_t>(drv.lines() & ~BoardDriver::read_clock));
    board.write(board.base() + 2, 0x00);
    EXPECT_EQ(board.readback_register(), 0x96);
}

TEST_F(BoardTest, ReadBackKeepsWhatTheLinesShowedWhenTheStrobeFell)
{
    // A 28C64 answers the complement of DQ7 while its write cycle runs and
    // its data once the cycle is over; the strobe stays high across the end.
    board.insert(make_chip("28C64"));
    drv.shift(0x35, BoardDriver::ic2_clock);
    drv.drive(true);
    drv.control(0x82, 0x02);  // /CE low, /OE and /WE high
    drv.control(0x02, 0x02);  // /WE low: the byte write
    drv.control(0x82, 0x02);  // /WE high: the write cycle starts
    drv.drive(false);
    drv.control(0x80, 0x02);  // /OE low: read
    board.write(board.base() + 2, 0x01);
    EXPECT_EQ(board.readback_register() & 0x80, 0x80);
    clock.elapse(2ms);
    board.write(board.base() + 2, 0x00);
    EXPECT_EQ(drv.shift_in(), 0x35);
}

TEST_F(BoardTest, RegistersReadBackAsWrittenAndTheBoardSeesTheComplement)
{
    board.write(0x378, 0xFF);
    EXPECT_EQ(board.read(0x378), 0xFF);
    EXPECT_FALSE(board.data_drive());
    board.write(0x378, 0xFE);  // logical bit 0 set: data drive on
    EXPECT_EQ(board.read(0x378), 0xFE);
    EXPECT_TRUE(board.data_drive());

    board.write(0x37A, 0xE4);
    EXPECT_EQ(board.read(0x37A), 0xE4);
    EXPECT_FALSE(board.strobe());
    EXPECT_EQ(board.read(0x379) & 0x7F, 0x7F);
}

TEST(Board, OnlyItsThreeRegistersAnswer)
{
    VirtualClock clock;
    Board board{clock, {.base = 0x278}};
    for (std::uint16_t a : {0x277, 0x27B, 0x378, 0x37A, 0x80}) {
        board.write(a, 0x00);
        EXPECT_EQ(board.read(a), 0xFF) << std::hex << a;
    }
    EXPECT_EQ(board.data_register(), 0xFF);
    EXPECT_EQ(board.control_register(), 0x00);
    board.write(0x27A, 0x01);
    EXPECT_TRUE(board.strobe());
}

TEST_F(BoardTest, SocketPinsFromTheRegisterOutputs)
{
    struct Case {
        std::uint8_t ic4, ic5;
        std::vector<std::pair<int, float>> pins;
        float level;
    };
    const std::vector<Case> cases{
        // Idle: /CE and /OE high, pin 26 off, nothing routed.
        {0x43, 0x00, {{20, 5.0f}, {22, 5.0f}, {26, 0.0f}, {1, 0.0f}, {23, 0.0f}, {28, 5.0f}, {14, 0.0f}}, 5.0f},
        // Pin 26 carries +5 V when its bit is 0.
        {0x00, 0x02, {{26, 5.0f}, {20, 0.0f}, {22, 0.0f}, {27, 0.0f}}, 5.0f},
        {0x98, 0x01, {{27, 5.0f}, {23, 5.0f}, {21, 5.0f}, {1, 5.0f}}, 5.0f},
        // The programming voltage reaches pins 22, 23 and 1 only where routed.
        {0x44, 0x1A, {{22, 5.0f}, {23, 5.0f}, {1, 5.0f}}, 5.0f},
        {0x56, 0x3B, {{22, 12.5f}, {23, 12.5f}, {1, 12.5f}}, 12.5f},
        {0x56, 0x1F, {{22, 15.0f}, {23, 15.0f}, {1, 15.0f}}, 15.0f},
        {0x56, 0x5B, {{22, 21.0f}, {23, 21.0f}, {1, 21.0f}}, 21.0f},
        {0x56, 0x9B, {{22, 25.0f}, {23, 25.0f}, {1, 25.0f}}, 25.0f},
        {0x00, 0x82, {{22, 0.0f}, {23, 0.0f}, {1, 0.0f}}, 25.0f},
        {0x04, 0x50, {{22, 21.0f}, {23, 0.0f}, {1, 21.0f}}, 21.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << std::hex << "IC4 " << int(c.ic4) << " IC5 " << int(c.ic5));
        drv.latch(0x00, c.ic4, c.ic5);
        for (const auto& [pin, volts] : c.pins)
            EXPECT_EQ(board.pin_volts(pin), volts) << "pin " << std::dec << pin;
        EXPECT_EQ(board.programming_voltage(), c.level);
        const auto r = board.vpp_routing();
        EXPECT_EQ(r.pin1, (c.ic5 & 0x10) != 0);
        EXPECT_EQ(r.pin23, (c.ic5 & 0x08) != 0);
        EXPECT_EQ(r.pin22, (c.ic4 & 0x04) != 0);
    }
}

TEST_F(BoardTest, EveryRegisterAccessTakesAMicrosecond)
{
    const auto t0 = clock.now();
    board.read(0x379);
    board.write(0x378, 0x00);
    board.read(0x1234);
    EXPECT_EQ(clock.now() - t0, 3us);
}

TEST(Board, TracesEveryAccessOnOneLine)
{
    VirtualClock clock;
    std::ostringstream trace;
    Board board{clock, {.trace = &trace}};
    board.write(0x378, 0xFE);
    board.read(0x379);
    board.read(0x100);
    EXPECT_EQ(trace.str(), "1000 W 378 FE\n2000 R 379 FF\n3000 R 100 FF\n");

    const auto file = std::filesystem::path(BRENNIX_BINARY_DIR) / "sim-trace.txt";
    {
        Board traced{clock, {.trace_path = file}};
        for (int i = 0; i < 5; ++i)
            traced.write(0x37A, static_cast<std::uint8_t>(i));
    }
    std::ifstream in(file);
    std::string line;
    std::vector<std::string> lines;
    while (std::getline(in, line))
        lines.push_back(line);
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[4], "8000 W 37A 04");
}

TEST(Board, AStuckStatusLineReadsTheSameWhateverTheBoardDoes)
{
    for (const auto& [line, expected] : {std::pair{StatusLine::stuck_low, 0x00},
                                        std::pair{StatusLine::stuck_high, 0xFF}}) {
        VirtualClock clock;
        Board board{clock, {.status_line = line}};
        BoardDriver drv{board};
        for (std::uint8_t v : {0xAA, 0x55, 0x00}) {
            drv.shift(v, BoardDriver::ic2_clock);
            drv.drive(true);
            drv.strobe();
            EXPECT_EQ(drv.shift_in(), expected);
        }
        board.set_status_line(StatusLine::connected);
        drv.strobe();
        EXPECT_EQ(drv.shift_in(), 0x00);
    }
}
