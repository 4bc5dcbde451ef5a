#include <gtest/gtest.h>

#include "OpsWorld.h"
#include "ops/AddressRules.h"

#include <algorithm>

using namespace brennix;
using namespace brennix::testkit;
using ops::Outcome;
namespace st = ops::status;

namespace {

// The board drives only A0-A9 of the unlock addresses to a 32-pin part, so
// the erase works with a flash that decodes its commands on those lines.
sim::ChipOptions decodes_counter_lines()
{
    sim::ChipOptions o;
    o.command_address_mask = 0x3FF;
    return o;
}

void expect_all_ff(std::span<const std::uint8_t> bytes)
{
    for (std::size_t a = 0; a < bytes.size(); ++a)
        ASSERT_EQ(bytes[a], 0xFF) << a;
}

}  // namespace

TEST(Erase28xx, LeavesEveryByteErasedWithTheTypesPulseLength)
{
    const std::pair<const char*, std::uint8_t> cases[] = {{"2864", 19}, {"28C64", 20}, {"28C256", 21}};
    for (auto [chip, t] : cases) {
        SCOPED_TRACE(chip);
        OpsWorld o{chip, t};
        o.w.load_chip(pattern(devices::chip_size(t)));
        // The erase and its read-back do not depend on where the image holds the chip.
        o.image.set_offset(0xFFFFF);
        EXPECT_EQ(o.ops.EEpromlschen1Click(), Outcome::Passed);
        expect_all_ff(o.chip_bytes());
        const auto erases = o.pulses(sim::PulseKind::chip_erase);
        ASSERT_EQ(erases.size(), 1u);
        EXPECT_TRUE(lasts(erases[0].length, std::chrono::milliseconds(t == 21 ? 20 : 10)));
        // Besides the erase only the write of 0xFF that proves a chip answers.
        const auto writes = o.pulses(sim::PulseKind::write);
        ASSERT_EQ(writes.size(), 1u);
        EXPECT_EQ(writes[0].data, 0xFF);
        EXPECT_EQ(o.status_history(), (std::vector{line(st::erasing), line(st::erased)}));
        EXPECT_TRUE(o.host().boxes.empty()) << "no insert, remove or image box";
        o.expect_link_idle();
    }
}

// At 20 us per port access, as through a slow bridge, shifting a control word
// takes about a millisecond; the erase pulse stays as long as asked. A 28C256
// is done with its 1 ms write cycle before the first look at DQ7 can come, so
// only a byte written and read back tells that a chip answered.
TEST(Erase28xx, TheEraseWorksAndIsReportedOnASlowPort)
{
    const std::pair<const char*, std::uint8_t> cases[] = {{"2864", 19}, {"28C256", 21}};
    for (auto [chip, t] : cases) {
        SCOPED_TRACE(chip);
        OpsWorld o{chip, t, {}, std::chrono::microseconds(20)};
        o.w.load_chip(pattern(devices::chip_size(t)));
        EXPECT_EQ(o.ops.EEpromlschen1Click(), Outcome::Passed);
        expect_all_ff(o.chip_bytes());
        const auto erases = o.pulses(sim::PulseKind::chip_erase);
        ASSERT_EQ(erases.size(), 1u);
        EXPECT_TRUE(lasts(erases[0].length, std::chrono::milliseconds(t == 21 ? 20 : 10),
                          std::chrono::microseconds(20)));
        EXPECT_EQ(o.status_history(), (std::vector{line(st::erasing), line(st::erased)}));
        EXPECT_TRUE(o.host().boxes.empty());
        o.expect_link_idle();
    }

    OpsWorld empty{"", 21, {}, std::chrono::microseconds(20)};
    EXPECT_EQ(empty.ops.EEpromlschen1Click(), Outcome::Failed);
    EXPECT_EQ(empty.host().box_texts(),
              std::vector<std::string>{"KEIN EEPROM HAT SICH GEMELDET.\rBITTE EEPROM UND BRENNIX PRÜFEN."});
}

TEST(Erase28xx, AnEmptySocketIsNotReportedAsErased)
{
    // An empty socket reads 0xFF everywhere, as an erased chip does.
    OpsWorld o{"", 20};
    EXPECT_EQ(o.ops.EEpromlschen1Click(), Outcome::Failed);
    EXPECT_EQ(o.status_history(), (std::vector{line(st::erasing), line(st::not_blank)}));
    EXPECT_EQ(o.host().box_texts(),
              std::vector<std::string>{"KEIN EEPROM HAT SICH GEMELDET.\rBITTE EEPROM UND BRENNIX PRÜFEN."});
    o.expect_link_idle();
}

TEST(Erase28xx, AChipTheEraseDoesNotClearIsReportedNotErasedAndLeftAsItWas)
{
    // A UV EPROM put in as a 28C64 keeps its bytes under the erase pulse.
    OpsWorld o{"2764", 20};
    const auto bytes = pattern(0x2000, 5);
    o.w.load_chip(bytes);
    EXPECT_EQ(o.ops.EEpromlschen1Click(), Outcome::Failed);
    EXPECT_EQ(o.status_history(), (std::vector{line(st::erasing), line(st::not_blank)}));
    EXPECT_TRUE(o.host().boxes.empty());
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), o.chip_bytes().begin()));
    EXPECT_TRUE(o.w.op.is_idle());
}

TEST(Erase28xx, EscapeDuringTheReadBackIsAnAbortNotAnErase)
{
    OpsWorld o{"28C64", 20};
    o.w.load_chip(pattern(0x2000));
    o.host().on_process_events = [&] { o.ops.escape_pressed(); };
    EXPECT_EQ(o.ops.EEpromlschen1Click(), Outcome::Aborted);
    EXPECT_EQ(o.status_history(), (std::vector{line(st::erasing), line(st::aborted)}));
    EXPECT_TRUE(o.pulses(sim::PulseKind::write).empty()) << "nothing written after the abort";
    o.expect_link_idle();
}

TEST(EraseRefusals, TypesTheEraseDoesNotKnowTouchNothing)
{
    struct Case {
        const char* chip;
        std::uint8_t type;
        bool flash_erase;
        std::string_view box;
    };
    const Case cases[] = {
        {"29EE010", 24, false, "KEIN EEPROM .... AUSGEWÄHLT, \rDAHER ABBRUCH."},
        {"28C64", 0, false, "KEIN EEPROM .... AUSGEWÄHLT, \rDAHER ABBRUCH."},
        {"2764", 4, false, "KEIN EEPROM .... AUSGEWÄHLT, \rDAHER ABBRUCH."},
        {"29EE020", 25, true, "Kein EEprom ausgewählt, daher Abbruch."},
        {"29EE080", 27, true, "Kein EEprom ausgewählt, daher Abbruch."},
        {"28C64", 20, true, "Kein EEprom ausgewählt, daher Abbruch."},
        {"28C64", 0, true, "Kein EEprom ausgewählt, daher Abbruch."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.chip << " as " << int(c.type));
        OpsWorld o{c.chip, c.type};
        const auto before = o.w.clock.now();
        const Outcome r = c.flash_erase ? o.ops.EEpromlschen2Click() : o.ops.EEpromlschen1Click();
        EXPECT_EQ(r, Outcome::NotRun);
        EXPECT_EQ(o.host().box_texts(), std::vector<std::string>{std::string(c.box)});
        EXPECT_EQ(o.host().panel(2), line(st::no_type));
        EXPECT_EQ(o.host().sounds, std::vector{core::Sound::Error});
        EXPECT_EQ(o.w.clock.now(), before) << "not a single port access";
        for (auto menu : ops::operation_menus)
            EXPECT_TRUE(o.host().commands.at(std::string(menu))) << menu;
        o.expect_link_idle();
    }
}

TEST(Erase29xx, SendsTheChipEraseCommandAndPollsUntilTheChipIsErased)
{
    OpsWorld o{"29EE010", 24, decodes_counter_lines()};
    o.w.load_chip(pattern(0x20000));
    EXPECT_EQ(o.ops.EEpromlschen2Click(), Outcome::Passed);
    expect_all_ff(o.chip_bytes());
    const auto writes = o.pulses(sim::PulseKind::write);
    // The chip sees 0x5555 and 0x2AAA on the address lines the 32-pin adapter
    // carries; which lines those are is the adapter's business, so only the
    // pattern of the addresses is checked here.
    const std::uint8_t command[] = {0xAA, 0x55, 0x80, 0xAA, 0x55, 0x10};
    ASSERT_EQ(writes.size(), std::size(command));
    for (std::size_t i = 0; i < writes.size(); ++i)
        EXPECT_EQ(writes[i].data, command[i]) << i;
    for (std::size_t i : {2, 3, 5})
        EXPECT_EQ(writes[i].address, writes[0].address) << i;
    EXPECT_EQ(writes[4].address, writes[1].address);
    EXPECT_NE(writes[1].address, writes[0].address);
    EXPECT_EQ(o.status_history(), (std::vector{line(st::erasing), line(st::erased)}));
    EXPECT_GT(o.host().events_processed, 0) << "the window runs while the chip erases";
    EXPECT_EQ(o.priority.raises, 1);
    EXPECT_EQ(o.priority.lowers, 1);
    EXPECT_TRUE(o.w.op.is_idle());
    EXPECT_EQ(o.w.board.events().count(sim::HardwareEventKind::bus_contention), 0u);
}

TEST(Erase29xx, AChipThatNeverFinishesIsGivenUpAtTheBoundOrByEscape)
{
    for (bool escape : {false, true}) {
        SCOPED_TRACE(escape ? "escape" : "bound");
        sim::ChipOptions stuck = decodes_counter_lines();
        stuck.erase_never_finishes = true;
        OpsWorld o{"29EE010", 24, stuck};
        if (escape)
            o.host().on_process_events = [&] {
                if (o.host().events_processed == 100)
                    o.ops.escape_pressed();
            };
        const auto start = o.w.clock.now();
        EXPECT_EQ(o.ops.EEpromlschen2Click(), escape ? Outcome::Aborted : Outcome::Failed);
        const auto polled = o.w.clock.now() - start;
        if (escape) {
            EXPECT_LT(polled, ops::data_poll_limit);
            EXPECT_EQ(o.host().events_processed, 100);
            EXPECT_EQ(o.host().panel(2), line(st::aborted));
            EXPECT_TRUE(o.host().boxes.empty());
        } else {
            EXPECT_GE(polled, ops::data_poll_limit);
            // The counter walks of the command take a third of a second on the board.
            EXPECT_LT(polled, ops::data_poll_limit + std::chrono::milliseconds(500));
            EXPECT_EQ(o.host().panel(2), line(st::not_blank));
            EXPECT_EQ(o.host().box_texts(), std::vector<std::string>{std::string(ops::erase_unfinished_text)});
        }
        o.expect_link_idle();
    }
}

// The 28xx erase proves a chip answers by timing a write of 0xFF; a chip
// whose write cycle never ends is given up 20 ms after that write, not polled
// for ever.
TEST(Erase28xx, AChipWhoseWriteNeverEndsIsGivenUpAtTheBound)
{
    sim::ChipOptions stuck;
    stuck.write_never_finishes = true;
    OpsWorld o{"28C64", 20, stuck};
    EXPECT_EQ(o.ops.EEpromlschen1Click(), Outcome::Failed);
    const auto ended = o.w.clock.now();
    const auto writes = o.pulses(sim::PulseKind::write);
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].data, 0xFF);
    const auto polled = ended - (writes[0].start + writes[0].length);
    EXPECT_GE(polled, std::chrono::milliseconds(20));
    EXPECT_LT(polled, std::chrono::milliseconds(25));
    EXPECT_EQ(o.host().box_texts(),
              std::vector<std::string>{"DER EEPROM HAT DAS LÖSCHEN NICHT BEENDET.\rBITTE EEPROM UND BRENNIX PRÜFEN."});
    EXPECT_EQ(o.host().panel(2), line(st::not_blank));
    o.expect_link_idle();
}

TEST(Erase29xx, AChipThatNeverStartsErasingIsNotReportedAsErased)
{
    // An empty socket reads 0xFF; a flash that decodes A10 and A14 of the
    // unlock addresses never takes the command on this board.
    for (const char* chip : {"", "29EE010"}) {
        SCOPED_TRACE(*chip ? chip : "empty socket");
        OpsWorld o{chip, 24};
        EXPECT_EQ(o.ops.EEpromlschen2Click(), Outcome::Failed);
        EXPECT_EQ(o.host().panel(2), line(st::not_blank));
        EXPECT_EQ(o.host().box_texts(),
                  std::vector<std::string>{std::string(ops::erase_not_started_text)});
        o.expect_link_idle();
    }
}
