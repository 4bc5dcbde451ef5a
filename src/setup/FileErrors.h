#pragma once

#include <filesystem>
#include <string>

namespace brennix::setup {

// Empty when `path` can be opened for reading, the reason otherwise.
std::string unreadable_reason(const std::filesystem::path& path);

// Empty when a file could be written at `path` (its folder exists and takes
// files, and an existing file there may be replaced), the reason otherwise.
std::string unwritable_reason(const std::filesystem::path& path);

}  // namespace brennix::setup
