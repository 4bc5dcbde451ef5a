#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "core/Translate.h"
#include "port/PortBackend.h"
#include "port/PortLock.h"

namespace brennix::port {

// Which way to the ports the user chose with --port.
struct PortChoice {
    enum class Kind { Auto, Ppdev, DevPort, Direct, Sim, Exec, Unix, Serial };

    Kind kind = Kind::Auto;
    // The device for ppdev (empty: found from the base), the command for
    // exec, the socket path for unix, the device and baud rate for serial
    // ("/dev/ttyUSB0" or "/dev/ttyUSB0,500000").
    std::string argument;

    bool operator==(const PortChoice&) const = default;
};

// German, as every text's key; core::tr gives it in the user's language.
inline constexpr std::string_view port_option_usage =
    core::tr_mark("--port auto|ppdev[:GERÄT]|devport|direct|sim|exec:BEFEHL|unix:PFAD|serial:GERÄT[,BAUD]");

// Raises std::invalid_argument, with the usage in its message, for a value
// that names no choice.
PortChoice parse_port_option(std::string_view value);

// Where the system's files are; tests point these at a temporary folder.
struct BackendEnvironment {
    std::filesystem::path proc_root = "/proc";
    std::filesystem::path dev_dir = "/dev";  // where the parportN devices are
    std::string dev_port = "/dev/port";
    // The ppdev driver call; null for the kernel's.
    int (*ppdev_ioctl)(int fd, unsigned long request, void* arg) = nullptr;
    // Where each backend locks what it drives while attached; empty: no locks.
    std::filesystem::path lock_dir = default_lock_dir();
};

// Builds the backend of a choice, not yet attached, except for auto, which
// tries ppdev, then /dev/port, then the port instructions and returns the
// first that attaches (attached), or raises PortError naming why each
// failed. base_hint is the printer-port base to serve, 0 when unknown. The
// simulated board is not built here: whoever holds it passes it on as the
// backend itself (std::invalid_argument for sim).
std::unique_ptr<PortBackend> open_backend(const PortChoice& choice, std::uint16_t base_hint,
                                          const BackendEnvironment& env = {});

}  // namespace brennix::port
