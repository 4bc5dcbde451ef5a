#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/AppState.h"
#include "core/Clock.h"
#include "core/OperationState.h"
#include "link/Link.h"
#include "port/LinuxPlatform.h"
#include "port/PortBackend.h"
#include "port/TPortIO.h"
#include "sim/Board.h"
#include "sim/Chip.h"
#include "support/ScriptedHost.h"

namespace brennix::link::testing {

struct Access {
    bool write;
    std::uint16_t port;
    std::uint8_t value;
    core::Clock::Duration at{};  // when it was begun
};

struct LedChange {
    core::Clock::Duration at;
    bool lit;
};

// The simulated board as a port, watched from the PC's side of the cable:
// it keeps every access and the moments the LED changes.
class WatchedBoardPort final : public port::PortBackend {
public:
    explicit WatchedBoardPort(sim::Board& board, core::Clock& clock) : board_(board), clock_(clock)
    {
    }

    std::uint8_t inb(std::uint16_t port) override
    {
        const core::Clock::Duration at = clock_.now();
        const std::uint8_t v = board_.read(port);
        if (recording)
            log.push_back({false, port, v, at});
        return v;
    }
    void outb(std::uint16_t port, std::uint8_t value) override
    {
        const core::Clock::Duration at = clock_.now();
        board_.write(port, value);
        if (recording)
            log.push_back({true, port, value, at});
        if (board_.led() != led_) {
            led_ = board_.led();
            led_changes.push_back({clock_.now(), led_});
        }
    }
    bool grant_direct_access(bool) override { return true; }
    std::string reach_problem(std::uint16_t base) const override
    {
        const auto it = unreachable.find(base);
        return it == unreachable.end() ? std::string() : it->second;
    }

    bool recording = true;
    // Bases this path cannot reach, with the reason it gives.
    std::map<std::uint16_t, std::string> unreachable;
    std::vector<Access> log;
    std::vector<LedChange> led_changes;

private:
    sim::Board& board_;
    core::Clock& clock_;
    bool led_ = false;
};

// One board, one chip, the real port component in fast mode and the link:
// the same path the program takes to a real board.
struct LinkRig {
    core::VirtualClock clock;
    sim::Board board;
    WatchedBoardPort ports{board, clock};
    port::LinuxPlatform platform{ports};
    brennix::testkit::ScriptedHost host;
    port::PortIOErrorTexts errors;
    port::TPortIO io{platform, host, errors};
    core::AppState state;
    core::OperationState op;
    Link link{io, clock, state};

    explicit LinkRig(std::string_view chip = "2764", sim::BoardConfig config = {})
        : board(clock, config)
    {
        if (!chip.empty())
            board.insert(sim::make_chip(chip));
        io.SetIOactive(true);
        io.SetIOFastmode(true);
        link.set_port_base(config.base);
    }

    // Data-register writes since log index `from`, as the board's lines see them.
    std::vector<std::uint8_t> line_writes(std::size_t from = 0) const
    {
        std::vector<std::uint8_t> out;
        for (std::size_t i = from; i < ports.log.size(); ++i)
            if (ports.log[i].write && ports.log[i].port == state.port_data)
                out.push_back(static_cast<std::uint8_t>(~ports.log[i].value));
        return out;
    }
    std::size_t mark() const { return ports.log.size(); }
    bool touched(std::uint16_t base) const
    {
        for (const Access& a : ports.log)
            if (a.port >= base && a.port <= base + 2)
                return true;
        return false;
    }
};

// Rising edges of each line over a run of line levels starting from `before`.
inline std::vector<std::uint8_t> rising_edges(std::uint8_t before,
                                              const std::vector<std::uint8_t>& levels)
{
    std::vector<std::uint8_t> edges;
    for (const std::uint8_t v : levels) {
        if (const auto rise = static_cast<std::uint8_t>(v & ~before))
            edges.push_back(rise);
        before = v;
    }
    return edges;
}

}  // namespace brennix::link::testing
