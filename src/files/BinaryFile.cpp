/*
 * Loads binary files into the chip image, saves the selected chip's part of it and deletes files.
 * A load passes through load_buffer_ and reaches the image only after the whole file has been read
 * and found to fit at the offset. A save goes the other way: save_command fills save_buffer_
 * before save_file writes it, so save_file relies on that order. Both buffers are emptied when
 * their command ends, and refusals and failures are shown through the host.
 */
#include "files/BinaryFile.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>

#include "core/ErrorText.h"
#include "core/Translate.h"
#include "devices/DeviceTable.h"
#include "files/OffsetFit.h"

namespace brennix::files {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t image_size = core::MemoryStream::image_size;

std::string name_only(const std::string& path) { return fs::path(path).filename().string(); }

}  // namespace

std::string home_directory()
{
    // An empty HOME counts as unset.
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0')
        return home;
    // getpwuid returns storage that a later call may overwrite; the return copies the path into a
    // string at once.
    if (const passwd* pw = ::getpwuid(::getuid()); pw != nullptr && pw->pw_dir != nullptr)
        return pw->pw_dir;
    return "/";
}

void DialogDirectory::remember(std::string_view chosen_file)
{
    const fs::path folder = fs::path(chosen_file).parent_path();
    // A bare name such as "x.bin" has no parent path, so the folder known so far stays.
    if (!folder.empty())
        dir_ = folder.string();
}

// Keeps references to everything but require_type, so the objects passed in must outlive this one.
BinaryFile::BinaryFile(core::AppState& state, core::UserHost& host,
                       core::OperationState& operation, buffer::ImageBuffer& image,
                       DialogDirectory& directory, std::function<bool()> require_type)
    : state_(state), host_(host), operation_(operation), image_(image), directory_(directory),
      require_type_(std::move(require_type))
{
}

core::FileDialogRequest file_dialog_request(std::string_view title, const DialogDirectory& directory)
{
    // prompt_overwrite stays off because save_file puts that question itself through
    // confirm_overwrite; with both, the user could be asked twice.
    return {.title = core::tr(title),
            .file_name = std::string(proposed_file_name),
            .filter = core::tr(binary_filter),
            .directory = directory.get(),
            .prompt_create = true,
            .prompt_overwrite = false};
}

bool chip_fits(core::UserHost& host, const core::AppState& state)
{
    const std::size_t n = devices::chip_size(state.type_index);
    if (fits_in_image(state.offset, n))
        return true;
    host.message_box(core::BoxKind::Warning, outside_image_text(BlockKind::Chip, state.offset, n),
                     core::Buttons::Ok);
    return false;
}

// The span points into the image buffer and owns nothing, so it holds only while that buffer keeps
// its storage.
std::span<const std::uint8_t> chip_block(const core::AppState& state)
{
    const std::size_t n = devices::chip_size(state.type_index);
    std::int64_t p = state.offset;
    // A 2 KB chip at 0xFF800 ends exactly at 0x100000 and stays there; at 0xFF900 it would end at
    // 0x100100, so the block starts at 0. The sum is signed so that a negative offset is caught as
    // well.
    if (p < 0 || p + static_cast<std::int64_t>(n) > static_cast<std::int64_t>(image_size))
        p = 0;
    return {state.image_buffer.bytes.data() + static_cast<std::size_t>(p), n};
}

bool confirm_overwrite(core::UserHost& host, const std::string& path)
{
    // Any answer other than Yes leaves the file alone.
    return host.message_box(core::BoxKind::Error,
                            core::tr("Datei schon vorhanden !\rSoll diese Datei überschrieben werden ?\r") +
                                name_only(path),
                            core::Buttons::YesNo) == core::Answer::Yes;
}

void say_missing(core::UserHost& host, const std::string& path)
{
    host.message_box(core::BoxKind::Error, core::tr("Die Datei ist nicht vorhanden !!!\r") + name_only(path),
                     core::Buttons::Ok);
}

// The callers' texts end in '\r', so message, file name and reason each get a line of their own.
void BinaryFile::show_failure(std::string_view what, const std::string& path,
                              std::error_code reason)
{
    std::string text(what);
    text += name_only(path);
    text += "\r";
    text += failure_text(reason);
    host_.message_box(core::BoxKind::Error, text, core::Buttons::Ok);
}

int BinaryFile::load_file(const Chosen& given)
{
    const auto chosen =
        given ? given : host_.open_file_dialog(file_dialog_request(load_title, directory_));
    if (!chosen)
        return -1;
    const std::string& path = *chosen;
    // Remembered before the checks, so the next dialog opens in this folder even when the load
    // fails.
    directory_.remember(path);

    struct stat st {};
    // After a failed stat its errno chooses between the two refusals below, so no other system
    // call belongs in between.
    const bool found = ::stat(path.c_str(), &st) == 0;
    // A folder is no file, as for the save's question and the delete.
    if ((found && S_ISDIR(st.st_mode)) || (!found && (errno == ENOENT || errno == ENOTDIR))) {
        say_missing(host_, path);
        return -1;
    }
    if (!found) {
        show_failure(core::tr("Die Datei kann nicht gelesen werden !\r"), path, last_error());
        return -1;
    }
    const std::string too_long = core::tr("Die Datei ist größer als 1 MB und wird nicht geladen !\r");
    // Only a regular file's st_size is trusted as its length; other nodes are measured by the read
    // itself.
    if (S_ISREG(st.st_mode) && static_cast<std::uintmax_t>(st.st_size) > image_size) {
        host_.message_box(core::BoxKind::Error, too_long + name_only(path), core::Buttons::Ok);
        return -1;
    }

    std::error_code refused;
    // Fd closes the descriptor on every return from here on.
    Fd fd(open_for_reading(path, refused));
    if (fd.get() < 0) {
        show_failure(core::tr("Die Datei kann nicht gelesen werden !\r"), path, refused);
        return -1;
    }
    // One byte more than the image holds tells a file that grew or has no size.
    load_buffer_.resize(image_size + 1);
    std::size_t got = 0;
    if (auto e = read_up_to(fd.get(), load_buffer_.data(), load_buffer_.size(), got)) {
        load_buffer_ = {};
        show_failure(core::tr("Die Datei kann nicht gelesen werden !\r"), path, e);
        return -1;
    }
    if (got > image_size) {
        load_buffer_ = {};
        host_.message_box(core::BoxKind::Error, too_long + name_only(path), core::Buttons::Ok);
        return -1;
    }
    load_buffer_.resize(got);
    // At most 1048576, so it fits an int. An empty file gives 0, not the -1 of a failed or
    // cancelled load.
    return static_cast<int>(got);
}

bool BinaryFile::may_load() const
{
    return image_.image_may_change() && state_.image_buffer.exists();
}

std::size_t BinaryFile::load_command(const Chosen& chosen)
{
    if (!may_load())
        return 0;
    const int n = load_file(chosen);
    // Without the clamp, -1 would turn into a huge unsigned size.
    const auto size = static_cast<std::size_t>(std::max(n, 0));
    if (n > 0 && !fits_in_image(state_.offset, size)) {
        load_buffer_ = {};
        host_.message_box(core::BoxKind::Warning,
                          outside_image_text(BlockKind::File, state_.offset, size),
                          core::Buttons::Ok);
        return 0;
    }
    // The fit check above keeps this copy inside the image. The grid gets the buffer once the new
    // bytes are in, and the repaint comes last.
    if (n > 0) {
        std::copy_n(load_buffer_.begin(), n,
                    state_.image_buffer.bytes.begin() + static_cast<std::ptrdiff_t>(state_.offset));
        image_.grid().SetStream(&state_.image_buffer);
    }
    load_buffer_ = {};
    if (n > 0)
        host_.repaint_image();
    return size;
}

bool BinaryFile::may_save()
{
    // The toolbar's save too: without a type there is nothing to save, and an
    // empty file would replace a good image.
    if (!require_type_ || !require_type_())
        return false;
    // Tested before chip_fits, so its box cannot appear while an operation runs.
    if (!operation_.is_idle() || !state_.image_buffer.exists())
        return false;
    return chip_fits(host_, state_);
}

bool BinaryFile::save_command(SaveMode mode, const Chosen& chosen)
{
    if (!may_save())
        return false;
    // Copied before the dialog opens: the file receives the image as it was when the command was
    // given.
    const auto block = chip_block(state_);
    save_buffer_.assign(block.begin(), block.end());
    const bool saved = save_file(mode, chosen);
    save_buffer_ = {};
    return saved;
}

void BinaryFile::delete_command()
{
    // Deleting needs no type and no image, only that nothing is running.
    if (!operation_.is_idle())
        return;
    save_file(SaveMode::Delete);
}

bool BinaryFile::save_file(SaveMode mode, const Chosen& given)
{
    core::FileDialogRequest request = file_dialog_request(save_title(mode), directory_);
    if (mode == SaveMode::Delete)
        request.accept_label = core::tr("&Löschen");
    const auto chosen = given ? given : host_.save_file_dialog(request);
    if (!chosen)
        return false;
    const std::string& path = *chosen;
    directory_.remember(path);

    struct stat st {};
    // A folder counts as no file: a delete leaves it alone, and a save skips the question and is
    // refused by write_file_replacing with EISDIR. stat follows symbolic links, so a link to
    // nowhere counts as absent too.
    const bool file_exists = ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
    switch (mode) {
    case SaveMode::Delete:
        // unlink removes the name itself: of a symbolic link the link goes and its target stays.
        if (file_exists && ::unlink(path.c_str()) != 0) {
            show_failure(core::tr("Die Datei kann nicht gelöscht werden !\r"), path, last_error());
            return false;
        }
        return file_exists;
    case SaveMode::Save:
    case SaveMode::SaveAs:
        if (file_exists && !confirm_overwrite(host_, path))
            return false;
        // Filled in on failure too. old_damaged can be set only on the in-place way, taken when
        // the folder refuses new files; otherwise the old file stays whole until the rename.
        SaveWay way;
        if (auto e = write_file_replacing(path, save_buffer_.data(), save_buffer_.size(), *calls_,
                                          &way)) {
            show_failure(way.old_damaged ? core::tr("Die Datei kann nicht gespeichert werden, die alte "
                                                    "Datei ist beschädigt !\r")
                                         : core::tr("Die Datei kann nicht gespeichert werden !\r"),
                         path, e);
            return false;
        }
        // The save succeeded, so this is only a warning and the result is still true.
        if (way.in_place)
            host_.message_box(core::BoxKind::Warning,
                              core::tr("Die Datei wurde direkt überschrieben, ohne Zwischendatei im "
                                       "Ordner (nicht atomar).\r") + name_only(path),
                              core::Buttons::Ok);
        return true;
    }
    // Reached only by a value outside the three modes, since each case returns.
    return false;
}

}  // namespace brennix::files
