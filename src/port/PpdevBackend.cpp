#include "port/PpdevBackend.h"

#include "core/ErrorText.h"
#include "core/Translate.h"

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

std::vector<ParportInfo> list_parports(const std::filesystem::path& proc_root,
                                       const std::filesystem::path& dev_dir)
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
            found.push_back({.number = n, .device = (dev_dir / name).string(), .base = *base});
    }
    std::sort(found.begin(), found.end(),
              [](const ParportInfo& a, const ParportInfo& b) { return a.number < b.number; });
    return found;
}

std::string ppdev_problem(const std::string& device, int error)
{
    std::string text = core::tr("ppdev über {1}: {2}.", {device, core::error_text(error)});
    switch (error) {
    case ENOENT:
        return text + core::tr(" Abhilfe: das Modul ppdev laden (sudo modprobe ppdev); fehlt {1} danach noch, hat "
                               "der Kernel dort keinen Parallelport (ls /proc/sys/dev/parport/).",
                               {device});
    case EACCES:
    case EPERM:
        return text + core::tr(" Abhilfe: den Benutzer in die Gruppe lp aufnehmen (sudo adduser $USER lp), "
                      "danach neu anmelden.");
    case ENODEV:
    case ENXIO:
        return text + core::tr(" Abhilfe: der Kernel hat zu diesem Gerät keinen Parallelport; "
                      "ls /proc/sys/dev/parport/ zeigt die vorhandenen.");
    case EBUSY:
        return text + core::tr(" Abhilfe: ein anderes Programm oder der Druckertreiber hält den Port "
                               "(fuser {1}; sudo rmmod lp).",
                               {device});
    }
    return text;
}

PpdevBackend::PpdevBackend(std::vector<PpdevPort> ports, IoctlFn ioctl)
    : ioctl_(ioctl ? ioctl : &system_ioctl)
{
    for (auto& p : ports)
        ports_.push_back({.port = std::move(p), .fd = -1, .error = 0, .data_shadow = 0});
    if (ports_.empty())
        ports_.push_back({.port = {.device = "/dev/parport0", .base = 0x378}});
}

PpdevBackend::PpdevBackend(std::string device, std::uint16_t base, IoctlFn ioctl)
    : PpdevBackend(std::vector{PpdevPort{.device = std::move(device), .base = base}}, ioctl)
{
}

PpdevBackend::~PpdevBackend() { detach(); }

std::string PpdevBackend::device_node() const { return ports_.front().port.device; }

std::vector<PpdevPort> PpdevBackend::ports() const
{
    std::vector<PpdevPort> v;
    for (const auto& p : ports_)
        v.push_back(p.port);
    return v;
}

int PpdevBackend::attach()
{
    if (attached_)
        return 0;
    for (auto& p : ports_) {
        if (!lock_dir_.empty()) {
            if (const int e = p.lock.take(lock_dir_, base_lock_key(p.port.base)); e != 0) {
                p.error = e;
                continue;
            }
        }
        const int fd = ::open(p.port.device.c_str(), O_RDWR | O_CLOEXEC);
        if (fd < 0) {
            p.error = errno;
            p.lock.release();
            continue;
        }
        // Exclusive, so that neither a second program nor the printer driver
        // gets the port while we drive the board on it.
        if (ioctl_(fd, PPEXCL, nullptr) != 0 || ioctl_(fd, PPCLAIM, nullptr) != 0) {
            p.error = errno;
            ::close(fd);
            p.lock.release();
            continue;
        }
        p.fd = fd;
        p.error = 0;
        attached_ = true;
        // The link changes single lines by reading the data register back and
        // writing it again. In output mode the port reads back what was
        // written, but not every port does (some bridges and ports left in
        // reverse mode answer with the pins or nothing), so data reads are
        // answered from the last value written, starting from what the
        // register holds now.
        unsigned char now = 0;
        if (ioctl_(fd, PPRDATA, &now) == 0)
            p.data_shadow = now;
    }
    return attached_ ? 0 : ports_.front().error;
}

void PpdevBackend::detach()
{
    for (auto& p : ports_) {
        if (p.fd < 0)
            continue;
        ioctl_(p.fd, PPRELEASE, nullptr);
        ::close(p.fd);
        p.fd = -1;
        p.lock.release();
    }
    attached_ = false;
}

std::string PpdevBackend::attach_problem(int error) const
{
    std::string text;
    for (const auto& p : ports_) {
        if (!text.empty())
            text += "\n";
        if (!p.lock.refusal().empty())
            text += lock_refused_text(core::tr("ppdev über {1}", {p.port.device}), p.lock);
        else
            text += ppdev_problem(p.port.device, p.error ? p.error : error);
    }
    return text;
}

std::string PpdevBackend::reach_problem(std::uint16_t base) const
{
    for (const auto& p : ports_) {
        if (p.port.base != base)
            continue;
        if (p.fd >= 0)
            return {};
        return p.port.device + ": " + core::error_text(p.error ? p.error : EBADF);
    }
    return core::tr("kein ppdev-Gerät des Kernels an dieser Adresse");
}

PpdevBackend::Open* PpdevBackend::serving(std::uint16_t port, PpdevRegister& reg)
{
    for (auto& p : ports_) {
        const auto r = ppdev_register(port, p.port.base);
        if (!r)
            continue;
        if (!attached_)
            throw PortError(core::tr("{1}: nicht geöffnet", {p.port.device}));
        if (p.fd < 0)
            continue;
        reg = *r;
        return &p;
    }
    return nullptr;
}

std::uint8_t PpdevBackend::request_byte(const Open& p, unsigned long request)
{
    unsigned char value = 0;
    if (ioctl_(p.fd, request, &value) != 0)
        throw PortError(error_text(p.port.device, errno));
    return value;
}

std::uint8_t PpdevBackend::inb(std::uint16_t port)
{
    PpdevRegister reg{};
    Open* p = serving(port, reg);
    if (p == nullptr)
        return 0xFF;
    if (reg.read_request == PPRDATA)
        return p->data_shadow;
    // ppdev carries control bits 0-3 only (strobe, auto feed, init, select);
    // the rest read as the driver gives them.
    return request_byte(*p, reg.read_request);
}

void PpdevBackend::outb(std::uint16_t port, std::uint8_t value)
{
    PpdevRegister reg{};
    Open* p = serving(port, reg);
    if (p == nullptr || reg.write_request == 0)
        return;
    // ppdev takes control bit 5 as "switch the data lines to input" and has
    // no way back through this request: a stray bit would leave the board
    // without data lines for the rest of the run. Only bits 0-3 reach the port.
    unsigned char v = reg.write_request == PPWCONTROL
                          ? static_cast<unsigned char>(value & control_lines)
                          : value;
    if (ioctl_(p->fd, reg.write_request, &v) != 0)
        throw PortError(error_text(p->port.device, errno));
    if (reg.write_request == PPWDATA)
        p->data_shadow = value;
}

}  // namespace brennix::port
