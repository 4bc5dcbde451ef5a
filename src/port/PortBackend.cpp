/*
 * Words an attach error as the device node, or "Portzugang" without one, and the system's reason.
 */
#include "port/PortBackend.h"

#include "core/ErrorText.h"

namespace brennix::port {

std::string PortBackend::attach_problem(int error) const
{
    const std::string node = device_node();
    return (node.empty() ? std::string("Portzugang") : node) + ": " + core::error_text(error) + ".";
}

}  // namespace brennix::port
