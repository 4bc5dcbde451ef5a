#pragma once

#include <array>
#include <unordered_map>

#include "sim/SocketChip.h"

namespace brennix::sim {

// A UV EPROM. A programming pulse pulls the bits that are 0 on the data
// lines from 1 to 0, but only once a cell has had enough pulse time at the
// part's own programming voltage; cells differ, some never make it.
class Eprom final : public SocketChip {
public:
    Eprom(const PartInfo& info, ChipOptions options);

    void apply(const SocketState& socket, core::Clock::Duration now, EventLog& log) override;
    ChipOutput output(core::Clock::Duration now) override;
    void uv_erase() override;
    std::uint8_t weak_bits(std::uint32_t address) const override;

    std::uint8_t page() const { return page_; }

private:
    struct Pulse {
        bool active = false;
        core::Clock::Duration start{};
        std::uint32_t address = 0;
        std::uint8_t data = 0xFF;
        float volts = 0;
    };

    ChipMode decode_mode(const ChipPins& p) const;
    void end_pulse(core::Clock::Duration now, EventLog& log);
    // Pulse time bit `bit` of `address` needs, in ms; negative for a weak cell.
    double cell_need_ms(std::uint32_t address, int bit) const;

    Pulse pulse_;
    std::uint32_t address_ = 0;
    std::uint8_t page_ = 0;
    bool page_write_ = false;
    std::uint8_t page_data_ = 0;
    // Pulse time collected by bits that have not flipped yet.
    std::unordered_map<std::uint32_t, std::array<float, 8>> partial_;
};

}  // namespace brennix::sim
