#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/MemoryStream.h"

namespace brennix::files {

// A block of `size` bytes placed at image address `offset` lies wholly in the
// image. The offset is entered as up to eight hex digits, so it can be
// negative or far beyond the image.
constexpr bool fits_in_image(std::int64_t offset, std::size_t size)
{
    return offset >= 0 &&
           offset + static_cast<std::int64_t>(size) <=
               static_cast<std::int64_t>(core::MemoryStream::image_size);
}

// What a block is, in the refusal box: the chip's bytes or a file's.
enum class BlockKind : std::uint8_t { Chip, File };

// The refusal of a block that does not fit at the offset, with the addresses
// it would take and those the image has.
std::string outside_image_text(BlockKind kind, std::int64_t offset, std::size_t size);

}  // namespace brennix::files
