/*
 * Tells why a path cannot be read or must not be written into, as text in which an empty string
 * means no objection.
 */
#include "setup/FileErrors.h"

#include <unistd.h>

#include <system_error>

#include "files/FileAccess.h"

namespace brennix::setup {

std::string unreadable_reason(const std::filesystem::path& path)
{
    std::error_code refused;
    const int fd = files::open_for_reading(path.string(), refused);
    if (fd < 0)
        return files::failure_text(refused);
    ::close(fd);
    return {};
}

std::string unwritable_node_reason(const std::filesystem::path& path)
{
    if (files::own_descriptor(path.string()))
        return {};
    struct stat node {};
    // A path on which stat fails, such as a file not created yet, passes here.
    if (::stat(path.c_str(), &node) != 0)
        return {};
    if (auto refused = files::node_refusal(node))
        return files::failure_text(refused);
    return {};
}

}  // namespace brennix::setup
