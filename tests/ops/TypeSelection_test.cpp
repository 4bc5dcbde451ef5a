/*
 * Checks how choosing a chip type or a programming mode changes the shared AppState and the host's
 * status panels, where panel 0 shows the type, panel 1 the mode and panel 2 a refusal. A type sets
 * both index and mode, while a mode leaves the type alone. Both choices are refused while the
 * operation state is running or being aborted. require_type() is the check that a type has been
 * chosen, with its prompt or error box.
 */
#include <gtest/gtest.h>

#include "core/Catalogue.h"
#include "core/Translate.h"
#include "ops/TypeSelection.h"
#include "support/ScriptedHost.h"

using namespace brennix;
using brennix::testkit::ScriptedHost;

namespace {

// sel is built from the three members above it, so they must stay declared before it. GoogleTest
// makes a new fixture for each test, so no choice carries over.
struct Selection : ::testing::Test {
    core::AppState state;
    ScriptedHost host;
    core::OperationState op;
    ops::TypeSelection sel{state, host, op};
};

}  // namespace

TEST_F(Selection, ATypeBringsItsDefaultModeAndAModeKeepsTheType)
{
    ASSERT_TRUE(sel.choose_type(1));
    EXPECT_EQ(state.type_index, 1);
    EXPECT_EQ(state.mode, 1);
    EXPECT_EQ(sel.checked_mode(), 1);
    EXPECT_EQ(host.panel(0), "2kB     2716    25.0V");
    EXPECT_EQ(host.panel(1), "50 ms");

    ASSERT_TRUE(sel.choose_mode(5));
    EXPECT_EQ(state.type_index, 1);
    EXPECT_EQ(state.mode, 5);
    EXPECT_EQ(host.panel(1), "Quick");

    // A new type resets the mode the user had chosen.
    ASSERT_TRUE(sel.choose_type(4));
    EXPECT_EQ(state.mode, 0);
    EXPECT_EQ(sel.checked_mode(), 0);
    EXPECT_EQ(host.panel(1), "Auto");

    ASSERT_TRUE(sel.choose_type(20));
    EXPECT_EQ(host.panel(0), "8kB    28C64   EEPROM");
    EXPECT_EQ(host.panel(1), "10ms / EEP");
    EXPECT_EQ(sel.marked_type(), 20);
}

TEST_F(Selection, DefaultModesFollowTheChipFamily)
{
    // Pairs of type index and expected default mode. One selection runs through the whole list, so
    // each default must also replace the one before: type 10 leaves mode 0, then type 13 has to
    // bring 5.
    const std::pair<std::uint8_t, std::uint8_t> cases[] = {
        {1, 1}, {3, 1}, {4, 0}, {10, 0}, {13, 5}, {18, 6}, {21, 6}, {24, 6}, {27, 6}};
    for (auto [t, m] : cases) {
        SCOPED_TRACE(int(t));
        ASSERT_TRUE(sel.choose_type(t));
        EXPECT_EQ(state.mode, m);
    }
}

TEST_F(Selection, DisabledItemsAndChoicesDuringAnOperationChangeNothing)
{
    ASSERT_TRUE(sel.choose_type(8));
    // Cleared after the valid choice, so the empty history at the end proves that a refused choice
    // writes no panel, not even with unchanged text.
    host.panel_history.clear();
    for (std::uint8_t t : {0, 9, 11, 12, 14, 15, 16, 17, 22, 28, 255}) {
        SCOPED_TRACE(int(t));
        EXPECT_FALSE(sel.choose_type(t));
    }
    EXPECT_FALSE(sel.choose_mode(7));

    // Type 4 is accepted in other tests, so its refusal here comes from the tag alone.
    for (std::uint8_t tag : {core::OperationState::running, core::OperationState::abort_requested}) {
        op.tag = tag;
        EXPECT_FALSE(sel.choose_type(4));
        EXPECT_FALSE(sel.choose_mode(3));
    }
    EXPECT_EQ(state.type_index, 8);
    EXPECT_EQ(state.mode, 0);
    EXPECT_TRUE(host.panel_history.empty());
}

TEST_F(Selection, AModeBeforeAnyTypeIsCheckedWhileTheTypePanelKeepsItsText)
{
    // Nothing chosen is nullopt and not 0, because 0 is a real mode, the default of type 4.
    EXPECT_EQ(sel.checked_mode(), std::nullopt);
    host.set_status_panel(0, "EE-, EPROMTYP");
    ASSERT_TRUE(sel.choose_mode(2));
    EXPECT_EQ(sel.checked_mode(), 2);
    EXPECT_EQ(host.panel(1), "1 ms/ 4x");
    EXPECT_EQ(host.panel(0), "EE-, EPROMTYP");
    EXPECT_EQ(state.type_index, 0);
}

TEST_F(Selection, RequireTypePromptsForTheChipOrRefusesWithoutAType)
{
    struct Case {
        std::uint8_t type;
        bool silent;
        bool answer;
        std::size_t boxes;
    };
    // Type 0 means none chosen. silent drops the prompt to insert the chip, but the error box for
    // a missing type appears either way.
    const Case cases[] = {{4, false, true, 1}, {4, true, true, 0}, {0, false, false, 1},
                          {0, true, false, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << int(c.type) << " silent " << c.silent);
        // A new host for each case keeps the box, sound and panel checks free of what earlier
        // cases left.
        ScriptedHost h;
        state.type_index = c.type;
        ops::TypeSelection s{state, h, op};
        EXPECT_EQ(s.require_type(c.silent), c.answer);
        ASSERT_EQ(h.boxes.size(), c.boxes);
        if (c.answer) {
            EXPECT_TRUE(h.sounds.empty());
            EXPECT_EQ(h.panel(2), "");
            if (c.boxes == 1) {
                EXPECT_EQ(h.boxes[0].kind, core::BoxKind::Information);
                EXPECT_EQ(h.boxes[0].text, "EE-, EPROM ....\rIN TEXTOOL-SOCKEL EINLEGEN.");
            }
        } else {
            EXPECT_EQ(h.boxes[0].kind, core::BoxKind::Error);
            EXPECT_EQ(h.boxes[0].text, "KEIN EE-,EPROMTYP ....\rAUSGEWÄHLT, DAHER ABBRUCH.");
            EXPECT_EQ(h.sounds, std::vector{core::Sound::Error});
            EXPECT_EQ(h.panel(2), "EPROM, EEPROM ... NICHT AUSGEWÄHLT.");
        }
    }
}

// No type chosen: the panel says so in the program's language.
TEST_F(Selection, NoTypeIsSaidInTheChosenLanguage)
{
    sel.show_type();
    EXPECT_EQ(host.panel(0), "Kein Typ ausgewählt. ");
    core::Catalogue english;
    // Checked before the catalogue is installed, so a failed load leaves the test without changing
    // the language.
    ASSERT_TRUE(english.add_file(BRENNIX_BINARY_DIR "/share/locale/en/LC_MESSAGES/brennix-cli.mo"));
    core::use_catalogue(&english);
    sel.show_type();
    const std::string shown = host.panel(0);
    // The catalogue is set for the whole process through a pointer to a local object. It is
    // removed before english is destroyed, and the text is copied first so that the check can
    // follow.
    core::use_catalogue(nullptr);
    EXPECT_EQ(shown, "No type selected. ");
}
