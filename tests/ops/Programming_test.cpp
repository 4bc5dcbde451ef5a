/*
 * Runs the commands that write chips, whole or byte by byte, against a simulated board and chip,
 * and judges them by what the chip holds, which pulses the board recorded and which texts the
 * operator saw. A test builds its own OpsWorld, sets type, mode, image and scripted answers, and
 * only then calls the action, because the prompts are answered during that call. Afterwards it
 * compares chip contents and pulse log with the image, and usually ends with expect_link_idle to
 * show that the board was left at rest. Nothing is carried over between worlds, so loops build a
 * fresh one for each case.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>
#include <set>

#include "OpsWorld.h"
#include "ops/AddressRules.h"
#include "ops/ProgrammingModes.h"

using namespace brennix;
using namespace brennix::testkit;
using ops::Outcome;
namespace st = ops::status;

namespace {

// Type number that goes with the simulated 27C256. The tests using it also call choose_mode, so
// they do not depend on the default mode of that row.
constexpr std::uint8_t t27256 = 8;

// The chip sees the pulse from strobe to strobe, on the virtual clock what
// the mode asks plus no more than the port's uncertainty.
void expect_length(const sim::ProgrammingPulse& p, int ms)
{
    // Non-fatal, so the remaining pulses are still checked. The address prints in decimal: 0x123
    // appears as 291.
    EXPECT_TRUE(lasts(p.length, std::chrono::milliseconds(ms))) << "at " << p.address;
}

// Groups the pulse log by chip address. An address that got no pulse has no key, which is how the
// caller recognises a byte that was skipped.
std::map<std::uint32_t, std::vector<sim::ProgrammingPulse>> by_address(
    const std::vector<sim::ProgrammingPulse>& pulses)
{
    std::map<std::uint32_t, std::vector<sim::ProgrammingPulse>> m;
    // Appending keeps the order of recording within an address, so the last element is the last
    // pulse that cell received. The search for an over-program pulse relies on this.
    for (const auto& p : pulses)
        m[p.address].push_back(p);
    return m;
}

// Pulse, attempts, over-program limit and over-program pulse of each mode.
struct ModeFigures {
    int pulse_ms;
    // Upper limit for programming pulses on one byte; the over-program pulse is not counted in it.
    int max_attempts;
    // Exclusive limit: with 25, a byte verified after 24 pulses gets the over-program pulse and
    // one verified after 25 does not. A limit of 1 rules it out altogether, since there is at
    // least one attempt.
    int overprogram_below;
    // Zero where the mode has no over-program pulse; the limit of 1 in those rows keeps this value
    // from being used.
    int overprogram_ms;
};
// The index is the mode number given to choose_mode, so the rows must stay in that order. The test
// parameters run up to ops::mode_count and the lookup is unchecked: a new mode needs a row here as
// well.
constexpr std::array<ModeFigures, 7> mode_figures{{
    {1, 50, 25, 5},   // "Auto"
    {50, 1, 1, 0},    // "50 ms"
    {1, 50, 25, 4},   // "1 ms/ 4x"
    {1, 50, 25, 2},   // "1 ms/ 3x"
    {1, 50, 25, 1},   // "1 ms/ 1x"
    {1, 50, 6, 1},    // "Quick"
    {10, 1, 1, 0},    // "10ms / EEP"
}};

// The image to burn: a mix of values in the first bytes, erased bytes after.
std::vector<std::uint8_t> burn_image()
{
    // 0x8000 bytes fill the whole 27256, so the comparison with the chip also covers the cells
    // that must stay erased.
    std::vector<std::uint8_t> v(0x8000, 0xFF);
    const auto head = pattern(0x140, 5);
    std::copy(head.begin(), head.end(), v.begin());
    // Plants an erased byte between programmed ones, so that skipping is tested in mid-run and not
    // just in the tail, and next to it a byte in which all eight bits must be programmed.
    v[0x20] = 0xFF;
    v[0x21] = 0x00;
    return v;
}

}  // namespace

// The parameter is the mode number, which is also the index into mode_figures.
class EveryMode : public ::testing::TestWithParam<std::uint8_t> {};

// Checks the result first and then how it was reached: the pulse log of each address is matched
// against the sequence the mode prescribes, since correct chip contents alone would not reveal
// wrong pulse lengths or a missing over-program pulse.
TEST_P(EveryMode, The27256HoldsTheImageWithTheModesPulsesAndOverProgramPulses)
{
    const std::uint8_t m = GetParam();
    const ModeFigures& mode = mode_figures[m];
    OpsWorld o{"27C256", t27256};
    ASSERT_TRUE(o.ops.selection().choose_mode(m));
    const auto image = burn_image();
    o.put_image(0, image);

    EXPECT_EQ(o.ops.Action_EP_Programmieren(), Outcome::Passed);
    // The complete list is compared, so an additional status, such as that of a blank test, would
    // fail here too.
    EXPECT_EQ(o.status_history(),
              (std::vector{line(st::programming), line(st::programming), line(st::programmed_ok)}));
    const auto chip = o.chip_bytes();
    EXPECT_TRUE(std::equal(image.begin(), image.end(), chip.begin()));

    const auto pulses = by_address(o.pulses(sim::PulseKind::program));
    int first_time = 0;
    int several = 0;
    for (std::uint32_t a = 0; a < image.size(); ++a) {
        const auto it = pulses.find(a);
        // An erased byte has no entry to examine, so the loop must move on before the iterator is
        // dereferenced below.
        if (image[a] == 0xFF) {
            EXPECT_EQ(it, pulses.end()) << "an erased byte got a pulse at " << a;
            continue;
        }
        // Fatal, because the next line dereferences the iterator.
        ASSERT_NE(it, pulses.end()) << a;
        const auto& seq = it->second;
        // n programming pulses until the byte verified, then one over-program
        // pulse exactly when n is below the mode's limit.
        const auto lasts_ms = [](const sim::ProgrammingPulse& p, int ms) {
            // Reduced to a bool because a length that does not fit only rules out one reading of
            // the sequence; it is not yet a test failure.
            return static_cast<bool>(lasts(p.length, std::chrono::milliseconds(ms)));
        };
        std::size_t n = 0;
        // The log does not say which pulse was the over-program one, so both readings are tried.
        // In mode 0, pulses of 1, 1 and 5 ms fail without one, as 3 tries are below 25 and would
        // require it; with one, 2 tries remain, the last pulse lasts 5 ms, and n becomes 2.
        for (bool over : {false, true}) {
            // The sequence has at least one pulse, so the subtraction cannot wrap; a lone pulse
            // read as over-program leaves 0 tries, which the next condition rejects.
            const std::size_t tries = seq.size() - (over ? 1 : 0);
            // A reading counts only if the mode would have chosen it. Where both pulse kinds last
            // 1 ms, as in mode 4, 25 pulses fit as 25 tries without or 24 with an over-program
            // pulse. The later reading then wins, which does no harm: both are above 1 and n only
            // feeds the counters.
            if (tries < 1 || tries > std::size_t(mode.max_attempts) ||
                over != (static_cast<int>(tries) < mode.overprogram_below))
                continue;
            bool fits = !over || lasts_ms(seq.back(), mode.overprogram_ms);
            for (std::size_t i = 0; i < tries; ++i)
                fits = fits && lasts_ms(seq[i], mode.pulse_ms);
            if (fits)
                n = tries;
        }
        // Zero means that neither reading matched, because an accepted one has at least one try.
        ASSERT_NE(n, 0u) << "pulses at " << a << " fit no sequence of the mode: " << seq.size();
        first_time += n == 1;
        several += n > 1;
    }
    // Guards against a run that proves too little: some byte must have verified at its first
    // pulse, and in modes with retries some byte must have needed more.
    EXPECT_GT(first_time, 0);
    if (mode.max_attempts > 1) {
        EXPECT_GT(several, 0) << "no byte needed a second pulse: the case is not exercised";
    }
    EXPECT_EQ(o.w.board.events().count(sim::HardwareEventKind::short_pulse), 0u);
    o.expect_link_idle();
}

// The end of the range is exclusive, giving Mode0 up to the mode before ops::mode_count.
INSTANTIATE_TEST_SUITE_P(Modes, EveryMode, ::testing::Range<std::uint8_t>(0, ops::mode_count),
                         [](const auto& info) { return "Mode" + std::to_string(info.param); });

// Address 291 is 0x123 and value 254 is 0xFE, so only bit 0 has to be programmed. One attempt is
// below mode 0's limit of 25, hence exactly two pulses: 1 ms, then 5 ms.
TEST(Programming, ModeZeroByteThatVerifiesAtOnceGetsOneShortPulseAndOneOverProgramPulse)
{
    OpsWorld o{"27C256", t27256};
    ASSERT_TRUE(o.ops.selection().choose_mode(0));
    // Weak cells aside, a cell that needs well under 1 ms verifies at the first pulse.
    o.host().input_answers = {"291", "254"};
    EXPECT_EQ(o.ops.Action_EP_Einzelbyte(), Outcome::Passed);
    const auto pulses = o.pulses(sim::PulseKind::program);
    ASSERT_EQ(pulses.size(), 2u);
    for (const auto& p : pulses) {
        EXPECT_EQ(p.address, 0x123u);
        EXPECT_EQ(p.data, 0xFE);
    }
    expect_length(pulses[0], 1);
    expect_length(pulses[1], 5);
    EXPECT_EQ(o.chip_bytes()[0x123], 0xFE);
}

TEST(Programming, AByteThatNeverVerifiesShowsBothValuesAfterTheModesAttempts)
{
    // Mode number and expected pulse count: two modes that retry up to 50 times and two that try
    // once.
    const std::pair<std::uint8_t, std::size_t> cases[] = {{0, 50}, {1, 1}, {5, 50}, {6, 1}};
    for (auto [m, attempts] : cases) {
        // The cast makes the mode print as a number; a std::uint8_t would be streamed as a
        // character.
        SCOPED_TRACE(int(m));
        sim::ChipOptions weak;
        // Makes all cells weak, so that the byte still reads 0xFF when the attempts are used up.
        // That is the value the box must show beside the wanted 0x00.
        weak.weak_cell_fraction = 1.0;
        OpsWorld o{"27C256", t27256, weak};
        ASSERT_TRUE(o.ops.selection().choose_mode(m));
        o.host().input_answers = {"291", "0"};
        EXPECT_EQ(o.ops.Action_EP_Einzelbyte(), Outcome::Failed);
        // The exact count also shows that a byte given up on gets no over-program pulse: mode 0
        // stops at 50, not 51.
        EXPECT_EQ(o.pulses(sim::PulseKind::program).size(), attempts);
        EXPECT_EQ(o.boxes_with(ops::verify_error_text(0x123, 0xFF, 0x00)), 1u);
        EXPECT_EQ(o.host().panel(2), line(st::not_programmed));
        o.expect_link_idle();
    }
}

TEST(Programming, CancelInTheVerifyBoxStopsTheRunOkGoesOn)
{
    for (bool cancel : {false, true}) {
        SCOPED_TRACE(cancel);
        sim::ChipOptions weak;
        weak.weak_cell_fraction = 1.0;
        OpsWorld o{"2716", 1, weak};  // mode 1: one 50 ms pulse per byte
        // Only two bytes differ from 0xFF, so there are just two places where a verify box can
        // come up.
        std::vector<std::uint8_t> image(0x800, 0xFF);
        image[0x10] = 0x00;
        image[0x20] = 0x00;
        o.put_image(0, image);
        // The first answer goes to the prompt to insert the chip, the second to the verify box for
        // 0x10. Only with Ok does the run reach 0x20.
        o.host().box_answers = {core::Answer::Ok, cancel ? core::Answer::Cancel : core::Answer::Ok};
        // Failed in both cases: going on after a bad byte does not turn the run into a success.
        EXPECT_EQ(o.ops.Action_EP_Programmieren(), Outcome::Failed);
        EXPECT_EQ(o.boxes_with(ops::verify_error_text(0x10, 0xFF, 0x00)), 1u);
        EXPECT_EQ(o.boxes_with(ops::verify_error_text(0x20, 0xFF, 0x00)), cancel ? 0u : 1u);
        EXPECT_EQ(o.host().panel(2), line(st::not_programmed));
        o.expect_link_idle();
    }
}

TEST(Programming, SingleByteIsWalkedToItsAddressAndStoredInTheImage)
{
    OpsWorld o{"2764", 4};
    // The offset shifts the place in the image, not on the chip: chip address 0x123 belongs to
    // image address 0x223.
    o.image.set_offset(0x100);
    // Input is decimal and blanks around the number are accepted; 291 is 0x123.
    o.host().input_answers = {" 291 ", "165"};
    EXPECT_EQ(o.ops.Action_EP_Einzelbyte(), Outcome::Passed);
    EXPECT_EQ(o.host().inputs_asked,
              (std::vector<std::string>{std::string(ops::address_caption),
                                        std::string(ops::value_caption)}));
    const auto chip = o.chip_bytes();
    for (std::size_t a = 0; a < chip.size(); ++a)
        ASSERT_EQ(chip[a], a == 0x123 ? 165 : 0xFF) << a;
    EXPECT_EQ(o.image_at(0x100 + 0x123), 165);
    // Looks at pulses of all kinds, so a stray strobe at another address on the way to 0x123 would
    // be noticed.
    for (const auto& p : o.w.board.events().pulses())
        EXPECT_EQ(p.address, 0x123u);
    EXPECT_EQ(o.status_history(),
              (std::vector{line(st::single_byte), line(st::programming), line(st::programming),
                           line(st::programmed_ok)}));
    // A range that ends above 100 moves the gauge: 0x123 div (0x123 / 100).
    EXPECT_EQ(o.host().gauge_history, (std::vector{145, 0}));
    o.expect_link_idle();
}

TEST(Programming, SingleByteInputThatIsCancelledOrInvalidWritesNothing)
{
    struct Case {
        // An empty optional stands for Cancel in the input box, unlike an empty string, which is
        // an entry and gets refused as invalid.
        std::optional<std::string> address, value;
        Outcome outcome;
        const char* box;  // the refusal box, if any
    };
    // The limits are tested from outside: a 2764 ends at address 8191, so 8192 is the first one
    // refused, and 256 is the first value that no longer fits a byte.
    const Case cases[] = {
        {std::nullopt, std::nullopt, Outcome::Aborted, nullptr},
        {"5", std::nullopt, Outcome::Aborted, nullptr},
        {"abc", std::nullopt, Outcome::Failed,
         "UNGÜLTIGE ADRESSE: abc\rNUR 0 BIS 8191 (DEZIMAL), DAHER ABBRUCH."},
        {"8192", std::nullopt, Outcome::Failed,
         "UNGÜLTIGE ADRESSE: 8192\rNUR 0 BIS 8191 (DEZIMAL), DAHER ABBRUCH."},
        {"-1", std::nullopt, Outcome::Failed,
         "UNGÜLTIGE ADRESSE: -1\rNUR 0 BIS 8191 (DEZIMAL), DAHER ABBRUCH."},
        {"5", "256", Outcome::Failed, "UNGÜLTIGER WERT: 256\rNUR 0 BIS 255 (DEZIMAL), DAHER ABBRUCH."},
        {"5", "-3", Outcome::Failed, "UNGÜLTIGER WERT: -3\rNUR 0 BIS 255 (DEZIMAL), DAHER ABBRUCH."},
        {"5", "", Outcome::Failed, "UNGÜLTIGER WERT: \rNUR 0 BIS 255 (DEZIMAL), DAHER ABBRUCH."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.address.value_or("<cancel>") << " / "
                                          << c.value.value_or("<cancel>"));
        OpsWorld o{"2764", 4};
        o.host().input_answers = {c.address};
        // The value is only asked for after a valid address, so it is scripted only then. The
        // check tells the boxes apart by their first word: UNGÜLTIGER introduces a bad value,
        // UNGÜLTIGE a bad address.
        const bool value_asked =
            c.address && (!c.box || std::string_view(c.box).starts_with("UNGÜLTIGER"));
        if (value_asked)
            o.host().input_answers.push_back(c.value);
        EXPECT_EQ(o.ops.Action_EP_Einzelbyte(), c.outcome);
        EXPECT_TRUE(o.w.board.events().pulses().empty());
        for (auto b : o.chip_bytes())
            ASSERT_EQ(b, 0xFF);
        // The buffer of a new world holds 0 here, so a refused or cancelled entry has not reached
        // the image either.
        EXPECT_EQ(o.image_at(0), 0);
        EXPECT_EQ(o.image_at(5), 0);
        if (c.box) {
            EXPECT_EQ(o.boxes_with(c.box), 1u);
            EXPECT_EQ(o.host().panel(2), line(st::not_programmed));
        } else {
            EXPECT_EQ(o.host().panel(2), line(st::aborted));
        }
        // The request to remove the chip also appears after a cancelled or invalid entry, exactly
        // once.
        EXPECT_EQ(o.boxes_with(ops::remove_chip_text), 1u);
        o.expect_link_idle();
    }
}

TEST(Programming, RunsThatWouldLeaveTheImageAreRefusedBeforeAnythingIsWritten)
{
    struct Case {
        std::int32_t offset;
        bool single;
    };
    // Each case crosses an edge of the image. At the top, 0xFE001 + 0x1FFF and 0xFFF00 + 0x100
    // both give 0x100000; at the bottom, -1 + 0 and -0x200 + 0x100 are negative.
    const Case cases[] = {{0xFE001, false}, {-1, false}, {0xFFF00, true}, {-0x200, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.offset << (c.single ? " single" : " whole"));
        OpsWorld o{"2764", 4};
        o.image.set_offset(c.offset);
        // 256 is chip address 0x100, the one added to the offset in the single-byte cases.
        if (c.single)
            o.host().input_answers = {"256"};
        const auto outcome =
            c.single ? o.ops.Action_EP_Einzelbyte() : o.ops.Action_EP_Programmieren();
        EXPECT_EQ(outcome, c.single ? Outcome::Failed : Outcome::Refused);
        EXPECT_EQ(o.boxes_with(ops::outside_image_text), 1u);
        EXPECT_TRUE(o.w.board.events().pulses().empty());
        if (c.single) {
            // The address is entered after the chip is in the socket.
            EXPECT_EQ(o.host().panel(2), "EPROM, EEPROM ... NICHT PROGR.");
        } else {
            // The whole chip's place is known before: refused before the chip is asked for.
            EXPECT_EQ(o.host().box_texts(),
                      std::vector<std::string>{
                          "Offset + Epromgröße außerhalb von der\rmaximalen Speichergröße."});
            EXPECT_EQ(o.host().panel(2), "EPROM, EEPROM ... PASST NICHT IN DEN SPEICHER.");
        }
        o.expect_link_idle();
    }
}

TEST(Programming, FlashTypesHaveNoWriteCycleAndAreRefused)
{
    for (std::uint8_t t : {24, 25, 26, 27}) {
        SCOPED_TRACE(int(t));
        OpsWorld o{devices::device_row(t).name, t};
        o.put_image(0, pattern(16));
        // Type 24 is refused because it has no write cycle, the other three because not all of
        // their addresses can be reached; box and status must name the matching reason.
        const std::string why = t == 24 ? "EPROM, EEPROM ... NICHT PROGRAMMIERBAR."
                                        : "EPROM, EEPROM ... NICHT ALLE ADRESSEN ERREICHBAR.";
        EXPECT_EQ(o.ops.Action_EP_Programmieren(), Outcome::Refused);
        // The refusal box alone: no prompt for a chip that could not be programmed.
        EXPECT_EQ(o.host().box_texts(),
                  std::vector<std::string>{std::string(t == 24 ? ops::no_write_cycle_text
                                                               : ops::unreachable_text)});
        EXPECT_EQ(o.status_history(), (std::vector<std::string>{line(st::programming), why}))
            << "no \"NICHT PROGR.\"";
        EXPECT_EQ(o.ops.Action_EP_Einzelbyte(), Outcome::Refused);
        EXPECT_EQ(o.status_history().back(), why);
        // One box from each of the two refused commands.
        EXPECT_EQ(o.host().boxes.size(), 2u);
        EXPECT_TRUE(o.w.board.events().pulses().empty());
        EXPECT_TRUE(o.host().inputs_asked.empty());
        o.expect_link_idle();
    }
}

// An EEPROM cell has no erased state: 0xFF is written like any other byte, and
// a cell that already holds its byte gets no write cycle.
TEST(Programming, EepromOverOldDataTakesEveryByteOfTheImageAndSkipsEqualCells)
{
    OpsWorld o{"28C64", 20};
    // The old contents differ by half, 0x00 below 0x1000 and 0x5A from there on, so that equal and
    // unequal cells occur with more than one value.
    std::vector<std::uint8_t> old(0x2000, 0x00);
    for (std::size_t a = 0x1000; a < old.size(); ++a)
        old[a] = 0x5A;
    o.w.load_chip(old);
    std::vector<std::uint8_t> image(0x2000, 0xFF);
    // 0x000-0x0FF: 0xFF over 0x00; 0x100-0x1FF: 0x00 over 0x00 (equal);
    // 0x1000-0x10FF: 0x5A over 0x5A (equal); 0x1100-0x11FF: 0xA5 over 0x5A.
    std::fill(image.begin() + 0x100, image.begin() + 0x200, std::uint8_t{0x00});
    std::fill(image.begin() + 0x1000, image.begin() + 0x1100, std::uint8_t{0x5A});
    std::fill(image.begin() + 0x1100, image.begin() + 0x1200, std::uint8_t{0xA5});
    o.put_image(0, image);

    EXPECT_EQ(o.ops.Action_EP_Programmieren(), Outcome::Passed);
    // This is the verify error for address 0, where 0xFF goes over 0x00. It would appear if 0xFF
    // were skipped here as it is on an EPROM.
    EXPECT_EQ(o.boxes_with("EPROMFEHLER AN ADR. 000000\r\nEE-, EPROMDATEN         : $00\r\n"
                           "IM SPEICHER                   : $FF"),
              0u);
    const auto chip = o.chip_bytes();
    for (std::size_t a = 0; a < chip.size(); ++a)
        ASSERT_EQ(chip[a], image[a]) << a;
    EXPECT_EQ(o.host().panel(2), "EPROM, EEPROM ... PROGRAMMIERUNG IST OK.");
    // 8192 bytes less the 0x200 that were equal already.
    const auto writes = o.pulses(sim::PulseKind::write);
    EXPECT_EQ(writes.size(), 0x1E00u);
    for (const auto& p : writes) {
        EXPECT_FALSE((p.address >= 0x100 && p.address < 0x200) ||
                     (p.address >= 0x1000 && p.address < 0x1100))
            << "an equal cell was written at " << p.address;
        expect_length(p, 10);  // "10ms / EEP", the EEPROM rows' default mode
    }
    o.expect_link_idle();

    // The same image again: every cell holds its byte, nothing is written.
    o.w.board.events().clear();
    // No new image or chip is loaded, so this run meets exactly what the first one wrote.
    EXPECT_EQ(o.ops.Action_EP_Programmieren(), Outcome::Passed);
    EXPECT_EQ(o.pulses(sim::PulseKind::write).size(), 0u);
    o.expect_link_idle();
}

// Cancel at the prompt to insert the chip ends the command before the board
// is touched, for the whole chip and for a single byte.
TEST(Programming, CancelAtTheInsertPromptWritesNothing)
{
    using Action = Outcome (ops::ChipOperations::*)();
    for (const Action action : {Action{&ops::ChipOperations::Action_EP_Programmieren},
                                Action{&ops::ChipOperations::Action_EP_Einzelbyte}}) {
        OpsWorld o{"28C64", 20};
        o.put_image(0, pattern(0x2000, 3));
        o.host().box_answers = {core::Answer::Cancel};
        // Building the world already accessed the port to idle the board; without the reset those
        // accesses would be counted against the command.
        o.w.faults.reset_count();
        EXPECT_EQ((o.ops.*action)(), Outcome::Aborted);
        ASSERT_EQ(o.host().boxes.size(), 1u);
        EXPECT_EQ(o.host().boxes[0].text, "EE-, EPROM ....\rIN TEXTOOL-SOCKEL EINLEGEN.");
        EXPECT_EQ(o.host().boxes[0].buttons, core::Buttons::OkCancel);
        EXPECT_TRUE(o.host().inputs_asked.empty());
        EXPECT_EQ(o.w.faults.accesses(), 0u) << "the board was not touched";
        EXPECT_EQ(o.host().panel(2), "EPROM, EEPROM ... ABBRUCH DURCH DEN ANWENDER.");
        for (const std::uint8_t b : o.chip_bytes())
            ASSERT_EQ(b, 0xFF);
        o.expect_link_idle();
    }
}

// UV EPROMs keep their rule: an erased cell already is 0xFF, so 0xFF gets no pulse.
TEST(Programming, EpromSkipsTheFFBytesOfTheImage)
{
    OpsWorld o{"2764", 4};
    std::vector<std::uint8_t> image(0x2000, 0xFF);
    image[0x10] = 0x00;
    image[0x11] = 0x3C;
    o.put_image(0, image);
    EXPECT_EQ(o.ops.Action_EP_Programmieren(), Outcome::Passed);
    // A set, because a cell may receive several pulses and only the addresses matter here.
    std::set<std::uint32_t> pulsed;
    for (const auto& p : o.pulses(sim::PulseKind::program))
        pulsed.insert(p.address);
    EXPECT_EQ(pulsed, (std::set<std::uint32_t>{0x10, 0x11}));
    EXPECT_EQ(o.chip_bytes()[0x11], 0x3C);
}

TEST(Programming, BlankTestFirstRefusesAWholeChipThatIsNotBlankButNotASingleByte)
{
    OpsWorld o{"2764", 4};
    // The click toggles the setting and returns its new state, so the second click further down
    // switches it off again.
    EXPECT_TRUE(o.ops.Leertestbeimprogr1Click());
    std::vector<std::uint8_t> bytes(0x2000, 0xFF);
    // A single programmed byte in the middle of the chip is enough to make it not blank.
    bytes[0x1000] = 0x00;
    o.w.load_chip(bytes);
    o.put_image(0, pattern(32));

    EXPECT_EQ(o.ops.Action_EP_Programmieren(), Outcome::Failed);
    EXPECT_TRUE(o.w.board.events().pulses().empty());
    EXPECT_EQ(o.status_history(),
              (std::vector{line(st::programming), line(st::blank_test), line(st::not_programmed)}));

    o.host().input_answers = {"3", "0"};
    // The setting is still on and the chip still not blank, yet the single byte is written: the
    // blank test applies to whole-chip runs.
    EXPECT_EQ(o.ops.Action_EP_Einzelbyte(), Outcome::Passed);
    EXPECT_EQ(o.chip_bytes()[3], 0x00);

    EXPECT_FALSE(o.ops.Leertestbeimprogr1Click());
    EXPECT_FALSE(o.ops.blank_test_before_programming());
    o.expect_link_idle();
}

TEST(Programming, EscapeAtTheKeepAliveOfAddressEightLeavesAddressNineUnwritten)
{
    OpsWorld o{"2764", 4};
    // All zeros, so no address is skipped and an unwritten cell is recognisable by its 0xFF.
    o.put_image(0, std::vector<std::uint8_t>(0x2000, 0x00));
    o.host().on_process_events = [&] { o.ops.escape_pressed(); };
    EXPECT_EQ(o.ops.Action_EP_Programmieren(), Outcome::Aborted);
    const auto chip = o.chip_bytes();
    // Address 8 is included: the byte in progress is completed and the abort takes effect before
    // the next one.
    for (std::size_t a = 0; a <= 8; ++a)
        EXPECT_EQ(chip[a], 0x00) << a;
    EXPECT_EQ(chip[9], 0xFF);
    EXPECT_EQ(o.status_history().back(), line(st::aborted));
    EXPECT_EQ(o.host().sounds.size(), 2u);
    o.expect_link_idle();
}

TEST(Programming, TheFirstByteIsShiftedOutWhateverTheLatchShadowClaims)
{
    OpsWorld o{"2764", 4};
    // Something shifted 0xAA into the data latch behind the shadow's back.
    o.w.link.shift_out(0xAA, 0x08, true);
    // The shadow now claims that 0x00, the first byte to burn, is already in the latch, and
    // nothing forces a shift. If the programmer believed it, 0xAA would stay on the data lines and
    // cell 0 would not become 0x00.
    o.w.state.data_shadow = 0x00;
    o.w.state.data_force = false;
    std::vector<std::uint8_t> image(0x2000, 0xFF);
    image[0] = 0x00;
    o.put_image(0, image);
    EXPECT_EQ(o.ops.Action_EP_Programmieren(), Outcome::Passed);
    EXPECT_EQ(o.chip_bytes()[0], 0x00);
}

TEST(Programming, ARangeProgramsExactlyItsBytesAndRefusesOneOutsideTheChip)
{
    OpsWorld o{"2764", 4};
    // The image covers the whole chip, so a write outside the range would leave a visible value
    // instead of 0xFF.
    const auto image = pattern(0x2000, 13);
    o.put_image(0, image);
    // The programmer is called directly here, without an action around it, so the test sets the
    // running state itself. It must go back to idle before expect_link_idle, which checks it.
    o.w.op.tag = core::OperationState::running;
    // Both ends are inclusive: 0x3F0 to 0x40F are 32 bytes, on both sides of 0x400.
    EXPECT_EQ(o.ops.programmer().program_range(0x3F0, 0x40F), ops::ProgramResult::Verified);
    const auto chip = o.chip_bytes();
    for (std::size_t a = 0; a < chip.size(); ++a)
        ASSERT_EQ(chip[a], a >= 0x3F0 && a <= 0x40F ? image[a] : 0xFF) << a;

    o.w.board.events().clear();
    // A negative start, a start behind the end, and an end one past the last address 0x1FFF.
    const std::pair<std::int32_t, std::int32_t> refused[] = {{-1, 5}, {6, 5}, {0x1FFF, 0x2000}};
    for (auto [start, end] : refused)
        EXPECT_EQ(o.ops.programmer().program_range(start, end), ops::ProgramResult::Failed);
    EXPECT_TRUE(o.w.board.events().pulses().empty());
    o.w.op.tag = core::OperationState::idle;
    o.expect_link_idle();
}

// Every EEPROM row of the type menu writes a random image into its own chip
// in the socket, each byte at its own address. The 28F001 is left out: its
// row reaches only 8 KB of the chip through the 32-pin adapter.
TEST(Programming, EachEepromRowWritesARandomImageIntoItsChip)
{
    struct Case {
        std::uint8_t type;
        std::string_view chip;
        std::size_t size;
    };
    const std::vector<Case> cases{
        {18, "2816", 0x800},    {19, "2864", 0x2000},     {20, "28C64", 0x2000},
        {21, "28C256", 0x8000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.chip));
        OpsWorld o{c.chip, c.type};
        // The type number serves as seed, so each row gets its own image, the same in every run.
        const auto image = pattern(c.size, c.type);
        o.put_image(0, image);

        EXPECT_EQ(o.ops.Action_EP_Programmieren(), Outcome::Passed);
        EXPECT_EQ(o.host().panel(2), "EPROM, EEPROM ... PROGRAMMIERUNG IST OK.");
        const auto chip = o.chip_bytes();
        // Fatal, because std::mismatch takes its length from the image and would read past the end
        // of a shorter chip.
        ASSERT_EQ(chip.size(), c.size);
        const auto diff = std::mismatch(image.begin(), image.end(), chip.begin());
        EXPECT_TRUE(diff.first == image.end()) << "first wrong byte at " << (diff.first - image.begin());
        // One write cycle per byte that differs from the blank chip's 0xFF,
        // carrying that byte.
        const auto writes = o.pulses(sim::PulseKind::write);
        EXPECT_EQ(writes.size(), c.size - static_cast<std::size_t>(std::ranges::count(image, 0xFF)));
        for (const auto& p : writes)
            ASSERT_TRUE(p.address < c.size && p.data == image[p.address]) << "at " << p.address;
        EXPECT_EQ(o.w.board.events().count(sim::HardwareEventKind::bus_contention), 0u);
        EXPECT_EQ(o.w.board.events().count(sim::HardwareEventKind::vpp_on_wrong_pin), 0u);
        o.expect_link_idle();
    }
}
