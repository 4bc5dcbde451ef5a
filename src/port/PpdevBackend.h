#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "port/PortBackend.h"

namespace brennix::port {

// A parallel port through the kernel's ppdev driver (/dev/parportN): the
// three registers at base, base + 1 and base + 2 become ppdev requests.
// Ports outside them read 0xFF and swallow writes, as on a PC with nothing
// at that address. Direct access is refused: ppdev serves requests only.
class PpdevBackend final : public PortBackend {
public:
    // The one call into the driver, replaceable so the mapping can be
    // checked without a port.
    using IoctlFn = int (*)(int fd, unsigned long request, void* arg);

    PpdevBackend(std::string device, std::uint16_t base, IoctlFn ioctl = nullptr);
    ~PpdevBackend() override;
    PpdevBackend(const PpdevBackend&) = delete;
    PpdevBackend& operator=(const PpdevBackend&) = delete;

    std::uint8_t inb(std::uint16_t port) override;
    void outb(std::uint16_t port, std::uint8_t value) override;
    int attach() override;
    void detach() override;
    std::string device_node() const override { return device_; }

    std::uint16_t base() const { return base_; }

private:
    std::uint8_t request_byte(unsigned long request);

    std::string device_;
    std::uint16_t base_;
    IoctlFn ioctl_;
    int fd_ = -1;
    std::uint8_t data_shadow_ = 0;
};

// The ppdev requests behind one register.
struct PpdevRegister {
    std::uint16_t offset;
    unsigned long read_request;
    unsigned long write_request;  // 0: the register cannot be written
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
// <proc_root>/sys/dev/parport/parportN/base-addr.
std::vector<ParportInfo> list_parports(const std::filesystem::path& proc_root = "/proc");

}  // namespace brennix::port
