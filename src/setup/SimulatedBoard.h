#pragma once

#include <chrono>
#include <memory>

#include "core/Clock.h"
#include "setup/Options.h"
#include "sim/Board.h"

namespace brennix::setup {

// The simulated board the options describe, with its chip and faults.
// Raises std::invalid_argument, in the programs' words, for a chip, image or
// trace file that cannot be used. access_time is what one port access costs
// on the board's clock.
std::unique_ptr<sim::Board> make_simulated_board(
    const PortOptions& options, core::Clock& clock,
    core::Clock::Duration access_time = std::chrono::microseconds(1));

}  // namespace brennix::setup
