/*
 * Checks the link's lowest layer one register at a time: the data lines, the strobe, the serial
 * status bit, the port addresses and the busy waits. Line levels are the complement of what the
 * data register holds, while the control register is compared as written. The expected values are
 * literals, and time is read from the rig's virtual clock.
 */
#include <gtest/gtest.h>

#include "LinkRig.h"

using namespace brennix;
using link::testing::LinkRig;

TEST(LinePrimitives, DataRegisterHoldsTheComplementAndOneLineChangesAlone)
{
    LinkRig rig;
    rig.link.write_data_lines(0x00);
    EXPECT_EQ(rig.board.data_register(), 0xFF);
    EXPECT_EQ(rig.link.read_data_lines(), 0x00);

    // 0xA4 goes to the register as 0x5B. Data drive is line bit 0, so switching it on gives 0xA5
    // and switching it off must restore 0xA4 with the other seven lines unchanged.
    rig.link.write_data_lines(0xA4);
    EXPECT_EQ(rig.board.data_register(), 0x5B);
    rig.link.data_drive(true);
    EXPECT_EQ(rig.link.read_data_lines(), 0xA5);
    EXPECT_TRUE(rig.board.data_drive());
    rig.link.data_drive(false);
    EXPECT_EQ(rig.link.read_data_lines(), 0xA4);
    EXPECT_FALSE(rig.board.data_drive());
}

TEST(LinePrimitives, StrobeLineIsBitZeroAndTheOtherControlBitsStay)
{
    LinkRig rig;
    rig.link.port_write(rig.state.port_control, 0xA4);
    rig.link.set_strobe_line(true);
    EXPECT_EQ(rig.board.control_register(), 0xA5);
    rig.link.set_strobe_line(false);
    EXPECT_EQ(rig.board.control_register(), 0xA4);

    // A full strobe latches what was shifted and leaves the line low.
    rig.link.load_low(0x5A);
    // Shifting alone must not reach the outputs; they change at the strobe.
    EXPECT_NE(rig.board.outputs(sim::ShiftRegister::ic5), 0x5A);
    rig.link.strobe();
    EXPECT_EQ(rig.board.outputs(sim::ShiftRegister::ic5), 0x5A);
    EXPECT_EQ(rig.board.control_register(), 0xA4);
}

TEST(LinePrimitives, SerialBitIsStatusBitSevenAsRead)
{
    const struct {
        sim::StatusLine line;
        std::uint8_t bit;
    } cases[] = {{sim::StatusLine::stuck_high, 1}, {sim::StatusLine::stuck_low, 0}};
    for (const auto& c : cases) {
        LinkRig rig;
        rig.board.set_status_line(c.line);
        EXPECT_EQ(rig.link.read_serial_bit(), c.bit);
    }
}

TEST(LinePrimitives, BaseSetsTheThreeRegisterAddresses)
{
    LinkRig rig;
    rig.link.set_port_base(0x278);
    EXPECT_EQ(rig.state.port_data, 0x278);
    EXPECT_EQ(rig.state.port_status, 0x279);
    EXPECT_EQ(rig.state.port_control, 0x27A);
}

TEST(LinePrimitives, DelaysRunOnTheClockAndNonPositiveCountsReturnAtOnce)
{
    LinkRig rig;
    // One count lasts 20 ns, so 16 counts make 320 ns and 1024 make 20480 ns.
    const struct {
        std::int32_t count;
        std::int64_t ns;
    } cases[] = {{0, 0}, {-5, 0}, {16, 320}, {1024, 20480}};
    for (const auto& c : cases) {
        const auto before = rig.clock.now();
        rig.link.delay_loop(c.count);
        EXPECT_EQ((rig.clock.now() - before).count(), c.ns) << c.count;
    }
    const auto before = rig.clock.now();
    rig.link.settle_wait();
    EXPECT_EQ(rig.clock.now() - before, core::delay_count_duration * 256);
    // The log has been recording since the rig was built, so this also shows that setting up the
    // port and the base makes no port access.
    EXPECT_TRUE(rig.ports.log.empty());
}
