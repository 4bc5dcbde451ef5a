#include "setup/FileErrors.h"

#include <cerrno>
#include <cstdio>
#include <system_error>

#include <unistd.h>

#include "core/ErrorText.h"

namespace brennix::setup {

std::string unreadable_reason(const std::filesystem::path& path)
{
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec))
        return core::error_text(EISDIR);
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return core::error_text(errno);
    std::fclose(f);
    return {};
}

std::string unwritable_reason(const std::filesystem::path& path)
{
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec))
        return core::error_text(EISDIR);
    std::filesystem::path folder = path.parent_path();
    if (folder.empty())
        folder = ".";
    if (!std::filesystem::is_directory(folder, ec))
        return core::error_text(ENOENT);
    if (::access(folder.c_str(), W_OK) != 0)
        return core::error_text(errno);
    if (std::filesystem::exists(path, ec) && ::access(path.c_str(), W_OK) != 0)
        return core::error_text(errno);
    return {};
}

}  // namespace brennix::setup
