#include "port/PpdevBackend.h"

#include "core/ErrorText.h"

#include <fcntl.h>
#include <sys/ioctl.h>
// after sys/ioctl.h, which defines the request macros it uses
#include <linux/ppdev.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <fstream>
#include <iterator>

namespace brennix::port {

namespace {

int system_ioctl(int fd, unsigned long request, void* arg) { return ::ioctl(fd, request, arg); }

// Strobe, auto feed, init and select: the control lines ppdev carries.
constexpr unsigned char control_lines = 0x0F;

// The status register is read-only on the port; ppdev has no request for it.
constexpr std::array ppdev_registers{
    PpdevRegister{.offset = 0, .read_request = PPRDATA, .write_request = PPWDATA},
    PpdevRegister{.offset = 1, .read_request = PPRSTATUS, .write_request = 0},
    PpdevRegister{.offset = 2, .read_request = PPRCONTROL, .write_request = PPWCONTROL},
};
static_assert(ppdev_registers.size() == 3 && ppdev_registers[2].offset == 2);

std::string error_text(const std::string& what, int e)
{
    return what + ": " + core::error_text(e);
}

}  // namespace

std::optional<PpdevRegister> ppdev_register(std::uint16_t port, std::uint16_t base)
{
    if (port < base || port - base >= static_cast<int>(ppdev_registers.size()))
        return std::nullopt;
    return ppdev_registers[port - base];
}

std::optional<std::uint16_t> parse_base_addr(std::string_view text)
{
    const auto begin = text.find_first_not_of(" \t\n");
    if (begin == std::string_view::npos)
        return std::nullopt;
    text.remove_prefix(begin);
    unsigned value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, 10);
    if (ec != std::errc{} || value > 0xFFFF)
        return std::nullopt;
    if (end != text.data() + text.size() && std::strchr(" \t\n", *end) == nullptr)
        return std::nullopt;
    return static_cast<std::uint16_t>(value);
}

std::vector<ParportInfo> list_parports(const std::filesystem::path& proc_root)
{
    std::vector<ParportInfo> found;
    std::error_code ec;
    const auto dir = proc_root / "sys/dev/parport";
    for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
        const std::string name = entry.path().filename().string();
        constexpr std::string_view prefix = "parport";
        if (!name.starts_with(prefix) || name.size() == prefix.size())
            continue;
        unsigned n = 0;
        auto [end, err] = std::from_chars(name.data() + prefix.size(), name.data() + name.size(), n);
        if (err != std::errc{} || end != name.data() + name.size())
            continue;
        std::ifstream in(entry.path() / "base-addr");
        const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        if (auto base = parse_base_addr(text))
            found.push_back({.number = n, .device = "/dev/" + name, .base = *base});
    }
    std::sort(found.begin(), found.end(),
              [](const ParportInfo& a, const ParportInfo& b) { return a.number < b.number; });
    return found;
}

PpdevBackend::PpdevBackend(std::string device, std::uint16_t base, IoctlFn ioctl)
    : device_(std::move(device)), base_(base), ioctl_(ioctl ? ioctl : &system_ioctl)
{
}

PpdevBackend::~PpdevBackend() { detach(); }

int PpdevBackend::attach()
{
    if (fd_ >= 0)
        return 0;
    const int fd = ::open(device_.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return errno;
    if (ioctl_(fd, PPCLAIM, nullptr) != 0) {
        const int e = errno;
        ::close(fd);
        return e;
    }
    fd_ = fd;
    // The link changes single lines by reading the data register back and
    // writing it again. In output mode the port reads back what was written,
    // but not every port does (some bridges and ports left in reverse mode
    // answer with the pins or nothing), so data reads are answered from the
    // last value written, starting from what the register holds now.
    unsigned char now = 0;
    if (ioctl_(fd_, PPRDATA, &now) == 0)
        data_shadow_ = now;
    return 0;
}

void PpdevBackend::detach()
{
    if (fd_ < 0)
        return;
    ioctl_(fd_, PPRELEASE, nullptr);
    ::close(fd_);
    fd_ = -1;
}

std::uint8_t PpdevBackend::request_byte(unsigned long request)
{
    unsigned char value = 0;
    if (ioctl_(fd_, request, &value) != 0)
        throw PortError(error_text(device_, errno));
    return value;
}

std::uint8_t PpdevBackend::inb(std::uint16_t port)
{
    const auto reg = ppdev_register(port, base_);
    if (!reg)
        return 0xFF;
    if (fd_ < 0)
        throw PortError(device_ + ": nicht geöffnet");
    if (reg->read_request == PPRDATA)
        return data_shadow_;
    // ppdev carries control bits 0-3 only (strobe, auto feed, init, select);
    // the rest read as the driver gives them.
    return request_byte(reg->read_request);
}

void PpdevBackend::outb(std::uint16_t port, std::uint8_t value)
{
    const auto reg = ppdev_register(port, base_);
    if (!reg || reg->write_request == 0)
        return;
    if (fd_ < 0)
        throw PortError(device_ + ": nicht geöffnet");
    // ppdev takes control bit 5 as "switch the data lines to input" and has
    // no way back through this request: a stray bit would leave the board
    // without data lines for the rest of the run. Only bits 0-3 reach the port.
    unsigned char v = reg->write_request == PPWCONTROL
                          ? static_cast<unsigned char>(value & control_lines)
                          : value;
    if (ioctl_(fd_, reg->write_request, &v) != 0)
        throw PortError(error_text(device_, errno));
    if (reg->write_request == PPWDATA)
        data_shadow_ = value;
}

}  // namespace brennix::port
