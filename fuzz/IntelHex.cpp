// Arbitrary bytes into the reader: it may refuse them, but only with a
// FormatError, and whatever it accepts must survive being written and read
// again and must land in the image byte for byte.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "core/MemoryStream.h"
#include "files/IntelHex.h"

using namespace brennix::files;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    ImageData parsed;
    try {
        parsed = read_intel_hex(text);
    } catch (const FormatError&) {
        return 0;
    }

    // The input's size picks the writer's options, so both get exercised.
    const IntelHexWriteOptions options{.record_size = size % 2 != 0 ? 32u : 16u,
                                       .line_end = size % 3 != 0 ? LineEnd::Lf : LineEnd::CrLf};
    const ImageData again = read_intel_hex(write_intel_hex(parsed, options));
    if (again.segments() != parsed.segments())
        __builtin_trap();

    static std::vector<std::uint8_t> image(brennix::core::MemoryStream::image_size);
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
