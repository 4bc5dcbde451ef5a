#include "files/OffsetFit.h"

#include "core/Hex.h"

namespace brennix::files {

namespace {

std::string address_text(std::int64_t a)
{
    if (a < 0)
        return "-" + core::hex_text(static_cast<std::uint32_t>(-a), 6);
    return core::hex_text(static_cast<std::uint32_t>(a), 6);
}

}  // namespace

std::string outside_image_text(BlockKind kind, std::int64_t offset, std::size_t size)
{
    std::string text;
    std::string what;
    switch (kind) {
    case BlockKind::Chip:
        text = "Offset + Epromgröße außerhalb von der\rmaximalen Speichergröße.";
        what = "Eprom";
        break;
    case BlockKind::File:
        text = "Offset + Dateigröße außerhalb von der\rmaximalen Speichergröße.";
        what = "Datei";
        break;
    }
    const std::int64_t last = offset + static_cast<std::int64_t>(size) - 1;
    text += "\r" + what + ": " + address_text(offset) + " bis " + address_text(last) +
            "\rSpeicher: 000000 bis " +
            core::hex_text(static_cast<std::uint32_t>(core::MemoryStream::image_size - 1), 6) + ".";
    return text;
}

}  // namespace brennix::files
