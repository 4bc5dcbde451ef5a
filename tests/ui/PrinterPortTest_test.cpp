/*
 * Triggers the printer port test entries and compares the simulated board's data and control
 * registers with the check marks in the menu. The data entries name the level wanted on the lines,
 * while the register holds its complement. The strobe entries change bit 0 of the control register
 * and move the mark between them. The last test uses a setup where a programmer is found and
 * expects the same commands to leave registers and marks alone.
 */
#include <QAction>
#include <QMenu>

#include "WindowWorld.h"
#include "sim/Board.h"

namespace brennix::ui::test {
namespace {

// No programmer answers: detection leaves the registers of base 0x378 in
// use and "Test vom Druckerport " enabled.
struct PortTestWorld : WindowWorld {
    // The fault must be set before the window is built, because detection decides whether the test
    // menu is enabled. The board reference is bound afterwards, from the finished window's world.
    PortTestWorld()
        : WindowWorld("2764", {}, [](setup::PortOptions& p) { p.faults.no_board_low = true; }),
          board(*window->world().board())
    {
    }
    void entry(const char* name) { window->action(name)->trigger(); }
    bool set_mark() const { return window->action("SetStrobe1")->isChecked(); }
    bool clear_mark() const { return window->action("ClearStrobe1")->isChecked(); }

    sim::Board& board;
};

}  // namespace

TEST(PrinterPortTest, DataEntriesWriteTheComplementAndLeaveTheMarks)
{
    PortTestWorld w;
    ASSERT_TRUE(w.window->action("Druckertest1")->isEnabled());
    EXPECT_EQ(w.window->state().port_data, 0x378);
    EXPECT_TRUE(w.window->action("SetStrobe1")->isCheckable());
    EXPECT_FALSE(w.set_mark());
    EXPECT_FALSE(w.clear_mark());

    w.entry("D0D7an001");
    // For 0x00 on the lines the register holds 0xFF, and for 0xFF it holds 0x00. Register and
    // lines are both checked, so a lost inversion shows up.
    EXPECT_EQ(w.board.data_register(), 0xFF);
    EXPECT_EQ(w.window->link().read_data_lines(), 0x00);
    w.entry("D0D7anFF1");
    EXPECT_EQ(w.board.data_register(), 0x00);
    EXPECT_EQ(w.window->link().read_data_lines(), 0xFF);
    EXPECT_FALSE(w.set_mark());
    EXPECT_FALSE(w.clear_mark());

    w.entry("SetStrobe1");
    w.entry("D0D7anFF1");
    EXPECT_TRUE(w.set_mark()) << "a data entry keeps the strobe's mark";
    EXPECT_FALSE(w.clear_mark());
}

TEST(PrinterPortTest, StrobeEntriesMoveBitZeroOnlyAndTheirMark)
{
    PortTestWorld w;
    // The control register's other bits as some earlier program left them.
    w.window->link().port_write(0x37A, 0xC4);
    // 0xC4 has bit 0 clear, so setting the strobe gives 0xC5 and clearing it gives 0xC4 again. A
    // write of the whole register would lose the upper bits.
    w.entry("SetStrobe1");
    EXPECT_EQ(w.board.control_register(), 0xC5);
    EXPECT_TRUE(w.set_mark());
    EXPECT_FALSE(w.clear_mark());
    w.entry("ClearStrobe1");
    EXPECT_EQ(w.board.control_register(), 0xC4);
    EXPECT_FALSE(w.set_mark());
    EXPECT_TRUE(w.clear_mark());
    w.entry("SetStrobe1");
    EXPECT_EQ(w.board.control_register(), 0xC5);
    EXPECT_TRUE(w.set_mark());
    EXPECT_FALSE(w.clear_mark());
}

TEST(PrinterPortTest, ResetClearsDataStrobeAndBothMarks)
{
    PortTestWorld w;
    // Moves data and strobe away from their reset values first; otherwise the checks after the
    // reset could pass without it doing anything.
    w.entry("SetStrobe1");
    w.entry("D0D7anFF1");
    ASSERT_EQ(w.board.data_register(), 0x00);
    ASSERT_TRUE(w.board.strobe());
    w.entry("RESETDruckertest1");
    EXPECT_EQ(w.board.data_register(), 0xFF);
    EXPECT_FALSE(w.board.strobe());
    EXPECT_FALSE(w.set_mark());
    EXPECT_FALSE(w.clear_mark());
    // The first round had the mark on the set entry, so a second one puts it on the clear entry
    // and resets again.
    w.entry("ClearStrobe1");
    w.entry("RESETDruckertest1");
    EXPECT_FALSE(w.clear_mark());
}

// With a programmer found the entries are grey; run directly they still do
// nothing, since their levels would clock the board's registers.
TEST(PrinterPortTest, WithAProgrammerTheEntriesDoNothing)
{
    WindowWorld w;
    sim::Board& board = *w.window->world().board();
    ASSERT_FALSE(w.window->action("Druckertest1")->isEnabled());
    // Taken before any command runs, so every round compares with the untouched state. The ic5
    // outputs would reveal a clock pulse even if the port registers had returned to their old
    // values.
    const std::uint8_t data = board.data_register();
    const std::uint8_t control = board.control_register();
    const std::uint8_t ic5 = board.outputs(sim::ShiftRegister::ic5);
    for (const Command c : {Command::SetStrobe, Command::ClearStrobe, Command::DataLow,
                            Command::DataHigh, Command::ResetPrinterTest}) {
        w.window->run(c);
        SCOPED_TRACE(static_cast<int>(c));
        EXPECT_EQ(board.data_register(), data);
        EXPECT_EQ(board.control_register(), control);
        EXPECT_EQ(board.outputs(sim::ShiftRegister::ic5), ic5);
        EXPECT_FALSE(w.window->action("SetStrobe1")->isChecked());
        EXPECT_FALSE(w.window->action("ClearStrobe1")->isChecked());
    }
    EXPECT_TRUE(w.boxes.empty());
}

}  // namespace brennix::ui::test
