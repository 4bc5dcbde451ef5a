#include "files/FileAccess.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <charconv>
#include <filesystem>
#include <random>

#include "core/ErrorText.h"
#include "core/Translate.h"

namespace brennix::files {

namespace fs = std::filesystem;

namespace {

// Written through the calls, so that a test sees each write and may fail it.
std::error_code write_all(FileSystemCalls& calls, int fd, const std::uint8_t* data,
                          std::size_t size, std::size_t* written = nullptr)
{
    while (size > 0) {
        const ssize_t n = calls.write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return last_error();
        }
        data += n;
        size -= static_cast<std::size_t>(n);
        if (written)
            *written += static_cast<std::size_t>(n);
    }
    return {};
}

mode_t new_file_mode()
{
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

bool is_dev_null(const struct stat& node)
{
    struct stat null {};
    return S_ISCHR(node.st_mode) && ::stat("/dev/null", &null) == 0 && S_ISCHR(null.st_mode) &&
           node.st_rdev == null.st_rdev;
}

class NodeCategory final : public std::error_category {
public:
    const char* name() const noexcept override { return "brennix-node"; }
    std::string message(int kind) const override
    {
        switch (static_cast<NodeKind>(kind)) {
        case NodeKind::Fifo: return core::tr("ist eine FIFO (benannte Pipe), keine Datei");
        case NodeKind::Socket: return core::tr("ist ein Socket, keine Datei");
        case NodeKind::Device: return core::tr("ist ein Gerät, keine Datei");
        }
        return core::tr("keine Datei");
    }

    enum class NodeKind { Fifo = 1, Socket, Device };
};

const NodeCategory node_category{};

// The file a path names after every symbolic link on the way, also when
// the last link points nowhere yet: a save creates the file it names.
std::error_code resolve_links(fs::path& path)
{
    for (int hops = 0; hops < 40; ++hops) {
        struct stat link {};
        if (::lstat(path.c_str(), &link) != 0 || !S_ISLNK(link.st_mode))
            return {};
        std::error_code ec;
        const fs::path to = fs::read_symlink(path, ec);
        if (ec)
            return ec;
        path = to.is_absolute() ? to : path.parent_path() / to;
    }
    return {ELOOP, std::generic_category()};
}

// A short name: the target's own may already take all the 255 bytes the
// file system allows in a name.
std::string random_temp_name()
{
    static constexpr std::string_view letters =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::random_device random;
    std::string name = ".bx";
    for (int i = 0; i < 6; ++i)
        name += letters[random() % letters.size()];
    return name;
}

constexpr std::string_view temp_template = ".bxXXXXXX";

// The file's owner and permissions, or those of a new file.
void take_attributes(int fd, const fs::path& target)
{
    struct stat old {};
    if (::stat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode)) {
        // Best effort: only root may give the file back to another owner.
        ::fchown(fd, old.st_uid, old.st_gid);
        ::fchmod(fd, old.st_mode & 07777);
    } else {
        ::fchmod(fd, new_file_mode());
    }
}

// Overwrites the old file itself. Its new size is reserved first: where the
// file system can do that, a full disk is found before the old contents
// are touched.
std::error_code write_in_place(const fs::path& target, const std::uint8_t* data, std::size_t size,
                               FileSystemCalls& calls, SaveWay& way)
{
    const int fd = calls.open(target.string(), O_WRONLY);
    if (fd < 0)
        return last_error();
    way.in_place = true;
    auto fail = [&](std::error_code reason) {
        calls.close(fd);
        return reason;
    };
    if (const int refused = calls.allocate(fd, size);
        refused != 0 && refused != EOPNOTSUPP && refused != ENOSYS)
        return fail({refused, std::generic_category()});
    std::size_t written = 0;
    if (auto e = write_all(calls, fd, data, size, &written)) {
        way.old_damaged = written > 0;
        return fail(e);
    }
    way.old_damaged = size > 0;
    if (calls.truncate(fd, size) != 0)
        return fail(last_error());
    if (calls.sync(fd) != 0)
        return fail(last_error());
    if (calls.close(fd) != 0)
        return last_error();
    way.old_damaged = false;
    return {};
}

// The unnamed file gets a short random name in its folder, which then
// replaces the target; a name taken already is only a reason to draw again.
std::error_code name_and_replace(int fd, const fs::path& folder, const fs::path& target,
                                 FileSystemCalls& calls, bool& naming_failed)
{
    naming_failed = false;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string temp = (folder / random_temp_name()).string();
        if (calls.name_unnamed(fd, temp) != 0) {
            if (errno == EEXIST)
                continue;
            naming_failed = true;
            return last_error();
        }
        if (calls.rename(temp, target.string()) != 0) {
            const std::error_code e = last_error();
            calls.unlink(temp);
            return e;
        }
        return {};
    }
    return {EEXIST, std::generic_category()};
}

// The new contents in a new file of the target's folder (unnamed, or under
// a temporary name), on the disk before they replace the old file: a crash
// then leaves either file whole. `unusable` tells that the file system has
// no unnamed files or could not name one, and nothing was changed.
std::error_code replace_through_new_file(bool unnamed, const fs::path& target,
                                         const fs::path& folder, const std::uint8_t* data,
                                         std::size_t size, FileSystemCalls& calls, bool& unusable)
{
    unusable = false;
    std::string temp;
    const int fd = unnamed ? calls.open_unnamed(folder.string(), 0600)
                           : calls.open_temp(temp = (folder / temp_template).string());
    if (fd < 0) {
        const int error = errno;
        // A folder that refuses new files refuses named ones too.
        unusable = unnamed && error != EACCES && error != EPERM && error != ENOENT &&
                   error != ENOTDIR && error != EROFS && error != ENOSPC && error != EDQUOT;
        return {error, std::generic_category()};
    }
    auto fail = [&](std::error_code reason) {
        calls.close(fd);
        if (!temp.empty())
            calls.unlink(temp);
        return reason;
    };

    take_attributes(fd, target);
    if (auto e = write_all(calls, fd, data, size))
        return fail(e);
    if (calls.sync(fd) != 0)
        return fail(last_error());
    if (unnamed) {
        bool naming_failed = false;
        if (auto e = name_and_replace(fd, folder, target, calls, naming_failed)) {
            unusable = naming_failed;
            return fail(e);
        }
        if (calls.close(fd) != 0)
            return last_error();
    } else {
        if (calls.close(fd) != 0) {
            const std::error_code e = last_error();
            calls.unlink(temp);
            return e;
        }
        if (calls.rename(temp, target.string()) != 0) {
            const std::error_code e = last_error();
            calls.unlink(temp);
            return e;
        }
    }

    // Makes the new name itself durable; the data already is.
    if (const int dir = calls.open(folder.string(), O_RDONLY | O_DIRECTORY); dir >= 0) {
        calls.sync(dir);
        calls.close(dir);
    }
    return {};
}

}  // namespace

std::error_code last_error() { return {errno, std::generic_category()}; }

Fd::~Fd()
{
    if (fd_ >= 0)
        ::close(fd_);
}

std::error_code Fd::close()
{
    const int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0 ? std::error_code{} : last_error();
}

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

std::error_code node_refusal(const struct stat& node)
{
    using Kind = NodeCategory::NodeKind;
    if (S_ISFIFO(node.st_mode))
        return {static_cast<int>(Kind::Fifo), node_category};
    if (S_ISSOCK(node.st_mode))
        return {static_cast<int>(Kind::Socket), node_category};
    if ((S_ISCHR(node.st_mode) || S_ISBLK(node.st_mode)) && !is_dev_null(node))
        return {static_cast<int>(Kind::Device), node_category};
    return {};
}

std::string failure_text(std::error_code reason)
{
    if (reason.category() == node_category)
        return reason.message();
    return core::error_text(reason.value());
}

int open_for_reading(const std::string& path, std::error_code& error, const std::atomic<bool>* stop)
{
    const bool standard = own_descriptor(path).has_value();
    struct stat node {};
    if (!standard) {
        if (::stat(path.c_str(), &node) != 0) {
            error = last_error();
            return -1;
        }
        if (S_ISDIR(node.st_mode)) {
            error = {EISDIR, std::generic_category()};
            return -1;
        }
        if ((error = node_refusal(node)))
            return -1;
    }
    int fd = -1;
    // Without waiting: a FIFO put in the file's place after the look above
    // must not hold the program in the open.
    const int flags = O_RDONLY | O_CLOEXEC | O_NOCTTY | (standard ? 0 : O_NONBLOCK);
    while ((fd = ::open(path.c_str(), flags)) < 0) {
        if (errno != EINTR || (stop && stop->load())) {
            error = last_error();
            return -1;
        }
    }
    if (!standard) {
        if (::fstat(fd, &node) != 0 || (error = node_refusal(node))) {
            if (!error)
                error = last_error();
            ::close(fd);
            return -1;
        }
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    }
    error = {};
    return fd;
}

std::error_code write_file_replacing(const std::string& path, const std::uint8_t* data,
                                     std::size_t size, SaveWay* way)
{
    LinuxFileSystemCalls calls;
    return write_file_replacing(path, data, size, calls, way);
}

std::error_code write_file_replacing(const std::string& path, const std::uint8_t* data,
                                     std::size_t size, FileSystemCalls& calls, SaveWay* way)
{
    SaveWay ignored;
    SaveWay& how = way ? *way : ignored;
    how = {};
    // The shell's redirection or pipe: written where it stands, so that a
    // log opened for appending keeps what it had.
    if (auto fd = own_descriptor(path))
        return write_all(calls, *fd, data, size);

    fs::path target = path;
    if (auto e = resolve_links(target))
        return e;
    struct stat node {};
    const bool exists = ::stat(target.c_str(), &node) == 0;
    if (exists && S_ISDIR(node.st_mode))
        return {EISDIR, std::generic_category()};
    if (exists && !S_ISREG(node.st_mode)) {
        // Renaming a new file over a node would put a plain file where
        // /dev/null was; anything else but it is refused unopened.
        if (auto refused = node_refusal(node))
            return refused;
        const int out = calls.open(target.string(), O_WRONLY | O_NONBLOCK);
        if (out < 0)
            return last_error();
        if (auto e = write_all(calls, out, data, size)) {
            calls.close(out);
            return e;
        }
        return calls.close(out) == 0 ? std::error_code{} : last_error();
    }

    // Replacing by rename would get past a write-protected file; writing into
    // it would not, and neither does the save.
    if (exists && ::access(target.c_str(), W_OK) != 0)
        return last_error();

    fs::path folder = target.parent_path();
    if (folder.empty())
        folder = ".";

    // A file without a name leaves nothing behind when the program is
    // killed before the rename; where the file system has none (or cannot
    // give it a name), a short hidden name in the same folder, so that the
    // rename cannot cross file systems.
    bool unnamed_unusable = false;
    std::error_code e =
        replace_through_new_file(true, target, folder, data, size, calls, unnamed_unusable);
    if (unnamed_unusable)
        e = replace_through_new_file(false, target, folder, data, size, calls, unnamed_unusable);
    // A writable file in a folder that takes no new files can still be
    // saved, only not atomically: the caller has to say so.
    if (e == std::error_code(EACCES, std::generic_category()) ||
        e == std::error_code(EPERM, std::generic_category()))
        return exists ? write_in_place(target, data, size, calls, how) : e;
    return e;
}

}  // namespace brennix::files
