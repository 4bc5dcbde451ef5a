#pragma once

#include <benchmark/benchmark.h>

#include "core/QuietHost.h"

namespace brennix::bench {

class QuietHost final : public core::QuietHost {
public:
    using core::QuietHost::QuietHost;
    // What the window does meanwhile must not be optimised away around it.
    void process_events() override { benchmark::ClobberMemory(); }
};

}  // namespace brennix::bench
