/*
 * Turns the text given to --port into a PortChoice, and a PortChoice into the backend that reaches
 * the ports. Parsing goes by one table of names and rejects malformed values with the usage text,
 * so building can convert the checked argument without testing it again. Building hands the lock
 * folder to a backend before anything attaches it, because the lock is taken for the time it is
 * attached. Only the automatic choice attaches here, since trying a path is how it finds one that
 * works; the others are returned unattached.
 */
#include "port/PortChoice.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "core/Translate.h"
#include "port/DevPortBackend.h"
#include "port/DirectBackend.h"
#include "port/PortServerBackend.h"
#include "port/PpdevBackend.h"
#include "port/SerialBackend.h"

namespace brennix::port {

namespace {

// What may follow the name. None refuses even a bare colon ("sim:"), Optional allows no colon but
// not an empty rest, Required refuses a rest that is missing or blank.
enum class Argument { None, Optional, Required };

struct ChoiceName {
    std::string_view name;
    PortChoice::Kind kind;
    Argument argument;
};

constexpr std::array choice_names{
    ChoiceName{.name = "auto", .kind = PortChoice::Kind::Auto, .argument = Argument::None},
    ChoiceName{.name = "ppdev", .kind = PortChoice::Kind::Ppdev, .argument = Argument::Optional},
    ChoiceName{.name = "devport", .kind = PortChoice::Kind::DevPort, .argument = Argument::None},
    ChoiceName{.name = "direct", .kind = PortChoice::Kind::Direct, .argument = Argument::None},
    ChoiceName{.name = "sim", .kind = PortChoice::Kind::Sim, .argument = Argument::None},
    ChoiceName{.name = "exec", .kind = PortChoice::Kind::Exec, .argument = Argument::Required},
    ChoiceName{.name = "unix", .kind = PortChoice::Kind::Unix, .argument = Argument::Required},
    ChoiceName{.name = "serial", .kind = PortChoice::Kind::Serial, .argument = Argument::Required},
};
// Kind has eight values, one row each. A new kind needs a row here, this count raised and a case
// in build().
static_assert(choice_names.size() == 8);

// Never returns, which is why parse_port_option may end in a call to it without a return value.
[[noreturn]] void refuse(std::string_view value, std::string_view why)
{
    throw std::invalid_argument(
        core::tr("Ungültiger Wert für --port: \"{1}\" ({2}). Aufruf: {3}", {value, why, core::tr(port_option_usage)}));
}

// The number N of a device named ".../parportN".
bool parport_number(std::string_view device, unsigned& n)
{
    // Without a slash the whole text is the name, so "parport1" works like "/dev/parport1".
    const auto slash = device.rfind('/');
    std::string_view name = slash == std::string_view::npos ? device : device.substr(slash + 1);
    constexpr std::string_view prefix = "parport";
    if (!name.starts_with(prefix) || name.size() == prefix.size())
        return false;
    name.remove_prefix(prefix.size());
    auto [end, ec] = std::from_chars(name.data(), name.data() + name.size(), n);
    // The digits must reach the end of the name: "parport1" gives 1, "parport1a" is refused
    // although n is already 1 by then. Use n only when the answer is true.
    return ec == std::errc{} && end == name.data() + name.size();
}

std::unique_ptr<PpdevBackend> make_ppdev_unlocked(std::string device, std::uint16_t base_hint,
                                                  const BackendEnvironment& env)
{
    const auto listed = list_parports(env.proc_root, env.dev_dir);
    if (!device.empty()) {
        unsigned n = 0;
        // The base the kernel lists for this device beats the hint: parport1 listed at 0x278 is
        // served at 0x278 even with a hint of 0x378. The hint, or 0x378 without one, stands only
        // for a device that is not listed or not named parportN.
        std::uint16_t base = base_hint ? base_hint : 0x378;
        if (parport_number(device, n)) {
            for (const auto& p : listed)
                if (p.number == n)
                    base = p.base;
        }
        return std::make_unique<PpdevBackend>(std::move(device), base, env.ppdev_ioctl);
    }
    // Each base detection looks at is served by its own kernel port, in the
    // order detection probes them: the hinted one, then 0x278 and 0x378,
    // whichever the kernel has. Other ports stay free for their printers.
    std::vector<PpdevPort> ports;
    for (const std::uint16_t base : {base_hint, std::uint16_t{0x278}, std::uint16_t{0x378}}) {
        for (const auto& p : listed) {
            // The hint may repeat a fixed base: 0x378 makes the order 0x378, 0x278, 0x378, and the
            // last round must not add the port again. A hint of 0 means unknown and matches
            // nothing.
            const bool taken = std::any_of(ports.begin(), ports.end(),
                                           [&](const PpdevPort& q) { return q.base == p.base; });
            if (base != 0 && p.base == base && !taken)
                ports.push_back({.device = p.device, .base = p.base});
        }
    }
    if (!ports.empty())
        return std::make_unique<PpdevBackend>(std::move(ports), env.ppdev_ioctl);
    // None at those bases: the kernel's first one, or parport0 when it
    // lists none (opening it will then say why it is not there).
    if (!listed.empty())
        return std::make_unique<PpdevBackend>(listed.front().device, listed.front().base,
                                              env.ppdev_ioctl);
    return std::make_unique<PpdevBackend>((env.dev_dir / "parport0").string(),
                                          base_hint ? base_hint : 0x378, env.ppdev_ioctl);
}

std::unique_ptr<PortBackend> make_ppdev(std::string device, std::uint16_t base_hint,
                                        const BackendEnvironment& env)
{
    // Kept as PpdevBackend until the lock folder is set, since PortBackend has no lock_under.
    auto backend = make_ppdev_unlocked(std::move(device), base_hint, env);
    backend->lock_under(env.lock_dir);
    return backend;
}

}  // namespace

PortChoice parse_port_option(std::string_view value)
{
    // Only the first colon splits, so a command or path may hold more of them: "unix:/run/a:b"
    // gives "/run/a:b". Without a colon the whole value is the name.
    const auto colon = value.find(':');
    const std::string_view name = value.substr(0, colon);
    const bool has_argument = colon != std::string_view::npos;
    const std::string_view argument =
        has_argument ? value.substr(colon + 1) : std::string_view{};
    for (const auto& c : choice_names) {
        if (c.name != name)
            continue;
        switch (c.argument) {
        case Argument::None:
            if (has_argument)
                refuse(value, core::tr("{1} nimmt keinen Zusatz", {c.name}));
            break;
        case Argument::Optional:
            if (has_argument && argument.empty())
                refuse(value, core::tr("leerer Zusatz nach \":\""));
            break;
        case Argument::Required:
            if (argument.find_first_not_of(" \t") == std::string_view::npos)
                refuse(value, core::tr("{1} braucht einen Zusatz nach \":\"", {c.name}));
            break;
        }
        if (c.kind == PortChoice::Kind::Serial) {
            const auto comma = argument.find(',');
            if (comma != std::string_view::npos) {
                const std::string_view rate = argument.substr(comma + 1);
                unsigned baud = 0;
                auto [end, ec] = std::from_chars(rate.data(), rate.data() + rate.size(), baud);
                // An empty rate, a sign, a leading space or anything after the digits is refused
                // here. build() relies on this when it converts the same text again.
                if (ec != std::errc{} || end != rate.data() + rate.size() ||
                    !SerialBackend::supported_baud(baud))
                    refuse(value, core::tr("Baudrate 115200, 230400, 460800, 500000, 576000, 921600, "
                                           "1000000 oder 2000000"));
                if (comma == 0)
                    refuse(value, core::tr("serial braucht ein Gerät vor dem Komma"));
            }
        }
        // Copied, because the view points into the caller's text.
        return {.kind = c.kind, .argument = std::string(argument)};
    }
    refuse(value, core::tr("unbekannt"));
}

namespace {

// A template because lock_under belongs to the concrete backends; the result is handed on as a
// plain PortBackend.
template <class Backend>
std::unique_ptr<PortBackend> locking(std::unique_ptr<Backend> backend, const BackendEnvironment& env)
{
    backend->lock_under(env.lock_dir);
    return backend;
}

std::unique_ptr<PortBackend> build(const PortChoice& choice, std::uint16_t base_hint,
                                   const BackendEnvironment& env)
{
    switch (choice.kind) {
    case PortChoice::Kind::Ppdev: return make_ppdev(choice.argument, base_hint, env);
    case PortChoice::Kind::DevPort:
        return locking(std::make_unique<DevPortBackend>(env.dev_port), env);
    case PortChoice::Kind::Direct: return locking(std::make_unique<DirectBackend>(base_hint), env);
    case PortChoice::Kind::Exec:
        return locking(std::make_unique<PortServerBackend>(PortServerBackend::Transport::Exec,
                                                           choice.argument),
                       env);
    case PortChoice::Kind::Unix:
        return locking(std::make_unique<PortServerBackend>(PortServerBackend::Transport::Unix,
                                                           choice.argument),
                       env);
    case PortChoice::Kind::Serial: {
        // The same comma parse_port_option checked: "/dev/ttyUSB0,500000" gives the device and
        // 500000, "/dev/ttyUSB0" the whole text and the default rate. A choice filled in by hand
        // skips that check, and std::stoul raises on a rate without digits.
        const auto comma = choice.argument.find(',');
        unsigned baud = SerialBackend::default_baud;
        if (comma != std::string::npos)
            baud = static_cast<unsigned>(std::stoul(choice.argument.substr(comma + 1)));
        return locking(std::make_unique<SerialBackend>(choice.argument.substr(0, comma), baud,
                                                       base_hint ? base_hint : std::uint16_t{0x378}),
                       env);
    }
    case PortChoice::Kind::Sim:
        throw std::invalid_argument("--port sim: the simulated board is attached by its owner");
    case PortChoice::Kind::Auto: {
        std::string reasons;
        // Owns the candidate. A failed one is asked for its reason while it still exists and is
        // destroyed before the next is built; each reason starts a new line of the final message.
        const auto try_one = [&](std::unique_ptr<PortBackend> b) -> std::unique_ptr<PortBackend> {
            const int e = b->attach();
            if (e == 0)
                return b;
            reasons += "\n" + b->attach_problem(e);
            return nullptr;
        };
        // No device is named, so ppdev looks for the ports by their bases.
        if (auto b = try_one(make_ppdev({}, base_hint, env)))
            return b;
        if (auto b = try_one(locking(std::make_unique<DevPortBackend>(env.dev_port), env)))
            return b;
        if (auto b = try_one(locking(std::make_unique<DirectBackend>(base_hint), env)))
            return b;
        // PortError and not std::invalid_argument: the option was well formed, but no path could
        // be attached.
        throw PortError(core::tr("--port auto: keiner der drei Wege geht:") + reasons);
    }
    }
    // Each case above returns or throws, so only a kind outside the enumeration gets here.
    throw std::invalid_argument("--port: unknown choice");
}

}  // namespace

std::unique_ptr<PortBackend> open_backend(const PortChoice& choice, std::uint16_t base_hint,
                                          const BackendEnvironment& env)
{
    return build(choice, base_hint, env);
}

}  // namespace brennix::port
