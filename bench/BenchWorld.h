#pragma once

#include <cstdint>
#include <string_view>

#include "QuietHost.h"
#include "buffer/ImageBuffer.h"
#include "core/AppState.h"
#include "core/Clock.h"
#include "core/OperationState.h"
#include "link/Link.h"
#include "ops/ChipOperations.h"
#include "ops/ProcessPriority.h"
#include "port/LinuxPlatform.h"
#include "port/TPortIO.h"
#include "setup/SimPort.h"
#include "sim/Board.h"

namespace brennix::bench {

// A benchmark has no right to raise the process priority, and the box that
// would say so must not stand in every measured operation.
class SteadyPriority final : public ops::ProcessPriority {
public:
    bool raise() override { return true; }
    bool lower() override { return true; }
    bool raise_real_time() override { return true; }
};

// The program's layers on the simulated board, as the program entry builds them.
struct BenchWorld {
    BenchWorld(core::Clock& clock, std::string_view chip, std::uint8_t type)
        : board(clock), port(board), platform(port), io(platform, host, texts),
          link(io, clock, state), image(state, host, op),
          ops(link, image, state, host, op, clock, priority)
    {
        board.insert(sim::make_chip(chip));
        io.SetIOactive(true);
        io.SetIOFastmode(true);
        state.image_buffer.create();
        link.set_port_base(board.base());
        ops.selection().choose_type(type);
        link.link_idle(host);
    }

    sim::Board board;
    setup::SimPort port;
    port::LinuxPlatform platform;
    port::PortIOErrorTexts texts;
    bench::QuietHost host;
    port::TPortIO io;
    core::AppState state;
    core::OperationState op;
    link::Link link;
    buffer::ImageBuffer image;
    SteadyPriority priority;
    ops::ChipOperations ops;
};

}  // namespace brennix::bench
