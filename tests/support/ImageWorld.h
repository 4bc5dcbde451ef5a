#pragma once

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "buffer/ImageBuffer.h"
#include "core/AppState.h"
#include "core/OperationState.h"
#include "support/ScriptedHost.h"

namespace brennix::buffer::test {

// A started program's image: created, cleared, then filled with a pattern so
// that a byte changed by mistake shows.
struct ImageWorld {
    core::AppState state;
    testkit::ScriptedHost host;
    core::OperationState operation;
    ImageBuffer image{state, host, operation};

    ImageWorld()
    {
        state.image_buffer.create();
        image.clear_buffer();
    }
    std::vector<std::uint8_t>& bytes() { return state.image_buffer.bytes; }
    // A pattern that differs from one 256-byte block to the next, so that a
    // byte moved by a whole block shows too.
    void fill_pattern(unsigned step, unsigned start)
    {
        for (std::size_t i = 0; i < bytes().size(); ++i)
            bytes()[i] = static_cast<std::uint8_t>(i * step + start + (i >> 8));
    }
    void scramble(unsigned seed = 1)
    {
        std::mt19937 gen(seed);
        for (auto& b : bytes())
            b = static_cast<std::uint8_t>(gen());
    }
};

// What a fill, copy or move is meant to leave: the destination holds exactly
// the old source bytes; a move clears the source bytes outside it.
inline std::vector<std::uint8_t> expected_after(std::vector<std::uint8_t> image, RangeMode mode,
                                                std::int64_t offset, std::int64_t start,
                                                std::int64_t end, std::int64_t third)
{
    const std::vector<std::uint8_t> old = image;
    const std::int64_t src = offset + start;
    const std::int64_t dst = offset + third;
    const std::int64_t n = end - start;
    for (std::int64_t i = 0; i <= n; ++i) {
        switch (mode) {
        case RangeMode::Fill: image[src + i] = static_cast<std::uint8_t>(third); break;
        case RangeMode::Move:
            if (src + i < dst || src + i > dst + n)
                image[src + i] = 0;
            image[dst + i] = old[src + i];
            break;
        case RangeMode::Copy: image[dst + i] = old[src + i]; break;
        }
    }
    return image;
}

// -1 when equal, else the first image address that differs; keeps a failure
// message short where a 1 MB comparison would print it all.
inline std::int64_t first_difference(const std::vector<std::uint8_t>& a,
                                     const std::vector<std::uint8_t>& b)
{
    if (a.size() != b.size())
        return static_cast<std::int64_t>(std::min(a.size(), b.size()));
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i])
            return static_cast<std::int64_t>(i);
    return -1;
}

}  // namespace brennix::buffer::test
