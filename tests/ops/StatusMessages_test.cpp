/*
 * Runs show_status against a scripted host that records panels, sounds, boxes and repaints, and
 * compares the record with a table of expected effects. Every row gets a fresh host, so counts
 * start at zero and no row depends on the one before it.
 */
#include <gtest/gtest.h>

#include "ops/StatusMessages.h"
#include "support/ScriptedHost.h"

using namespace brennix;
using brennix::testkit::ScriptedHost;

namespace {

// One expected outcome. The message box text is not a column, since one box is expected in the
// whole table.
struct StatusCase {
    std::uint8_t index;
    const char* panel;  // nullptr: panel 2 untouched
    int beeps;
    bool remove_box;
};

}  // namespace

TEST(ShowStatus, SetsPanelBeepsAndAsksForTheChipAsTheIndexSays)
{
    // Indices 0 to 19 each set a text, and of these 12 alone also beeps. Index 30 leaves the panel
    // but beeps and opens the box; 20, 29 and 255 must have no effect.
    const StatusCase cases[] = {
        {0, "EPROM, EEPROM ... LEERTEST AUSFÜHREN.", 0, false},
        {1, "EPROM, EEPROM ... IST LEER.", 0, false},
        {2, "EPROM, EEPROM ... NICHT LEER.", 0, false},
        {3, "EPROM, EEPROM ... LESEN.", 0, false},
        {4, "EPROM, EEPROM ... GELESEN.", 0, false},
        {5, "EPROM, EEPROM ... VERGLEICH MIT SPEICHER.", 0, false},
        {6, "EPROM, EEPROM ... VERGLEICH IST OK.", 0, false},
        {7, "EPROM, EEPROM ... IST NICHT GLEICH MIT SPEICHER.", 0, false},
        {8, "EPROM, EEPROM ... PROGRAMMIEREN.", 0, false},
        {9, "EPROM, EEPROM ... PROGRAMMIERUNG IST OK.", 0, false},
        {10, "EPROM, EEPROM ... EINZELBYTE PROGR.", 0, false},
        {11, "EPROM, EEPROM ... NICHT PROGR.", 0, false},
        {12, "EPROM, EEPROM ... ABBRUCH DURCH DEN ANWENDER.", 1, false},
        {13, "EPROM, EEPROM ... CHECKSUMME ERMITTELN.", 0, false},
        {14, "EPROM, EEPROM ... BIT-TEST PRÜFEN.", 0, false},
        {15, "EPROM, EEPROM ... IST ZU PROGR. MIT DIESEN DATEN.", 0, false},
        {16, "EPROM, EEPROM ... NICHT ZU PROGR. MIT DIESEN DATEN.", 0, false},
        {17, "EPROM, EEPROM ... NICHT AUSGEWÄHLT.", 0, false},
        {18, "EPROM, EEPROM ... WIRD GELÖSCHT.", 0, false},
        {19, "EPROM, EEPROM ... IST GELÖSCHT.", 0, false},
        {20, nullptr, 0, false},
        {29, nullptr, 0, false},
        {30, nullptr, 1, true},
        {255, nullptr, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.index));
        ScriptedHost host;
        // The marker tells a panel that was left alone from one that was set to an empty text.
        host.set_status_panel(2, "vorher");
        ops::show_status(host, c.index);
        EXPECT_EQ(host.panel(2), c.panel ? c.panel : "vorher");
        EXPECT_EQ(host.sounds.size(), std::size_t(c.beeps));
        for (auto s : host.sounds)
            EXPECT_EQ(s, core::Sound::Error);
        // This has to stop the test on a mismatch, because boxes[0] is read next and would not
        // exist if no box had been shown.
        ASSERT_EQ(host.boxes.size(), c.remove_box ? 1u : 0u);
        if (c.remove_box) {
            EXPECT_EQ(host.boxes[0].kind, core::BoxKind::Information);
            EXPECT_EQ(host.boxes[0].text, "EPROM, EEPROM ......\rAUS DEN TEXTOOL-SOCKEL NEHMEN.");
            EXPECT_EQ(host.boxes[0].buttons, core::Buttons::Ok);
            EXPECT_EQ(host.repaints, 1);
        }
    }
}
