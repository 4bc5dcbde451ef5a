/*
 * Puts arbitrary bytes through the S-record reader and writer, leaving check_reader to trap on any
 * mismatch.
 */
#include "ReaderChecks.h"
#include "files/SRecord.h"

using namespace brennix::files;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    return brennix::fuzz::check_reader(data, size, read_srecord, [](const ImageData& d, std::size_t n) {
        // Parity and divisibility by 3 vary independently: 6 bytes give 16 and CrLf, 7 give 32 and
        // Lf.
        const SRecordWriteOptions options{.record_size = n % 2 != 0 ? 32u : 16u, .header = "fuzz",
                                          .line_end = brennix::fuzz::line_end_for(n)};
        return write_srecord(d, options);
    }, ImageData::StartAddress{.linear = 0, .segmented = std::nullopt});
}
