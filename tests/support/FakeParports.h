#pragma once

#include <sys/ioctl.h>
// after sys/ioctl.h, which defines the request macros it uses
#include <linux/ppdev.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace brennix::testkit {

// Stands in for the kernel's ppdev driver: the registers of each port, told
// apart by the device each request arrives on, and a log of every request.
// A plain function is what the seam takes, hence the static.
struct FakeParports {
    struct Regs {
        std::uint8_t data = 0x00, status = 0x78, control = 0x00;
    };
    struct Call {
        std::string device;
        unsigned long request;
        int value;  // the byte passed or answered, -1 for none
    };
    std::map<std::string, Regs> by_device;
    std::vector<Call> requests;
    unsigned long failing_request = 0;  // answered with EIO

    static inline FakeParports* current = nullptr;
    static int ioctl(int fd, unsigned long request, void* arg)
    {
        std::error_code ec;
        const std::string device =
            std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(fd), ec).filename();
        FakeParports& t = *current;
        Regs& r = t.by_device[device];
        auto* byte = static_cast<unsigned char*>(arg);
        if (request == t.failing_request) {
            t.requests.push_back({device, request, -1});
            errno = EIO;
            return -1;
        }
        switch (request) {
        case PPEXCL:
        case PPCLAIM:
        case PPRELEASE: t.requests.push_back({device, request, -1}); return 0;
        case PPRDATA: *byte = r.data; break;
        case PPRSTATUS: *byte = r.status; break;
        case PPRCONTROL: *byte = r.control; break;
        case PPWDATA: r.data = *byte; break;
        case PPWCONTROL: r.control = *byte & 0x0F; break;
        default:
            t.requests.push_back({device, request, -1});
            errno = ENOTTY;
            return -1;
        }
        t.requests.push_back({device, request, *byte});
        return 0;
    }
};

}  // namespace brennix::testkit
