#include "sim/Board.h"

#include <cstdio>
#include <sstream>
#include <string>
#include <stdexcept>

namespace brennix::sim {

namespace {

// Data register lines, logical (the board sees the complement of the port byte).
constexpr std::uint8_t line_drive = 0x01;
constexpr std::uint8_t line_ic5_clock = 0x02;
constexpr std::uint8_t line_ic4_clock = 0x04;
constexpr std::uint8_t line_ic2_clock = 0x08;
constexpr std::uint8_t line_counter_clock = 0x10;
constexpr std::uint8_t line_read_clock = 0x20;
constexpr std::uint8_t line_counter_reset = 0x40;
constexpr std::uint8_t line_serial = 0x80;

constexpr std::uint8_t socket_lines = line_drive;

constexpr float logic_volts(bool high) { return high ? 5.0f : 0.0f; }

// Socket pins of D0-D7.
constexpr std::array<std::uint8_t, 8> data_pins{11, 12, 13, 15, 16, 17, 18, 19};
// Socket pins of A0-A9, the counter's outputs.
constexpr std::array<std::uint8_t, 10> counter_pins{10, 9, 8, 7, 6, 5, 4, 3, 25, 24};

}  // namespace

Board::Board(core::Clock& clock, BoardConfig config) : clock_(clock), config_(std::move(config))
{
    trace_ = config_.trace;
    if (!config_.trace_path.empty()) {
        trace_file_.open(config_.trace_path, std::ios::out | std::ios::trunc);
        if (!trace_file_)
            throw std::runtime_error("cannot open trace file " + config_.trace_path.string());
        trace_ = &trace_file_;
    }
    update_socket();
}

Board::~Board() = default;

std::uint8_t Board::read(std::uint16_t address)
{
    clock_.elapse(config_.access_time);
    std::uint8_t value = 0xFF;
    if (address == config_.base) {
        value = data_reg_;
    } else if (address == config_.base + 1) {
        // The read-back register follows the data lines for as long as the
        // strobe is high, and the chip's outputs may have moved on since.
        if (strobe())
            refresh_data_lines();
        value = status_register();
    } else if (address == config_.base + 2) {
        value = control_reg_;
    }
    if (trace_)
        trace('R', address, value);
    return value;
}

void Board::write(std::uint16_t address, std::uint8_t value)
{
    clock_.elapse(config_.access_time);
    if (trace_)
        trace('W', address, value);
    if (address == config_.base)
        write_data(value);
    else if (address == config_.base + 2)
        write_control(value);
}

std::uint8_t Board::status_register() const
{
    // Bits 0-6 are unused inputs that float high.
    switch (config_.status_line) {
    case StatusLine::connected:
        return static_cast<std::uint8_t>((readback_ & 0x80) | 0x7F);
    case StatusLine::stuck_low:
        return 0x7F;
    case StatusLine::stuck_high:
        return 0xFF;
    }
    return 0x7F;
}

void Board::write_data(std::uint8_t value)
{
    const std::uint8_t before = lines();
    data_reg_ = value;
    const std::uint8_t now = lines();
    const std::uint8_t changed = before ^ now;
    if (changed == 0)
        return;
    const std::uint8_t rising = changed & now;
    const std::uint8_t falling = changed & before;

    bool socket_changed = (changed & socket_lines) != 0;

    // CD4094: the shift stage takes the serial line on the rising clock edge;
    // with the strobe high the outputs follow the stages. The data needs its
    // set-up time before the edge: a serial bit written together with the
    // clock comes too late, so the level before this write is what shifts.
    const auto serial = static_cast<std::uint8_t>((before & line_serial) ? 1 : 0);
    constexpr std::array<std::pair<ShiftRegister, std::uint8_t>, 3> clocks{{
        {ShiftRegister::ic2, line_ic2_clock},
        {ShiftRegister::ic4, line_ic4_clock},
        {ShiftRegister::ic5, line_ic5_clock},
    }};
    for (const auto& [reg, clock_line] : clocks) {
        if (rising & clock_line) {
            auto& r = regs_[index(reg)];
            r.stage = static_cast<std::uint8_t>((r.stage << 1) | serial);
            if (strobe() && r.q != r.stage) {
                r.q = r.stage;
                socket_changed = true;
            }
        }
    }

    // A CD4040-style ripple counter: counts on the falling clock edge, held
    // at zero while its reset line is high.
    if (now & line_counter_reset) {
        if (counter_ != 0) {
            counter_ = 0;
            socket_changed = true;
        }
    } else if (falling & line_counter_clock) {
        counter_ = static_cast<std::uint16_t>((counter_ + 1) & 0xFFF);
        socket_changed = true;
    }

    // Read-back register: parallel load while the strobe is high, otherwise
    // each rising read clock moves the next lower data line to the output.
    // Its serial input is tied to ground.
    if ((rising & line_read_clock) && !strobe())
        readback_ = static_cast<std::uint8_t>(readback_ << 1);

    if (socket_changed)
        update_socket();
}

void Board::write_control(std::uint8_t value)
{
    const bool was_high = strobe();
    const bool high = (value & 0x01) != 0;
    // The parallel load keeps the last level it saw, so look at the lines
    // once more while the strobe is still high: the chip's outputs may have
    // moved on since (a write cycle ending, an erase finishing).
    if (was_high && !high)
        refresh_data_lines();
    control_reg_ = value;
    if (high && !was_high)
        latch_all();
}

void Board::latch_all()
{
    bool changed = false;
    for (auto& r : regs_) {
        changed |= r.q != r.stage;
        r.q = r.stage;
    }
    if (changed)
        update_socket();
    else
        refresh_data_lines();
}

float Board::programming_voltage() const
{
    // Each level bit switches a reference into the regulator; with several
    // selected the lowest one wins.
    const std::uint8_t q = outputs(ShiftRegister::ic5);
    if (q & 0x20)
        return 12.5f;
    if (q & 0x04)
        return 15.0f;
    if (q & 0x40)
        return 21.0f;
    if (q & 0x80)
        return 25.0f;
    return 5.0f;
}

VppRouting Board::vpp_routing() const
{
    const std::uint8_t h = outputs(ShiftRegister::ic4);
    const std::uint8_t l = outputs(ShiftRegister::ic5);
    return {.pin1 = (l & 0x10) != 0, .pin22 = (h & 0x04) != 0, .pin23 = (l & 0x08) != 0};
}

void Board::update_socket()
{
    const std::uint8_t h = outputs(ShiftRegister::ic4);
    const std::uint8_t l = outputs(ShiftRegister::ic5);
    const float vpp = programming_voltage();
    auto& v = socket_.volts;

    for (std::size_t i = 0; i < counter_pins.size(); ++i)
        v[counter_pins[i]] = logic_volts((counter_ >> i) & 1);
    v[1] = (l & 0x10) ? vpp : logic_volts(l & 0x01);
    v[2] = logic_volts(h & 0x20);
    v[14] = 0.0f;
    v[20] = logic_volts(h & 0x01);
    v[21] = logic_volts(h & 0x08);
    v[22] = (h & 0x04) ? vpp : logic_volts(h & 0x02);
    v[23] = (l & 0x08) ? vpp : logic_volts(h & 0x10);
    v[26] = logic_volts(!(h & 0x40));  // the board inverts this line
    v[27] = logic_volts(h & 0x80);
    v[28] = 5.0f;

    refresh_data_lines();
}

void Board::refresh_data_lines()
{
    const auto now = clock_.now();
    const bool drive = data_drive();
    const std::uint8_t latch = outputs(ShiftRegister::ic2);
    // Undriven data lines are pulled high.
    socket_.data = drive ? latch : 0xFF;

    ChipOutput out;
    if (chip_) {
        for (std::size_t i = 0; i < data_pins.size(); ++i)
            socket_.volts[data_pins[i]] = logic_volts((socket_.data >> i) & 1);
        chip_->apply(socket_, now, log_);
        out = chip_->output(now);
    }

    const bool fight = drive && out.driving;
    if (fight && !contention_)
        log_.record(HardwareEvent{.kind = HardwareEventKind::bus_contention, .at = now,
                                  .address = 0, .pin = 0, .volts = 0.0f});
    contention_ = fight;

    if (out.driving)
        data_lines_ = drive ? static_cast<std::uint8_t>(latch & out.value) : out.value;
    else
        data_lines_ = socket_.data;
    for (std::size_t i = 0; i < data_pins.size(); ++i)
        socket_.volts[data_pins[i]] = logic_volts((data_lines_ >> i) & 1);

    if (strobe())
        readback_ = data_lines_;
}

void Board::insert(std::unique_ptr<Chip> chip)
{
    chip_ = std::move(chip);
    update_socket();
}

std::unique_ptr<Chip> Board::remove_chip()
{
    auto chip = std::move(chip_);
    update_socket();
    return chip;
}

void Board::trace(char kind, std::uint16_t address, std::uint8_t value)
{
    char line[48];
    const int n = std::snprintf(line, sizeof line, "%lld %c %03X %02X\n",
                                static_cast<long long>(clock_.now().count()), kind,
                                static_cast<unsigned>(address), static_cast<unsigned>(value));
    trace_->write(line, n);
}

void for_each_traced_write(std::istream& trace, const std::function<void(const TracedWrite&)>& write)
{
    std::string line;
    while (std::getline(trace, line)) {
        std::istringstream fields(line);
        long long ns = 0;
        char kind = 0;
        unsigned address = 0;
        unsigned value = 0;
        if (!(fields >> ns >> kind >> std::hex >> address >> value) || kind != 'W')
            continue;
        write({.at = core::Clock::Duration{ns}, .address = static_cast<std::uint16_t>(address),
               .value = static_cast<std::uint8_t>(value)});
    }
}

}  // namespace brennix::sim
