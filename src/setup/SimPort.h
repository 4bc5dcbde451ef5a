#pragma once

#include "port/PortBackend.h"
#include "sim/Board.h"

namespace brennix::setup {

// The simulated board as one more way to the ports. It lives in this
// process, so direct access is simply a call.
class SimPort final : public port::PortBackend {
public:
    explicit SimPort(sim::Board& board) : board_(board) {}

    std::uint8_t inb(std::uint16_t port) override { return board_.read(port); }
    void outb(std::uint16_t port, std::uint8_t value) override { board_.write(port, value); }
    bool grant_direct_access(bool) override { return true; }

private:
    sim::Board& board_;
};

}  // namespace brennix::setup
