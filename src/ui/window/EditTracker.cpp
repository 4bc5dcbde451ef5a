/*
 * Compares the image with a kept copy of its bytes to tell whether it holds unsaved edits.
 */
#include "ui/window/EditTracker.h"

#include <algorithm>

namespace brennix::ui {

void EditTracker::mark_clean() { kept_ = image_.bytes; }

void EditTracker::mark_saved(std::span<const std::uint8_t> block)
{
    // Equal sizes make the block's offset in the image valid in kept_ too.
    const std::uint8_t* begin = image_.bytes.data();
    if (block.empty() || kept_.size() != image_.bytes.size() || block.data() < begin ||
        block.data() + block.size() > begin + image_.bytes.size())
        return;
    std::copy(block.begin(), block.end(), kept_.begin() + (block.data() - begin));
}

bool EditTracker::unsaved() const { return image_.bytes != kept_; }

}  // namespace brennix::ui
