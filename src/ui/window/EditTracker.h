#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "core/MemoryStream.h"

namespace brennix::ui {

// Whether the image holds bytes that no file has: the image as last loaded,
// saved or cleared is kept, and any byte that differs from it is an edit,
// whoever changed it (a typed cell, fill, copy, move, a chip read).
class EditTracker {
public:
    explicit EditTracker(const core::MemoryStream& image) : image_(image) {}

    // The whole image is what a file holds: after start, a load, a clear.
    void mark_clean();
    // These bytes of the image went into a file.
    void mark_saved(std::span<const std::uint8_t> block);
    bool unsaved() const;

private:
    const core::MemoryStream& image_;
    std::vector<std::uint8_t> kept_;
};

}  // namespace brennix::ui
