#pragma once

#include <chrono>
#include <memory>

#include "core/Clock.h"
#include "setup/Options.h"
#include "sim/Board.h"
#include "sim/Chip.h"

namespace brennix::setup {

// The chips --sim-fault asks for: a share of EPROM cells that never program,
// a 29xx erase that never ends, 29xx commands decoded on A9-A0 only.
sim::ChipOptions faulty_chip_options(double weak_cell_fraction, bool erase_hangs, bool a9_decode);
// Where --sim-fault puts the board's status line.
sim::StatusLine status_line_for(const SimFaults& faults);

// The simulated board the options describe, with its chip and faults.
// Raises std::invalid_argument, in the programs' words, for a chip, image or
// trace file that cannot be used. access_time is what one port access costs
// on the board's clock.
std::unique_ptr<sim::Board> make_simulated_board(
    const PortOptions& options, core::Clock& clock,
    core::Clock::Duration access_time = std::chrono::microseconds(1));

}  // namespace brennix::setup
