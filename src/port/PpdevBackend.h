#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "port/PortBackend.h"
#include "port/PortLock.h"

namespace brennix::port {

// The ppdev requests behind one register.
struct PpdevRegister {
    std::uint16_t offset;
    unsigned long read_request;
    unsigned long write_request;  // 0: the register cannot be written
};

// One kernel parallel port: its device node and the base its registers sit at.
struct PpdevPort {
    std::string device;
    std::uint16_t base;
};

// Parallel ports through the kernel's ppdev driver (/dev/parportN), one
// device per port: the three registers at base, base + 1 and base + 2 of
// each become ppdev requests on that port's device. Ports outside them, and
// those of a device that could not be opened, read 0xFF and swallow writes,
// as on a PC with nothing at that address; reach_problem() tells them apart.
// Direct access is refused: ppdev serves requests only.
class PpdevBackend final : public PortBackend {
public:
    // The one call into the driver, replaceable so the mapping can be
    // checked without a port.
    using IoctlFn = int (*)(int fd, unsigned long request, void* arg);

    PpdevBackend(std::vector<PpdevPort> ports, IoctlFn ioctl = nullptr);
    PpdevBackend(std::string device, std::uint16_t base, IoctlFn ioctl = nullptr);
    ~PpdevBackend() override;
    PpdevBackend(const PpdevBackend&) = delete;
    PpdevBackend& operator=(const PpdevBackend&) = delete;

    std::uint8_t inb(std::uint16_t port) override;
    void outb(std::uint16_t port, std::uint8_t value) override;
    // Opens every device; answers 0 when at least one could be opened, else
    // the first device's error.
    int attach() override;
    void detach() override;
    // The first port's device: the one the driver register checks.
    std::string device_node() const override;
    std::string attach_problem(int error) const override;
    std::string reach_problem(std::uint16_t base) const override;

    std::uint16_t base() const { return ports_.front().port.base; }
    std::vector<PpdevPort> ports() const;
    // While attached, hold the locks on the printer ports it reaches under
    // `dir`, so that no second program drives the board there.
    void lock_under(std::filesystem::path dir) { lock_dir_ = std::move(dir); }

private:
    struct Open {
        PpdevPort port;
        int fd = -1;
        int error = 0;  // of the last attach, 0 while open
        std::uint8_t data_shadow = 0;
        PortLock lock{};
    };

    Open* serving(std::uint16_t port, PpdevRegister& reg);
    std::uint8_t request_byte(const Open& p, unsigned long request);

    std::vector<Open> ports_;
    IoctlFn ioctl_;
    bool attached_ = false;
    std::filesystem::path lock_dir_;
};

// The register a port number names relative to base, if it is one of the three.
std::optional<PpdevRegister> ppdev_register(std::uint16_t port, std::uint16_t base);

// The first number of a base-addr file ("888\t1912\n" -> 0x378).
std::optional<std::uint16_t> parse_base_addr(std::string_view text);

struct ParportInfo {
    unsigned number;        // N of parportN
    std::string device;     // "/dev/parportN"
    std::uint16_t base;
};

// The parallel ports the kernel knows, lowest number first, from
// <proc_root>/sys/dev/parport/parportN/base-addr, each with its device in
// dev_dir.
std::vector<ParportInfo> list_parports(const std::filesystem::path& proc_root = "/proc",
                                       const std::filesystem::path& dev_dir = "/dev");

// What to tell a user whom ppdev refused `device` with `error`, German.
std::string ppdev_problem(const std::string& device, int error);

}  // namespace brennix::port
