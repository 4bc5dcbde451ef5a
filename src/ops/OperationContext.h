#pragma once

#include <cstdint>
#include <functional>

#include "buffer/ImageBuffer.h"
#include "core/AppState.h"
#include "core/Clock.h"
#include "core/OperationState.h"
#include "core/UserHost.h"
#include "link/Link.h"

namespace brennix::ops {

// Receives a chip byte that differs from the image (compare, verify after
// programming) instead of the OK/Cancel box. Answers whether to go on.
using MismatchObserver =
    std::function<bool(std::int32_t address, std::uint8_t chip_byte, std::uint8_t image_byte)>;

// Everything a chip operation works with, by reference; the owner of each is
// the program entry (or a test world).
struct OperationContext {
    link::Link& link;
    buffer::ImageBuffer& image;
    core::AppState& state;
    core::UserHost& host;
    core::OperationState& op;
    core::Clock& clock;
};

}  // namespace brennix::ops
