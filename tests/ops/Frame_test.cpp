/*
 * Checks what the operations share around their own work: the guard that lets one run at a time,
 * the refusal without a type, switching the menus, raising and lowering priority, and notices
 * shown once per run. The sums of the checksum report follow at the end. The table framed_actions
 * takes the first two tests through seven operations by member pointer, so they face the same
 * expectations. A run here is the life of one OpsWorld, which is why the once-per-run tests call
 * several operations on the same one.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "OpsWorld.h"
#include "ops/ChecksumReport.h"

using namespace brennix;
using namespace brennix::testkit;
using ops::Outcome;
namespace st = ops::status;

namespace {

using Action = Outcome (ops::ChipOperations::*)();

struct Named {
    const char* name;
    Action action;
    int raises;  // priority raises (and lowers) of one call
};

// The checksum report shares the guard of the six actions but not their priority.
constexpr Named framed_actions[] = {
    {"blank test", &ops::ChipOperations::Action_EP_Leertest, 1},
    {"read", &ops::ChipOperations::Action_EP_Lesen, 1},
    {"compare", &ops::ChipOperations::Action_EP_Vergleich, 1},
    {"bit test", &ops::ChipOperations::Action_EP_BIT_Test, 1},
    {"program", &ops::ChipOperations::Action_EP_Programmieren, 1},
    {"single byte", &ops::ChipOperations::Action_EP_Einzelbyte, 1},
    {"checksum", &ops::ChipOperations::EpromPrfsumme1Click, 0},
};

// A menu missing from host.commands fails here instead of passing as disabled. ASSERT returns from
// this helper alone; the calling test goes on.
void expect_menus(const ScriptedHost& host, bool enabled)
{
    for (auto menu : ops::operation_menus) {
        const auto it = host.commands.find(menu);
        ASSERT_NE(it, host.commands.end()) << menu;
        EXPECT_EQ(it->second, enabled) << menu;
    }
}

}  // namespace

TEST(OperationFrame, WithoutATypeEveryActionRefusesAndLeavesTheMenusEnabled)
{
    for (const auto& a : framed_actions) {
        SCOPED_TRACE(a.name);
        OpsWorld o{"2764", 0};
        EXPECT_EQ((o.ops.*a.action)(), Outcome::NotRun);
        EXPECT_EQ(o.host().box_texts(), std::vector<std::string>{std::string(ops::no_type_text)});
        EXPECT_EQ(o.host().panel(2), line(st::no_type));
        EXPECT_EQ(o.host().sounds, std::vector{core::Sound::Error});
        expect_menus(o.host(), true);
        // An action that refuses still raises and lowers priority as often as one that runs: once,
        // or not at all for the checksum.
        EXPECT_EQ(o.priority.raises, a.raises);
        EXPECT_EQ(o.priority.lowers, a.raises);
        EXPECT_TRUE(o.w.board.events().pulses().empty());
        o.expect_link_idle();
    }
}

TEST(OperationFrame, ACommandArrivingDuringAnOperationDoesNothing)
{
    for (const auto& a : framed_actions) {
        SCOPED_TRACE(a.name);
        OpsWorld o{"2764", 4};
        std::optional<Outcome> inner;
        o.host().on_process_events = [&] {
            // The hook runs again at later keep_alives; the nested command is tried only at the
            // first one.
            if (inner)
                return;
            EXPECT_EQ(o.w.op.tag, core::OperationState::running);
            expect_menus(o.host(), false);
            // Starts the command from inside the running blank test. It must return NotRun and
            // stay silent: the two boxes and the status text checked below are those of the blank
            // test alone.
            inner = (o.ops.*a.action)();
            EXPECT_FALSE(o.ops.selection().choose_type(20)) << "the type must not change mid-scan";
            EXPECT_FALSE(o.ops.selection().choose_mode(2));
        };
        EXPECT_EQ(o.ops.Action_EP_Leertest(), Outcome::Passed);
        EXPECT_EQ(inner, Outcome::NotRun);
        EXPECT_EQ(o.w.state.type_index, 4);
        EXPECT_EQ(o.host().boxes.size(), 2u) << "only the blank test's own insert and remove boxes";
        EXPECT_EQ(o.host().panel(2), line(st::blank));
        // One raise for the blank test plus that of the rejected inner call: 2 for the six
        // actions, 1 for the checksum.
        EXPECT_EQ(o.priority.raises, 1 + a.raises);
        EXPECT_EQ(o.priority.lowers, 1 + a.raises);
        expect_menus(o.host(), true);
        o.expect_link_idle();
    }
}

TEST(OperationFrame, ARefusedPriorityIsReportedOncePerRun)
{
    OpsWorld o{"2764", 4};
    o.priority.refuse = true;
    EXPECT_EQ(o.ops.Action_EP_Leertest(), Outcome::Passed);
    // The compare fails because of the contents, not the priority: the chip is erased while the
    // image still holds zeros.
    EXPECT_EQ(o.ops.Action_EP_Vergleich(), Outcome::Failed);
    EXPECT_EQ(o.boxes_with(ops::no_priority_text), 1u);
    EXPECT_EQ(o.priority.raises, 2);
    EXPECT_EQ(o.priority.lowers, 2);
}

// Only programming asks for real time; refused, it says so once per run, with
// what to expect and how to grant it, and the operations run all the same.
TEST(OperationFrame, ARefusedRealTimeGrantIsNoticedOncePerRunAndProgrammingRuns)
{
    OpsWorld o{"2764", 4};
    o.priority.refuse_real_time = true;
    std::vector<std::uint8_t> image(0x2000, 0xFF);
    const auto head = pattern(0x100);
    std::copy(head.begin(), head.end(), image.begin());
    o.put_image(0, image);
    EXPECT_EQ(o.ops.Action_EP_Programmieren(), Outcome::Passed);
    // Address and value are decimal text. 4660 lies beyond the 0x100 patterned bytes, where the
    // chip is still erased and can take 66.
    o.host().input_answers = {"4660", "66"};
    EXPECT_EQ(o.ops.Action_EP_Einzelbyte(), Outcome::Passed);
    EXPECT_EQ(o.ops.Action_EP_Lesen(), Outcome::Passed);

    // The notice names the running program's own path, so the expected text has to be built at run
    // time.
    const std::string notice =
        "KEINE ECHTZEIT-PRIORITÄT FÜR DIE PROGRAMMIERIMPULSE.\r"
        "SIE WERDEN NIE KÜRZER ALS VERLANGT; AUF EINEM RUHIGEN RECHNER SIND SIE AUF 1 % GENAU,\r"
        "UNTER LAST KÖNNEN SIE UM MEHRERE MILLISEKUNDEN LÄNGER WERDEN.\r"
        "ECHTZEIT ERLAUBEN: ALS ROOT STARTEN, IN DIE GRUPPE brennix EINTRETEN\r"
        "(sudo adduser $USER brennix, DANN NEU ANMELDEN) ODER OHNE PAKET\r"
        "sudo setcap cap_sys_nice,cap_ipc_lock+ep " +
        std::filesystem::read_symlink("/proc/self/exe").string();
    EXPECT_EQ(o.boxes_with(notice), 1u);
    // Programming and the single byte each asked once; the read did not, or this would be 3.
    EXPECT_EQ(o.priority.real_time_raises, 2);
    EXPECT_EQ(o.boxes_with(ops::no_priority_text), 0u);
    EXPECT_EQ(o.priority.raises, o.priority.lowers);
    const auto chip = o.chip_bytes();
    EXPECT_TRUE(std::equal(head.begin(), head.end(), chip.begin()));
    EXPECT_EQ(chip[4660], 66);
}

TEST(ChecksumReport, AnErased2KChipSumsTo7F800)
{
    OpsWorld o{"2716", 1};
    EXPECT_EQ(o.ops.EpromPrfsumme1Click(), Outcome::Passed);
    // 2048 bytes of 0xFF sum to 2048 * 255 = 522240 = 0x7F800; the 8-bit and 16-bit sums are its
    // low digits, 00 and F800.
    EXPECT_EQ(o.host().panel(2), "CRC:  8-Bit: 00 16-Bit: F800 32-Bit: 0007F800");
    EXPECT_EQ(o.ops.checksum_total(), 0x7F800u);
    EXPECT_EQ(o.host().box_texts(),
              (std::vector<std::string>{std::string(ops::insert_chip_text),
                                        std::string(ops::checksum_remove_text)}));
    EXPECT_TRUE(o.host().sounds.empty());
    expect_menus(o.host(), true);
    o.expect_link_idle();

    // A second report starts from zero again.
    o.w.load_chip(std::vector<std::uint8_t>{0x01});
    // All 0x800 bytes are given, so the sum is exactly 1; a total carried over from the first
    // report would show 0007F801.
    std::vector<std::uint8_t> one(0x800, 0x00);
    one[0] = 0x01;
    o.w.load_chip(one);
    EXPECT_EQ(o.ops.EpromPrfsumme1Click(), Outcome::Passed);
    EXPECT_EQ(o.host().panel(2), "CRC:  8-Bit: 01 16-Bit: 0001 32-Bit: 00000001");
}

TEST(ChecksumReport, EscapeShowsTheAbortTextAndNoSums)
{
    OpsWorld o{"2716", 1};
    o.host().on_process_events = [&] { o.ops.escape_pressed(); };
    EXPECT_EQ(o.ops.EpromPrfsumme1Click(), Outcome::Aborted);
    // Bytes 0 to 8 were read before the abort took effect; their sum is no
    // checksum of the chip, and a terminal would print it as one.
    EXPECT_EQ(o.status_history(), (std::vector<std::string>{line(st::checksum), line(st::aborted)}));
    EXPECT_EQ(o.host().box_texts().back(), ops::checksum_remove_text);
    o.expect_link_idle();
}
