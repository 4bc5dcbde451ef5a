#pragma once

#include "sim/SocketChip.h"

namespace brennix::sim {

// A 29xx 5 V flash with the JEDEC command set: unlock cycles at 5555/2AAA
// (A14-A0 decoded unless the options say fewer), byte program (A0), chip erase (80, then 10), reset (F0).
// Embedded operations report through Data# polling and the toggle bit.
class Flash final : public SocketChip {
public:
    Flash(const PartInfo& info, ChipOptions options);

    void apply(const SocketState& socket, core::Clock::Duration now, EventLog& log) override;
    ChipOutput output(core::Clock::Duration now) override;

private:
    enum class Command : std::uint8_t {
        read, unlock1, unlock2, erase_setup, erase_unlock1, erase_unlock2, program,
    };
    enum class Busy : std::uint8_t { none, erase, program };

    void settle(core::Clock::Duration now);
    void command(std::uint32_t address, std::uint8_t data, core::Clock::Duration now);

    static constexpr auto program_time = std::chrono::microseconds(20);

    std::uint32_t command_mask_;
    Command command_ = Command::read;
    Busy busy_ = Busy::none;
    bool busy_forever_ = false;
    core::Clock::Duration busy_until_{};
    std::uint8_t busy_data_ = 0xFF;

    bool writing_ = false;
    core::Clock::Duration start_{};
    std::uint32_t write_address_ = 0;
    std::uint8_t write_data_ = 0xFF;

    std::uint32_t address_ = 0;
    bool reading_ = false;
    std::uint8_t toggle_ = 0;
};

}  // namespace brennix::sim
