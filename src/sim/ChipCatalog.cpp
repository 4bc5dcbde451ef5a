/*
 * Turns a chip name into a simulated chip. A constant table holds one PartInfo per device row; a
 * helper for each family fills in its voltages and timings, and each row points at a package
 * pinout. make_chip() passes the name to find_part(), which normalises it, tries it as a part
 * number or row name and then as a 27C alias, and the family of the row found picks the class to
 * build. socket_pin() maps package pins to the board's socket. The table is checked at compile
 * time and has static storage, so pointers and spans into it stay valid.
 */
#include "sim/ChipCatalog.h"

#include <algorithm>
#include <cctype>
#include <string>

#include "sim/Eeprom.h"
#include "sim/Eprom.h"
#include "sim/Flash.h"

namespace brennix::sim {

namespace {

using namespace std::chrono_literals;
using enum Signal;

// Package pinouts, pin 1 first, as in the datasheets.
constexpr std::array dip24_2716{a7, a6, a5, a4, a3, a2, a1, a0, d0, d1, d2, gnd,
                                d3, d4, d5, d6, d7, ce, a10, oe, vpp, a9, a8, vcc};
// /OE and Vpp share package pin 20, which lands on socket pin 22, one of the three pins the board
// can switch to the programming voltage. The 2716 above takes Vpp on package pin 21 instead,
// socket pin 23.
constexpr std::array dip24_2732{a7, a6, a5, a4, a3, a2, a1, a0, d0, d1, d2, gnd,
                                d3, d4, d5, d6, d7, ce, a10, oe_vpp, a11, a9, a8, vcc};
// 512 bytes need only A0-A8, so the places of A9 and A10 are unconnected here.
constexpr std::array dip24_2804{a7, a6, a5, a4, a3, a2, a1, a0, d0, d1, d2, gnd,
                                d3, d4, d5, d6, d7, ce, nc, oe, we, nc, a8, vcc};
constexpr std::array dip24_2816{a7, a6, a5, a4, a3, a2, a1, a0, d0, d1, d2, gnd,
                                d3, d4, d5, d6, d7, ce, a10, oe, we, a9, a8, vcc};

constexpr std::array dip28_2764{vpp, a12, a7, a6, a5, a4, a3, a2, a1, a0, d0, d1, d2, gnd,
                                d3, d4, d5, d6, d7, ce, a10, oe, a11, a9, a8, nc, pgm, vcc};
// Differs from the 2764 only in package pin 26, where A13 replaces the unconnected pin.
constexpr std::array dip28_27128{vpp, a12, a7, a6, a5, a4, a3, a2, a1, a0, d0, d1, d2, gnd,
                                 d3, d4, d5, d6, d7, ce, a10, oe, a11, a9, a8, a13, pgm, vcc};
// A14 takes the place of /PGM, so parts with this pinout are listed with the ce_pulse style.
constexpr std::array dip28_27256{vpp, a12, a7, a6, a5, a4, a3, a2, a1, a0, d0, d1, d2, gnd,
                                 d3, d4, d5, d6, d7, ce, a10, oe, a11, a9, a8, a13, a14, vcc};
// A15 occupies pin 1, which pushes Vpp onto the /OE pin; hence the vpp_on_oe style of its row.
constexpr std::array dip28_27512{a15, a12, a7, a6, a5, a4, a3, a2, a1, a0, d0, d1, d2, gnd,
                                 d3, d4, d5, d6, d7, ce, a10, oe_vpp, a11, a9, a8, a13, a14, vcc};
// Only A0-A13 reach the package, a 16 KB window. The page bits supply the rest: 2 bits give 4
// pages or 64 KB for the 27513, 3 bits give 8 pages or 128 KB for the 27011.
constexpr std::array dip28_paged{vpp, a12, a7, a6, a5, a4, a3, a2, a1, a0, d0, d1, d2, gnd,
                                 d3, d4, d5, d6, d7, ce, a10, oe, a11, a9, a8, a13, we, vcc};
constexpr std::array dip28_2864{nc, a12, a7, a6, a5, a4, a3, a2, a1, a0, d0, d1, d2, gnd,
                                d3, d4, d5, d6, d7, ce, a10, oe, a11, a9, a8, nc, we, vcc};
constexpr std::array dip28_28c256{a14, a12, a7, a6, a5, a4, a3, a2, a1, a0, d0, d1, d2, gnd,
                                  d3, d4, d5, d6, d7, ce, a10, oe, a11, a9, a8, a13, we, vcc};

constexpr std::array dip32_27c010{vpp, a16, a15, a12, a7, a6, a5, a4, a3, a2, a1, a0, d0, d1, d2, gnd,
                                  d3, d4, d5, d6, d7, ce, a10, oe, a11, a9, a8, a13, a14, nc, pgm, vcc};
constexpr std::array dip32_27c020{vpp, a16, a15, a12, a7, a6, a5, a4, a3, a2, a1, a0, d0, d1, d2, gnd,
                                  d3, d4, d5, d6, d7, ce, a10, oe, a11, a9, a8, a13, a14, a17, pgm, vcc};
// A18 sits on pin 31 where the smaller parts have /PGM, so this one is pulsed through /CE.
constexpr std::array dip32_27c040{vpp, a16, a15, a12, a7, a6, a5, a4, a3, a2, a1, a0, d0, d1, d2, gnd,
                                  d3, d4, d5, d6, d7, ce, a10, oe, a11, a9, a8, a13, a14, a17, a18, vcc};
// A19 takes pin 1, so Vpp moves to /OE on package pin 24, which the adapter brings to socket pin
// 22.
constexpr std::array dip32_27c080{a19, a16, a15, a12, a7, a6, a5, a4, a3, a2, a1, a0, d0, d1, d2, gnd,
                                  d3, d4, d5, d6, d7, ce, a10, oe_vpp, a11, a9, a8, a13, a14, a17, a18, vcc};
// The adapter grounds A14 and A15 (package pins 29 and 3), so in the board's socket only the first
// 16 KB of the 64 KB can be addressed.
constexpr std::array dip32_eeprom64k{nc, nc, a15, a12, a7, a6, a5, a4, a3, a2, a1, a0, d0, d1, d2, gnd,
                                     d3, d4, d5, d6, d7, ce, a10, oe, a11, a9, a8, a13, a14, nc, we, vcc};
constexpr std::array dip32_eeprom128k{nc, a16, a15, a12, a7, a6, a5, a4, a3, a2, a1, a0, d0, d1, d2, gnd,
                                      d3, d4, d5, d6, d7, ce, a10, oe, a11, a9, a8, a13, a14, nc, we, vcc};
constexpr std::array dip32_flash1m{nc, a16, a15, a12, a7, a6, a5, a4, a3, a2, a1, a0, d0, d1, d2, gnd,
                                   d3, d4, d5, d6, d7, ce, a10, oe, a11, a9, a8, a13, a14, nc, we, vcc};
constexpr std::array dip32_flash2m{nc, a16, a15, a12, a7, a6, a5, a4, a3, a2, a1, a0, d0, d1, d2, gnd,
                                   d3, d4, d5, d6, d7, ce, a10, oe, a11, a9, a8, a13, a14, a17, we, vcc};
// A18 on pin 1 does reach the socket while A14-A17 are grounded by the adapter, so two 16 KB
// windows are addressable, at 0 and at 0x40000.
constexpr std::array dip32_flash4m{a18, a16, a15, a12, a7, a6, a5, a4, a3, a2, a1, a0, d0, d1, d2, gnd,
                                   d3, d4, d5, d6, d7, ce, a10, oe, a11, a9, a8, a13, a14, a17, we, vcc};

// Programming figures: 25 V and 21 V parts may see at most 1 V and 1.5 V
// more, 12.5 V parts 14 V. Standard-algorithm parts take 50 ms pulses
// (45 ms minimum), intelligent ones 1 ms, quick-pulse ones 100 us; real cells
// program well within those, `cell_ms` sets the scale of their spread.
constexpr PartInfo eprom(std::string_view part, std::string_view row, std::span<const Signal> pins,
                         std::uint32_t size, EpromStyle style, float vpp, double min_pulse_ms,
                         double cell_ms, std::uint8_t page_bits = 0)
{
    // The thresholds lie between the nominal levels: 25 V gives a limit of 26.5 V, 21 V gives 22 V
    // and 12.5 V gives 14 V. Each limit is below the next level the board can select, so 15 V is
    // already too much for a 12.5 V part and 25 V for a 21 V part.
    const float vpp_max = vpp > 24.0f ? 26.5f : vpp > 20.0f ? 22.0f : 14.0f;
    return {.part = part, .row_name = row, .family = ChipFamily::uv_eprom, .pinout = pins,
            .size = size, .style = style, .vpp = vpp, .vpp_max = vpp_max,
            .min_pulse_ms = min_pulse_ms, .cell_ms = cell_ms, .page_bits = page_bits, .busy = {}};
}

// 28xx: chip erase wants 9 to 15 V on /OE with a 10 ms /WE pulse; `busy` is
// the self-timed byte write cycle.
constexpr PartInfo eeprom(std::string_view part, std::string_view row, std::span<const Signal> pins,
                          std::uint32_t size, core::Clock::Duration write_cycle)
{
    return {.part = part, .row_name = row, .family = ChipFamily::eeprom, .pinout = pins,
            .size = size, .style = EpromStyle::ce_pulse, .vpp = 12.0f, .vpp_max = 16.0f,
            .min_pulse_ms = 10.0, .cell_ms = 0.0, .page_bits = 0, .busy = write_cycle};
}

// 29xx: 5 V only, chip erase takes 20 ms.
constexpr PartInfo flash(std::string_view part, std::string_view row, std::span<const Signal> pins,
                         std::uint32_t size)
{
    // `busy` means the chip erase time here, whereas in an EEPROM row it is the byte write cycle.
    // The Vpp figures are zero because no flash pinout has a Vpp pin.
    return {.part = part, .row_name = row, .family = ChipFamily::flash, .pinout = pins,
            .size = size, .style = EpromStyle::ce_pulse, .vpp = 0.0f, .vpp_max = 0.0f,
            .min_pulse_ms = 0.0, .cell_ms = 0.0, .page_bits = 0, .busy = 20ms};
}

using enum EpromStyle;

// One part per device row 1 to 27, in row order.
constexpr std::array<PartInfo, 27> parts{{
    eprom("2716", "2kB     2716    25.0V", dip24_2716, 0x800, ce_pgm_high, 25.0f, 45.0, 5.0),
    eprom("2732", "4kB     2732    25.0V", dip24_2732, 0x1000, vpp_on_oe, 25.0f, 45.0, 5.0),
    eprom("2732A", "4kB     2732A   21.0V", dip24_2732, 0x1000, vpp_on_oe, 21.0f, 45.0, 5.0),
    eprom("2764", "8kB     2764    21.0V", dip28_2764, 0x2000, pgm_pin, 21.0f, 0.95, 1.0),
    eprom("2764A", "8kB     2764A   12.5V", dip28_2764, 0x2000, pgm_pin, 12.5f, 0.95, 1.0),
    eprom("27128", "16kB    27128   21.0V", dip28_27128, 0x4000, pgm_pin, 21.0f, 0.95, 1.0),
    eprom("27128A", "16kB    27128A  12.5V", dip28_27128, 0x4000, pgm_pin, 12.5f, 0.95, 1.0),
    eprom("27256", "32kB    27256   12.5V", dip28_27256, 0x8000, ce_pulse, 12.5f, 0.95, 1.0),
    eprom("27256A", "32kB    27256A  21.0V", dip28_27256, 0x8000, ce_pulse, 21.0f, 0.95, 1.0),
    eprom("27512", "64kB    27512   12.5V", dip28_27512, 0x10000, vpp_on_oe, 12.5f, 0.95, 1.0),
    eprom("27513", "64kB    27513   12.5V", dip28_paged, 0x10000, paged, 12.5f, 0.95, 1.0, 2),
    eprom("27011", "128kB   27011   12.5V", dip28_paged, 0x20000, paged, 12.5f, 0.95, 1.0, 3),
    eprom("271001", "128kB  271001   12.5V", dip32_27c010, 0x20000, pgm_pin, 12.5f, 0.095, 0.1),
    eprom("272001", "256kB  272001   12.5V", dip32_27c020, 0x40000, pgm_pin, 12.5f, 0.095, 0.1),
    eprom("274001", "512kB  274001   12.5V", dip32_27c040, 0x80000, ce_pulse, 12.5f, 0.095, 0.1),
    eprom("278001", "1MB    278001   12.5V", dip32_27c080, 0x100000, vpp_on_oe, 12.5f, 0.095, 0.1),
    eeprom("2804", "0,5kB  2804    EEPROM", dip24_2804, 0x200, 2ms),
    eeprom("2816", "2kB    2816    EEPROM", dip24_2816, 0x800, 2ms),
    eeprom("2864", "8kB    2864    EEPROM", dip28_2864, 0x2000, 2ms),
    eeprom("28C64", "8kB    28C64   EEPROM", dip28_2864, 0x2000, 1ms),
    eeprom("28C256", "32kB   28C256   EEPROM", dip28_28c256, 0x8000, 1ms),
    eeprom("28C512", "64kB    28C512  EEPROM", dip32_eeprom64k, 0x10000, 1ms),
    eeprom("28F001", "128kB  28F001  EEPROM", dip32_eeprom128k, 0x20000, 1ms),
    flash("29EE010", "128kB  29EE010 EEPROM", dip32_flash1m, 0x20000),
    flash("29EE020", "256kB  29EE020 EEPROM", dip32_flash2m, 0x40000),
    flash("29EE040", "512kB  29EE040 EEPROM", dip32_flash4m, 0x80000),
    // No 32-pin package has room for A19 next to /WE: the 1 MB part keeps the
    // 512 KB pinout and its upper half is out of reach.
    flash("29EE080", "1  MB  29EE080 EEPROM", dip32_flash4m, 0x100000),
}};

// Evaluated by the compiler, so a pinout with a dropped or extra pin breaks the build instead of
// shifting every later signal by one pin.
constexpr bool pinouts_complete()
{
    for (const auto& p : parts) {
        if (p.pinout.size() != 24 && p.pinout.size() != 28 && p.pinout.size() != 32)
            return false;
        int data = 0, vcc_pins = 0;
        for (auto s : p.pinout) {
            // Each comparison adds 0 or 1. The range test relies on d0 to d7 being consecutive
            // enumerators of Signal.
            data += s >= d0 && s <= d7;
            vcc_pins += s == vcc;
        }
        if (data != 8 || vcc_pins != 1)
            return false;
    }
    return true;
}
static_assert(pinouts_complete(), "every package has D0-D7 and one supply pin");

// A power of two shares no bit with the number below it: 0x2000 & 0x1FFF is 0, while 0x3000 &
// 0x2FFF leaves 0x2000. Zero would pass that test and is refused separately. With such sizes, size
// - 1 is a mask of the part's address bits.
constexpr bool sizes_are_powers_of_two()
{
    for (const auto& p : parts)
        if (p.size == 0 || (p.size & (p.size - 1)) != 0)
            return false;
    return true;
}
static_assert(sizes_are_powers_of_two());

// The 32-pin adapter: package pins 4-28 sit on socket pins 2-26, Vpp (pin 1)
// on socket pin 1, pin 31 (/PGM, /WE or A18) on socket pin 27, Vcc on pin 28.
// Pins 2, 3, 29 and 30 (A16, A15, A14, A17 on most parts) have no line of the
// board to go to and are tied to ground.
constexpr std::array<std::uint8_t, 33> adapter32{
    0, 1, 0, 0, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14,
    15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 0, 0, 27, 28};

std::string upper(std::string_view s)
{
    std::string out;
    out.reserve(s.size());
    // toupper() is undefined for negative values other than EOF, so a plain char must go through
    // unsigned char first.
    for (char c : s)
        out.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
    return out;
}

// Returns a view into the caller's characters, so it must not outlive them. Blanks inside the name
// are kept, since row names contain them.
std::string_view trim(std::string_view s)
{
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front())))
        s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back())))
        s.remove_suffix(1);
    return s;
}

// The key must already be trimmed and in upper case. Row names are raised here because they
// contain "kB", so "8kB     2764    21.0V" is compared as "8KB     2764    21.0V"; its inner
// spacing has to match exactly. The result points into the table, not into the key, so a temporary
// key is fine.
const PartInfo* find_exact(std::string_view key)
{
    for (const auto& p : parts)
        if (key == p.part || key == upper(p.row_name))
            return &p;
    return nullptr;
}

// A separate array of the names, because known_parts() hands out a span and needs them side by
// side. Being derived from the table, it cannot drift from the row order.
constexpr std::array<std::string_view, 27> part_names = [] {
    std::array<std::string_view, 27> names{};
    for (std::size_t i = 0; i < parts.size(); ++i)
        names[i] = parts[i].part;
    return names;
}();

}  // namespace

// Package pins count from 1. A result of 0 means no socket pin: index 0 of SocketVolts is a slot
// the board leaves at 0 V, which is how the adapter's grounded pins read.
std::uint8_t socket_pin(std::size_t package_pins, std::size_t package_pin)
{
    switch (package_pins) {
    case 24:
        // A 24-pin chip sits at the bottom end of the socket: its ground, pin 12, meets socket pin
        // 14, and its Vcc, pin 24, meets socket pin 26. That is a switched line of the board, not
        // the fixed 5 V of pin 28.
        return static_cast<std::uint8_t>(package_pin + 2);
    case 28:
        return static_cast<std::uint8_t>(package_pin);
    case 32:
        return adapter32.at(package_pin);
    }
    return 0;
}

std::span<const PartInfo> part_table() { return parts; }

const PartInfo* find_part(std::string_view name)
{
    const std::string key = upper(trim(name));
    // Exact names come first, so the alias rule only sees names that the table itself does not
    // contain.
    if (const auto* p = find_exact(key))
        return p;
    // 27Cxxx is the CMOS version of the same part and pinout.
    if (key.starts_with("27C")) {
        // This view borrows from `key`, which lives until the function returns.
        const std::string_view rest = std::string_view(key).substr(3);
        constexpr std::array<std::pair<std::string_view, std::string_view>, 4> megabit{{
            {"010", "271001"}, {"020", "272001"}, {"040", "274001"}, {"080", "278001"}}};
        // The megabit parts need their own list because their table names do not follow from the
        // alias: "27C010" would otherwise become "27010", which is no row.
        for (const auto& [alias, part] : megabit)
            if (rest == alias)
                return find_exact(part);
        // Dropping the C is enough for the others: "27C256" becomes "27256" and "27C64" becomes
        // "2764", the 21 V row. An unknown remainder ends as nullptr.
        return find_exact("27" + std::string(rest));
    }
    return nullptr;
}

std::span<const std::string_view> known_parts() { return part_names; }

std::unique_ptr<Chip> make_chip(std::string_view name, ChipOptions options)
{
    const PartInfo* info = find_part(name);
    if (!info)
        return nullptr;
    // There is no default case, so compilers that check enum switches can point here when a family
    // is added. The chips receive a reference into the static table, which outlives them.
    switch (info->family) {
    case ChipFamily::uv_eprom:
        return std::make_unique<Eprom>(*info, options);
    case ChipFamily::eeprom:
        return std::make_unique<Eeprom>(*info, options);
    case ChipFamily::flash:
        return std::make_unique<Flash>(*info, options);
    }
    return nullptr;
}

}  // namespace brennix::sim
