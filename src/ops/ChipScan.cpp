#include "ops/ChipScan.h"

#include <algorithm>
#include <cstdio>

#include "ops/AddressRules.h"

namespace brennix::ops {

std::string compare_error_text(std::int32_t address, std::uint8_t chip_byte)
{
    char text[80];
    const std::string format = core::tr("EPROMFEHLER AN ADR. %06X\rEE-, EPROMDATEN         : %02X");
    std::snprintf(text, sizeof text, format.c_str(), static_cast<unsigned>(address), chip_byte);
    return text;
}

ChipScan::ChipScan(OperationContext ctx) : ctx_(ctx) {}

std::optional<ScanResult> ChipScan::refusal(bool uses_image)
{
    const std::uint8_t t = ctx_.state.type_index;
    if (uses_image && !image_holds_chip(ctx_.state.offset, t)) {
        ctx_.host.message_box(core::BoxKind::Warning, core::tr(outside_image_text), core::Buttons::Ok);
        return ScanResult::OutsideImage;
    }
    if (!whole_chip_reachable(t)) {
        ctx_.host.beep(core::Sound::Error);
        ctx_.host.message_box(core::BoxKind::Error, core::tr(unreachable_text), core::Buttons::Ok);
        return ScanResult::Unreachable;
    }
    return std::nullopt;
}

ScanResult ChipScan::walk(ScanKind kind, bool uses_image)
{
    auto& link = ctx_.link;
    link.control_reset(0);
    link.set_read_idle(0);
    link.strobe();
    ctx_.clock.sleep_ms(1);
    link.counter_reset();
    const std::int32_t last = devices::chip_last_address(ctx_.state.type_index);
    ctx_.state.addr_shadow = {0, 0, 0};

    if (const auto refused = refusal(uses_image)) {
        link.link_idle(ctx_.host);
        return *refused;
    }

    bool result = true;
    if (link.reads_ahead()) {
        result = walk_ahead(kind, last);
        link.link_idle(ctx_.host);
        return result ? ScanResult::Passed : ScanResult::Failed;
    }
    int shown = -1;
    for (std::int32_t address = 0; address <= last; ++address) {
        if (ctx_.op.aborting())
            break;
        if (address > 0)
            link.step_address(address, link::step_mode::one);
        const std::uint8_t b = link.read_byte(address);
        if (!examine(kind, address, b, result))
            break;
        // The gauge ignores a value it already shows; the host need not hear it.
        if (const int p = progress_of(address, last); p != shown) {
            ctx_.host.set_gauge(p);
            shown = p;
        }
        keep_alive(address);
    }

    link.link_idle(ctx_.host);
    return result ? ScanResult::Passed : ScanResult::Failed;
}

// The same accesses in the same order as walk's loop, with the chip bytes
// asked for up to `ahead` addresses before they are looked at: the board
// sees the same line sequence, and the host waits for no answer but where
// it ran out of bytes. An end before the last address (a failed test, a
// cancelled compare, an abort) has read a few bytes beyond it, which
// changes nothing on a chip. The keep-alive rewrites the data and control
// registers where walk does; reading the status register there would be
// a round trip for a value that writes nowhere.
bool ChipScan::walk_ahead(ScanKind kind, std::int32_t last)
{
    constexpr std::int32_t ahead = 64;
    constexpr std::int32_t run = 32;  // divides 1 KB: a run stays in its page
    auto& link = ctx_.link;
    bool result = true;
    int shown = -1;
    std::int32_t asked = 0;
    std::int32_t address = 0;
    for (; address <= last; ++address) {
        if (ctx_.op.aborting())
            break;
        while (asked <= last && asked < address + ahead) {
            const std::int32_t n = std::min(run - asked % run, last - asked + 1);
            link.request_bytes(asked, n, asked > 0, 0x0F, 8);
            asked += n;
        }
        const std::uint8_t b = link.take_byte();
        if (!examine(kind, address, b, result)) {
            ++address;
            break;
        }
        if (const int p = progress_of(address, last); p != shown) {
            ctx_.host.set_gauge(p);
            shown = p;
        }
        if ((address & 0x0F) == 8)
            ctx_.host.process_events();
    }
    for (; address < asked; ++address)
        link.take_byte();
    return result;
}

bool ChipScan::examine(ScanKind kind, std::int32_t address, std::uint8_t b, bool& result)
{
    switch (kind) {
    case ScanKind::Read:
        ctx_.image.put_image_byte(address, b);
        return true;
    case ScanKind::BlankTest:
        if (b == 0xFF)
            return true;
        result = false;
        return false;
    case ScanKind::Compare: {
        if (ctx_.image.image_byte_equals(address, b))
            return true;
        // Stays false even if the user or observer chooses to go on.
        result = false;
        if (mismatch_observer)
            return mismatch_observer(address, b, ctx_.image.get_image_byte(address));
        return ctx_.host.message_box(core::BoxKind::Error, compare_error_text(address, b),
                                     core::Buttons::OkCancel) == core::Answer::Ok;
    }
    case ScanKind::Checksum:
        checksum_total += b;
        return true;
    case ScanKind::BitTest:
        // Image 0x0F passes on chip 0x3F, but fails on 0xF7, whose bit 3 is already 0.
        if (bits_programmable(b, ctx_.image.get_image_byte(address)))
            return true;
        result = false;
        return false;
    }
    return false;
}

void ChipScan::keep_alive(std::int32_t address)
{
    // True once in 16 addresses: 8, 24, 40 and so on.
    if ((address & 0x0F) == 8)
        process_events_keeping_lines();
}

// Where the port reads ahead (the USB bridge) the status register is left
// alone: its read would be a round trip for a value that writes nowhere.
void ChipScan::process_events_keeping_lines()
{
    auto& link = ctx_.link;
    const auto& s = ctx_.state;
    const bool status = !link.reads_ahead();
    const std::uint8_t data = link.port_read(s.port_data);
    const std::uint8_t status_value = status ? link.port_read(s.port_status) : 0;
    const std::uint8_t control = link.port_read(s.port_control);
    ctx_.host.process_events();
    link.port_write(s.port_data, data);
    if (status)
        link.port_write(s.port_status, status_value);
    link.port_write(s.port_control, control);
}

}  // namespace brennix::ops
