#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "BoardDriver.h"
#include "RowWords.h"
#include "core/Clock.h"
#include "devices/DeviceTable.h"
#include "sim/Board.h"

using namespace std::chrono_literals;
using brennix::core::VirtualClock;
using namespace brennix::sim;
using namespace brennix::sim::testing;
namespace dev = brennix::devices;

namespace {

struct Socketed {
    VirtualClock clock;
    Board board{clock};
    BoardDriver drv{board};

    explicit Socketed(std::string_view part) { board.insert(make_chip(part)); }
    ChipMode apply(std::uint8_t t, const std::array<std::uint8_t, 2>& pair)
    {
        const Word w = row_word(t, 0, pair);
        drv.control(w.ic4, w.ic5);
        return board.chip()->mode();
    }
};

}  // namespace

// What each row's four control pairs do to its own chip. Rows 11, 12, 15
// and 16 do not fit their chips (their menu items are disabled): the table
// records how they fail.
TEST(DeviceRows, ControlPairsThroughTheSocketGiveTheDatasheetModes)
{
    using enum ChipMode;
    struct Case {
        std::uint8_t type;
        ChipMode read, idle, program, verify;
        bool damaged;
    };
    const std::vector<Case> cases{
        {1, read, output_disable, program, program_verify, false},
        {2, read, standby, program, read, false},
        {3, read, standby, program, read, false},
        {4, read, output_disable, program, program_verify, false},
        {5, read, output_disable, program, program_verify, false},
        {6, read, output_disable, program, program_verify, false},
        {7, read, output_disable, program, read, false},
        {8, read, program_inhibit, program, program_verify, false},
        {9, read, program_inhibit, program, program_verify, false},
        {10, read, standby, program, read, false},
        // Vpp onto /OE as for a 27512: the paged parts take it on pin 1.
        {11, read, write, write, read, true},
        {12, write, standby, write, write, true},
        {13, read, output_disable, program, program_verify, false},
        {14, read, output_disable, program, program_verify, false},
        // No low control byte for these rows: no programming voltage at all.
        {15, read, standby, output_disable, standby, false},
        {16, read, standby, output_disable, read, false},
        {17, read, standby, write, read, false},
        // /CE stays low between writes, /WE high on the 5 V route.
        {18, read, output_disable, write, read, false},
        {19, read, standby, write, read, false},
        {20, read, standby, write, read, false},
        {21, read, standby, write, read, false},
        {22, read, standby, write, read, false},
        {23, read, standby, write, read, false},
        {24, read, output_disable, write, read, false},
        {25, read, output_disable, write, read, false},
        {26, read, output_disable, write, read, false},
        {27, read, output_disable, write, read, false},
    };
    ASSERT_EQ(cases.size(), dev::type_count);
    for (const auto& c : cases) {
        const auto& row = dev::device_row(c.type);
        SCOPED_TRACE(std::string(row.name));
        Socketed s{row.name};
        EXPECT_EQ(s.apply(c.type, row.read_ctl), c.read);
        EXPECT_EQ(s.apply(c.type, row.idle_ctl), c.idle);
        EXPECT_EQ(s.apply(c.type, row.program_ctl), c.program);
        EXPECT_EQ(s.apply(c.type, row.verify_ctl), c.verify);
        EXPECT_EQ(s.board.chip()->damaged(), c.damaged);
    }
}

TEST(DeviceRows, EpromRowsPulseAtTheirChipsOwnVoltage)
{
    for (std::uint8_t t : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 13, 14}) {
        const auto& row = dev::device_row(t);
        SCOPED_TRACE(std::string(row.name));
        Socketed s{row.name};
        s.apply(t, row.idle_ctl);
        s.drv.shift(0x00, BoardDriver::ic2_clock);
        s.drv.drive(true);
        hold_word(s.drv, s.clock, row_word(t, 0, row.program_ctl), 1ms, row_word(t, 0, row.idle_ctl));
        const auto pulses = s.board.events().pulses();
        ASSERT_EQ(pulses.size(), 1u);
        EXPECT_EQ(pulses[0].volts, std::stof(std::string(row.name.substr(row.name.size() - 5, 4))));
        EXPECT_NEAR(pulses[0].length_ms(), 1.0, 0.1);
        EXPECT_EQ(s.board.events().count(HardwareEventKind::vpp_on_wrong_pin), 0u);
        EXPECT_EQ(s.board.events().count(HardwareEventKind::overvoltage_damage), 0u);
        EXPECT_FALSE(s.board.chip()->damaged());
    }
}

TEST(DeviceRows, AWrongRowVisiblyFails)
{
    struct Case {
        std::uint8_t row_type;
        std::string_view chip;
        bool programs, damaged;
    };
    const std::vector<Case> cases{
        {4, "2764", true, false},     // the right row
        {4, "2764A", true, true},     // 21 V on a 12.5 V part
        {5, "2764", false, false},    // 12.5 V is too little for a 21 V part
        {8, "27512", false, true},    // Vpp onto pin 1, the 27512's A15
        {10, "27256", false, true},   // Vpp onto /OE of a part that has it on pin 1
        {1, "2732", false, true},     // 25 V onto A11
    };
    for (const auto& c : cases) {
        const auto& row = dev::device_row(c.row_type);
        SCOPED_TRACE(std::string(row.name) + " on " + std::string(c.chip));
        Socketed s{c.chip};
        s.apply(c.row_type, row.idle_ctl);
        s.drv.shift(0x00, BoardDriver::ic2_clock);
        s.drv.drive(true);
        for (int i = 0; i < 20; ++i)
            hold_word(s.drv, s.clock, row_word(c.row_type, 0, row.program_ctl), 1ms,
                      row_word(c.row_type, 0, row.idle_ctl));
        EXPECT_EQ(s.board.chip()->contents()[0] == 0x00, c.programs);
        EXPECT_EQ(s.board.chip()->damaged(), c.damaged);
    }
}
