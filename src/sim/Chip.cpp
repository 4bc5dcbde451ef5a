/*
 * Carries whole chip images between disk and a chip as raw bytes, using the load() and contents()
 * that the concrete chip classes implement.
 */
#include "sim/Chip.h"

#include <fstream>
#include <iterator>
#include <stdexcept>
#include <vector>

namespace brennix::sim {

void Chip::load_file(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot open chip image " + path.string());
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in),
                                          std::istreambuf_iterator<char>()};
    if (in.bad())
        throw std::runtime_error("cannot read chip image " + path.string());
    // A short image is fine, but one larger than the chip leaves here as load()'s
    // std::invalid_argument, not as a runtime_error.
    load(bytes);
}

void Chip::save_file(const std::filesystem::path& path) const
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    const auto bytes = contents();
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // This also catches a failed open, because writing to a stream that did not open leaves it
    // failed.
    if (!out)
        throw std::runtime_error("cannot write chip image " + path.string());
}

}  // namespace brennix::sim
