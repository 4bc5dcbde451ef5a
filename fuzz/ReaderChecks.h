#pragma once

// What every image-file reader must hold to on arbitrary bytes: it may refuse
// them, but only with a FormatError, and whatever it accepts must survive being
// written and read again, start address included, and must land in the image
// byte for byte.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>
#include <vector>

#include "core/MemoryStream.h"
#include "files/ImageFormat.h"

namespace brennix::fuzz {

// `read` parses a text; `write` turns what was parsed back into text, with
// options picked from the input's size so that all of them get exercised.
// An S-record file always ends with an address, so a start address the
// text did not give comes back as 0 there: `absent_start` says what a
// missing one reads back as.
template <typename Read, typename Write>
int check_reader(const std::uint8_t* data, std::size_t size, Read read, Write write,
                 std::optional<files::ImageData::StartAddress> absent_start = std::nullopt)
{
    using namespace brennix::files;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    ImageData parsed;
    try {
        parsed = read(text);
    } catch (const FormatError&) {
        return 0;
    }

    const ImageData again = read(write(parsed, size));
    const auto start = parsed.start_address() ? parsed.start_address() : absent_start;
    if (again.segments() != parsed.segments() || again.start_address() != start)
        __builtin_trap();

    static std::vector<std::uint8_t> image(core::MemoryStream::image_size);
    try {
        parsed.place(image, 0);
    } catch (const FormatError& e) {
        if (e.kind() != FormatErrorKind::OutsideImage)
            __builtin_trap();
        return 0;
    }
    for (std::size_t i = 0; i < parsed.block_count(); ++i) {
        const auto block = parsed.block(i);
        if (std::memcmp(image.data() + block.address, block.bytes.data(), block.bytes.size()) != 0)
            __builtin_trap();
    }
    return 0;
}

inline files::LineEnd line_end_for(std::size_t size)
{
    return size % 3 != 0 ? files::LineEnd::Lf : files::LineEnd::CrLf;
}

}  // namespace brennix::fuzz
