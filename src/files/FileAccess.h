#pragma once

#include <sys/stat.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "files/FileSystemCalls.h"

namespace brennix::files {

// How image files are opened, read and written on the file system, beneath
// both the binary file commands and the image-file facade.

// errno as an error code.
std::error_code last_error();

// A descriptor closed on every way out.
class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd();
    int get() const { return fd_; }
    // close() can report a failed write-back; it has to be looked at.
    std::error_code close();

private:
    int fd_;
};

// Up to `limit` bytes; answers how many. Stops at the end of the file.
std::error_code read_up_to(int fd, std::uint8_t* data, std::size_t limit, std::size_t& got);

// The descriptor a path names when it is one this process has open:
// /dev/stdin, /dev/stdout, /dev/stderr, /dev/fd/N, /proc/self/fd/N.
// nullopt for every other path and for a descriptor that is not open.
std::optional<int> own_descriptor(std::string_view path);

// Why a node is not opened as a file: a FIFO would block the open until a
// writer comes, a socket cannot be opened at all, and a device other than
// /dev/null is no image. Empty for plain files, folders and /dev/null.
// The standard streams are given by the shell; they are taken as they are,
// and never come here.
std::error_code node_refusal(const struct stat& node);

// Why a file operation failed, in German: the system's reason or a refusal
// of node_refusal.
std::string failure_text(std::error_code reason);

// Opens path for reading: a standard stream as it is, anything else only
// when it is a plain file, a folder refused, /dev/null as an empty file.
// The open does not wait on a FIFO swapped in after the check. Answers the
// descriptor, or -1 with *error set; EINTR when *stop was set while an open
// was interrupted.
int open_for_reading(const std::string& path, std::error_code& error,
                     const std::atomic<bool>* stop = nullptr);

// How a save went beyond its error.
struct SaveWay {
    // The folder took no new file: the old file was written into.
    bool in_place = false;
    // That write failed after it had changed the old file.
    bool old_damaged = false;
};

// Writes data to path so that the file there is either the old one or the
// whole new one: an unnamed file in the target's folder (a short hidden
// temporary name where the file system has no unnamed files), flushed to
// disk, then renamed over the target. The target's permissions are kept; a
// symbolic link, also a dangling one, keeps its place and the file it names
// is written. A path naming one of our own descriptors is written at its
// position, /dev/null takes everything, other devices, FIFOs and sockets
// are refused unopened. When the folder refuses the new file but the file
// itself may be written, it is overwritten in place: its new size reserved
// first, so that a full disk leaves the old file whole, then written and
// cut to the new length; way->in_place tells the caller this save was not
// atomic, and way->old_damaged when a failure came after the first byte.
std::error_code write_file_replacing(const std::string& path, const std::uint8_t* data,
                                     std::size_t size, FileSystemCalls& calls,
                                     SaveWay* way = nullptr);
std::error_code write_file_replacing(const std::string& path, const std::uint8_t* data,
                                     std::size_t size, SaveWay* way = nullptr);

}  // namespace brennix::files
