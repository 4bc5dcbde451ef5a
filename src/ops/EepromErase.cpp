#include "ops/EepromErase.h"

#include "ops/StatusMessages.h"

namespace brennix::ops {

EepromErase::EepromErase(OperationContext ctx, ChipScan& scan) : ctx_(ctx), scan_(scan) {}

EraseResult EepromErase::erase_28xx()
{
    auto& link = ctx_.link;
    show_status(ctx_.host, status::erasing);
    link.set_data(0xFF);
    link.data_drive(true);
    ctx_.clock.sleep_ms(1);
    // Each word stands its time from its strobe to the next one's, so the
    // erase pulse is as long on the chip as asked, whatever the port.
    link::LatchedWord standing{};
    std::uint32_t stands_ms = 0;
    for (std::size_t i = 0; i < erase_28xx_steps.size(); ++i) {
        const EraseStep& step = erase_28xx_steps[i];
        standing = i == 0 ? link.latch_control(0, step.high_ctl, step.low_ctl)
                          : link.latch_control_after(standing, std::chrono::milliseconds(stands_ms),
                                                     0, step.high_ctl, step.low_ctl);
        stands_ms = erase_wait_ms(step.wait, ctx_.state.type_index);
    }
    link.data_drive(false);

    // The chip gives no sign of the erase: only reading it back tells.
    EraseResult result = EraseResult::Erased;
    switch (scan_.scan_erased()) {
    case ScanResult::Passed:
        // An abort ends the read-back early, and bytes not read prove nothing.
        result = ctx_.op.aborting() ? EraseResult::Aborted : prove_chip_present();
        break;
    case ScanResult::Failed:
    case ScanResult::OutsideImage:
    case ScanResult::Unreachable:
        result = EraseResult::NotBlank;
        break;
    }
    report(result, eeprom_silent_text);
    return result;
}

EraseResult EepromErase::prove_chip_present()
{
    // An empty socket reads 0xFF just as an erased chip does. Writing 0xFF
    // to a byte that reads 0xFF changes nothing, and while the chip times
    // that write its DQ7 reads the complement, 0: an answer only a chip gives.
    start_write_at_zero(0xFF);
    EraseResult result = poll_dq7(write_poll_limit, false);
    if (result == EraseResult::NotStarted)
        result = prove_by_written_byte();
    ctx_.link.link_idle(ctx_.host);
    return result;
}

EraseResult EepromErase::poll_dq7(core::Clock::Duration limit, bool user_may_stop)
{
    auto& link = ctx_.link;
    const auto deadline = ctx_.clock.now() + limit;
    link.strobe();
    std::uint8_t v = link.shift_in_byte();
    if ((v & 0x80) != 0)
        return EraseResult::NotStarted;
    while ((v & 0x80) == 0) {
        if (user_may_stop && ctx_.op.aborting())
            return EraseResult::Aborted;
        if (ctx_.clock.now() >= deadline)
            return EraseResult::Unfinished;
        link.strobe();
        v = link.shift_in_byte();
        if (user_may_stop)
            scan_.process_events_keeping_lines();
    }
    return v == 0xFF ? EraseResult::Erased : EraseResult::NotBlank;
}

EraseResult EepromErase::prove_by_written_byte()
{
    // DQ7 was already 1 at the first look: no chip, or one whose write cycle
    // was over before the look came, as on a port where every access is a
    // round trip. A 0x00 that reads back can only come from a chip; writing
    // 0xFF over it leaves the byte erased again.
    const std::uint8_t written = write_and_read_back(0x00);
    if (written == 0xFF)
        return EraseResult::NotStarted;
    const std::uint8_t restored = write_and_read_back(0xFF);
    return written == 0x00 && restored == 0xFF ? EraseResult::Erased : EraseResult::NotBlank;
}

void EepromErase::start_write_at_zero(std::uint8_t d)
{
    auto& link = ctx_.link;
    const auto& row = devices::device_row(ctx_.state.type_index);
    const auto [ih, il] = row.idle_ctl;
    const auto [ph, pl] = row.program_ctl;
    const auto [rh, rl] = row.read_ctl;
    link.counter_reset();
    link.control_reset(0);
    ctx_.state.addr_shadow = {0, 0, 0};
    link.set_control(0, ih, il);
    link.set_data(d);
    link.data_drive(true);
    link.set_control(0, ph, pl);
    link.set_control(0, ih, il);
    // Released before the chip is enabled to drive the lines.
    link.data_drive(false);
    link.set_control(0, rh | 0x03, rl);
    link.set_control(0, rh, rl);
}

std::uint8_t EepromErase::write_and_read_back(std::uint8_t d)
{
    auto& link = ctx_.link;
    // The next write's reset takes the chip off the lines again.
    start_write_at_zero(d);
    ctx_.clock.sleep_until(ctx_.clock.now() + write_poll_limit);
    link.strobe();
    return link.shift_in_byte();
}

void EepromErase::report(EraseResult result, std::string_view not_started_text)
{
    switch (result) {
    case EraseResult::Erased:
        show_status(ctx_.host, status::erased);
        break;
    case EraseResult::NotBlank:
        show_status(ctx_.host, status::not_blank);
        break;
    case EraseResult::NotStarted:
    case EraseResult::Unfinished:
        ctx_.link.link_idle(ctx_.host);
        show_status(ctx_.host, status::not_blank);
        ctx_.host.message_box(core::BoxKind::Error,
                              core::tr(result == EraseResult::NotStarted ? not_started_text
                                                                         : erase_unfinished_text),
                              core::Buttons::Ok);
        break;
    case EraseResult::Aborted:
        ctx_.link.link_idle(ctx_.host);
        show_status(ctx_.host, status::aborted);
        break;
    }
}

void EepromErase::position_counter(std::int32_t address)
{
    auto& link = ctx_.link;
    link.counter_reset();
    link.control_reset(0);
    link.step_address(address, link::step_mode::walk_from_zero);
}

void EepromErase::write_cycle(const CommandCycle& cycle)
{
    auto& link = ctx_.link;
    link.set_data(cycle.value);
    link.set_control(cycle.address, 0x02, 0x02);
    link.set_control(cycle.address, 0x82, cycle.closing_low_ctl);
}

EraseResult EepromErase::erase_29xx()
{
    auto& link = ctx_.link;
    show_status(ctx_.host, status::erasing);
    link.counter_reset();
    link.control_reset(0);
    ctx_.clock.sleep_ms(1);
    link.set_data(0xFF);
    link.data_drive(true);
    link.step_address(0x5555, link::step_mode::walk_from_zero);
    link.set_control(0x5555, 0x83, 0x02);
    ctx_.clock.sleep_ms(10);

    std::int32_t at = 0x5555;
    for (const auto& cycle : chip_erase_cycles) {
        if (cycle.address != at) {
            position_counter(cycle.address);
            at = cycle.address;
        }
        write_cycle(cycle);
    }

    position_counter(0);
    // Release the data lines before the chip is enabled to drive them.
    link.data_drive(false);
    link.set_control(0, 0x80, 0x02);

    // While erasing, DQ7 reads the complement of the erased 1. The erase
    // takes milliseconds and the first poll comes well within one, so a
    // first read with DQ7 set means the chip never started: an empty socket
    // or a command it did not take would otherwise pass as erased.
    const EraseResult result = poll_dq7(data_poll_limit, true);
    link.set_control(0, 0x83, 0x00);

    report(result, erase_not_started_text);
    return result;
}

}  // namespace brennix::ops
