// The content detection and the binary loader on arbitrary bytes: a file
// of no known extension is either the very bytes as an image, or records
// of the format its first line is a record of, or refused for a damaged
// record only when its first line is a whole record.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "files/ImageFile.h"
#include "files/IntelHex.h"
#include "files/SRecord.h"

using namespace brennix::files;

namespace {

int file_of(const std::uint8_t* data, std::size_t size)
{
    static const int fd = ::memfd_create("fuzz-image", MFD_CLOEXEC);
    if (fd < 0 || ::ftruncate(fd, 0) != 0 || ::lseek(fd, 0, SEEK_SET) != 0)
        __builtin_trap();
    if (size > 0 && ::write(fd, data, size) != static_cast<ssize_t>(size))
        __builtin_trap();
    if (::lseek(fd, 0, SEEK_SET) != 0)
        __builtin_trap();
    return fd;
}

bool is_the_bytes(const ImageData& image, std::string_view bytes)
{
    if (bytes.empty())
        return image.empty();
    if (image.block_count() != 1 || image.block(0).address != 0)
        return false;
    const auto b = image.block(0).bytes;
    return std::string_view(reinterpret_cast<const char*>(b.data()), b.size()) == bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view content(reinterpret_cast<const char*>(data), size);
    const std::string path = "/proc/self/fd/" + std::to_string(file_of(data, size));
    const auto first_record = text_format_by_first_record(content);
    try {
        const ImageFile file = ImageFile::read(path);
        switch (file.format()) {
        case ImageFormat::Binary:
            if (first_record || !is_the_bytes(file.data(), content))
                __builtin_trap();
            break;
        case ImageFormat::IntelHex:
            if (first_record != ImageFormat::IntelHex ||
                read_intel_hex(content).segments() != file.data().segments())
                __builtin_trap();
            break;
        case ImageFormat::SRecord:
            if (first_record != ImageFormat::SRecord ||
                read_srecord(content).segments() != file.data().segments())
                __builtin_trap();
            break;
        }
    } catch (const DamagedRecordsError&) {
        if (!first_record)
            __builtin_trap();
    } catch (const ImageFileError&) {
        // Only a file longer than an image is refused otherwise.
        if (size <= binary_read_limit)
            __builtin_trap();
    }

    // Named as binary, any file up to the image's size is its bytes.
    ::lseek(file_of(data, size), 0, SEEK_SET);
    try {
        if (!is_the_bytes(ImageFile::read(path, ImageFormat::Binary).data(), content))
            __builtin_trap();
    } catch (const ImageFileError&) {
        if (size <= binary_read_limit)
            __builtin_trap();
    }
    return 0;
}
