#pragma once

#include <filesystem>
#include <string>

namespace brennix::setup {

// Empty when `path` can be opened for reading, the reason otherwise.
std::string unreadable_reason(const std::filesystem::path& path);

}  // namespace brennix::setup
