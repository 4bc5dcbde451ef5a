#pragma once

#include <cstdint>
#include <string_view>

#include "core/AppState.h"
#include "core/Clock.h"
#include "core/OperationState.h"
#include "link/Link.h"
#include "port/LinuxPlatform.h"
#include "port/TPortIO.h"
#include "setup/SimPort.h"
#include "sim/Board.h"
#include "support/FailingPort.h"
#include "support/LaggingPort.h"
#include "support/ScriptedHost.h"

namespace brennix::testkit {

// A whole program world on the simulated board, in one line:
//   SimWorld w{"2764"};
// The port component is active in fast mode through the real Linux platform
// layer, the image exists, and the link points at the board's base (as after
// a detection, without its sleep). An empty chip name leaves the socket empty.
// Each port access takes `access_time` of the board's virtual time.
struct SimWorld {
    explicit SimWorld(std::string_view chip = "2764", std::uint16_t base = 0x378,
                      sim::ChipOptions chip_options = {},
                      core::Clock::Duration access_time = sim::BoardConfig{}.access_time);

    core::VirtualClock clock;
    sim::Board board;
    setup::SimPort port;
    // Passes everything on until a test tells it to lag like a slow port.
    LaggingPort lagging;
    // Passes everything on until a test tells it to break.
    FailingPort faults{lagging};
    port::LinuxPlatform platform;
    port::PortIOErrorTexts error_texts;
    ScriptedHost host;
    port::TPortIO io;
    core::AppState state;
    core::OperationState op;
    link::Link link;

    // The chip in the socket; the test fails if there is none.
    sim::Chip& chip();
    // Puts bytes into the chip as if it had been programmed elsewhere.
    void load_chip(std::span<const std::uint8_t> bytes);
};

}  // namespace brennix::testkit
