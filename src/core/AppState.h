#pragma once

#include <array>
#include <cstdint>

#include "core/MemoryStream.h"

namespace brennix::core {

// Routes help requests to the help file; the desktop program provides one.
class HelpSystem {
public:
    virtual ~HelpSystem() = default;
    virtual void show_context(int context) = 0;
};

// The process-wide record every layer reads. The program entry creates one
// and hands it on by reference; the operation state is not part of it.
struct AppState {
    std::uint8_t type_index = 0;  // 0 = none, 1..27 a device row
    std::uint8_t mode = 0;        // programming mode 0..6
    std::int32_t offset = 0;      // image address of chip address 0
    MemoryStream image_buffer;
    std::uint16_t port_data = 0;
    std::uint16_t port_status = 0;
    std::uint16_t port_control = 0;
    std::array<std::uint8_t, 3> addr_shadow{};  // A0-A7, A8-A15, A16-A23
    std::uint8_t data_shadow = 0;
    bool data_force = true;
    HelpSystem* help_system = nullptr;
};

}  // namespace brennix::core
