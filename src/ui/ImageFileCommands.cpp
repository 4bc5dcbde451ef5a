/*
 * Sends each load and save down one of two routes by the file name the user picks. Names that
 * text_format recognises as Intel HEX or S-record are handled here by load_records and
 * save_records, and the rest go to binary_ together with the path already chosen. Both commands
 * check their preconditions before a dialog opens, and a cancelled dialog changes nothing. The
 * text routes work directly on state_.image_buffer and turn an ImageFileError into an error box.
 * Deleting does not depend on a format and goes straight to binary_.
 */
#include "ui/ImageFileCommands.h"

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <span>

#include "devices/DeviceTable.h"
#include "files/ImageFile.h"

namespace brennix::ui {

namespace {

constexpr std::size_t image_size = core::MemoryStream::image_size;

std::string name_only(const std::string& path)
{
    return std::filesystem::path(path).filename().string();
}

// Only a name that says HEX or S-record leaves the binary rules: a raw image
// may well begin with ':' or "S1".
std::optional<files::ImageFormat> text_format(const std::string& path)
{
    // An empty result means "use the binary route", whether the extension names no format or names
    // the binary one.
    const auto format = files::format_from_extension(path);
    if (!format)
        return std::nullopt;
    switch (*format) {
    case files::ImageFormat::Binary: return std::nullopt;
    case files::ImageFormat::IntelHex:
    case files::ImageFormat::SRecord: return format;
    }
    return std::nullopt;
}

bool is_file(const std::string& path)
{
    struct stat st {};
    // A failed stat counts as no file, so an unreadable path or a dangling link is reported as
    // missing on load and raises no overwrite question on save.
    return ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

}  // namespace

// The parameter is moved into require_type_ first, and binary_ then copies the member. This relies
// on require_type_ being declared before binary_ in the class, since members are initialised in
// declaration order.
ImageFileCommands::ImageFileCommands(core::AppState& state, core::UserHost& host,
                                     core::OperationState& operation, buffer::ImageBuffer& image,
                                     files::DialogDirectory& directory,
                                     std::function<bool()> require_type)
    : state_(state), host_(host), operation_(operation), image_(image), directory_(directory),
      require_type_(std::move(require_type)),
      binary_(state, host, operation, image, directory, require_type_)
{
}

core::FileDialogRequest ImageFileCommands::dialog_request(std::string_view title) const
{
    // The dialog's own overwrite prompt is off because save_records asks that question itself;
    // with both, the user would be asked twice.
    return {.title = std::string(title),
            .file_name = std::string(files::proposed_file_name),
            .filter = std::string(files::binary_filter),
            .directory = directory_.get(),
            .prompt_create = true,
            .prompt_overwrite = false};
}

void ImageFileCommands::load_command()
{
    if (!image_.image_may_change() || !state_.image_buffer.exists())
        return;
    const auto path = host_.open_file_dialog(dialog_request(files::load_title));
    if (!path)
        return;
    if (const auto format = text_format(*path)) {
        // Remembered before the file is read, so the next dialog starts from this directory even
        // if the load fails.
        directory_.remember(*path);
        load_records(*path, *format);
        return;
    }
    binary_.load_command(path);
}

void ImageFileCommands::load_records(const std::string& path, files::ImageFormat format)
{
    if (!is_file(path)) {
        host_.message_box(core::BoxKind::Error,
                          "Die Datei ist nicht vorhanden !!!\r" + name_only(path),
                          core::Buttons::Ok);
        return;
    }
    try {
        const files::ImageFile file = files::ImageFile::read(path, format);
        // The bytes go straight into the shared image. If read or place throws, the grid is not
        // touched and no warnings are shown.
        file.place(state_.image_buffer.bytes, files::Placement{.offset = state_.offset,
                                                               .base = std::nullopt,
                                                               .window = std::nullopt});
        image_.grid().SetStream(&state_.image_buffer);
        host_.repaint_image();
        // Warnings do not undo the load: by now the image is filled and repainted.
        for (const std::string& warning : file.warnings())
            host_.message_box(core::BoxKind::Warning, warning, core::Buttons::Ok);
    } catch (const files::ImageFileError& e) {
        host_.message_box(core::BoxKind::Error, e.what(), core::Buttons::Ok);
    }
}

void ImageFileCommands::save_command(files::SaveMode mode)
{
    // An empty require_type_ refuses the save. The type has to be settled first because
    // save_records takes the block's length from state_.type_index.
    if (!require_type_ || !require_type_())
        return;
    if (!operation_.is_idle() || !state_.image_buffer.exists())
        return;
    const auto path = host_.save_file_dialog(dialog_request(files::save_title(mode)));
    if (!path)
        return;
    if (const auto format = text_format(*path)) {
        directory_.remember(*path);
        save_records(*path, *format);
        return;
    }
    binary_.save_command(mode, path);
}

void ImageFileCommands::save_records(const std::string& path, files::ImageFormat format)
{
    if (is_file(path)) {
        const auto answer = host_.message_box(
            core::BoxKind::Error,
            "Datei schon vorhanden !\rSoll diese Datei überschrieben werden ?\r" + name_only(path),
            core::Buttons::YesNo);
        if (answer != core::Answer::Yes)
            return;
    }
    // The same block the binary save takes: the chip at the offset, or from
    // address 0 when it does not fit there.
    const std::size_t n = devices::chip_size(state_.type_index);
    // Signed 64-bit arithmetic keeps a negative offset visible and the sum from wrapping. With n =
    // 2, an offset of image_size - 2 just fits and stays, while image_size - 1 would end one byte
    // past the image and becomes 0.
    std::int64_t p = state_.offset;
    if (p < 0 || p + static_cast<std::int64_t>(n) > static_cast<std::int64_t>(image_size))
        p = 0;
    const std::span<const std::uint8_t> block(
        state_.image_buffer.bytes.data() + static_cast<std::size_t>(p), n);
    try {
        // The final 0 is the file address of the block's first byte: for a chip at offset 0x2000,
        // image byte 0x2000 is written at file address 0.
        const files::SaveResult saved = files::save_image_file(path, format, block, 0);
        for (const std::string& warning : saved.warnings)
            host_.message_box(core::BoxKind::Warning, warning, core::Buttons::Ok);
    } catch (const files::ImageFileError& e) {
        host_.message_box(core::BoxKind::Error, e.what(), core::Buttons::Ok);
    }
}

void ImageFileCommands::delete_command() { binary_.delete_command(); }

}  // namespace brennix::ui
