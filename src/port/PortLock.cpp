#include "port/PortLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "core/ErrorText.h"
#include "core/Translate.h"
#include "core/Hex.h"

namespace brennix::port {

std::filesystem::path default_lock_dir()
{
    return "/tmp/brennix-" + std::to_string(::geteuid());
}

std::string base_lock_key(std::uint16_t base)
{
    return core::tr("Druckerport {1}", {core::hex_text(base, 4)});
}

std::string lock_refused_text(const std::string& what, const PortLock& lock)
{
    return core::tr("{1}: {2}. Abhilfe: erst das andere Programm beenden; zwei Programme dürfen nicht einen "
                    "Brenner zugleich ansteuern.",
                    {what, lock.refusal()});
}

namespace {

// The file name a lock on `what` gets: its harmless characters, readable,
// and a hash of the whole, so that no two keys share a file.
std::string lock_file_name(std::string_view what)
{
    std::uint64_t hash = 0xcbf29ce484222325u;  // FNV-1a
    std::string readable;
    for (const char c : what) {
        hash = (hash ^ static_cast<unsigned char>(c)) * 0x100000001b3u;
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                           (c >= '0' && c <= '9') || c == '.' || c == '-';
        if (readable.size() < 80)
            readable += plain ? c : '_';
    }
    char tail[24];
    std::snprintf(tail, sizeof tail, "-%016llx.lock", static_cast<unsigned long long>(hash));
    return readable + tail;
}

// "1234 brennix-cli\n" as the refused program tells it.
std::string holder_of(int fd)
{
    char text[128] = {};
    const ssize_t n = ::pread(fd, text, sizeof text - 1, 0);
    if (n > 0) {
        char* end = nullptr;
        const long pid = std::strtol(text, &end, 10);
        std::string program;
        if (end != text && *end == ' ') {
            for (const char* at = end + 1; *at != '\0' && *at != '\n'; ++at)
                program += *at;
        }
        if (pid > 0 && !program.empty())
            return program + " (PID " + std::to_string(pid) + ")";
    }
    return core::tr("einem anderen Programm");
}

}  // namespace

int PortLock::take(const std::filesystem::path& dir, std::string_view what)
{
    release();
    refusal_.clear();
    path_ = dir / lock_file_name(what);
    const auto refuse = [&](int e, const std::string& why) {
        refusal_ = core::tr("{1} (Sperre: {2})", {why, path_.string()});
        return e;
    };
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
        return refuse(errno, core::tr("Sperre nicht anzulegen: {1}", {core::error_text(errno)}));
    // Another user's folder, or one everybody may write into, would let
    // someone else hold or remove our locks.
    struct stat st {};
    if (::lstat(dir.c_str(), &st) != 0)
        return refuse(errno, core::tr("Sperre nicht anzulegen: {1}", {core::error_text(errno)}));
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() || (st.st_mode & 022) != 0)
        return refuse(EPERM, core::tr("der Ordner {1} gehört nicht allein diesem Benutzer; ihn entfernen", {dir.string()}));
    // A file removed between open and flock (its holder letting go) would
    // leave us holding a lock nobody else can see; take the one that is
    // there after locking.
    for (int attempt = 0; attempt < 8; ++attempt) {
        const int fd = ::open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0)
            return refuse(errno, core::tr("Sperre nicht zu öffnen: {1}", {core::error_text(errno)}));
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int e = errno;
            std::string holder = holder_of(fd);
            ::close(fd);
            if (e == EWOULDBLOCK)
                return refuse(EBUSY, core::tr("wird schon von {1} benutzt", {holder}));
            return refuse(e, core::tr("Sperre nicht zu setzen: {1}", {core::error_text(e)}));
        }
        struct stat held {};
        struct stat there {};
        if (::fstat(fd, &held) == 0 && ::stat(path_.c_str(), &there) == 0 &&
            held.st_ino == there.st_ino && held.st_dev == there.st_dev) {
            const std::string who =
                std::to_string(::getpid()) + " " + program_invocation_short_name + "\n";
            if (::ftruncate(fd, 0) != 0 || ::pwrite(fd, who.data(), who.size(), 0) < 0) {
                // The lock holds all the same; only the name for others is missing.
            }
            fd_ = fd;
            return 0;
        }
        ::close(fd);
    }
    return refuse(EAGAIN, core::tr("Sperre nicht zu setzen: die Datei wird immer wieder ersetzt"));
}

void PortLock::release()
{
    if (fd_ < 0)
        return;
    // Removed while still locked: whoever opened it meanwhile finds, once
    // locked, that it is no longer the file at the path, and takes anew.
    ::unlink(path_.c_str());
    ::close(fd_);
    fd_ = -1;
}

}  // namespace brennix::port
