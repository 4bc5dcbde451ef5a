#pragma once

#include <sys/types.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "port/StreamBackend.h"

namespace brennix::port {

// The ports of another process: a program started here and spoken to over
// its standard input and output, or a server listening on a Unix-domain
// socket. For PCs without a parallel port of their own (a microcontroller
// bridge on a serial line, a port on another machine) and for tests.
//
// Each write goes out as "W aaaa vv\n", each read as "R aaaa\n" (hex, port
// with 4 digits, byte with 2); the server answers every read with "vv\n" and
// never answers a write. Writes are kept back and handed on together before
// the next read. A server that closes, dies, stops answering for the
// timeout, or answers anything but one well-formed line to one read raises
// PortError.
//
// Where the connection itself is still open (an answer that was no answer,
// one that came late or unasked), the server can still take writes, and the
// board may be under programming voltage: writes then go out at once and
// reads of a register written before are answered with what was written,
// without asking the server, so that the idle sequence reaches the board.
// Any other read, a lost connection or give_up() ends that; from then on
// every access raises PortError, until detach and attach again.
class PortServerBackend final : public StreamBackend {
public:
    enum class Transport { Exec, Unix };

    // For Exec, target is the command: split on white space and run as it
    // is, with no shell in between, so nothing in it is interpreted.
    PortServerBackend(Transport transport, std::string target,
                      std::chrono::milliseconds timeout = std::chrono::milliseconds(1000));
    ~PortServerBackend() override;
    PortServerBackend(const PortServerBackend&) = delete;
    PortServerBackend& operator=(const PortServerBackend&) = delete;

    std::uint8_t inb(std::uint16_t port) override;
    void outb(std::uint16_t port, std::uint8_t value) override;
    int attach() override;
    void flush() override;
    std::string attach_problem(int error) const override;

    // The lock (lock_under) is on the socket path or on the command.
    pid_t child() const { return child_; }

private:
    int spawn();
    int connect_socket();
    void check_quiet();
    std::string describe() const override;
    void discard_writes() override { out_len_ = 0; }
    void closed() override { reap(true); }
    // Whether and how the server ended.
    std::string broken_detail() override;
    ssize_t put(const void* data, std::size_t size) override;
    std::string lost(int error) const override;
    std::string lock_key() const;
    void reap(bool wait_for_exit);

    Transport transport_;
    std::string target_;
    pid_t child_ = -1;
    int exit_status_ = -1;
    // The last value written to each port, bit 8 set once written: what the
    // registers hold when the server's answers can no longer be trusted.
    std::vector<std::uint16_t> written_ = std::vector<std::uint16_t>(0x10000, 0);
    std::array<char, 4096> out_{};
    std::size_t out_len_ = 0;
};

}  // namespace brennix::port
