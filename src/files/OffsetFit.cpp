/*
 * Words the refusal for a block that does not fit, setting the addresses it would take beside
 * those of the image.
 */
#include "files/OffsetFit.h"

#include "core/Hex.h"
#include "core/Translate.h"

namespace brennix::files {

namespace {

std::string address_text(std::int64_t a)
{
    // The sign is split off first: cast directly, -16 would show as FFFFFFF0 instead of -000010.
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
        text = core::tr("Offset + Epromgröße außerhalb von der\rmaximalen Speichergröße.");
        what = core::tr("Eprom");
        break;
    case BlockKind::File:
        text = core::tr("Offset + Dateigröße außerhalb von der\rmaximalen Speichergröße.");
        what = core::tr("Datei");
        break;
    }
    // The last address is inclusive: offset 7FFF0 with 32 bytes ends at 8000F.
    const std::int64_t last = offset + static_cast<std::int64_t>(size) - 1;
    text += core::tr("\r{1}: {2} bis {3}\rSpeicher: 000000 bis {4}.",
                     {what, address_text(offset), address_text(last),
                      core::hex_text(static_cast<std::uint32_t>(core::MemoryStream::image_size - 1), 6)});
    return text;
}

}  // namespace brennix::files
