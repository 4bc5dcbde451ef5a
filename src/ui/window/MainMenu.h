/*
 * Lays out the menu bar and the toolbar as compile-time tables that tie names and captions to a
 * Command. The menu is a flat list: depth and order alone say which menu or submenu owns a row, so
 * moving a row can change its owner. Small helpers fill in the fields that recurring rows share, a
 * lambda gathers the rows into main_menu, and a static_assert then walks the result and stops the
 * build when a nesting rule is broken. Toolbar buttons draw on the same Command values, so a
 * button and a menu entry can ask for the same action.
 */
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "core/Translate.h"

namespace brennix::ui {

// What a menu entry or toolbar button runs.
enum class Command : std::uint8_t {
    // The default of MenuEntry::command, so headings, separators and submenus run nothing without
    // saying so. Disabled items such as "Suchen1" keep it as well.
    None,
    Load,
    Save,
    SaveButton,  // the toolbar's save; it checks the type as the menu's does
    SaveAs,
    DeleteFile,
    Exit,
    ExitButton,  // the toolbar's exit: also clears the image
    ClearBuffer,
    BufferStart,
    BufferEnd,
    Fill,
    Copy,
    Move,
    GotoAddress,
    Offset,
    Read,
    Compare,
    BlankTest,
    BitTest,
    Checksum,
    Program,
    SingleByte,
    Erase28xx,
    Erase29xx,
    SetStrobe,
    ClearStrobe,
    DataLow,
    DataHigh,
    ResetPrinterTest,
    ProgrammerTest,
    ResetBoard,
    BlankTestWhenProgramming,
    NewMemoryTypes,
    HelpContents,
    Info,
    // One command serves all 27 chip entries; only MenuEntry::number tells them apart, so a
    // handler needs both values.
    Type,  // number: the type index
    Mode,  // number: the mode
    SimulatedBoard,  // the window of the simulated board
};

// Menu and Submenu open a level that later rows fill; the other kinds are leaves. Menu is tied to
// depth 0, and the static_assert below rejects either one without the other.
enum class EntryKind : std::uint8_t {
    Menu,       // a menu of the bar; the entries below with depth 1 are its own
    Submenu,    // the entries below with depth 2 are its own
    Item,
    Check,      // an item with a check mark the program sets
    Heading,    // a disabled item that names the entries below it
    Blank,      // an item without caption or action, holding a place in its column
    Separator,
};

// The rows are written with designated initializers, which must follow the order of these fields,
// so moving a field breaks the rows that name it. Fields left out take the defaults here. The
// string_views own nothing: their text has to outlive the table, as string literals do.
struct MenuEntry {
    std::uint8_t depth;  // 0 menu bar, 1 menu entry, 2 submenu entry
    EntryKind kind;
    // The window looks its actions, menus and buttons up by name; it hides "SimBrenner1" that way
    // when there is no simulated board. A name changed here has to change at such a lookup too.
    std::string_view name = {};
    // Qt reads the letter after & as the Alt key of the entry. The seven menus of the bar use D,
    // T, M, P, O, X and H; a new one needs a letter of its own, which is why "E&xtras" marks the
    // x.
    std::string_view caption = {};
    // Each key appears once in the table; Qt treats a shortcut that two active actions share as
    // ambiguous and triggers neither. Ctrl+C, Ctrl+V and Ctrl+Z are taken by copy, move and go to
    // address, not by the clipboard and undo.
    std::string_view shortcut = {};  // as QKeySequence reads it
    // An entry can be disabled and still carry a command: "NeueEpromtypen1" does, and so do eight
    // of the chip types, such as number 9.
    bool enabled = true;
    Command command = Command::None;
    // Read together with the command, as 0 has no single meaning: with Mode it is the real mode
    // "Auto", while chip types start at 1 because a type index of 0 means that none is chosen.
    std::uint8_t number = 0;
    // Three headings of the type menu set this, which gives that menu four columns.
    bool new_column = false;  // the entry starts a new column of its menu
    std::string_view hint = {};
    // Numbers rise within a menu from the menu's own: 110 for "Datei1", then 120 for "Laden1" and
    // so on up to 170. Entries without a number of their own keep 0.
    int help = 0;
};

namespace menu_detail {
// Opens a new menu: the rows after it belong to it until the next call of top.
constexpr MenuEntry top(std::string_view name, std::string_view caption, int help)
{
    return {.depth = 0, .kind = EntryKind::Menu, .name = name, .caption = caption, .help = help};
}
// The table uses the default depth throughout. A separator between submenu entries must pass 2,
// because a row of depth 1 ends the submenu and the entries after it would fail the static_assert.
constexpr MenuEntry separator(std::uint8_t depth = 1)
{
    return {.depth = depth, .kind = EntryKind::Separator};
}
// The depth comes first because chips sit at both levels: type(1, ...) stands in the menu itself,
// type(2, ...) under the submenu before it, as 2732 and 2732A do under "N4kB27321".
constexpr MenuEntry type(std::uint8_t depth, std::string_view name, std::string_view caption,
                         std::uint8_t index, bool enabled = true, bool new_column = false)
{
    return {.depth = depth, .kind = EntryKind::Item, .name = name, .caption = caption,
            .enabled = enabled, .command = Command::Type, .number = index,
            .new_column = new_column};
}
// Disabled, so it can't be chosen. The help number comes before new_column, so a heading that
// starts a column without a help number passes 0 first, as "EEPROMS3" does.
constexpr MenuEntry heading(std::string_view name, std::string_view caption, int help = 0,
                            bool new_column = false)
{
    return {.depth = 1, .kind = EntryKind::Heading, .name = name, .caption = caption,
            .enabled = false, .new_column = new_column, .help = help};
}
// Takes no help number, which is why "Druckertest1" with its 820 is written out as a full
// MenuEntry. Disabling a submenu also puts its entries out of reach, whatever their own flag says.
constexpr MenuEntry submenu(std::string_view name, std::string_view caption, bool enabled = true)
{
    return {.depth = 1, .kind = EntryKind::Submenu, .name = name, .caption = caption,
            .enabled = enabled};
}
// Blanks keep the columns of the type menu level. In the second column the heading, separator and
// four chip rows take rows 1 to 6; four blanks fill 7 to 10, so the next separator and heading
// land on rows 11 and 12, beside those of the 32-pin group in the first column. Adding a chip
// there means dropping a blank.
constexpr MenuEntry blank(std::string_view name = {}, bool enabled = true)
{
    return {.depth = 1, .kind = EntryKind::Blank, .name = name, .enabled = enabled};
}
// A check entry, so the current mode can be marked. The argument m becomes the number that goes
// with Command::Mode; the table uses 0 to 6.
constexpr MenuEntry mode(std::string_view name, std::string_view caption, std::uint8_t m, int help)
{
    return {.depth = 1, .kind = EntryKind::Check, .name = name, .caption = caption,
            .command = Command::Mode, .number = m, .help = help};
}
// Sets no command, so these entries run nothing. Those at depth 2 are enabled themselves, but
// their submenus are disabled; those at depth 1 pass false directly.
constexpr MenuEntry serial(std::uint8_t depth, std::string_view name, std::string_view caption,
                           bool enabled)
{
    return {.depth = depth, .kind = EntryKind::Item, .name = name, .caption = caption,
            .enabled = enabled};
}
}  // namespace menu_detail

// The whole menu bar, top to bottom, as the window builds it.
inline constexpr auto main_menu = [] {
    using namespace menu_detail;
    using core::tr_mark;
    using K = EntryKind;
    using C = Command;
    // std::array takes its length from this list, so a new row needs no count changed, but each
    // element must be a MenuEntry by type: a bare brace list would leave nothing to deduce from.
    // The lambda keeps the short names K and C out of the namespace for whoever includes this
    // header.
    return std::array{
        top("Datei1", tr_mark("&Datei"), 110),
        MenuEntry{.depth = 1, .kind = K::Item, .name = "Laden1", .caption = tr_mark("Laden"),
                  .shortcut = "Ctrl+O", .command = C::Load, .help = 120},
        MenuEntry{.depth = 1, .kind = K::Item, .name = "Anhngen1", .caption = tr_mark("Anhängen"),
                  .enabled = false},
        separator(),
        MenuEntry{.depth = 1, .kind = K::Item, .name = "Speichern1", .caption = tr_mark("Speichern"),
                  .shortcut = "Ctrl+S", .command = C::Save, .help = 140},
        MenuEntry{.depth = 1, .kind = K::Item, .name = "Speichernals1",
                  .caption = tr_mark("Speichern als ..."), .command = C::SaveAs, .help = 150},
        separator(),
        MenuEntry{.depth = 1, .kind = K::Item, .name = "File_Loeschen1", .caption = tr_mark("Löschen"),
                  .command = C::DeleteFile, .help = 160},
        separator(),
        MenuEntry{.depth = 1, .kind = K::Item, .name = "Ende1", .caption = tr_mark("&Ende"),
                  .command = C::Exit, .help = 170},

        top("Typ1", tr_mark("&Typ"), 210),
        heading("N28DILICs1", tr_mark("28 DIL - IC´s"), 220),
        separator(),
        type(1, "N27xx1", "2kB     2716      25V", 1),
        submenu("N4kB27321", "4kB     2732"),
        type(2, "N27xx2", "2732          25V", 2),
        type(2, "N27xx3", "2732A        21V", 3),
        submenu("N8kB27641", "8kB     2764"),
        type(2, "N27xx4", "2764       21V", 4),
        type(2, "N27xx5", "2764A     12.5V", 5),
        submenu("N16kB271281", "16kB   27128"),
        type(2, "N27xx6", "27128     21V", 6),
        type(2, "N27xx7", "27128A   12.5V", 7),
        submenu("N32kB272561", "32kB   27256"),
        type(2, "N27xx8", "27256     12.5V", 8),
        type(2, "N27xx9", "27256A   25V", 9, false),
        type(1, "N27xx10", "64kB   27512    12.5V", 10),
        type(1, "N27xx11", "64kB   27513", 11, false),
        type(1, "N27xx12", "128kB 27011    12.5V", 12, false),
        separator(),
        heading("N32DILICs1", tr_mark("32 DIL - IC´s"), 230),
        separator(),
        type(1, "N27xx13", "128kB 271001  12.5V", 13),
        type(1, "N27xx14", "256kB 272001  12.5V", 14, false),
        type(1, "N27xx15", "512kB 274001  12.5V", 15, false),
        type(1, "N27xx16", "1MB    278001  12.5V", 16, false),
        heading("EEPROMS3", tr_mark("28 DIL - EEPROM´s"), 0, true),
        separator(),
        type(1, "N27xx17", tr_mark("0,5kB  2804"), 17, false),
        type(1, "N27xx18", "   2kB  2816", 18),
        submenu("N64kB28641", "    8kB  2864"),
        type(2, "N27xx19", "2864", 19),
        type(2, "N27xx20", "28C64", 20),
        type(1, "N27xx21", "  32kB 28C256", 21),
        blank(),
        blank(),
        blank(),
        blank(),
        separator(),
        heading("N32DILEEPROM1", tr_mark("32 - DIL - EEPROM"), 240),
        separator(),
        type(1, "N27xx22", "  64kB 28C512", 22, false),
        type(1, "N27xx23", "128kB 28F001", 23),
        blank("d1"),
        heading("N32DILICs2", tr_mark("32 DIL - EEPROM´s"), 250, true),
        separator(),
        type(1, "N27xx24", "128kB 29EE010", 24),
        type(1, "N27xx25", "256kB 29EE020", 25),
        type(1, "N27xx26", "512kB 29EE040", 26),
        type(1, "N27xx27", "1 MB   29EE080", 27),
        blank(),
        blank(),
        blank({}, false),
        heading("EEPROMS1", tr_mark("EEPROM´s - Seriell "), 0, true),
        separator(),
        submenu("IBus1", "I²-Bus", false),
        serial(2, "N8571128x8Bit1", "8571  128x8-Bit", true),
        serial(2, "N8582256x8Bit1", "8582  256x8-Bit", true),
        submenu("N9306256x1Bit1", "256x1-Bit", false),
        serial(2, "N9306TypA1", tr_mark("9306 Typ A"), true),
        serial(2, "N9306TypB1", tr_mark("9306 Typ B"), true),
        serial(2, "N93071", "9307", true),
        serial(1, "N512x1Bit93261", "512x1-Bit    9326", false),
        submenu("N1024x1Bit1", "1024x1-Bit", false),
        serial(2, "N9346TypA1", tr_mark("9346 Typ A"), true),
        serial(2, "N9346TypB1", tr_mark("9346 Typ B"), true),
        serial(1, "N2048x1Bit93561", "2048x1-Bit  9356", false),
        serial(1, "N4096x1Bit93661", "4096x1-Bit  9366", false),

        top("Modus1", tr_mark("&Modus"), 310),
        mode("Mod0", "Auto", 0, 320),
        separator(),
        mode("Mod1", "50 ms", 1, 330),
        mode("Mod2", "1 ms/ 4x", 2, 340),
        mode("Mod3", "1 ms/ 3x", 3, 350),
        mode("Mod4", "1 ms/ 1x", 4, 360),
        separator(),
        mode("Mod5", "Quick", 5, 370),
        separator(),
        mode("Mod6", "10ms / EEP", 6, 380),

        top("Puffer1", tr_mark("&Puffer"), 410),
        MenuEntry{.depth = 1, .kind = K::Item, .name = "Lschen1", .caption = tr_mark("Löschen"),
                  .command = C::ClearBuffer, .hint = tr_mark("Puffer löschen"), .help = 420},
        MenuEntry{.depth = 1, .kind = K::Item, .name = "Anfang1", .caption = tr_mark("Anfang"),
                  .shortcut = "Ctrl+A", .command = C::BufferStart, .help = 430},
        MenuEntry{.depth = 1, .kind = K::Item, .name = "Ende2", .caption = tr_mark("Ende"),
                  .shortcut = "Ctrl+E", .command = C::BufferEnd, .help = 440},
        MenuEntry{.depth = 1, .kind = K::Item, .name = "Fllen1", .caption = tr_mark("Füllen ..."),
                  .shortcut = "Ctrl+F", .command = C::Fill, .help = 450},
        MenuEntry{.depth = 1, .kind = K::Item, .name = "Kopieren2", .caption = tr_mark("Kopieren ..."),
                  .shortcut = "Ctrl+C", .command = C::Copy, .help = 460},
        MenuEntry{.depth = 1, .kind = K::Item, .name = "Verschieben1",
                  .caption = tr_mark("Verschieben ..."), .shortcut = "Ctrl+V", .command = C::Move,
                  .help = 470},
        MenuEntry{.depth = 1, .kind = K::Item, .name = "Suchen1", .caption = tr_mark("Suchen ..."),
                  .enabled = false, .help = 480},
        MenuEntry{.depth = 1, .kind = K::Item, .name = "WeiterSuchen1",
                  .caption = tr_mark("Weiter Suchen ..."), .enabled = false, .help = 490},
        MenuEntry{.depth = 1, .kind = K::Item, .name = "GeheAdresse1",
                  .caption = tr_mark("Gehe zu Adresse ..."), .shortcut = "Ctrl+Z",
                  .command = C::GotoAddress, .help = 500},
        MenuEntry{.depth = 1, .kind = K::Item, .name = "Offset1", .caption = "Offset ...",
                  .shortcut = "Ctrl+T", .command = C::Offset, .help = 510},
        MenuEntry{.depth = 1, .kind = K::Item, .name = "SetzeMarken1",
                  .caption = tr_mark("Setze Marken ..."), .enabled = false, .help = 520},

        top("Optionen1", tr_mark("&Optionen"), 610),
        MenuEntry{.depth = 1, .kind = K::Item, .name = "Epromlesen1", .caption = tr_mark("Eprom lesen"),
                  .shortcut = "F2", .command = C::Read, .hint = tr_mark("E(e)prom lesen"), .help = 620},
        separator(),
        MenuEntry{.depth = 1, .kind = K::Item, .name = "Epromvergleichen1",
                  .caption = tr_mark("Eprom vergleichen"), .shortcut = "F3", .command = C::Compare,
                  .hint = tr_mark("E(e)prom vergleichen"), .help = 630},
        MenuEntry{.depth = 1, .kind = K::Item, .name = "EpromLeertest1",
                  .caption = tr_mark("Eprom Leertest"), .shortcut = "F4", .command = C::BlankTest,
                  .hint = tr_mark("Leertest E(e)prom"), .help = 640},
        MenuEntry{.depth = 1, .kind = K::Item, .name = "EpromBitTest1",
                  .caption = tr_mark("Eprom Bit-Test"), .command = C::BitTest, .help = 650},
        MenuEntry{.depth = 1, .kind = K::Item, .name = "EpromPrfsumme1",
                  .caption = tr_mark("Eprom Prüfsumme"), .shortcut = "F5", .command = C::Checksum,
                  .help = 660},
        separator(),
        MenuEntry{.depth = 1, .kind = K::Item, .name = "Programmieren1",
                  .caption = tr_mark("Programmieren"), .shortcut = "F6", .command = C::Program,
                  .hint = tr_mark("E(e)prom programmieren"), .help = 670},
        separator(),
        MenuEntry{.depth = 1, .kind = K::Item, .name = "Fastprogramieren1",
                  .caption = tr_mark("Fast programieren"), .enabled = false},
        separator(),
        MenuEntry{.depth = 1, .kind = K::Item, .name = "Einzelbyteprogr1",
                  .caption = tr_mark("Einzelbyte progr."), .shortcut = "F7", .command = C::SingleByte,
                  .help = 680},
        separator(),
        heading("EEPROMloeschen1", tr_mark("EEPROM löschen")),
        separator(),
        MenuEntry{.depth = 1, .kind = K::Item, .name = "EEpromlschen1",
                  .caption = tr_mark("EEprom Typ 28xx"), .command = C::Erase28xx, .help = 690},
        MenuEntry{.depth = 1, .kind = K::Item, .name = "EEpromlschen2",
                  .caption = tr_mark("EEprom Typ 29xx"), .command = C::Erase29xx, .help = 700},

        top("Extras1", tr_mark("E&xtras"), 810),
        MenuEntry{.depth = 1, .kind = K::Submenu, .name = "Druckertest1",
                  .caption = tr_mark("Test vom Druckerport "), .help = 820},
        MenuEntry{.depth = 2, .kind = K::Check, .name = "SetStrobe1", .caption = "Set-Strobe",
                  .command = C::SetStrobe},
        MenuEntry{.depth = 2, .kind = K::Check, .name = "ClearStrobe1",
                  .caption = "Clear-Strobe", .command = C::ClearStrobe},
        MenuEntry{.depth = 2, .kind = K::Item, .name = "D0D7an001", .caption = tr_mark("D0-D7 an $00"),
                  .command = C::DataLow},
        MenuEntry{.depth = 2, .kind = K::Item, .name = "D0D7anFF1", .caption = tr_mark("D0-D7 an $FF"),
                  .command = C::DataHigh},
        MenuEntry{.depth = 2, .kind = K::Item, .name = "RESETDruckertest1",
                  .caption = tr_mark("RESET Druckertest"), .command = C::ResetPrinterTest},
        MenuEntry{.depth = 1, .kind = K::Item, .name = "Brennertest1",
                  .caption = tr_mark("Test vom Brennix Vx.xx"), .command = C::ProgrammerTest,
                  .help = 830},
        separator(),
        MenuEntry{.depth = 1, .kind = K::Item, .name = "Einstellungen1",
                  .caption = tr_mark("RESET vom Brennix"), .command = C::ResetBoard, .help = 840},
        separator(),
        MenuEntry{.depth = 1, .kind = K::Check, .name = "Leertestbeimprogr1",
                  .caption = tr_mark("Leertest beim programmieren"),
                  .command = C::BlankTestWhenProgramming, .help = 850},
        separator(),
        MenuEntry{.depth = 1, .kind = K::Item, .name = "NeueEpromtypen1",
                  .caption = tr_mark("Neue Epromtypen"), .enabled = false, .command = C::NewMemoryTypes,
                  .help = 860},
        separator(),
        // Shown only on the simulated board.
        MenuEntry{.depth = 1, .kind = K::Item, .name = "SimBrenner1",
                  .caption = tr_mark("Simulierter Brenner"), .command = C::SimulatedBoard},

        top("Hilfe1", tr_mark("&Hilfe"), 910),
        MenuEntry{.depth = 1, .kind = K::Item, .name = "Inhalt1", .caption = tr_mark("&Inhalt"),
                  .command = C::HelpContents, .help = 920},
        MenuEntry{.depth = 1, .kind = K::Item, .name = "Info1", .caption = tr_mark("I&nfo"),
                  .command = C::Info, .help = 930},
    };
}();

// Every submenu entry follows a submenu, every menu entry a menu.
static_assert([] {
    // Says whether the latest row of depth 1 was a submenu, and so whether a row of depth 2 has an
    // owner.
    bool in_submenu = false;
    for (const MenuEntry& e : main_menu) {
        // Tested before the flag is updated. Rows of depth 2 leave the flag alone, so 2732 and
        // 2732A may both follow "N4kB27321".
        if (e.depth == 2 && !in_submenu)
            return false;
        // Any other row of depth 1 closes the submenu: after "N27xx10" a row of depth 2 would stop
        // the build until another submenu opens.
        if (e.depth == 1)
            in_submenu = e.kind == EntryKind::Submenu;
        // Comparing the two conditions catches both mistakes at once: a Menu below the bar, and an
        // item or separator placed on it.
        if ((e.depth == 0) != (e.kind == EntryKind::Menu))
            return false;
    }
    // With a menu in front, no row of depth 1 can come before the first menu.
    return main_menu.front().kind == EntryKind::Menu;
}(), "the menu table nests as the menu bar does");

// The eight buttons of the toolbar strip.
struct ToolButtonEntry {
    // The window finds a button by this name, as it finds actions and menus by theirs.
    std::string_view name;
    // Buttons in a group stand 48 apart. The step from 104 to 168 is 64, and the extra 16 sets the
    // three file and exit buttons off from the other five.
    int x;
    // The last five hints match those of the menu entries with the same command, so reword both
    // together.
    std::string_view hint;
    Command command;
};

// Six buttons run the very command of a menu entry. Saving and exit have their own, SaveButton and
// ExitButton, so that the handler can tell the button from the menu. The length is fixed at eight:
// one more row needs the count raised, and a missing one would leave an empty entry at the end.
inline constexpr std::array<ToolButtonEntry, 8> toolbar_buttons{{
    {.name = "SpeedButton1", .x = 8, .hint = core::tr_mark("Datei öffnen"), .command = Command::Load},
    {.name = "SpeedButton2", .x = 56, .hint = core::tr_mark("Datei speichern"), .command = Command::SaveButton},
    {.name = "SpeedButton3", .x = 104, .hint = core::tr_mark("Programm beenden"), .command = Command::ExitButton},
    {.name = "SpeedButton4", .x = 168, .hint = core::tr_mark("Puffer löschen"), .command = Command::ClearBuffer},
    {.name = "SpeedButton5", .x = 216, .hint = core::tr_mark("Leertest E(e)prom"),
     .command = Command::BlankTest},
    {.name = "SpeedButton6", .x = 264, .hint = core::tr_mark("E(e)prom lesen"), .command = Command::Read},
    {.name = "SpeedButton7", .x = 312, .hint = core::tr_mark("E(e)prom programmieren"),
     .command = Command::Program},
    {.name = "SpeedButton8", .x = 360, .hint = core::tr_mark("E(e)prom vergleichen"),
     .command = Command::Compare},
}};

}  // namespace brennix::ui
