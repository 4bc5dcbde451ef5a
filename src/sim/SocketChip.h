#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "sim/Chip.h"
#include "sim/ChipCatalog.h"

namespace brennix::sim {

// Levels of one chip's own pins, decoded from the socket.
struct ChipPins {
    bool powered = false;
    std::uint32_t address = 0;
    std::uint8_t data = 0xFF;
    bool ce = true;   // logic level of /CE
    bool oe = true;   // logic level of /OE (or /OE,Vpp)
    bool ctl = true;  // logic level of /WE or /PGM
    float vpp = 0;    // volts on the programming input (Vpp or /OE,Vpp), 0 if none
    float oe_volts = 0;
};

// What every chip model shares: its pinout through the socket, contents,
// overvoltage and wrong-pin checks, the unreliable reads of a damaged chip.
class SocketChip : public Chip {
public:
    // `info` must outlive the chip (the catalog's entries live for ever).
    SocketChip(const PartInfo& info, ChipOptions options);

    std::string_view part() const override { return info_.part; }
    ChipFamily family() const override { return info_.family; }
    int package_pins() const override { return static_cast<int>(info_.pinout.size()); }
    ChipMode mode() const override { return mode_; }
    bool damaged() const override { return damaged_; }
    std::span<const std::uint8_t> contents() const override { return contents_; }
    void load(std::span<const std::uint8_t> bytes) override;

protected:
    static constexpr float logic_threshold = 2.0f;
    static constexpr float high_voltage = 10.0f;  // anything above a logic level

    ChipPins decode(const SocketState& socket) const;
    // Records wrong-pin and overvoltage events as they begin; damage sticks.
    void check_voltages(const SocketState& socket, core::Clock::Duration now, EventLog& log,
                        std::uint32_t address);
    // A damaged chip's read: some bits come out wrong, differently each time.
    std::uint8_t deliver(std::uint8_t value);
    // Deterministic noise for this chip, from its seed.
    static std::uint64_t mix(std::uint64_t x);

    const PartInfo& info_;
    ChipOptions options_;
    std::vector<std::uint8_t> contents_;
    ChipMode mode_ = ChipMode::unpowered;
    bool damaged_ = false;

private:
    std::array<std::uint8_t, 20> address_pin_{};  // socket pin of A0-A19, 0 = none
    std::array<std::uint8_t, 8> data_pin_{};
    std::uint8_t ce_pin_ = 0, oe_pin_ = 0, ctl_pin_ = 0, vpp_pin_ = 0, vcc_pin_ = 0;
    std::uint32_t hv_allowed_ = 0;  // socket pins that may carry a programming voltage
    std::uint32_t signal_pins_ = 0; // socket pins wired to a chip input or output
    std::uint32_t package_pins_ = 0;
    std::uint32_t wrong_now_ = 0;   // pins with a programming voltage they must not have
    bool over_now_ = false;
    std::uint64_t read_count_ = 0;
};

}  // namespace brennix::sim
