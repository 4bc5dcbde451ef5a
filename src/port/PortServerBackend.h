#pragma once

#include <sys/types.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <string>

#include "port/PortBackend.h"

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
// PortError; from then on every access does, until detach and attach again.
class PortServerBackend final : public PortBackend {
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
    void detach() override;
    void flush() override;
    std::string attach_problem(int error) const override;

    pid_t child() const { return child_; }

private:
    int spawn();
    int connect_socket();
    void send_all(const char* data, std::size_t size);
    void check_quiet();
    [[noreturn]] void fail(const std::string& why);
    std::string describe() const;
    void reap(bool wait_for_exit);

    Transport transport_;
    std::string target_;
    std::chrono::milliseconds timeout_;
    int fd_ = -1;
    pid_t child_ = -1;
    int exit_status_ = -1;
    bool broken_ = false;
    std::string broken_reason_;
    std::array<char, 4096> out_{};
    std::size_t out_len_ = 0;
};

}  // namespace brennix::port
