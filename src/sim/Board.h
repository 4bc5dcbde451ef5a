#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <istream>
#include <memory>
#include <ostream>

#include "core/Clock.h"
#include "sim/Chip.h"
#include "sim/HardwareEvents.h"

namespace brennix::sim {

// What the port sees on status bit 7. Without a board (or with a broken
// cable) the BUSY input floats and reads one constant level.
enum class StatusLine : std::uint8_t { connected, stuck_low, stuck_high };

struct BoardConfig {
    std::uint16_t base = 0x378;
    StatusLine status_line = StatusLine::connected;
    // One line per register access: "<ns> <R|W> <address> <value>", hex.
    std::ostream* trace = nullptr;
    std::filesystem::path trace_path{};  // opened by the board when set
    // What one port access takes on a real PC's ISA-speed printer port.
    core::Clock::Duration access_time = std::chrono::microseconds(1);
};

enum class ShiftRegister : std::uint8_t { ic2, ic4, ic5 };

struct VppRouting {
    bool pin1 = false;   // IC5 Q5: "Vpp,A15"
    bool pin22 = false;  // IC4 Q3: "/OE,Vpp"
    bool pin23 = false;  // IC5 Q4: "A11,Vpp"
};

// The programmer board behind a printer port, as the PC sees it through the
// three port registers. Knows nothing of the program that drives it.
class Board {
public:
    explicit Board(core::Clock& clock, BoardConfig config = {});
    ~Board();
    Board(const Board&) = delete;
    Board& operator=(const Board&) = delete;

    // Any I/O address; only base..base+2 belong to the board's port.
    std::uint8_t read(std::uint16_t address);
    void write(std::uint16_t address, std::uint8_t value);

    void insert(std::unique_ptr<Chip> chip);
    std::unique_ptr<Chip> remove_chip();
    Chip* chip() { return chip_.get(); }
    const Chip* chip() const { return chip_.get(); }

    void set_status_line(StatusLine s) { config_.status_line = s; }
    StatusLine status_line() const { return config_.status_line; }

    // Inspection; none of these lets time pass or changes anything.
    std::uint16_t base() const { return config_.base; }
    std::uint8_t data_register() const { return data_reg_; }
    std::uint8_t control_register() const { return control_reg_; }
    std::uint8_t status_register() const;
    bool strobe() const { return (control_reg_ & 0x01) != 0; }
    // Bit n of the byte is output Qn+1.
    std::uint8_t shift_stage(ShiftRegister r) const { return regs_[index(r)].stage; }
    std::uint8_t outputs(ShiftRegister r) const { return regs_[index(r)].q; }
    std::uint16_t counter() const { return counter_; }  // all 12 stages
    std::uint16_t low_address() const { return counter_ & 0x3FF; }
    std::uint8_t readback_register() const { return readback_; }
    bool data_drive() const { return (lines() & 0x01) != 0; }
    std::uint8_t data_lines() const { return data_lines_; }
    bool contention() const { return contention_; }
    const SocketVolts& pin_volts() const { return socket_.volts; }
    float pin_volts(int pin) const { return socket_.volts.at(static_cast<std::size_t>(pin)); }
    bool led() const { return (outputs(ShiftRegister::ic5) & 0x02) != 0; }
    float programming_voltage() const;  // the selected level, routed or not
    VppRouting vpp_routing() const;

    const EventLog& events() const { return log_; }
    EventLog& events() { return log_; }

private:
    struct Cd4094 {
        std::uint8_t stage = 0;
        std::uint8_t q = 0;
    };
    static constexpr std::size_t index(ShiftRegister r) { return static_cast<std::size_t>(r); }
    std::uint8_t lines() const { return static_cast<std::uint8_t>(~data_reg_); }

    void write_data(std::uint8_t value);
    void write_control(std::uint8_t value);
    void latch_all();
    void update_socket();
    void refresh_data_lines();
    void trace(char kind, std::uint16_t address, std::uint8_t value);

    core::Clock& clock_;
    BoardConfig config_;
    std::ofstream trace_file_;
    std::ostream* trace_ = nullptr;

    std::uint8_t data_reg_ = 0xFF;  // logical 0x00: every line low, data drive off
    std::uint8_t control_reg_ = 0x00;
    std::array<Cd4094, 3> regs_{};
    std::uint16_t counter_ = 0;
    std::uint8_t readback_ = 0xFF;
    std::uint8_t data_lines_ = 0xFF;
    bool contention_ = false;
    SocketState socket_{};
    std::unique_ptr<Chip> chip_;
    EventLog log_;
};

// One register write of a trace the board wrote: when, where, what.
struct TracedWrite {
    core::Clock::Duration at;
    std::uint16_t address;
    std::uint8_t value;
};

// Calls back for every register write of a trace, in order, so that it can be
// played into another board; reads and lines of no other kind are passed over.
void for_each_traced_write(std::istream& trace, const std::function<void(const TracedWrite&)>& write);

}  // namespace brennix::sim
