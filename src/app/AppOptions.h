#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "setup/Options.h"

namespace brennix::app {

// What the desktop program is started with.
struct AppOptions {
    setup::PortOptions port;
    std::uint8_t type = 0;  // chosen at start as from the "&Typ" menu; 0: none
    std::string image_file;  // loaded into the image at start
    bool help = false;
    bool version = false;
};

// Raises std::invalid_argument with a German message for anything it cannot take.
AppOptions parse_arguments(int argc, char** argv);

std::string usage();

// The full version of the build ("1.0.76").
std::string_view full_version();
// "Vx.xx" from a version "major.minor.patch": the major number, then the
// first two digits of minor and patch written one after the other, so that
// 1.0.76 is read as 1.076 and shown as "V1.07".
std::string short_version(std::string_view full);

// "Brennix V1.07 wird schon ausgeführt."
std::string already_running_text();
// The same with a second line naming the lock file and, when known, the
// process that holds it ("\r" between the lines).
std::string already_running_text(const std::string& lock_path, std::optional<long> holder);

}  // namespace brennix::app
