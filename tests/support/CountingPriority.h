#pragma once

#include "ops/ProcessPriority.h"

namespace brennix::testkit {

// A priority seam that remembers what it was asked and can refuse.
struct CountingPriority final : ops::ProcessPriority {
    int raises = 0;
    int lowers = 0;
    bool refuse = false;
    bool raise() override
    {
        ++raises;
        return !refuse;
    }
    bool lower() override
    {
        ++lowers;
        return !refuse;
    }
    int real_time_raises = 0;
    bool refuse_real_time = false;
    bool raise_real_time() override
    {
        ++real_time_raises;
        return !refuse_real_time;
    }
};

}  // namespace brennix::testkit
