#include "files/BinaryFile.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cerrno>
#include <cstdlib>
#include <filesystem>

#include "core/ErrorText.h"
#include "devices/DeviceTable.h"
#include "files/OffsetFit.h"

namespace brennix::files {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t image_size = core::MemoryStream::image_size;

std::string name_only(const std::string& path) { return fs::path(path).filename().string(); }

std::error_code last_error() { return {errno, std::generic_category()}; }

// A descriptor closed on every way out.
class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    int get() const { return fd_; }
    // close() can report a failed write-back; it has to be looked at.
    std::error_code close()
    {
        const int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0 ? std::error_code{} : last_error();
    }

private:
    int fd_;
};

std::error_code write_all(int fd, const std::uint8_t* data, std::size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return last_error();
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return {};
}

// Up to `limit` bytes; answers how many. Stops at the end of the file.
std::error_code read_up_to(int fd, std::uint8_t* data, std::size_t limit, std::size_t& got)
{
    got = 0;
    while (got < limit) {
        const ssize_t n = ::read(fd, data + got, limit - got);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return last_error();
        }
        if (n == 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    return {};
}

mode_t new_file_mode()
{
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

int make_temp(std::string& path_template) { return ::mkstemp(path_template.data()); }

}  // namespace

std::string home_directory()
{
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0')
        return home;
    if (const passwd* pw = ::getpwuid(::getuid()); pw != nullptr && pw->pw_dir != nullptr)
        return pw->pw_dir;
    return "/";
}

void DialogDirectory::remember(std::string_view chosen_file)
{
    const fs::path folder = fs::path(chosen_file).parent_path();
    if (!folder.empty())
        dir_ = folder.string();
}

std::optional<int> own_descriptor(std::string_view path)
{
    int fd = -1;
    if (path == "/dev/stdin")
        fd = 0;
    else if (path == "/dev/stdout")
        fd = 1;
    else if (path == "/dev/stderr")
        fd = 2;
    else
        for (std::string_view prefix : {std::string_view("/dev/fd/"), std::string_view("/proc/self/fd/")})
            if (path.starts_with(prefix)) {
                const std::string_view digits = path.substr(prefix.size());
                auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), fd);
                if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size())
                    return std::nullopt;
            }
    if (fd < 0 || ::fcntl(fd, F_GETFD) < 0)
        return std::nullopt;
    return fd;
}

std::error_code write_file_replacing(const std::string& path, const std::uint8_t* data,
                                     std::size_t size, const TempFileOpener& open_temp,
                                     bool* in_place)
{
    if (in_place)
        *in_place = false;
    // The shell's redirection or pipe: written where it stands, so that a
    // log opened for appending keeps what it had.
    if (auto fd = own_descriptor(path))
        return write_all(*fd, data, size);

    // Writing through a link keeps the link and replaces the file it names.
    fs::path target = path;
    if (struct stat link {}; ::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
        std::error_code ec;
        target = fs::weakly_canonical(target, ec);
        if (ec)
            return ec;
    }
    // A device, a pipe or a socket is written as it is: renaming a new file
    // over it would put a plain file where /dev/stdout or a FIFO was.
    if (struct stat node {}; ::stat(target.c_str(), &node) == 0 && !S_ISREG(node.st_mode) &&
                             !S_ISDIR(node.st_mode)) {
        Fd out(::open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY));
        if (out.get() < 0)
            return last_error();
        if (auto e = write_all(out.get(), data, size))
            return e;
        return out.close();
    }

    // Replacing by rename would get past a write-protected file; writing into
    // it would not, and neither does the save.
    if (struct stat existing {}; ::stat(target.c_str(), &existing) == 0 &&
                                 ::access(target.c_str(), W_OK) != 0)
        return last_error();

    fs::path folder = target.parent_path();
    if (folder.empty())
        folder = ".";

    // Hidden, and in the same folder so that the rename cannot cross file systems.
    std::string temp_name(".");
    temp_name.append(target.filename().string()).append(".XXXXXX");
    std::string temp = (folder / temp_name).string();
    Fd fd(open_temp ? open_temp(temp) : make_temp(temp));
    if (fd.get() < 0) {
        const std::error_code refused = last_error();
        // A writable file in a folder that takes no new files can still be
        // saved, only not atomically: the caller has to say so.
        struct stat existing {};
        if ((refused.value() != EACCES && refused.value() != EPERM) ||
            ::stat(target.c_str(), &existing) != 0 || !S_ISREG(existing.st_mode))
            return refused;
        Fd out(::open(target.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC | O_NOCTTY));
        if (out.get() < 0)
            return last_error();
        if (in_place)
            *in_place = true;
        if (auto e = write_all(out.get(), data, size))
            return e;
        if (::fsync(out.get()) != 0)
            return last_error();
        return out.close();
    }

    auto fail = [&](std::error_code reason) {
        ::unlink(temp.c_str());
        return reason;
    };

    struct stat old {};
    if (::stat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode)) {
        // Best effort: only root may give the file back to another owner.
        ::fchown(fd.get(), old.st_uid, old.st_gid);
        ::fchmod(fd.get(), old.st_mode & 07777);
    } else {
        ::fchmod(fd.get(), new_file_mode());
    }

    if (auto e = write_all(fd.get(), data, size))
        return fail(e);
    if (::fsync(fd.get()) != 0)
        return fail(last_error());
    if (auto e = fd.close())
        return fail(e);
    if (::rename(temp.c_str(), target.c_str()) != 0)
        return fail(last_error());

    // Makes the new name itself durable; the data already is.
    if (int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return {};
}

BinaryFile::BinaryFile(core::AppState& state, core::UserHost& host,
                       core::OperationState& operation, buffer::ImageBuffer& image,
                       DialogDirectory& directory, std::function<bool()> require_type)
    : state_(state), host_(host), operation_(operation), image_(image), directory_(directory),
      require_type_(std::move(require_type))
{
}

core::FileDialogRequest file_dialog_request(std::string_view title, const DialogDirectory& directory)
{
    return {.title = std::string(title),
            .file_name = std::string(proposed_file_name),
            .filter = std::string(binary_filter),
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

std::span<const std::uint8_t> chip_block(const core::AppState& state)
{
    const std::size_t n = devices::chip_size(state.type_index);
    std::int64_t p = state.offset;
    if (p < 0 || p + static_cast<std::int64_t>(n) > static_cast<std::int64_t>(image_size))
        p = 0;
    return {state.image_buffer.bytes.data() + static_cast<std::size_t>(p), n};
}

bool confirm_overwrite(core::UserHost& host, const std::string& path)
{
    return host.message_box(core::BoxKind::Error,
                            "Datei schon vorhanden !\rSoll diese Datei überschrieben werden ?\r" +
                                name_only(path),
                            core::Buttons::YesNo) == core::Answer::Yes;
}

void say_missing(core::UserHost& host, const std::string& path)
{
    host.message_box(core::BoxKind::Error, "Die Datei ist nicht vorhanden !!!\r" + name_only(path),
                     core::Buttons::Ok);
}

void BinaryFile::show_failure(std::string_view what, const std::string& path,
                              std::error_code reason)
{
    std::string text(what);
    text += name_only(path);
    text += "\r";
    text += core::error_text(reason.value());
    host_.message_box(core::BoxKind::Error, text, core::Buttons::Ok);
}

int BinaryFile::load_file(const Chosen& given)
{
    const auto chosen =
        given ? given : host_.open_file_dialog(file_dialog_request(load_title, directory_));
    if (!chosen)
        return -1;
    const std::string& path = *chosen;
    directory_.remember(path);

    struct stat st {};
    const bool found = ::stat(path.c_str(), &st) == 0;
    // A folder is no file, as for the save's question and the delete.
    if ((found && S_ISDIR(st.st_mode)) || (!found && (errno == ENOENT || errno == ENOTDIR))) {
        say_missing(host_, path);
        return -1;
    }
    if (!found) {
        show_failure("Die Datei kann nicht gelesen werden !\r", path, last_error());
        return -1;
    }
    const std::string too_long = "Die Datei ist größer als 1 MB und wird nicht geladen !\r";
    if (S_ISREG(st.st_mode) && static_cast<std::uintmax_t>(st.st_size) > image_size) {
        host_.message_box(core::BoxKind::Error, too_long + name_only(path), core::Buttons::Ok);
        return -1;
    }

    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) {
        show_failure("Die Datei kann nicht gelesen werden !\r", path, last_error());
        return -1;
    }
    // One byte more than the image holds tells a file that grew or has no size.
    load_buffer_.resize(image_size + 1);
    std::size_t got = 0;
    if (auto e = read_up_to(fd.get(), load_buffer_.data(), load_buffer_.size(), got)) {
        load_buffer_ = {};
        show_failure("Die Datei kann nicht gelesen werden !\r", path, e);
        return -1;
    }
    if (got > image_size) {
        load_buffer_ = {};
        host_.message_box(core::BoxKind::Error, too_long + name_only(path), core::Buttons::Ok);
        return -1;
    }
    load_buffer_.resize(got);
    return static_cast<int>(got);
}

std::size_t BinaryFile::load_command(const Chosen& chosen)
{
    if (!image_.image_may_change() || !state_.image_buffer.exists())
        return 0;
    const int n = load_file(chosen);
    const auto size = static_cast<std::size_t>(std::max(n, 0));
    if (n > 0 && !fits_in_image(state_.offset, size)) {
        load_buffer_ = {};
        host_.message_box(core::BoxKind::Warning,
                          outside_image_text(BlockKind::File, state_.offset, size),
                          core::Buttons::Ok);
        return 0;
    }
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

bool BinaryFile::save_command(SaveMode mode, const Chosen& chosen)
{
    // The toolbar's save too: without a type there is nothing to save, and an
    // empty file would replace a good image.
    if (!require_type_ || !require_type_())
        return false;
    if (!operation_.is_idle() || !state_.image_buffer.exists())
        return false;
    if (!chip_fits(host_, state_))
        return false;
    const auto block = chip_block(state_);
    save_buffer_.assign(block.begin(), block.end());
    const bool saved = save_file(mode, chosen);
    save_buffer_ = {};
    return saved;
}

void BinaryFile::delete_command()
{
    if (!operation_.is_idle())
        return;
    save_file(SaveMode::Delete);
}

bool BinaryFile::save_file(SaveMode mode, const Chosen& given)
{
    core::FileDialogRequest request = file_dialog_request(save_title(mode), directory_);
    if (mode == SaveMode::Delete)
        request.accept_label = "&Löschen";
    const auto chosen = given ? given : host_.save_file_dialog(request);
    if (!chosen)
        return false;
    const std::string& path = *chosen;
    directory_.remember(path);

    struct stat st {};
    const bool file_exists = ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
    switch (mode) {
    case SaveMode::Delete:
        if (file_exists && ::unlink(path.c_str()) != 0) {
            show_failure("Die Datei kann nicht gelöscht werden !\r", path, last_error());
            return false;
        }
        return file_exists;
    case SaveMode::Save:
    case SaveMode::SaveAs:
        if (file_exists && !confirm_overwrite(host_, path))
            return false;
        bool in_place = false;
        if (auto e = write_file_replacing(path, save_buffer_.data(), save_buffer_.size(),
                                          open_temp_, &in_place)) {
            show_failure("Die Datei kann nicht gespeichert werden !\r", path, e);
            return false;
        }
        if (in_place)
            host_.message_box(core::BoxKind::Warning,
                              "Die Datei wurde direkt überschrieben, ohne Zwischendatei im "
                              "Ordner (nicht atomar).\r" + name_only(path),
                              core::Buttons::Ok);
        return true;
    }
    return false;
}

}  // namespace brennix::files
