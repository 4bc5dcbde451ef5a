#pragma once

#include <sys/ioctl.h>
// after sys/ioctl.h, which defines the request macros it uses
#include <linux/ppdev.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace brennix::testkit {

// Kernel ports behind ppdev, told apart by the device each request arrives
// on. A plain function is what the seam takes, hence the static.
struct FakeParports {
    struct Regs {
        std::uint8_t data = 0x00, status = 0x78, control = 0x00;
    };
    std::map<std::string, Regs> by_device;
    std::vector<std::pair<std::string, unsigned long>> requests;

    static inline FakeParports* current = nullptr;
    static int ioctl(int fd, unsigned long request, void* arg)
    {
        std::error_code ec;
        const std::string device =
            std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(fd), ec).filename();
        FakeParports& t = *current;
        Regs& r = t.by_device[device];
        auto* byte = static_cast<unsigned char*>(arg);
        t.requests.emplace_back(device, request);
        switch (request) {
        case PPEXCL:
        case PPCLAIM:
        case PPRELEASE: return 0;
        case PPRDATA: *byte = r.data; return 0;
        case PPRSTATUS: *byte = r.status; return 0;
        case PPRCONTROL: *byte = r.control; return 0;
        case PPWDATA: r.data = *byte; return 0;
        case PPWCONTROL: r.control = *byte & 0x0F; return 0;
        }
        errno = ENOTTY;
        return -1;
    }
};

}  // namespace brennix::testkit
