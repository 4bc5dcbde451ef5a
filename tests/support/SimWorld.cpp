/*
 * Wires the simulated world together so that a port access runs from the port component through
 * the platform, the fault layer, the lag layer and the simulated port to the board. Members are
 * built in the order the header declares them, which puts each layer after the one it refers to.
 */
#include "support/SimWorld.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace brennix::testkit {

namespace {
sim::BoardConfig board_config(std::uint16_t base, core::Clock::Duration access_time)
{
    sim::BoardConfig c;
    c.base = base;
    c.access_time = access_time;
    return c;
}
}  // namespace

SimWorld::SimWorld(std::string_view chip_name, std::uint16_t base, sim::ChipOptions chip_options,
                   core::Clock::Duration access_time)
    : board(clock, board_config(base, access_time)),
      port(board),
      lagging(port, clock, base),
      platform(faults),
      io(platform, host, error_texts),
      link(io, clock, state)
{
    if (!chip_name.empty()) {
        auto c = sim::make_chip(chip_name, chip_options);
        // Only an empty name means an empty socket; an unknown one ends construction here.
        if (!c)
            throw std::invalid_argument("unknown simulated chip");
        board.insert(std::move(c));
    }
    io.SetIOactive(true);
    io.SetIOFastmode(true);
    state.image_buffer.create();
    link.set_port_base(base);
}

sim::Chip& SimWorld::chip()
{
    if (board.chip() == nullptr)
        throw std::logic_error("no chip in the simulated socket");
    return *board.chip();
}

void SimWorld::load_chip(std::span<const std::uint8_t> bytes) { chip().load(bytes); }

}  // namespace brennix::testkit
