// Both writers at the top of the 32-bit address space: data that ends at
// 0xFFFFFFFF or below is written and read back byte for byte with its
// start address; data past it is refused with std::invalid_argument and
// nothing else.
#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>

#include "files/IntelHex.h"
#include "files/SRecord.h"

using namespace brennix::files;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 4)
        return 0;
    // 0xFFFE0000 to 0xFFFFFFFF, so that most inputs cross or touch the end.
    const std::uint32_t below = (std::uint32_t{data[0]} << 16 | std::uint32_t{data[1]} << 8 | data[2]) & 0x1FFFF;
    const std::uint64_t address = 0xFFFFFFFFull - below;
    const std::size_t record_size = 1 + data[3] % 250;
    const std::span<const std::uint8_t> bytes(data + 4, size - 4);
    const bool fits = address + bytes.size() <= ImageData::address_space;

    ImageData image;
    try {
        image.add(address, bytes, 1);
        if (!fits)
            __builtin_trap();
    } catch (const std::invalid_argument&) {
        if (fits)
            __builtin_trap();
        image = ImageData{};
    }
    image.set_start_address(ImageData::StartAddress{.linear = static_cast<std::uint32_t>(address),
                                                    .segmented = std::nullopt});

    const IntelHexWriteOptions hex{.record_size = record_size, .line_end = LineEnd::Lf};
    const SRecordWriteOptions srec{.record_size = record_size, .header = {}, .line_end = LineEnd::CrLf};
    try {
        const std::string text = write_intel_hex(bytes, static_cast<std::uint32_t>(address), hex);
        if (!fits)
            __builtin_trap();
        const ImageData back = read_intel_hex(text);
        if (back.segments() != image.segments())
            __builtin_trap();
    } catch (const std::invalid_argument&) {
        if (fits)
            __builtin_trap();
    }
    try {
        const std::string text = write_srecord(bytes, static_cast<std::uint32_t>(address), srec);
        if (!fits)
            __builtin_trap();
        if (read_srecord(text).segments() != image.segments())
            __builtin_trap();
    } catch (const std::invalid_argument&) {
        if (fits)
            __builtin_trap();
    }

    // From the parsed form, with the start address in its end records.
    if (fits) {
        const ImageData hex_back = read_intel_hex(write_intel_hex(image, hex));
        const ImageData srec_back = read_srecord(write_srecord(image, srec));
        if (hex_back.segments() != image.segments() || srec_back.segments() != image.segments() ||
            hex_back.start_address() != image.start_address() ||
            srec_back.start_address() != image.start_address())
            __builtin_trap();
    }
    return 0;
}
