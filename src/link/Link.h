#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/AppState.h"
#include "core/Clock.h"
#include "core/OperationState.h"
#include "core/UserHost.h"
#include "devices/DeviceTable.h"
#include "port/TPortIO.h"

namespace brennix::link {

// Data-register lines, as logical values (the port holds their complement).
namespace line {
inline constexpr std::uint8_t data_drive = 0x01;     // IC2 drives D0-D7
inline constexpr std::uint8_t ic5_clock = 0x02;      // low control register
inline constexpr std::uint8_t ic4_clock = 0x04;      // high control register
inline constexpr std::uint8_t ic2_clock = 0x08;      // data latch
inline constexpr std::uint8_t counter_clock = 0x10;  // low-address counter step
inline constexpr std::uint8_t read_clock = 0x20;     // read-back register shift
inline constexpr std::uint8_t counter_clear = 0x40;  // low-address counter reset
inline constexpr std::uint8_t serial_data = 0x80;    // into whichever register is clocked
}  // namespace line

inline constexpr std::uint8_t status_serial_out = 0x80;  // status register: read-back output
inline constexpr std::uint8_t control_strobe = 0x01;     // control register: latch all three

// A port whose reads usually take this long or more is another process or
// a device at the end of a line, not a register of this PC. Before a timed
// strobe it is kept busy with reads for the window plus four usual reads,
// but with no more reads than awake_reads: a port that turned quick needs
// no keeping awake, and a clock that does not move could not end it. A read
// beyond the cap counts as the cap.
inline constexpr core::Clock::Duration slow_port_read = std::chrono::microseconds(10);
inline constexpr core::Clock::Duration awake_window = std::chrono::microseconds(100);
inline constexpr int awake_reads = 64;
inline constexpr core::Clock::Duration max_usual_read = std::chrono::microseconds(250);

// Busy-loop counts of the link.
inline constexpr std::int32_t clock_phase_delay = 16;
inline constexpr std::int32_t data_drive_delay = 32;
inline constexpr std::int32_t settle_delay = 256;

// The two bases the board is looked for at, in this order.
inline constexpr std::uint16_t first_base = 0x278;
inline constexpr std::uint16_t second_base = 0x378;

// Where a type's address lines above A9 go in the control word.
enum class AddressLayout : std::uint8_t {
    None,          // nothing above A9; the low control byte is dropped
    A16ToA18,      // A16-A18 on high bits 5-7; the low control byte is dropped
    A10ToA13A14,   // A10-A13 on high bits 3-6, A14 on low bit 0
    A10ToA13A15,   // A10-A13 on high bits 3-6, A15 on low bit 0
    A10ToA14A15,   // A10-A14 on high bits 3-7, A15 on low bit 0
};

struct ControlLayout {
    AddressLayout address;
    std::uint8_t high_mask;  // clears address positions the socket wiring uses otherwise
};

namespace detail {
inline constexpr ControlLayout none{.address = AddressLayout::None, .high_mask = 0xFF};
inline constexpr ControlLayout full{.address = AddressLayout::A10ToA14A15, .high_mask = 0xFF};
inline constexpr ControlLayout pin32_no_a14{.address = AddressLayout::A10ToA14A15, .high_mask = 0x77};
inline constexpr ControlLayout pin32_no_a10{.address = AddressLayout::A10ToA14A15, .high_mask = 0xF7};
inline constexpr ControlLayout upper_only{.address = AddressLayout::A16ToA18, .high_mask = 0xF7};
}  // namespace detail

// One entry per device row.
inline constexpr std::array<ControlLayout, devices::type_count + 1> control_layouts{{
    detail::none,          // 0 no type
    detail::full,          // 1 2716
    detail::full,          // 2 2732
    detail::full,          // 3 2732A
    detail::full,          // 4 2764
    detail::full,          // 5 2764A
    detail::full,          // 6 27128
    detail::full,          // 7 27128A
    detail::full,          // 8 27256
    detail::full,          // 9 27256A
    detail::full,          // 10 27512
    detail::full,          // 11 27513
    detail::full,          // 12 27011
    detail::pin32_no_a14,  // 13 271001
    detail::pin32_no_a14,  // 14 272001
    detail::upper_only,    // 15 274001
    detail::upper_only,    // 16 278001
    detail::full,          // 17 2804
    detail::full,          // 18 2816
    detail::full,          // 19 2864
    detail::full,          // 20 28C64
    {.address = AddressLayout::A10ToA13A14, .high_mask = 0xFF},  // 21 28C256
    detail::full,          // 22 28C512
    detail::pin32_no_a10,  // 23 28F001
    {.address = AddressLayout::A10ToA13A15, .high_mask = 0xF7},  // 24 29EE010
    detail::none,          // 25 29EE020
    detail::none,          // 26 29EE040
    detail::none,          // 27 29EE080
}};
static_assert(control_layouts.size() == devices::device_table.size());

struct ControlWord {
    std::uint8_t high;  // IC4
    std::uint8_t low;   // IC5
    friend constexpr bool operator==(ControlWord, ControlWord) = default;
};

// The IC4/IC5 bytes for a chip access at `address` with the row's control
// pair. A type index beyond the table is treated as "no type" rather than
// read past the end of it.
constexpr ControlWord control_word(std::uint8_t type, std::int32_t address, std::uint8_t high_ctl,
                                   std::uint8_t low_ctl)
{
    const std::uint8_t t = type < control_layouts.size() ? type : 0;
    const auto a = static_cast<std::uint32_t>(address);
    const ControlLayout layout = control_layouts[t];
    std::uint32_t h = 0;
    std::uint32_t l = 0;
    bool uses_low = true;
    switch (layout.address) {
    case AddressLayout::None:
        uses_low = false;
        break;
    case AddressLayout::A16ToA18:
        h = ((a >> 16) & 0x07) << 5;
        uses_low = false;
        break;
    case AddressLayout::A10ToA13A14:
        h = ((a >> 10) & 0x0F) << 3;
        l = (a >> 14) & 0x01;
        break;
    case AddressLayout::A10ToA13A15:
        h = ((a >> 10) & 0x0F) << 3;
        l = (a >> 15) & 0x01;
        break;
    case AddressLayout::A10ToA14A15:
        h = ((a >> 10) & 0x1F) << 3;
        l = (a >> 15) & 0x01;
        break;
    }
    h &= layout.high_mask;
    // The board inverts pin 26: for A13-carrying parts the XOR makes the pin
    // follow A13; 24-pin parts need +5 V there, which a 0 gives.
    if (devices::device_row(t).a13_address != 0)
        h ^= 0x40;
    else
        h &= 0xBF;
    h = (h & 0xF8) | high_ctl;
    l = uses_low ? (l | low_ctl) : 0;
    return {static_cast<std::uint8_t>(h), static_cast<std::uint8_t>(l)};
}

static_assert(control_word(4, 0x1C05, 0x80, 0x02) == ControlWord{0xF8, 0x02});
static_assert(control_word(0, 0x7FFFF, 0x03, 0x02) == ControlWord{0x43, 0x00});

// A control word on the outputs since a strobe, for words that must stand a
// given time: a programming pulse, as the chip sees it, lasts from the strobe
// that latches the word starting it to the strobe that latches the next.
struct LatchedWord {
    core::Clock::Duration at_latest;    // the latest its strobe can have been taken
    ControlWord word;
    std::uint8_t control;               // the control register, strobe low
    core::Clock::Duration shifting{0};  // how long shifting it in took on this port
    bool late = false;                  // that shifting outlasted the word before it
};

// counter_pulse kinds.
namespace pulse {
inline constexpr std::uint8_t reset = 0;
inline constexpr std::uint8_t step = 1;
inline constexpr std::uint8_t steps_8 = 2;
inline constexpr std::uint8_t steps_128 = 3;
}  // namespace pulse

// step_address modes.
namespace step_mode {
inline constexpr std::uint8_t one = 1;
inline constexpr std::uint8_t eight = 2;
inline constexpr std::uint8_t hundred_twenty_eight = 3;
inline constexpr std::uint8_t walk_from_zero = 8;
}  // namespace step_mode

// Commands whose enabled state follows detection.
namespace command {
inline constexpr std::string_view operations = "Optionen1";
inline constexpr std::array<std::string_view, 5> toolbar = {
    "SpeedButton4", "SpeedButton5", "SpeedButton6", "SpeedButton7", "SpeedButton8"};
inline constexpr std::string_view programmer_test = "Brennertest1";
inline constexpr std::string_view printer_test = "Druckertest1";
}  // namespace command

// What the last detection did at each base it looked at, in order.
struct DetectionReport {
    struct Unreachable {
        std::uint16_t base;
        std::string why;  // from the port path, German
    };
    std::vector<std::uint16_t> searched;    // probed
    std::vector<Unreachable> unreachable;   // not probed: the port path does not reach them
};

// The bases searched and those that could not be, for a message: "gesucht
// an 0278; nicht erreichbar und daher nicht gesucht: 0378 (why)".
std::string search_summary(const DetectionReport& report);

// The programmer board as the rest of the program drives it: register lines,
// the shift chain of IC2/IC4/IC5 and the low-address counter, the serial
// read-back, detection and the idle state. The board gives no feedback, so
// every single-line change reads the port register back and rewrites it.
class Link {
public:
    Link(port::TPortIO& io, core::Clock& clock, core::AppState& state);

    // Registers and lines. The data register carries the complement of
    // what the board's lines see.
    std::uint8_t port_read(std::uint16_t port) { return io_.ReadPortByte(port); }
    void port_write(std::uint16_t port, std::uint8_t value) { io_.WritePortByte(port, value); }
    void give_up_port() { io_.GiveUpPort(); }
    void set_port_base(std::uint16_t base);
    std::uint8_t read_data_lines()
    {
        return static_cast<std::uint8_t>(~port_read(state_.port_data));
    }
    void write_data_lines(std::uint8_t v)
    {
        port_write(state_.port_data, static_cast<std::uint8_t>(~v));
    }
    std::uint8_t read_serial_bit()
    {
        return (port_read(state_.port_status) & status_serial_out) != 0 ? 1 : 0;
    }
    void set_strobe_line(bool level);
    void strobe();
    void data_drive(bool on);
    // On a path that times waits itself the settle time goes along with
    // the writes: the wait here would pass before they reach the board.
    void delay_loop(std::int32_t n)
    {
        if (n > 0) {
            clock_.delay_loop(n);
            if (io_.PortTimesWaits())
                io_.PortPause(core::delay_count_duration * n);
        }
    }
    void settle_wait();

    // Shift chain and counter.
    void shift_out(std::uint8_t value, std::uint8_t clock_mask, bool strobe_after);
    void shift_out_pair(std::uint8_t high, std::uint8_t low, bool strobe_after);
    void load_data(std::uint8_t v);
    void set_data(std::uint8_t v);
    void load_high(std::uint8_t v);
    void load_low(std::uint8_t v);
    void set_low(std::uint8_t v);
    void set_control(std::int32_t address, std::uint8_t high_ctl, std::uint8_t low_ctl);
    // set_control, noting when the word was latched.
    LatchedWord latch_control(std::int32_t address, std::uint8_t high_ctl, std::uint8_t low_ctl);
    // The next word once `standing` has stood for `length`, counted from the
    // latest its strobe can have been taken. It goes into the shift stages
    // while the standing word holds the outputs, so however slow the port,
    // only the strobe is timed. Nothing in here allocates.
    LatchedWord latch_control_after(const LatchedWord& standing, core::Clock::Duration length,
                                    std::int32_t address, std::uint8_t high_ctl,
                                    std::uint8_t low_ctl);
    void control_reset(std::int32_t address);
    void counter_pulse(std::uint8_t kind);
    void counter_reset();
    void step_address(std::int32_t address, std::uint8_t mode);

    // Read-back and byte access.
    std::uint8_t shift_in_byte();
    std::uint8_t read_byte(std::int32_t address);
    void set_read_idle(std::int32_t address);
    // Where the port runs read_byte's sequence itself (the USB bridge), a
    // chip byte can be asked for ahead of its answer: request_byte makes
    // read_byte's accesses, take_byte answers the oldest byte asked for.
    bool reads_ahead() const { return io_.PortReadsAhead(); }
    void request_byte(std::int32_t address);
    std::uint8_t take_byte();
    // read_byte for `count` addresses from `first` on, all in one 1 KB
    // page, the counter stepped before each (before the first only where
    // step_first), and after each whose address & keep_mask is keep_value
    // the data and control registers written again as they stand (a scan's
    // keep-alive). One command where the port runs it itself.
    void request_bytes(std::int32_t first, std::int32_t count, bool step_first, std::uint8_t keep_mask,
                       std::uint8_t keep_value);
    void set_program_idle(std::int32_t address);

    // An EPROM byte programmed by the port itself (the USB bridge), the
    // decision to pulse again or over-program made there, so that the host
    // need not wait for each verify (PortBackend::begin_program_byte). The
    // caller makes the byte's accesses once for each next_outcome() until
    // it answers no_outcome, each followed by end_outcome().
    struct ByteProgram {
        ControlWord idle;
        ControlWord program;
        ControlWord verify;
        ControlWord over_end;  // what ends the over-program pulse
        std::uint8_t byte;
        std::chrono::microseconds pulse;
        std::chrono::microseconds over;
        int attempts;
        int over_below;
        std::int32_t drive_settle;   // delay_loop counts
        std::int32_t verify_settle;
    };
    static constexpr std::uint8_t no_outcome = 0xFF;
    port::PortBackend::ByteProgramming begin_program_byte(const ByteProgram& p);
    // The attempt whose verify reads back as written, 0 for none.
    std::uint8_t next_outcome() { return io_.PortNextOutcome(); }
    void end_outcome() { io_.PortEndOutcome(); }
    // Whether the byte went to the port; answered by take_program_answer().
    bool end_program_byte() { return io_.PortEndProgramByte(); }
    struct ProgramAnswer {
        std::uint8_t value;    // read back last
        std::uint8_t attempt;  // that verified, 0 for none
    };
    ProgramAnswer take_program_answer();
    // After a byte that failed the port drops what follows until resync(),
    // which leaves the registers as that byte left them.
    bool program_failed() const { return io_.PortProgramFailed(); }
    void resync() { io_.PortResync(); }

    // Detection and idle state.
    bool probe_port(std::uint16_t base, core::UserHost& host);
    // A preferred base (a card elsewhere, e.g. a PCIe one) is probed before
    // the two standard ones; a base the port path cannot reach is not probed
    // (its silence would look like a missing board) but named in
    // last_detection(). Answers whether the board was found.
    bool detect_programmer(core::UserHost& host, std::optional<std::uint16_t> preferred_base = {});
    void link_idle(core::UserHost& host);
    // "RESET vom Brennix": repeats detection unless an operation runs, whose
    // counter and shift chain must not be disturbed. Answers whether it ran.
    bool Einstellungen1Click(core::OperationState& operation, core::UserHost& host,
                             std::optional<std::uint16_t> preferred_base = {});
    const DetectionReport& last_detection() const { return detection_; }

private:
    struct Lines;
    Lines lines();
    const devices::Teprom_daten& row() const;
    // read_byte's accesses; answers whether the port took them as its
    // sequence, else `r` is the byte.
    bool request_byte(std::int32_t address, std::uint8_t& r);
    ControlWord read_idle_word(std::int32_t address) const;
    // A chip byte's four words (set_control's three and the idle word), as
    // (IC4, IC5) pairs for a port that runs the read itself.
    std::array<std::uint8_t, 8> read_words(std::int32_t address) const;
    // Clocks into IC4 and IC5 what turns `from` into `to` in their stages.
    void shift_stages(ControlWord from, ControlWord to);
    void note_read(core::Clock::Duration took);
    bool slow_port() const { return usual_read_ >= slow_port_read; }
    // The strobe begun once the clock reaches `when`; answers the latest it
    // can have been taken.
    core::Clock::Duration strobe_at(core::Clock::Duration when, std::uint8_t control);

    port::TPortIO& io_;
    core::Clock& clock_;
    core::AppState& state_;
    DetectionReport detection_;
    core::Clock::Duration usual_read_{0};  // a moving average
};

}  // namespace brennix::link
