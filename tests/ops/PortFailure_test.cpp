#include <gtest/gtest.h>

#include <algorithm>

#include "OpsWorld.h"

using namespace brennix;
using namespace brennix::testkit;
using ops::Outcome;
namespace st = ops::status;

namespace {

using Action = Outcome (ops::ChipOperations::*)();

struct Case {
    const char* name;
    const char* chip;
    std::uint8_t type;
    Action action;
    int raises;  // priority raises (and lowers) of one call
};

const Case cases[] = {
    {"blank test", "2716", 1, &ops::ChipOperations::Action_EP_Leertest, 1},
    {"read", "2716", 1, &ops::ChipOperations::Action_EP_Lesen, 1},
    {"compare", "2716", 1, &ops::ChipOperations::Action_EP_Vergleich, 1},
    {"bit test", "2716", 1, &ops::ChipOperations::Action_EP_BIT_Test, 1},
    {"program", "2716", 1, &ops::ChipOperations::Action_EP_Programmieren, 1},
    {"single byte", "2716", 1, &ops::ChipOperations::Action_EP_Einzelbyte, 1},
    {"checksum", "2716", 1, &ops::ChipOperations::EpromPrfsumme1Click, 0},
    {"28xx erase", "28C64", 20, &ops::ChipOperations::EEpromlschen1Click, 0},
    {"29xx erase", "29EE010", 24, &ops::ChipOperations::EEpromlschen2Click, 1},
};

constexpr std::string_view failure_box =
    "PORTFEHLER: Portserver antwortet nicht\rDER BRENNIX IST NICHT ERREICHBAR, DAHER ABBRUCH.";
// When not even the idle sequence got through.
constexpr std::string_view not_idled_box =
    "PORTFEHLER: Portserver antwortet nicht\rDER BRENNIX IST NICHT ERREICHBAR, DAHER ABBRUCH.\r"
    "DER BRENNIX KONNTE NICHT IN RUHE GESCHALTET WERDEN: DIE PROGRAMMIERSPANNUNG KANN NOCH "
    "ANLIEGEN. ERST DEN BRENNER AUSSCHALTEN, DANN DEN CHIP ENTNEHMEN.";

// Everything an action needs to pass on a blank chip, set again before each run.
void prepare(OpsWorld& o, const Case& c)
{
    o.host().input_answers = {"3", "0"};
    // Compare passes against an image of the blank chip, and the programming
    // actions have something to write.
    const bool programs = c.action == &ops::ChipOperations::Action_EP_Programmieren;
    o.put_image(0, std::vector<std::uint8_t>(devices::chip_size(c.type), programs ? 0x00 : 0xFF));
}

// A world in which the action has run once on a sound port, and how many
// port accesses that run took: failures are placed at fractions of it.
struct Rehearsed {
    std::unique_ptr<OpsWorld> world;
    std::uint64_t accesses;
};

Rehearsed rehearsed(const Case& c)
{
    sim::ChipOptions options;
    // The board reaches only A0-A9 of the unlock addresses; this flash decodes just those.
    options.command_address_mask = 0x3FF;
    auto o = std::make_unique<OpsWorld>(c.chip, c.type, options);
    prepare(*o, c);
    o->w.faults.reset_count();
    EXPECT_EQ((o->ops.*c.action)(), Outcome::Passed);
    const std::uint64_t accesses = o->w.faults.accesses();
    o->priority = {};
    o->host().boxes.clear();
    o->host().sounds.clear();
    return {std::move(o), accesses};
}

// Early in the set-up, in the middle, and near the end.
std::vector<std::uint64_t> failure_points(std::uint64_t accesses)
{
    return {10, accesses / 2, accesses - accesses / 50};
}

// The 29xx erase leaves its last control word on the board; every other
// action ends with the board idle.
void expect_ended(OpsWorld& o, const Case& c)
{
    if (c.action == &ops::ChipOperations::EEpromlschen2Click)
        EXPECT_TRUE(o.w.op.is_idle());
    else
        o.expect_link_idle();
}

void expect_given_up(OpsWorld& o, const Case& c, Outcome outcome, std::string_view box)
{
    EXPECT_EQ(outcome, Outcome::PortFailed);
    EXPECT_TRUE(o.w.op.is_idle());
    for (auto menu : ops::operation_menus)
        EXPECT_TRUE(o.host().commands.at(std::string(menu))) << menu;
    EXPECT_EQ(o.priority.raises, c.raises);
    EXPECT_EQ(o.priority.lowers, c.raises);
    EXPECT_EQ(o.boxes_with(box), 1u);
    EXPECT_EQ(o.host().sounds.back(), core::Sound::Error);
    EXPECT_EQ(o.host().gauge(), 0);
    // A verdict about a chip that was not read to the end would be a lie.
    for (std::uint8_t verdict : {st::blank, st::not_blank, st::read_done, st::compare_ok,
                                 st::compare_differs, st::programmed_ok, st::not_programmed,
                                 st::programmable, st::not_programmable, st::erased})
        EXPECT_NE(o.host().panel(2), line(verdict));
    EXPECT_EQ(o.host().panel(2).find("CRC:"), std::string::npos);
}

}  // namespace

class PortFailure : public ::testing::TestWithParam<Case> {};

TEST_P(PortFailure, APortThatBreaksForGoodEndsTheActionAndTheNextRunsOnceItWorksAgain)
{
    const Case& c = GetParam();
    const std::uint64_t accesses = rehearsed(c).accesses;
    for (std::uint64_t at : failure_points(accesses)) {
        SCOPED_TRACE(::testing::Message() << "failing from access " << at << " of " << accesses);
        const auto world = rehearsed(c).world;
        OpsWorld& o = *world;
        prepare(o, c);
        o.w.faults.fail_from(at);
        expect_given_up(o, c, (o.ops.*c.action)(), not_idled_box);
        EXPECT_GT(o.w.faults.failures(), 1u) << "the idle state was tried on the broken port";

        o.w.faults.heal();
        prepare(o, c);
        const Outcome next = (o.ops.*c.action)();
        if (c.action == &ops::ChipOperations::EEpromlschen2Click) {
            // A flash left halfway through its unlock cycles may take the next
            // ones as the rest of that sequence and refuse them; the program's
            // part is that the erase runs again in full.
            EXPECT_TRUE(next == Outcome::Passed || next == Outcome::Failed);
            EXPECT_GE(o.pulses(sim::PulseKind::write).size(), 6u);
        } else {
            EXPECT_EQ(next, Outcome::Passed);
        }
        EXPECT_EQ(o.priority.raises, 2 * c.raises);
        EXPECT_EQ(o.priority.lowers, 2 * c.raises);
        expect_ended(o, c);
    }
}

TEST_P(PortFailure, AfterASingleFailedAccessTheBoardIsLeftIdleWithTheVoltagesOff)
{
    const Case& c = GetParam();
    const std::uint64_t accesses = rehearsed(c).accesses;
    for (std::uint64_t at : failure_points(accesses)) {
        SCOPED_TRACE(::testing::Message() << "failing at access " << at << " of " << accesses);
        const auto world = rehearsed(c).world;
        OpsWorld& o = *world;
        prepare(o, c);
        o.w.faults.fail_from(at, 1);
        expect_given_up(o, c, (o.ops.*c.action)(), failure_box);
        EXPECT_EQ(o.w.faults.failures(), 1u);
        // The idle state went through: IC4 0x43 and IC5 0x00 switch the
        // programming voltage and every level off, the data lines are released.
        o.expect_link_idle();
        for (int pin : {1, 22, 23})
            EXPECT_LE(o.w.board.pin_volts(pin), 5.0f) << "pin " << pin;
    }
}

INSTANTIATE_TEST_SUITE_P(EveryAction, PortFailure, ::testing::ValuesIn(cases),
                         [](const auto& info) {
                             std::string name = info.param.name;
                             std::erase(name, ' ');
                             return name;
                         });
