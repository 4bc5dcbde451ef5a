/*
 * Runs the read, compare, bit-test, blank-test and checksum operations against a simulated board
 * and checks the outcome, image bytes, status texts, boxes and port accesses they leave. A test
 * builds an OpsWorld from a chip and a selected type, fills chip and image, calls the operation
 * and inspects what the scripted host recorded. Whatever must happen in the middle of a scan hangs
 * on on_process_events. Boxes, texts and counts accumulate, so a case that counts them needs a
 * fresh OpsWorld or a cleared list.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "OpsWorld.h"
#include "ops/AddressRules.h"

using namespace brennix;
using namespace brennix::testkit;
using ops::Outcome;
namespace st = ops::status;

namespace {

struct Part {
    const char* chip;
    std::uint8_t type;
};

class ScanOfAFullChip : public ::testing::TestWithParam<Part> {};

}  // namespace

TEST_P(ScanOfAFullChip, ReadCompareBitTestAndBlankTestAgreeWithTheChip)
{
    OpsWorld o{GetParam().chip, GetParam().type};
    const auto size = devices::chip_size(GetParam().type);
    const auto bytes = pattern(size);
    o.w.load_chip(bytes);
    // A non-zero offset shows that the image address is offset plus chip address. For the 0x2000
    // bytes of a 2764 the read fills 0x1000 to 0x2FFF, and the zeros at 0x0FFF and 0x3000 show
    // that nothing spills over at either end.
    o.image.set_offset(0x1000);

    EXPECT_EQ(o.ops.Action_EP_Lesen(), Outcome::Passed);
    for (std::uint32_t a = 0; a < size; ++a)
        ASSERT_EQ(o.image_at(0x1000 + a), bytes[a]) << a;
    EXPECT_EQ(o.image_at(0x0FFF), 0);
    EXPECT_EQ(o.image_at(0x1000 + size), 0);
    EXPECT_EQ(o.status_history(), (std::vector{line(st::reading), line(st::read_done)}));
    EXPECT_EQ(o.host().box_texts(),
              (std::vector<std::string>{std::string(ops::insert_chip_text),
                                        std::string(ops::remove_chip_text)}));
    o.expect_link_idle();

    // These follow-ups depend on the read above, which made the image a copy of the chip: the
    // compare finds no difference, the bit test no impossible bit, and the blank test fails
    // because the pattern is not all 0xFF.
    struct Then {
        Outcome (ops::ChipOperations::*action)();
        Outcome outcome;
        std::uint8_t last_status;
    };
    const Then then[] = {
        {&ops::ChipOperations::Action_EP_Vergleich, Outcome::Passed, st::compare_ok},
        {&ops::ChipOperations::Action_EP_BIT_Test, Outcome::Passed, st::programmable},
        {&ops::ChipOperations::Action_EP_Leertest, Outcome::Failed, st::not_blank},
    };
    for (const auto& t : then) {
        o.host().boxes.clear();
        EXPECT_EQ((o.ops.*t.action)(), t.outcome);
        EXPECT_EQ(o.host().panel(2), line(t.last_status));
        EXPECT_EQ(o.host().boxes.size(), 2u) << "only the insert and remove boxes";
        o.expect_link_idle();
    }
}

INSTANTIATE_TEST_SUITE_P(EpromAndEeprom, ScanOfAFullChip,
                         ::testing::Values(Part{"2764", 4}, Part{"28C64", 20}),
                         [](const auto& info) { return std::string(info.param.chip); });

TEST(ChipScan, ProgressRunsToOneHundredAndTwoOnA2KPartAndEndsAtZero)
{
    OpsWorld o{"2716", 1};
    EXPECT_EQ(o.ops.Action_EP_Leertest(), Outcome::Passed);
    std::vector<int> expected;
    // The whole history is compared, so a skipped or repeated step fails: 103 values from 0 to
    // 102, then the closing 0.
    for (int p = 0; p <= 102; ++p)
        expected.push_back(p);
    expected.push_back(0);
    EXPECT_EQ(o.host().gauge_history, expected);
    EXPECT_EQ(o.status_history(), (std::vector{line(st::blank_test), line(st::blank)}));
}

TEST(ChipScan, BlankTestStopsAtTheFirstByteThatIsNotErased)
{
    // keep_alive lets the window run after addresses 8, 24, 40, ...; how often
    // it ran tells where the scan stopped.
    const std::pair<std::int32_t, int> cases[] = {{5, 0}, {8, 0}, {9, 1}, {24, 1}, {25, 2}};
    for (auto [bad, keep_alives] : cases) {
        SCOPED_TRACE(bad);
        OpsWorld o{"2764", 4};
        std::vector<std::uint8_t> bytes(0x2000, 0xFF);
        bytes[static_cast<std::size_t>(bad)] = 0xFE;
        o.w.load_chip(bytes);
        EXPECT_EQ(o.ops.Action_EP_Leertest(), Outcome::Failed);
        // A byte is checked before the keep_alive of its own address. A bad byte at 8 therefore
        // ends the scan with 0 runs, while one at 9 lets address 8 pass and gives 1; 24 and 25
        // show the same at the second keep_alive.
        EXPECT_EQ(o.host().events_processed, keep_alives);
        EXPECT_EQ(o.host().panel(2), line(st::not_blank));
        EXPECT_EQ(o.host().boxes.size(), 2u);
        o.expect_link_idle();
    }
}

namespace {

// Chip and image agree except at 0x10, where one bit differs, and at 0x1234, where all eight do.
// The second lies far behind the first, which tells a compare that stops early from one that runs
// on. bytes keeps the chip's contents, not the image's.
struct CompareWorld : ::testing::Test {
    OpsWorld o{"2764", 4};
    std::vector<std::uint8_t> bytes = pattern(0x2000, 3);
    void SetUp() override
    {
        o.w.load_chip(bytes);
        o.put_image(0, bytes);
        o.image.put_image_byte(0x0010, static_cast<std::uint8_t>(bytes[0x10] ^ 0x01));
        o.image.put_image_byte(0x1234, static_cast<std::uint8_t>(bytes[0x1234] ^ 0xFF));
    }
    std::string box_for(std::int32_t a) { return ops::compare_error_text(a, bytes[std::size_t(a)]); }
    // Picks the compare boxes out from the insert and remove prompts by their kind. The buttons
    // are checked too, because without Cancel the user could not end the compare at a difference.
    std::vector<std::string> error_boxes()
    {
        std::vector<std::string> texts;
        for (const auto& b : o.host().boxes)
            if (b.kind == core::BoxKind::Error) {
                EXPECT_EQ(b.buttons, core::Buttons::OkCancel);
                texts.push_back(b.text);
            }
        return texts;
    }
};

}  // namespace

TEST_F(CompareWorld, OkAtEveryDifferenceGoesOnToTheLastAddress)
{
    EXPECT_EQ(o.ops.Action_EP_Vergleich(), Outcome::Failed);
    EXPECT_EQ(error_boxes(), (std::vector{box_for(0x10), box_for(0x1234)}));
    EXPECT_EQ(o.host().panel(2), line(ops::status::compare_differs));
    o.expect_link_idle();
}

TEST_F(CompareWorld, CancelAtTheFirstDifferenceStopsThere)
{
    // insert-chip box, then Cancel in the first compare box
    o.host().box_answers = {core::Answer::Ok, core::Answer::Cancel};
    EXPECT_EQ(o.ops.Action_EP_Vergleich(), Outcome::Failed);
    EXPECT_EQ(error_boxes(), std::vector{box_for(0x10)});
    // 0x10 is address 16, past the keep_alive of address 8 and before that of 24, hence exactly
    // one run.
    EXPECT_EQ(o.host().events_processed, 1) << "stopped after the keep_alive of address 8";
    o.expect_link_idle();
}

// With an observer set, the compare hands it the differences instead of opening error boxes, and
// its return value true lets the scan go on to 0x1234. The outcome is still Failed.
TEST_F(CompareWorld, AnObserverCollectsEveryDifferenceWithoutBoxes)
{
    std::vector<std::tuple<std::int32_t, std::uint8_t, std::uint8_t>> seen;
    o.ops.set_mismatch_observer([&](std::int32_t a, std::uint8_t chip, std::uint8_t image) {
        seen.emplace_back(a, chip, image);
        return true;
    });
    EXPECT_EQ(o.ops.Action_EP_Vergleich(), Outcome::Failed);
    EXPECT_TRUE(error_boxes().empty());
    const std::vector<std::tuple<std::int32_t, std::uint8_t, std::uint8_t>> expected{
        {0x10, bytes[0x10], std::uint8_t(bytes[0x10] ^ 0x01)},
        {0x1234, bytes[0x1234], std::uint8_t(bytes[0x1234] ^ 0xFF)}};
    EXPECT_EQ(seen, expected);
}

// Programming an EPROM only turns 1 bits into 0, so a byte fails when image & ~chip is not zero.
// Image 0x10 on chip 0x0F gives 0x10 & 0xF0 = 0x10, a failure; image 0x30 on chip 0xF0 gives 0x30
// & 0x0F = 0, a pass.
TEST(ChipScan, BitTestPassesOnlyWhereTheImageCanStillBeProgrammed)
{
    struct Case {
        std::uint8_t chip, image;
        Outcome outcome;
        std::uint8_t status;
    };
    const Case cases[] = {
        {0xF0, 0x30, Outcome::Passed, st::programmable},
        {0x0F, 0x10, Outcome::Failed, st::not_programmable},
        {0xFF, 0x5A, Outcome::Passed, st::programmable},
        {0x00, 0x00, Outcome::Passed, st::programmable},
        {0x00, 0x01, Outcome::Failed, st::not_programmable},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << std::hex << int(c.chip) << " " << int(c.image));
        OpsWorld o{"2764", 4};
        // The other chip bytes are erased and can take any image value, so address 0x123 alone
        // decides the outcome.
        std::vector<std::uint8_t> bytes(0x2000, 0xFF);
        bytes[0x123] = c.chip;
        o.w.load_chip(bytes);
        o.image.put_image_byte(0x123, c.image);
        EXPECT_EQ(o.ops.Action_EP_BIT_Test(), c.outcome);
        EXPECT_EQ(o.host().panel(2), line(c.status));
        o.expect_link_idle();
    }
}

TEST(ChipScan, EscapeAtTheKeepAliveOfAddressEightEndsBeforeAddressNine)
{
    struct Case {
        const char* name;
        Outcome (ops::ChipOperations::*action)();
        std::uint8_t outcome_status;
    };
    const Case cases[] = {
        {"read", &ops::ChipOperations::Action_EP_Lesen, st::read_done},
        {"blank", &ops::ChipOperations::Action_EP_Leertest, st::blank},
        {"compare", &ops::ChipOperations::Action_EP_Vergleich, st::compare_ok},
        {"bit test", &ops::ChipOperations::Action_EP_BIT_Test, st::programmable},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        OpsWorld o{"2764", 4};
        std::vector<std::uint8_t> bytes(0x2000, 0xFF);
        // Uninterrupted, each case would end in its outcome_status, and only then does the absence
        // of that text prove that the abort suppressed it. The read gets a pattern so that stored
        // bytes can be told from the image's initial zeros.
        if (c.action == &ops::ChipOperations::Action_EP_Lesen)
            bytes = pattern(0x2000, 11);
        o.w.load_chip(bytes);
        if (c.action == &ops::ChipOperations::Action_EP_Vergleich)
            o.put_image(0, bytes);
        o.host().on_process_events = [&] { o.ops.escape_pressed(); };

        EXPECT_EQ((o.ops.*c.action)(), Outcome::Aborted);
        EXPECT_EQ(o.host().events_processed, 1);
        EXPECT_EQ(o.status_history().back(), line(st::aborted));
        // Nine bytes read say nothing of the other 8183: no verdict on the chip.
        const auto& history = o.status_history();
        EXPECT_EQ(std::count(history.begin(), history.end(), line(c.outcome_status)), 0);
        // One beep for the abort text, one for the remove-chip box.
        EXPECT_EQ(o.host().sounds.size(), 2u);
        if (c.action == &ops::ChipOperations::Action_EP_Lesen) {
            for (std::int32_t a = 0; a <= 8; ++a)
                EXPECT_EQ(o.image_at(a), bytes[std::size_t(a)]) << a;
            // Keeps the next check meaningful: if the pattern held 0 at address 9, a stored byte
            // would look like an untouched one.
            EXPECT_NE(bytes[9], 0);
            EXPECT_EQ(o.image_at(9), 0) << "address 9 was never read";
        }
        o.expect_link_idle();
    }
}

TEST(ChipScan, AnAbortedChecksumShowsNoSum)
{
    OpsWorld o{"2764", 4};
    o.w.load_chip(pattern(0x2000, 11));
    o.host().on_process_events = [&] { o.ops.escape_pressed(); };
    EXPECT_EQ(o.ops.EpromPrfsumme1Click(), Outcome::Aborted);
    for (const auto& text : o.status_history())
        EXPECT_FALSE(text.starts_with("CRC:")) << text;
    EXPECT_EQ(o.status_history().back(), line(st::aborted));
}

TEST(ChipScan, AChipThatDoesNotFitTheImageIsRefusedBeforeTheChipIsAskedFor)
{
    const std::pair<std::int32_t, bool> cases[] = {
        {0xFE000, true}, {0xFE001, false}, {-1, false}, {0x7FFFFFFF, false}};
    // The image ends at 0xFFFFF. At offset 0xFE000 the last byte of a 0x2000-byte chip lands
    // exactly there, since 0xFE000 + 0x1FFF = 0xFFFFF; one address higher no longer fits. With
    // 0x7FFFFFFF a signed 32-bit sum of offset and size would overflow, so the range check must
    // not depend on one.
    for (auto [offset, fits] : cases) {
        SCOPED_TRACE(offset);
        OpsWorld o{"2764", 4};
        o.w.load_chip(std::vector<std::uint8_t>(0x2000, 0x5A));
        o.image.set_offset(offset);
        // Counting starts after the set-up, so that accesses() below covers the operation alone.
        o.w.faults.reset_count();
        EXPECT_EQ(o.ops.Action_EP_Lesen(), fits ? Outcome::Passed : Outcome::Refused);
        EXPECT_EQ(o.image_at(0xFFFFF), fits ? 0x5A : 0);
        if (fits) {
            EXPECT_EQ(o.host().box_texts(),
                      (std::vector<std::string>{"EE-, EPROM ....\rIN TEXTOOL-SOCKEL EINLEGEN.",
                                                "EPROM, EEPROM ......\rAUS DEN TEXTOOL-SOCKEL NEHMEN."}));
            EXPECT_EQ(o.host().panel(2), "EPROM, EEPROM ... GELESEN.");
        } else {
            // No chip asked for, none to take out, and the panel says why.
            EXPECT_EQ(o.host().box_texts(),
                      std::vector<std::string>{
                          "Offset + Epromgröße außerhalb von der\rmaximalen Speichergröße."});
            EXPECT_EQ(o.status_history(),
                      (std::vector<std::string>{"EPROM, EEPROM ... LESEN.",
                                                "EPROM, EEPROM ... PASST NICHT IN DEN SPEICHER."}));
            EXPECT_EQ(o.w.faults.accesses(), 0u) << "the board was not touched";
        }
        o.expect_link_idle();
    }
}

TEST(ChipScan, TypesWhoseUpperAddressesAliasAreRefusedWithoutAVerdict)
{
    struct Action {
        const char* name;
        Outcome (ops::ChipOperations::*run)();
        std::uint8_t start_status;
    };
    const Action actions[] = {
        {"read", &ops::ChipOperations::Action_EP_Lesen, st::reading},
        {"blank", &ops::ChipOperations::Action_EP_Leertest, st::blank_test},
        {"compare", &ops::ChipOperations::Action_EP_Vergleich, st::comparing},
        {"bit test", &ops::ChipOperations::Action_EP_BIT_Test, st::bit_test},
        {"checksum", &ops::ChipOperations::EpromPrfsumme1Click, st::checksum},
    };
    for (std::uint8_t t : {15, 16, 25, 26, 27}) {
        for (const auto& a : actions) {
            SCOPED_TRACE(::testing::Message() << a.name << " of type " << int(t));
            // The world starts without a type and the index is then written straight into the
            // state, which bypasses the selection.
            OpsWorld o{devices::device_row(t).name, 0};
            // The menu never offers 15 and 16; the operations refuse them all the same.
            o.w.state.type_index = t;
            o.w.load_chip(std::vector<std::uint8_t>(0x400, 0x5A));
            EXPECT_EQ((o.ops.*a.run)(), Outcome::Refused);
            // Refused before the chip is asked for: the box alone, no prompt.
            EXPECT_EQ(o.host().box_texts(),
                      std::vector<std::string>{"MIT DIESEM EE-, EPROMTYP SIND NICHT ALLE\r"
                                               "ADRESSEN ERREICHBAR, DAHER ABBRUCH."});
            // No "GELESEN.", "NICHT LEER." or sums about a chip never read:
            // the refusal's state follows the start text.
            EXPECT_EQ(o.status_history(),
                      (std::vector<std::string>{
                          line(a.start_status),
                          "EPROM, EEPROM ... NICHT ALLE ADRESSEN ERREICHBAR."}));
            EXPECT_EQ(o.image_at(0), 0);
            EXPECT_EQ(o.host().events_processed, 0);
            o.expect_link_idle();
        }
    }
}

TEST(ChipScan, KeepAliveWritesThePortRegistersBackAfterTheWindowRan)
{
    OpsWorld o{"2764", 4};
    const auto bytes = pattern(0x2000, 21);
    o.w.load_chip(bytes);
    const std::uint8_t control = o.w.board.control_register();
    o.host().on_process_events = [&] {
        // Whatever ran meanwhile left the printer port's other control lines
        // changed and the data latch driving the socket.
        o.w.link.port_write(o.w.state.port_control, 0x0A);
        o.w.link.data_drive(true);
    };
    // The bytes after address 8 come out right only if keep_alive restores the registers before
    // the scan goes on, because the hook upsets them on every run.
    EXPECT_EQ(o.ops.Action_EP_Lesen(), Outcome::Passed);
    // The window runs after addresses 8, 24 and so on up to 8184, which makes 512 runs for 8192
    // bytes.
    EXPECT_EQ(o.host().events_processed, 0x2000 / 16);
    for (std::size_t a = 0; a < bytes.size(); ++a)
        ASSERT_EQ(o.image_at(static_cast<std::int32_t>(a)), bytes[a]) << a;
    EXPECT_EQ(o.w.board.control_register(), control);
    o.expect_link_idle();
}
