#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

namespace brennix::port {

// A path to the I/O ports, one byte at a time: the parallel port through
// ppdev or /dev/port, the processor's own port instructions, the simulated
// board, or an outside port server. Everything above reaches the ports
// through one of these.
class PortBackend {
public:
    virtual ~PortBackend() = default;

    virtual std::uint8_t inb(std::uint16_t port) = 0;
    virtual void outb(std::uint16_t port, std::uint8_t value) = 0;

    // Asked when the program wants to execute port accesses without a request
    // per access ("direct access"). A backend that cannot grant it answers
    // false and goes on serving requests.
    virtual bool grant_direct_access(bool on) { return !on; }

    // Makes the path usable (opens the device, spawns or connects the port
    // server) and answers 0 or an errno value. Calling it again while
    // attached answers 0. Paths that need nothing are always ready.
    virtual int attach() { return 0; }
    // Gives the path up again; buffered writes are handed on first.
    virtual void detach() {}
    // Hands on writes a path keeps back for pipelining. Reads do this on their
    // own; call it when a run of writes ends with no read after it.
    virtual void flush() {}
    // Before a wait the host times itself: flush(), and where writes may
    // still be on their way once handed on (the USB bridge's receive
    // buffer), returns only once the board has carried them out, so that
    // the board's lines stand for the whole wait and not for the wait less
    // the backlog.
    virtual void flush_to_board() { flush(); }
    // After a PortError and the idle sequence that followed it: a path that
    // kept taking writes for that sequence lets go of the port. Every later
    // access raises PortError until detach and attach again.
    virtual void give_up() {}
    // Optional, for a path that times waits at the board itself (the USB
    // bridge): whether it does, and the wait, kept in order with the writes,
    // that holds the next write back until `length` after the strobe (the
    // control register's bit 0) last rose.
    virtual bool times_waits() const { return false; }
    virtual void wait_after_strobe(std::chrono::nanoseconds length) { (void)length; }
    // For the same path: at least `length` before the next access, where the
    // link lets lines settle longer than the path's own pace.
    virtual void pause(std::chrono::nanoseconds length) { (void)length; }
    // Optional, for a path that runs the link's line sequences at the board
    // itself (the USB bridge, firmware/sequence.h). The link begins one with
    // the register values it computed and then makes its accesses as
    // always: the path takes them as the sequence's description (the
    // registers change as written, nothing goes out for them) and at the
    // end hands on the sequence as one command where they are exactly what
    // it runs, else the accesses as they were. A path answers false where it
    // does not take the sequence (nor one begun inside another). A sequence
    // that reads (ShiftIn, ReadByte, and ReadRun for each of its bytes) is
    // answered in order by next_answer(); the reads inside it answer
    // nothing usable.
    enum class Sequence : std::uint8_t { ShiftOut, ShiftPair, ShiftStages, ShiftIn, Counter, ReadByte, ReadRun };
    virtual bool begin_sequence(Sequence kind, const std::uint8_t* args, std::size_t count)
    {
        (void)kind;
        (void)args;
        (void)count;
        return false;
    }
    virtual void end_sequence() {}
    virtual std::uint8_t next_answer() { return 0xFF; }
    // Whether the path takes ReadByte sequences, so that the link may ask
    // for chip bytes ahead of their answers.
    virtual bool reads_ahead() const { return false; }
    // Optional, for a path that programs an EPROM byte at the board itself
    // (firmware/sequence.h, seq_program_byte, whose arguments `args` are).
    // Describe: the link makes the byte's accesses once for each outcome
    // the path names by describe_outcome (the attempt that reads back as
    // written, 0 for none), each ended by end_outcome; Proven: the same
    // start was described before. end_program_byte() hands the byte on
    // where every description was what the path runs, answered in order by
    // two next_answer()s (the byte read back, the attempt or 0), and answers
    // whether it did; else nothing went out. After a byte that failed the
    // path drops what follows (program_failed()) until resync().
    enum class ByteProgramming : std::uint8_t { Unavailable, Describe, Proven };
    static constexpr std::size_t program_byte_args = 19;
    virtual ByteProgramming begin_program_byte(const std::uint8_t* args)
    {
        (void)args;
        return ByteProgramming::Unavailable;
    }
    // The outcomes to describe, in turn; 0xFF after the last.
    virtual std::uint8_t next_outcome() { return 0xFF; }
    virtual void end_outcome() {}
    virtual bool end_program_byte() { return false; }
    virtual bool program_failed() const { return false; }
    virtual void resync() {}
    // The device node the kernel must provide for this path, empty when the
    // path needs none (the simulated board, a port server, port instructions).
    virtual std::string device_node() const { return {}; }

    // What the user must know once attach() succeeded, in German, empty
    // when nothing: the USB bridge's word that it made the board safe by
    // itself since a program last greeted it, cutting an operation short.
    virtual std::string attach_notice() const { return {}; }
    // Why attach() answered `error`, for the user: what was tried, the
    // system's reason and what to do about it, in German, ending in a period.
    virtual std::string attach_problem(int error) const;
    // Why the printer port at `base` (its three registers) cannot be reached
    // through this path while attached, empty when it can. A base it cannot
    // reach reads 0xFF like a PC with nothing there, so detection asks first
    // rather than taking the silence for a missing board.
    virtual std::string reach_problem(std::uint16_t base) const
    {
        (void)base;
        return {};
    }
};

// Raised by a backend whose path broke (a port server that died or stopped
// answering, a device that went away): no byte from it is a port value.
class PortError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace brennix::port
