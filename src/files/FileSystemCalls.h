#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace brennix::files {

// The system calls a save makes, so that a test can watch their order and
// make any of them fail. Each answers as the call does: a descriptor or 0,
// -1 with errno set on failure (allocate answers the error number itself,
// as posix_fallocate does).
class FileSystemCalls {
public:
    virtual ~FileSystemCalls() = default;
    // A file without a name in `folder` (O_TMPFILE), for writing.
    virtual int open_unnamed(const std::string& folder, mode_t mode) = 0;
    // A new file from a mkstemp template; the X's are replaced.
    virtual int open_temp(std::string& path_template) = 0;
    virtual int open(const std::string& path, int flags) = 0;
    virtual ssize_t write(int fd, const void* data, std::size_t size) = 0;
    // Reserves `size` bytes for the file without changing its length.
    virtual int allocate(int fd, std::uint64_t size) = 0;
    virtual int truncate(int fd, std::uint64_t size) = 0;
    virtual int sync(int fd) = 0;
    // Gives the unnamed file open at fd the name `path`.
    virtual int name_unnamed(int fd, const std::string& path) = 0;
    virtual int rename(const std::string& from, const std::string& to) = 0;
    virtual int unlink(const std::string& path) = 0;
    virtual int close(int fd) = 0;
    // Bytes an unprivileged writer may still put into the file system that
    // holds `folder`; nullopt when the system does not say.
    virtual std::optional<std::uint64_t> free_space(const std::string& folder) = 0;
};

class LinuxFileSystemCalls : public FileSystemCalls {
public:
    int open_unnamed(const std::string& folder, mode_t mode) override;
    int open_temp(std::string& path_template) override;
    int open(const std::string& path, int flags) override;
    ssize_t write(int fd, const void* data, std::size_t size) override;
    int allocate(int fd, std::uint64_t size) override;
    int truncate(int fd, std::uint64_t size) override;
    int sync(int fd) override;
    int name_unnamed(int fd, const std::string& path) override;
    int rename(const std::string& from, const std::string& to) override;
    int unlink(const std::string& path) override;
    int close(int fd) override;
    std::optional<std::uint64_t> free_space(const std::string& folder) override;
};

}  // namespace brennix::files
