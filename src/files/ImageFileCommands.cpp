#include "files/ImageFileCommands.h"

#include <sys/stat.h>

#include <filesystem>

#include "core/Translate.h"
#include "files/ImageFile.h"

namespace brennix::files {

namespace {

// Only a name that says HEX or S-record leaves the binary rules: a raw image
// may well begin with ':' or "S1".
std::optional<ImageFormat> text_format(const std::string& path)
{
    const auto format = format_from_extension(path);
    if (!format)
        return std::nullopt;
    switch (*format) {
    case ImageFormat::Binary: return std::nullopt;
    case ImageFormat::IntelHex:
    case ImageFormat::SRecord: return format;
    }
    return std::nullopt;
}

bool is_file(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

std::string format_caption(ImageFormat format)
{
    switch (format) {
    case ImageFormat::Binary: return core::tr("BINÄR");
    case ImageFormat::IntelHex: return "INTEL-HEX";
    case ImageFormat::SRecord: return "S-RECORD";
    }
    return {};
}

enum class FileDone { Loaded, Saved };

// Panel 2 after a file command: "DATEI BILD.BIN GELADEN: 8192 BYTES, BINÄR."
std::string file_done_text(FileDone done, const std::string& path, std::size_t bytes,
                           ImageFormat format)
{
    const std::string name = std::filesystem::path(path).filename().string();
    const std::string count = std::to_string(bytes);
    switch (done) {
    case FileDone::Loaded:
        return core::tr("DATEI {1} GELADEN: {2} BYTES, {3}.", {name, count, format_caption(format)});
    case FileDone::Saved:
        return core::tr("DATEI {1} GESPEICHERT: {2} BYTES, {3}.", {name, count, format_caption(format)});
    }
    return {};
}

}  // namespace

ImageFileCommands::ImageFileCommands(core::AppState& state, core::UserHost& host,
                                     core::OperationState& operation, buffer::ImageBuffer& image,
                                     DialogDirectory& directory,
                                     std::function<bool()> require_type)
    : state_(state), host_(host), image_(image), directory_(directory),
      binary_(state, host, operation, image, directory, std::move(require_type))
{
}

void ImageFileCommands::load_command()
{
    if (!binary_.may_load())
        return;
    const auto path = host_.open_file_dialog(file_dialog_request(load_title, directory_));
    if (!path)
        return;
    load_file(*path);
}

void ImageFileCommands::load_file(const std::string& path)
{
    if (!binary_.may_load())
        return;
    if (const auto format = text_format(path)) {
        directory_.remember(path);
        load_records(path, *format);
        return;
    }
    if (const std::size_t n = binary_.load_command(path); n > 0)
        host_.set_status_panel(2, file_done_text(FileDone::Loaded, path, n, ImageFormat::Binary));
}

void ImageFileCommands::load_records(const std::string& path, ImageFormat format)
{
    if (!is_file(path)) {
        say_missing(host_, path);
        return;
    }
    try {
        const ImageFile file = ImageFile::read(path, format);
        file.place(state_.image_buffer.bytes, Placement{.offset = state_.offset,
                                                               .base = std::nullopt,
                                                               .window = std::nullopt});
        image_.grid().SetStream(&state_.image_buffer);
        host_.repaint_image();
        host_.set_status_panel(2, file_done_text(FileDone::Loaded, path, file.data().byte_count(), format));
        for (const std::string& warning : file.warnings())
            host_.message_box(core::BoxKind::Warning, warning, core::Buttons::Ok);
    } catch (const ImageFileError& e) {
        host_.message_box(core::BoxKind::Error, e.what(), core::Buttons::Ok);
    }
}

bool ImageFileCommands::save_command(SaveMode mode)
{
    // Refused before a name is asked for: nothing could be saved under it.
    if (!binary_.may_save())
        return false;
    const auto path = host_.save_file_dialog(
        file_dialog_request(save_title(mode), directory_));
    if (!path)
        return false;
    if (const auto format = text_format(*path)) {
        directory_.remember(*path);
        return save_records(*path, *format);
    }
    if (!binary_.save_command(mode, path))
        return false;
    host_.set_status_panel(2, file_done_text(FileDone::Saved, *path, chip_block(state_).size(),
                                             ImageFormat::Binary));
    return true;
}

bool ImageFileCommands::save_records(const std::string& path, ImageFormat format)
{
    if (is_file(path) && !confirm_overwrite(host_, path))
        return false;
    try {
        // The same block the binary save takes.
        const auto block = chip_block(state_);
        const SaveResult saved = save_image_file(path, format, block, 0);
        host_.set_status_panel(2, file_done_text(FileDone::Saved, path, block.size(), format));
        for (const std::string& warning : saved.warnings)
            host_.message_box(core::BoxKind::Warning, warning, core::Buttons::Ok);
        return true;
    } catch (const ImageFileError& e) {
        host_.message_box(core::BoxKind::Error, e.what(), core::Buttons::Ok);
        return false;
    }
}

void ImageFileCommands::delete_command() { binary_.delete_command(); }

}  // namespace brennix::files
