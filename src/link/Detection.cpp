#include "link/Link.h"

#include <string>

#include "core/Hex.h"
#include "core/Translate.h"

namespace brennix::link {

namespace {

// "a", "a und b", "a, b und c".
std::string listed(const std::vector<std::string>& items)
{
    std::string s;
    for (std::size_t i = 0; i < items.size(); ++i)
        s += (i == 0 ? "" : i + 1 == items.size() ? core::tr(" und ") : ", ") + items[i];
    return s;
}

}  // namespace

std::string search_summary(const DetectionReport& report)
{
    std::vector<std::string> searched;
    for (const std::uint16_t b : report.searched)
        searched.push_back(core::hex_text(b, 4));
    std::vector<std::string> unreachable;
    for (const auto& u : report.unreachable)
        unreachable.push_back(core::hex_text(u.base, 4) + " (" + u.why + ")");
    std::string s;
    if (!searched.empty())
        s = core::tr("gesucht an {1}", {listed(searched)});
    if (!unreachable.empty())
        s += (s.empty() ? "" : "; ") + core::tr("nicht erreichbar und daher nicht gesucht: {1}", {listed(unreachable)});
    return s;
}

// Loop-back through the board: 0xAA latched into IC2 and driven onto the
// data lines must come back through the read-back register. The latch only
// drives once the control reset has deselected the chip: whatever the shift
// chain held before (after power-up, or a 2716's read pattern) may have the
// chip's outputs on.
bool Link::probe_port(std::uint16_t base, core::UserHost& host)
{
    state_.data_force = true;
    set_port_base(base);
    write_data_lines(static_cast<std::uint8_t>(read_data_lines() & 0xC0));
    settle_wait();
    control_reset(0);
    data_drive(true);
    set_data(0xAA);
    load_high(0x43);
    set_low(0x02);
    counter_reset();
    const std::uint8_t r = shift_in_byte();
    set_read_idle(0x400);
    strobe();
    set_read_idle(0);
    strobe();
    if (r == 0xAA) {
        host.set_command_enabled(command::printer_test, false);
        host.set_command_enabled(command::programmer_test, true);
        set_low(0x02);
        clock_.sleep_ms(1000);
        set_low(0x00);
        return true;
    }
    host.set_command_enabled(command::printer_test, true);
    host.set_command_enabled(command::programmer_test, false);
    return false;
}

bool Link::detect_programmer(core::UserHost& host, std::optional<std::uint16_t> preferred_base)
{
    // 0x278 first: it decides when a board answers on both.
    std::array<std::uint16_t, 3> bases{};
    std::size_t count = 0;
    if (preferred_base)
        bases[count++] = *preferred_base;
    for (const std::uint16_t standard : {first_base, second_base})
        if (standard != preferred_base)
            bases[count++] = standard;

    detection_ = {};
    bool found = false;
    for (std::size_t i = 0; i < count && !found; ++i) {
        if (std::string why = io_.PortReachProblem(bases[i]); !why.empty()) {
            detection_.unreachable.push_back({.base = bases[i], .why = std::move(why)});
            continue;
        }
        detection_.searched.push_back(bases[i]);
        found = probe_port(bases[i], host);
    }
    // A user who named a card keeps it for the printer-port tests when
    // nothing answers there; otherwise the last probed base stays, or the
    // second standard one when none could be probed.
    if (!found && preferred_base)
        set_port_base(*preferred_base);
    else if (detection_.searched.empty())
        set_port_base(second_base);
    if (detection_.searched.empty()) {
        // What a failed probe leaves: the printer-port tests are what is left to try.
        host.set_command_enabled(command::printer_test, true);
        host.set_command_enabled(command::programmer_test, false);
    }

    host.beep(found ? core::Sound::Information : core::Sound::Error);
    host.set_command_enabled(command::operations, found);
    for (const std::string_view button : command::toolbar)
        host.set_command_enabled(button, found);
    return found;
}

// All clock lines low first, with the data lines released: a 2716 or 2732
// is still enabled by its read pattern here.
void Link::link_idle(core::UserHost& host)
{
    write_data_lines(0x00);
    settle_wait();
    data_drive(false);
    control_reset(0);
    load_data(0x00);
    load_high(0x43);
    set_low(0x00);
    counter_reset();
    data_drive(false);
    host.set_gauge(0);
}

bool Link::Einstellungen1Click(core::OperationState& operation, core::UserHost& host,
                               std::optional<std::uint16_t> preferred_base)
{
    if (!operation.is_idle())
        return false;
    detect_programmer(host, preferred_base);
    return true;
}

}  // namespace brennix::link
