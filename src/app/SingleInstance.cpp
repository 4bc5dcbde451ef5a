#include "app/SingleInstance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>

#include "core/ErrorText.h"
#include "core/Translate.h"

namespace brennix::app {

namespace {

std::string why(int error) { return core::error_text(error); }

// A lock file only this user can have made: no symbolic link followed, a
// regular file, owned by the user. In /tmp anybody may have put something
// under the name; it is then passed over, never written.
int open_lock_file(const std::string& path, std::string& problem)
{
    constexpr int flags = O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    int fd = ::open(path.c_str(), O_RDWR | flags, 0600);
    // A file of ours made read-only still takes a lock.
    if (fd < 0 && errno == EACCES)
        fd = ::open(path.c_str(), O_RDONLY | flags, 0600);
    if (fd < 0) {
        problem = errno == ELOOP ? core::tr("ein symbolischer Verweis") : why(errno);
        return -1;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::getuid()) {
        problem = S_ISREG(st.st_mode) ? core::tr("gehört einem anderen Benutzer")
                                      : core::tr("keine gewöhnliche Datei");
        ::close(fd);
        return -1;
    }
    return fd;
}

std::optional<long> read_holder(int fd)
{
    char text[24] = {};
    const ssize_t n = ::pread(fd, text, sizeof text - 1, 0);
    if (n <= 0)
        return std::nullopt;
    long pid = 0;
    const auto [end, error] = std::from_chars(text, text + n, pid);
    if (error != std::errc() || pid <= 0 || (end != text + n && *end != '\n'))
        return std::nullopt;
    return pid;
}

void write_holder(int fd)
{
    const std::string text = std::to_string(::getpid()) + "\n";
    if (::ftruncate(fd, 0) == 0)
        [[maybe_unused]] const auto written = ::pwrite(fd, text.data(), text.size(), 0);
}

}  // namespace

SingleInstance::SingleInstance(const std::vector<std::string>& paths)
{
    for (const std::string& path : paths) {
        std::string problem;
        const int fd = open_lock_file(path, problem);
        if (fd < 0) {
            problems_.push_back(path + ": " + problem);
            continue;
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int error = errno;
            if (error == EWOULDBLOCK) {
                held_path_ = path;
                holder_ = read_holder(fd);
                ::close(fd);
                break;
            }
            problems_.push_back(path + ": " + why(error));
            ::close(fd);
            continue;
        }
        write_holder(fd);
        fds_.push_back(fd);
    }
    if (!held_path_.empty()) {
        for (const int fd : fds_)
            ::close(fd);
        fds_.clear();
    }
}

SingleInstance::~SingleInstance()
{
    // The file stays: removing it would race with a program that has just
    // opened it and would lock a file no longer under the name.
    for (const int fd : fds_)
        ::close(fd);
}

std::vector<std::string> SingleInstance::lock_paths(uid_t uid, const std::string& runtime_root,
                                                    const std::string& temp_root)
{
    const std::string id = std::to_string(uid);
    std::vector<std::string> paths;
    const std::string runtime = runtime_root + "/" + id;
    struct stat st {};
    if (::lstat(runtime.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == uid &&
        (st.st_mode & (S_IWGRP | S_IWOTH)) == 0)
        paths.push_back(runtime + "/brennix.lock");
    paths.push_back(temp_root + "/brennix-" + id + ".lock");
    return paths;
}

std::vector<std::string> SingleInstance::default_paths()
{
    return lock_paths(::getuid(), "/run/user", "/tmp");
}

}  // namespace brennix::app
