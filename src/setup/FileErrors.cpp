/*
 * Tells why a file cannot be read by actually trying to open it.
 */
#include "setup/FileErrors.h"

#include <cerrno>
#include <cstdio>
#include <system_error>

#include "core/ErrorText.h"

namespace brennix::setup {

std::string unreadable_reason(const std::filesystem::path& path)
{
    std::error_code ec;
    // Asked first because fopen can open a directory for reading on Linux, and the failure would
    // only show at the first read.
    if (std::filesystem::is_directory(path, ec))
        return core::error_text(EISDIR);
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return core::error_text(errno);
    std::fclose(f);
    return {};
}

}  // namespace brennix::setup
