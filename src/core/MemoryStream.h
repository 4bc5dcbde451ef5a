#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace brennix::core {

// The image's storage: a fixed block of bytes.
// Empty until start-up creates it, empty again once it is released.
struct MemoryStream {
    static constexpr std::size_t image_size = 0x100000;

    std::vector<std::uint8_t> bytes;

    void create()
    {
        bytes.assign(image_size, 0);
    }
    void release()
    {
        bytes.clear();
        bytes.shrink_to_fit();
    }
    bool exists() const { return !bytes.empty(); }
};

}  // namespace brennix::core
