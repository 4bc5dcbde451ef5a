#pragma once

#include <filesystem>
#include <string>

namespace brennix::setup {

// Empty when `path` can be opened for reading, the reason otherwise. A FIFO,
// a socket or a device other than /dev/null and the standard streams is
// refused without being opened.
std::string unreadable_reason(const std::filesystem::path& path);

// The reason a path that is a FIFO, a socket or a device (other than
// /dev/null and the standard streams) is not written into; empty otherwise.
std::string unwritable_node_reason(const std::filesystem::path& path);

}  // namespace brennix::setup
