#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "files/FileSystemCalls.h"

namespace brennix::files::test {

// Whether the file system of `folder` has unnamed files (overlay file
// systems of older kernels have none): the saves that use them are
// observed only where they can happen.
inline bool has_unnamed_files(const std::string& folder)
{
    const int fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

// The real calls, each one noted as "call role" (role: the file the
// descriptor or path stands for: temp, target or folder), and failed with
// the errno the test names for it.
class RecordingFileCalls : public LinuxFileSystemCalls {
public:
    std::vector<std::string> log;
    std::map<std::string, int> fail;          // call name -> errno
    std::optional<std::size_t> disk_room;      // bytes all writes together may put on the disk
    std::optional<std::uint64_t> free_bytes;   // what free_space answers
    std::function<void()> on_write;            // before each write

    int open_unnamed(const std::string& folder, mode_t mode) override
    {
        if (refused("open_unnamed", "temp"))
            return -1;
        return note(LinuxFileSystemCalls::open_unnamed(folder, mode), "temp");
    }
    int open_temp(std::string& path_template) override
    {
        if (refused("open_temp", "temp"))
            return -1;
        return note(LinuxFileSystemCalls::open_temp(path_template), "temp");
    }
    int open(const std::string& path, int flags) override
    {
        const char* role = (flags & O_DIRECTORY) ? "folder" : "target";
        if (refused("open", role))
            return -1;
        return note(LinuxFileSystemCalls::open(path, flags), role);
    }
    ssize_t write(int fd, const void* data, std::size_t size) override
    {
        if (on_write)
            on_write();
        if (refused("write", role(fd)))
            return -1;
        if (disk_room) {
            if (*disk_room == 0) {
                errno = ENOSPC;
                return -1;
            }
            size = std::min(size, *disk_room);
            *disk_room -= size;
        }
        return LinuxFileSystemCalls::write(fd, data, size);
    }
    int allocate(int fd, std::uint64_t size) override
    {
        log.push_back("allocate " + role(fd));
        if (auto f = fail.find("allocate"); f != fail.end())
            return f->second;
        return LinuxFileSystemCalls::allocate(fd, size);
    }
    int truncate(int fd, std::uint64_t size) override
    {
        return refused("truncate", role(fd)) ? -1 : LinuxFileSystemCalls::truncate(fd, size);
    }
    int sync(int fd) override
    {
        return refused("sync", role(fd)) ? -1 : LinuxFileSystemCalls::sync(fd);
    }
    int name_unnamed(int fd, const std::string& path) override
    {
        return refused("name_unnamed", role(fd)) ? -1 : LinuxFileSystemCalls::name_unnamed(fd, path);
    }
    int rename(const std::string& from, const std::string& to) override
    {
        return refused("rename", "temp") ? -1 : LinuxFileSystemCalls::rename(from, to);
    }
    int unlink(const std::string& path) override
    {
        log.push_back("unlink temp");
        return LinuxFileSystemCalls::unlink(path);
    }
    int close(int fd) override
    {
        log.push_back("close " + role(fd));
        roles_.erase(fd);
        return LinuxFileSystemCalls::close(fd);
    }
    std::optional<std::uint64_t> free_space(const std::string& folder) override
    {
        return free_bytes ? free_bytes : LinuxFileSystemCalls::free_space(folder);
    }

private:
    bool refused(const std::string& call, const std::string& role)
    {
        log.push_back(call + " " + role);
        if (auto f = fail.find(call); f != fail.end()) {
            errno = f->second;
            return true;
        }
        return false;
    }
    int note(int fd, const std::string& role)
    {
        if (fd >= 0)
            roles_[fd] = role;
        return fd;
    }
    std::string role(int fd) const
    {
        auto r = roles_.find(fd);
        return r == roles_.end() ? "stream" : r->second;
    }
    std::map<int, std::string> roles_;
};

}  // namespace brennix::files::test
