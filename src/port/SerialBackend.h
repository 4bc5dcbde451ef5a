#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "port/StreamBackend.h"

namespace brennix::port {

// The USB bridge (docs/bridge.md): a microcontroller on a serial line that
// holds the printer port's three registers for the board. Writes are framed
// and kept back until a frame fills, a read or flush(), and need no answer;
// the data and control registers read back as written, so that only the
// status register costs a round trip. The link's sequences go out as one
// command each, their answers taken in order (next_answer). attach() checks
// the bridge's hello before it writes anything else.
//
// A fault of the line (no answer within the timeout, a bad frame, the
// device gone, the bridge reporting that it made the board safe) raises
// PortError. While the device is still open, writes go out at once after
// that and the data and control registers read as written, so that the
// idle sequence reaches the board; a status read or give_up() ends it.
class SerialBackend final : public StreamBackend {
public:
    static constexpr unsigned default_baud = 1'000'000;

    SerialBackend(std::string device, unsigned baud = default_baud, std::uint16_t base = 0x378,
                  std::chrono::milliseconds timeout = std::chrono::milliseconds(1000));
    ~SerialBackend() override;
    SerialBackend(const SerialBackend&) = delete;
    SerialBackend& operator=(const SerialBackend&) = delete;

    std::uint8_t inb(std::uint16_t port) override;
    void outb(std::uint16_t port, std::uint8_t value) override;
    int attach() override;
    void flush() override;
    void flush_to_board() override;
    std::string device_node() const override { return device_; }
    std::string attach_problem(int error) const override;
    std::string attach_notice() const override;
    std::string reach_problem(std::uint16_t base) const override;
    bool times_waits() const override { return fd_ >= 0 && (hello_.capabilities & 0x01) != 0; }
    void wait_after_strobe(std::chrono::nanoseconds length) override;
    void pause(std::chrono::nanoseconds length) override;
    bool begin_sequence(Sequence kind, const std::uint8_t* args, std::size_t count) override;
    void end_sequence() override;
    std::uint8_t next_answer() override;
    bool reads_ahead() const override { return fd_ >= 0 && (hello_.capabilities & 0x04) != 0; }
    ByteProgramming begin_program_byte(const std::uint8_t* args) override;
    std::uint8_t next_outcome() override;
    void end_outcome() override;
    bool end_program_byte() override;
    bool program_failed() const override { return program_failed_; }
    void resync() override;

    // One register access: a data or control write, or a status read.
    struct Access {
        enum class Kind : std::uint8_t { Data, Status, Control, Pause, Wait };
        Kind kind;
        std::uint8_t value;  // as written; 0 for a read
        std::uint32_t us = 0;  // of a pause or a wait
        friend bool operator==(const Access&, const Access&) = default;
    };
    // The accesses the bridge makes for `kind` with `args` from the data and
    // control register values given (firmware/sequence.h).
    static std::vector<Access> bridge_accesses(Sequence kind, const std::uint8_t* args,
                                               std::uint8_t data, std::uint8_t control);

    // What the bridge does for a programmed byte whose verify reads back as
    // written at attempt `verified_at` (0: never), and the data and control
    // registers it leaves.
    static std::vector<Access> bridge_program_accesses(const std::uint8_t* args, std::uint8_t data,
                                                       std::uint8_t control, std::uint8_t verified_at,
                                                       std::uint8_t& data_after, std::uint8_t& control_after);

    // Whether a baud rate is one the serial line can be set to.
    static bool supported_baud(unsigned baud);

    // What the bridge named in its hello.
    struct Hello {
        std::uint8_t protocol = 0;
        std::uint8_t major = 0;
        std::uint8_t minor = 0;
        std::uint8_t capabilities = 0;
        std::uint8_t flags = 0;
        std::uint16_t timeout_ms = 0;
    };
    const Hello& hello() const { return hello_; }

private:
    int open_line();
    int greet();
    std::uint8_t ask(std::uint8_t reg);
    void put_write(std::uint8_t code, std::uint8_t value);
    // The next frame's payload, or raises PortError after the timeout.
    std::vector<std::uint8_t> receive_frame(std::chrono::steady_clock::time_point deadline);
    std::string describe() const override { return "serial:" + device_; }
    void discard_writes() override;
    void drain() override;
    ssize_t put(const void* data, std::size_t size) override;
    std::string lost(int error) const override;

    std::string device_;
    unsigned baud_;
    std::uint16_t base_;
    Hello hello_;
    std::string hello_problem_;
    std::array<std::uint8_t, 3> shadow_{0xFF, 0xFF, 0x00};  // data, status (unused), control
    std::vector<std::uint8_t> out_;
    std::size_t open_frame_ = 0;  // where the frame being filled begins
    bool frame_open_ = false;
    std::size_t run_at_ = 0;      // the open frame's last command, a write run
    bool run_open_ = false;
    std::vector<std::uint8_t> in_;  // received, not yet taken
    // The bridge's receive buffer holds 256 bytes, and it may take bytes in
    // more slowly than the line brings them (in pieces, during a wait):
    // no more than a window's worth may be on their way unconfirmed. Every
    // sync_every bytes a status read goes along whose answer confirms them.
    static constexpr std::size_t sync_every = 96;
    static constexpr std::size_t window = 200;
    std::size_t unconfirmed_ = 0;
    // Of those, the bytes still kept here (an open frame's check byte too).
    std::size_t unsent() const { return out_.size() + (frame_open_ ? 1 : 0); }
    std::size_t next_sync_ = sync_every;
    // The answers on their way, in order, each with unconfirmed_ up to the
    // command it answers.
    struct Expected {
        enum class Kind : std::uint8_t { Sync, Read, Value };
        std::size_t upto;
        Kind kind;
        std::uint8_t reg;
        // A programmed byte's attempt: 0 says the bridge now drops what
        // follows, and these are the registers it left.
        bool attempt = false;
        std::uint8_t failed_data = 0;
        std::uint8_t failed_control = 0;
    };
    std::deque<Expected> expected_;
    std::deque<std::uint8_t> values_;  // answers of sequences, not yet taken
    std::deque<std::uint8_t> more_values_;  // the rest of the last frame of values
    std::uint8_t read_value_ = 0;
    bool wait_queued_ = false;  // the next write is the one a wait holds back
    // The waits handed on since the last answer: an answer behind them comes
    // that much later than the timeout alone allows (the 28xx erase's
    // settle wait is as long as the timeout).
    std::chrono::microseconds waits_on_the_way_{0};
    // The sequence being described.
    bool describing_ = false;
    Sequence kind_ = Sequence::ShiftOut;
    std::array<std::uint8_t, 14> args_{};
    std::vector<Access> bridge_would_;
    std::vector<Access> link_did_;
    // The programmed byte being described.
    struct Ends {
        std::uint8_t data;
        std::uint8_t control;
    };
    using ProgramKey = std::array<std::uint8_t, program_byte_args + 2>;
    struct Proven {
        Ends verified;  // data bit 7 aside: the serial line differs with the attempt
        Ends failed;
    };
    std::map<ProgramKey, Proven> proven_;
    std::array<std::uint8_t, program_byte_args> program_args_{};
    // The arguments of the last byte command sent since the hello or the
    // last resync: the bridge carries out the next with the same words and
    // times from its byte alone.
    std::optional<std::array<std::uint8_t, program_byte_args>> sent_program_args_;
    ProgramKey program_key_{};
    Ends program_entry_{};
    std::vector<std::uint8_t> outcomes_;
    std::size_t outcome_at_ = 0;
    bool describing_program_ = false;
    bool program_good_ = false;
    std::optional<Ends> verified_end_;
    std::optional<Ends> failed_end_;
    unsigned status_reads_ = 0;
    // After a programmed byte the serial line's level depends on the attempt
    // that verified; only a sequence whose accesses do not depend on it
    // may follow.
    bool serial_unknown_ = false;
    bool program_failed_ = false;
    bool programmed_ahead_ = false;
    Ends failed_registers_{};
    void maybe_sync();
    void append(std::initializer_list<std::uint8_t> command);
    void close_frame();
    void take_expected();
    std::uint8_t checked_answer(const std::vector<std::uint8_t>& payload, Expected::Kind kind,
                                std::uint8_t reg);
};

}  // namespace brennix::port
