#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string_view>

#include "core/Clock.h"
#include "sim/HardwareEvents.h"

namespace brennix::sim {

inline constexpr int socket_pins = 28;

// Levels on the board's 28-pin socket in volts; index = pin number, [0] unused.
using SocketVolts = std::array<float, socket_pins + 1>;

// What a chip sees of the socket at one moment. `data` is the logical level
// of D0-D7 as driven from outside the chip (latch or pull-ups).
struct SocketState {
    SocketVolts volts{};
    std::uint8_t data = 0xFF;
};

// Modes of the datasheets' mode tables, as one enum for all families.
enum class ChipMode : std::uint8_t {
    unpowered,
    standby,
    read,
    output_disable,
    program,          // EPROM programming pulse
    program_verify,   // EPROM read with the programming voltage applied
    program_inhibit,  // programming voltage applied, chip not selected for a pulse
    write,            // EEPROM/flash bus write (or a paged EPROM's page register)
    write_inhibit,    // /WE low with /OE low: writes are locked out
    chip_erase,       // EEPROM chip erase (high voltage on /OE, /WE low)
    busy,             // EEPROM write cycle or flash embedded operation running
};

enum class ChipFamily : std::uint8_t { uv_eprom, eeprom, flash };

struct ChipOutput {
    bool driving = false;
    std::uint8_t value = 0xFF;
};

// Switches of make_chip. Everything random in a chip comes from `seed`, so a
// run is reproducible.
struct ChipOptions {
    std::uint64_t seed = 1;
    double weak_cell_fraction = 0.0;    // UV EPROMs: share of cells that never program
    bool erase_never_finishes = false;  // flash: chip erase stays busy for ever
    bool write_never_finishes = false;  // 28xx: a byte's write cycle stays busy for ever
    // Flash: the address lines the command decoder compares. Real 29xx parts
    // decode A14-A0; the board cannot drive A10 or A14 for them, so their
    // unlock cycles never match. A part that decodes only the counter's
    // A9-A0 (0x3FF) is what the 29xx erase needs on this board.
    std::uint32_t command_address_mask = 0x7FFF;
};

// A chip in the socket. The board hands it the socket's levels whenever they
// change; the chip keeps its own time from `now`.
class Chip {
public:
    virtual ~Chip() = default;

    virtual std::string_view part() const = 0;
    virtual ChipFamily family() const = 0;
    virtual int package_pins() const = 0;  // 24, 28 or 32

    virtual void apply(const SocketState& socket, core::Clock::Duration now, EventLog& log) = 0;
    virtual ChipOutput output(core::Clock::Duration now) = 0;
    virtual ChipMode mode() const = 0;

    // UV light: every byte back to 0xFF. Only UV EPROMs react.
    virtual void uv_erase() {}
    virtual bool damaged() const = 0;
    // The bits at this address whose cells never take a programming pulse
    // (the weak cells of a UV EPROM made with them); 0 for every other chip.
    virtual std::uint8_t weak_bits(std::uint32_t) const { return 0; }

    virtual std::span<const std::uint8_t> contents() const = 0;
    // Bytes from the start of the chip; the rest reads 0xFF. Throws
    // std::invalid_argument when there are more bytes than the chip holds.
    virtual void load(std::span<const std::uint8_t> bytes) = 0;
    void load_file(const std::filesystem::path& path);
    void save_file(const std::filesystem::path& path) const;
};

// A chip by part number ("2764", "2732A", "28C64", "29EE010", "271001"), by a
// device row name with its spacing ("8kB     2764    21.0V") or by a 27Cxxx
// alias ("27C256"); case does not matter. nullptr for an unknown name.
std::unique_ptr<Chip> make_chip(std::string_view name, ChipOptions options = {});

// The part numbers make_chip knows, one per device row 1 to 27, in row order.
std::span<const std::string_view> known_parts();

}  // namespace brennix::sim
