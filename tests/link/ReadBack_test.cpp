/*
 * Reads bytes back through the link from a simulated board and compares them with a known image.
 * An address reaches the chip in two parts: the board's counter, moved by step_address, gives the
 * low ten bits, and the control word set up by read_byte gives the rest, so a test positions the
 * counter before it reads. The image comes from pattern, which makes a wrong address line visible
 * as a wrong byte. Further cases cover who drives the data lines, the select levels of the idle
 * words, the LED and a dead status line.
 */
#include <gtest/gtest.h>

#include <vector>

#include "LinkRig.h"

using namespace brennix;
using link::testing::LinkRig;
using sim::HardwareEventKind;
using sim::ShiftRegister;

namespace {

// Any single wrong address line, A0 to A19, changes the byte.
std::uint8_t pattern(std::uint32_t a)
{
    // Both factors are odd, and multiplying by an odd number modulo 256 loses nothing, so a change
    // in A8 to A15 shows in the second term and one in A16 to A19 in the third. For 0x5123, 0x51 *
    // 0x1F is 0x9CF, cut to 0xCF, and 0x23 ^ 0xCF gives 0xEC.
    return static_cast<std::uint8_t>(a ^ ((a >> 8) * 0x1F) ^ ((a >> 16) * 0x65));
}

std::vector<std::uint8_t> pattern_image(std::uint32_t size)
{
    std::vector<std::uint8_t> bytes(size);
    for (std::uint32_t a = 0; a < size; ++a)
        bytes[a] = pattern(a);
    return bytes;
}

// Both sides of the counter's wrap and of every upper address line.
std::vector<std::int32_t> sample_addresses(std::uint32_t size)
{
    // For a size of 0x800 the loop runs once, with bit at 0x400, and the list is 0, 1, 0x2A5,
    // 0x3FF, 0x400, 0x401, 0x6A5, 0x7FF. The size must exceed 0x2A5, or the fixed entries fall
    // outside the chip.
    std::vector<std::int32_t> out{0, 1, 0x2A5};
    for (std::uint32_t bit = 0x400; bit < size; bit <<= 1)
        for (const std::uint32_t a : {bit - 1, bit, bit + 1, bit | 0x2A5})
            out.push_back(static_cast<std::int32_t>(a));
    out.push_back(static_cast<std::int32_t>(size - 1));
    return out;
}

struct Family {
    std::uint8_t type;
    const char* chip;
};

// One part per socket layout whose whole address range the control word
// reaches. Not the 28C512: its read pattern forces IC4 bit 7, the A14
// position, high.
constexpr Family fully_reachable[] = {
    {1, "2716"},   {2, "2732"},  {4, "2764"},   {8, "27256"},
    {10, "27512"}, {18, "2816"}, {20, "28C64"}, {21, "28C256"},
};

}  // namespace

TEST(ReadBack, ShiftInReturnsTheLatchedByteThroughTheLoopBack)
{
    for (const std::uint8_t value : {0xAA, 0x3C, 0x01}) {
        LinkRig rig{""};
        rig.link.data_drive(true);
        rig.link.control_reset(0);
        // set_data skips a byte equal to its shadow; forcing it puts the value into IC2 whatever
        // the shadow holds. With no chip in the socket, that latch is the source of the byte read
        // back.
        rig.state.data_force = true;
        rig.link.set_data(value);
        const std::size_t from = rig.mark();
        EXPECT_EQ(rig.link.shift_in_byte(), value);
        // Eight read clocks, the last after the last sample; data drive ends off.
        std::size_t clocks = 0;
        // Starting from 0 counts a read clock line that is already high in the first write as an
        // edge.
        std::uint8_t prev = 0;
        for (const std::uint8_t v : rig.line_writes(from)) {
            clocks += !(prev & 0x20) && (v & 0x20);
            prev = v;
        }
        EXPECT_EQ(clocks, 8u);
        EXPECT_FALSE(rig.board.data_drive());
    }
}

TEST(ReadBack, ReadByteReachesEveryAddressLineOfEachFullyReachableType)
{
    for (const Family& f : fully_reachable) {
        SCOPED_TRACE(f.chip);
        LinkRig rig{f.chip};
        rig.state.type_index = f.type;
        const std::uint32_t size = devices::chip_size(f.type);
        rig.board.chip()->load(pattern_image(size));
        rig.ports.recording = false;
        for (const std::int32_t a : sample_addresses(size)) {
            // Mode 8 adds its pulses to wherever the counter stands, so it has to start from 0.
            // Without the reset, going from sample 0x2A5 to 0x3FF would add 1023 steps to 0x2A5.
            // The mask leaves out the upper bits, which read_byte takes from the full address.
            rig.link.counter_reset();
            rig.link.step_address(a & 0x3FF, 8);
            EXPECT_EQ(rig.link.read_byte(a), pattern(static_cast<std::uint32_t>(a)))
                << "address 0x" << std::hex << a;
        }
        EXPECT_EQ(rig.board.events().count(HardwareEventKind::bus_contention), 0u);
    }
}

TEST(ReadBack, AWholeChipReadsBackAsTheScanStepsThroughIt)
{
    LinkRig rig{"2764"};
    rig.state.type_index = 4;
    const auto image = pattern_image(0x2000);
    rig.board.chip()->load(image);
    rig.ports.recording = false;

    rig.link.control_reset(0);
    rig.link.set_read_idle(0);
    rig.link.strobe();
    rig.link.counter_reset();
    std::vector<std::uint8_t> read(image.size());
    for (std::int32_t a = 0; a < 0x2000; ++a) {
        // counter_reset has already put the counter at 0 for the first byte. From there one pulse
        // per address is enough, and at 0x400, 0x800 and so on up to 0x1C00 step_address resets
        // the counter instead.
        if (a > 0)
            rig.link.step_address(a, 1);
        read[static_cast<std::size_t>(a)] = rig.link.read_byte(a);
    }
    EXPECT_EQ(read, image);
    EXPECT_EQ(rig.board.events().count(HardwareEventKind::bus_contention), 0u);
}

TEST(ReadBack, ReadingWithDataDriveOnReleasesTheLinesBeforeTheChipIsEnabled)
{
    LinkRig rig{"27256"};
    rig.state.type_index = 8;
    rig.board.chip()->load(pattern_image(0x8000));
    rig.link.control_reset(0);
    rig.state.data_force = true;
    rig.link.set_data(0x00);
    rig.link.data_drive(true);
    rig.link.counter_reset();
    rig.link.step_address(0x123, 8);
    // Checked before the read as well, so that a clash caused by the setup is not blamed on
    // read_byte.
    ASSERT_EQ(rig.board.events().count(HardwareEventKind::bus_contention), 0u);
    // The counter holds 0x123, the low ten bits of 0x5123. The chip's byte there is 0xEC, while
    // the latch was driving 0x00, so a read of the wrong source would show.
    EXPECT_EQ(rig.link.read_byte(0x5123), pattern(0x5123));
    EXPECT_EQ(rig.board.events().count(HardwareEventKind::bus_contention), 0u);
    EXPECT_FALSE(rig.board.data_drive());
}

TEST(ReadBack, IdleWordsDeselectTheChipExceptForThe24PinEproms)
{
    for (std::uint8_t t = 0; t <= devices::type_count; ++t) {
        SCOPED_TRACE(int(t));
        LinkRig rig{""};
        rig.state.type_index = t;
        const auto& row = devices::device_row(t);

        rig.link.set_read_idle(0x400);
        // Bits 0 and 1 are /CE and /OE. For the 2764 the read byte 0x80 becomes 0x83, and at 0x400
        // the word adds A10 (0x08) and the pin 26 switch (0x40), giving 0xCB. Types 1 to 3 keep
        // their read byte, which leaves both lines low.
        const std::uint8_t read_high =
            t >= 4 ? static_cast<std::uint8_t>(row.read_ctl[0] | 0x03) : row.read_ctl[0];
        const auto read_idle =
            link::control_word(t, 0x400, read_high, static_cast<std::uint8_t>(row.read_ctl[1] | 0x02));
        EXPECT_EQ(rig.board.outputs(ShiftRegister::ic4), read_idle.high);
        EXPECT_EQ(rig.board.outputs(ShiftRegister::ic5), read_idle.low);
        // /CE and /OE: low for 2716 and 2732s, high for everything from the 2764 on.
        EXPECT_EQ(rig.board.outputs(ShiftRegister::ic4) & 0x03, (t >= 1 && t <= 3) ? 0 : 3);

        // The program idle word raises both select bits for every type, the 24-pin ones included:
        // the 2716's idle byte 0x02 goes in as 0x03.
        rig.link.set_program_idle(0x400);
        const auto program_idle =
            link::control_word(t, 0x400, static_cast<std::uint8_t>(row.idle_ctl[0] | 0x03),
                               static_cast<std::uint8_t>(row.idle_ctl[1] | 0x02));
        EXPECT_EQ(rig.board.outputs(ShiftRegister::ic4), program_idle.high);
        EXPECT_EQ(rig.board.outputs(ShiftRegister::ic5), program_idle.low);
    }
}

TEST(ReadBack, TheLedFollowsTheLowControlByteWhileReading)
{
    const struct {
        std::uint8_t type;
        const char* chip;
        bool lit;
    } cases[] = {{4, "2764", true}, {25, "29EE020", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.chip);
        LinkRig rig{c.chip};
        rig.state.type_index = c.type;
        // Puts the LED in the opposite state first, so the read has to change it; the clear then
        // drops any change made here. Type 25 has no low control byte in its word, so IC5 gets 0
        // and the LED goes out.
        rig.link.set_low(c.lit ? 0x00 : 0x02);
        rig.ports.led_changes.clear();
        rig.link.read_byte(0);
        ASSERT_EQ(rig.ports.led_changes.size(), 1u);
        EXPECT_EQ(rig.ports.led_changes.front().lit, c.lit);
    }
}

TEST(ReadBack, AStuckStatusLineReadsOneConstantByte)
{
    const struct {
        sim::StatusLine line;
        std::uint8_t value;
    } cases[] = {{sim::StatusLine::stuck_high, 0xFF}, {sim::StatusLine::stuck_low, 0x00}};
    for (const auto& c : cases) {
        LinkRig rig{"2764"};
        rig.state.type_index = 4;
        rig.board.chip()->load(pattern_image(0x2000));
        rig.board.set_status_line(c.line);
        rig.link.counter_reset();
        // The chip holds 0x00, 0x01, 0x4A and 0x3E at these addresses, so equal results can't come
        // from its contents.
        for (const std::int32_t a : {0, 1, 0x155, 0x1FFF}) {
            rig.link.counter_reset();
            rig.link.step_address(a & 0x3FF, 8);
            EXPECT_EQ(rig.link.read_byte(a), c.value);
        }
    }
}
