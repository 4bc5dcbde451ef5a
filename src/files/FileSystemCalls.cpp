/*
 * Hands the steps of a save to the Linux calls behind them and keeps no state between calls.
 * Failures come back as the kernel reports them: -1 with errno set, except that allocate returns
 * the error number itself. The descriptors opened here are close-on-exec, so a program started
 * during a save does not inherit them.
 */
#include "files/FileSystemCalls.h"

#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>

namespace brennix::files {

int LinuxFileSystemCalls::open_unnamed(const std::string& folder, mode_t mode)
{
    return ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
}

int LinuxFileSystemCalls::open_temp(std::string& path_template)
{
    // mkostemp writes the chosen name into the string's own buffer, so the caller finds it there
    // for the later rename or unlink.
    return ::mkostemp(path_template.data(), O_CLOEXEC);
}

int LinuxFileSystemCalls::open(const std::string& path, int flags)
{
    return ::open(path.c_str(), flags | O_CLOEXEC | O_NOCTTY);
}

ssize_t LinuxFileSystemCalls::write(int fd, const void* data, std::size_t size)
{
    return ::write(fd, data, size);
}

int LinuxFileSystemCalls::allocate(int fd, std::uint64_t size)
{
    // fallocate refuses a length of 0 with EINVAL; an empty file needs no room.
    if (size == 0)
        return 0;
    // Keeping the length leaves the old file as it was when the
    // reservation fails halfway.
    if (::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(size)) == 0)
        return 0;
    return errno;
}

int LinuxFileSystemCalls::truncate(int fd, std::uint64_t size)
{
    return ::ftruncate(fd, static_cast<off_t>(size));
}

int LinuxFileSystemCalls::sync(int fd) { return ::fsync(fd); }

int LinuxFileSystemCalls::name_unnamed(int fd, const std::string& path)
{
    // Through /proc any user may link the file; AT_EMPTY_PATH needs a
    // capability, but works without /proc mounted.
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    // The /proc entry is a symbolic link; without AT_SYMLINK_FOLLOW the link itself would be
    // linked, not the file.
    if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0)
        return 0;
    // A taken name would fail the second way too.
    if (errno == EEXIST)
        return -1;
    return ::linkat(fd, "", AT_FDCWD, path.c_str(), AT_EMPTY_PATH);
}

int LinuxFileSystemCalls::rename(const std::string& from, const std::string& to)
{
    return ::rename(from.c_str(), to.c_str());
}

int LinuxFileSystemCalls::unlink(const std::string& path) { return ::unlink(path.c_str()); }

int LinuxFileSystemCalls::close(int fd) { return ::close(fd); }

std::optional<std::uint64_t> LinuxFileSystemCalls::free_space(const std::string& folder)
{
    struct statvfs vfs {};
    if (::statvfs(folder.c_str(), &vfs) != 0)
        return std::nullopt;
    return static_cast<std::uint64_t>(vfs.f_bavail) * vfs.f_frsize;
}

}  // namespace brennix::files
