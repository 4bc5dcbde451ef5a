#pragma once

#include <string>

namespace brennix::core {

// Why a system call failed, in the program's language: the C library's own
// texts are English whatever the user's locale.
std::string error_text(int error);

}  // namespace brennix::core
