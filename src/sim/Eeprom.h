#pragma once

#include "sim/SocketChip.h"

namespace brennix::sim {

// A 28xx EEPROM: byte writes with a self-timed write cycle, and chip erase
// with high voltage on /OE during a long /WE pulse.
class Eeprom final : public SocketChip {
public:
    Eeprom(const PartInfo& info, ChipOptions options);

    void apply(const SocketState& socket, core::Clock::Duration now, EventLog& log) override;
    ChipOutput output(core::Clock::Duration now) override;

    bool write_cycle_running(core::Clock::Duration now) const { return busy_ && now < busy_until_; }

private:
    enum class Cycle : std::uint8_t { none, write, erase };

    void finish(const ChipPins& p, core::Clock::Duration now, EventLog& log);

    static constexpr float erase_volts_min = 9.0f;

    Cycle cycle_ = Cycle::none;
    core::Clock::Duration start_{};
    std::uint32_t cycle_address_ = 0;
    std::uint8_t cycle_data_ = 0xFF;
    float cycle_volts_ = 0;

    bool busy_ = false;
    core::Clock::Duration busy_until_{};
    std::uint8_t busy_data_ = 0xFF;

    std::uint32_t address_ = 0;
    bool reading_ = false;
    std::uint8_t toggle_ = 0;
};

}  // namespace brennix::sim
