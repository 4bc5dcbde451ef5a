/*
 * Programs a span of chip addresses and reads each written byte back, using the image or one byte
 * the user typed. program_chip and program_range check the type and the range, then hand a Range
 * to run, which sets up the counter and walks the addresses. An EPROM byte goes to the port if it
 * can program it by itself, and its answer is collected later; otherwise program_eprom_byte or
 * write_eeprom_byte does the work and a mismatch goes to verify. The latch shadows in ctx_.state
 * and the timing in pulses_ are shared along the way. Both entry points leave the link idle on
 * every return.
 */
#include "ops/ChipProgrammer.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <deque>
#include <limits>

#include "ops/AddressRules.h"
#include "ops/ProgrammingModes.h"
#include "ops/StatusMessages.h"

namespace brennix::ops {

namespace {

// Settling counts of the programming algorithms, on top of the link's own.
constexpr std::int32_t drive_settle = 128;
// Wait between the verify word and shifting the chip's byte in, four times as long as
// drive_settle.
constexpr std::int32_t verify_settle = 512;
constexpr std::uint32_t setup_wait_ms = 6;
constexpr std::uint32_t eeprom_read_wait_ms = 3;
// Bytes a port that programs them itself is given before the host takes
// the oldest answer: enough to cover the line's latency several times.
constexpr std::size_t bytes_ahead = 4;

}  // namespace

// The format is translated, so a translation must keep the three conversions in this order:
// address, chip byte, image byte. Text beyond 119 characters is cut off by snprintf.
std::string verify_error_text(std::int32_t address, std::uint8_t chip_byte, std::uint8_t image_byte)
{
    char text[120];
    const std::string format = core::tr("EPROMFEHLER AN ADR. %06X\r\nEE-, EPROMDATEN         : $%02X\r\n"
                                        "IM SPEICHER                   : $%02X");
    std::snprintf(text, sizeof text, format.c_str(), static_cast<unsigned>(address), chip_byte, image_byte);
    return text;
}

// Strips blanks, then one sign, then one prefix, and what remains must be digits only. " -$1F "
// gives -31, while "$-1F", "+ 5" and a lone "$" give nullopt.
std::optional<std::int64_t> parse_number(std::string_view text)
{
    // isspace is undefined for negative values, which a plain char such as an umlaut byte can
    // have, hence the cast.
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
        text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.remove_suffix(1);
    bool negative = false;
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    int base = 10;
    if (text.starts_with('$')) {
        base = 16;
        text.remove_prefix(1);
    } else if (text.starts_with("0x") || text.starts_with("0X")) {
        base = 16;
        text.remove_prefix(2);
    }
    if (text.empty())
        return std::nullopt;
    // Unsigned, so from_chars accepts no second minus sign and reports 4294967296 as out of range
    // instead of wrapping.
    std::uint32_t magnitude = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), magnitude, base);
    if (ec != std::errc{} || end != text.data() + text.size())
        return std::nullopt;
    // Negated in 64 bits, so -4294967295 is still exact here and is turned down by the range test
    // rather than wrapping to 1.
    const std::int64_t value = negative ? -std::int64_t{magnitude} : std::int64_t{magnitude};
    if (value < std::numeric_limits<std::int32_t>::min() ||
        value > std::numeric_limits<std::uint32_t>::max())
        return std::nullopt;
    return value;
}

ChipProgrammer::ChipProgrammer(OperationContext ctx, ChipScan& scan) : ctx_(ctx), scan_(scan) {}

// Shows the box and beeps for errors only. The result is false in both cases; the callers here
// ignore it and return their own reason.
bool ChipProgrammer::refuse(core::BoxKind kind, std::string_view text)
{
    if (kind == core::BoxKind::Error)
        ctx_.host.beep(core::Sound::Error);
    ctx_.host.message_box(kind, core::tr(text), core::Buttons::Ok);
    return false;
}

std::optional<ChipProgrammer::Range> ChipProgrammer::whole_chip()
{
    const std::uint8_t t = ctx_.state.type_index;
    if (!image_holds_chip(ctx_.state.offset, t)) {
        refuse(core::BoxKind::Warning, outside_image_text);
        return std::nullopt;
    }
    // Without a value, run takes each byte from the image.
    return Range{.start = 0, .end = devices::chip_last_address(t), .value = std::nullopt};
}

// Sets cancelled only when an input box is dismissed. A refused entry leaves it as the caller set
// it, which is how program_chip tells Cancelled from Failed.
std::optional<ChipProgrammer::Range> ChipProgrammer::ask_single_byte(bool& cancelled)
{
    show_status(ctx_.host, status::programming);
    const std::int32_t last = devices::chip_last_address(ctx_.state.type_index);

    const auto address_text = ctx_.host.input_box(core::tr(address_caption), core::tr("Adresse"), "0");
    if (!address_text) {
        cancelled = true;
        return std::nullopt;
    }
    const auto address = parse_number(*address_text);
    // Tested on the 64-bit number before it is narrowed: 4294967295 is refused here, where a cast
    // first would have made it -1. The last address itself is allowed.
    if (!address || *address < 0 || *address > last) {
        refuse(core::BoxKind::Error, core::tr("UNGÜLTIGE ADRESSE: {1}\rNUR 0 BIS {2} (DEZIMAL), DAHER ABBRUCH.",
                                              {*address_text, std::to_string(last)}));
        return std::nullopt;
    }
    const auto start = static_cast<std::int32_t>(*address);
    // The entered byte goes into the image too, so the grid shows what the chip holds.
    if (!image_holds(ctx_.state.offset, start)) {
        refuse(core::BoxKind::Warning, outside_image_text);
        return std::nullopt;
    }

    const auto value_text = ctx_.host.input_box(core::tr(value_caption), core::tr("nur 0-255"), "0");
    if (!value_text) {
        cancelled = true;
        return std::nullopt;
    }
    const auto value = parse_number(*value_text);
    // The range must be tested before the cast below, which would turn 256 into 0.
    if (!value || *value < 0 || *value > 255) {
        refuse(core::BoxKind::Error,
               core::tr("UNGÜLTIGER WERT: {1}\rNUR 0 BIS 255 (DEZIMAL), DAHER ABBRUCH.", {*value_text}));
        return std::nullopt;
    }
    return Range{.start = start, .end = start, .value = static_cast<std::uint8_t>(*value)};
}

// Looks only at the type and sends nothing over the link, so it can run before a chip is inserted.
// A refusal has already shown its box when this returns.
std::optional<Refusal> ChipProgrammer::type_refusal()
{
    const std::uint8_t t = ctx_.state.type_index;
    if (!whole_chip_reachable(t)) {
        refuse(core::BoxKind::Error, unreachable_text);
        return Refusal::Unreachable;
    }
    if (!has_write_cycle(t)) {
        refuse(core::BoxKind::Error, no_write_cycle_text);
        return Refusal::NoWriteCycle;
    }
    return std::nullopt;
}

// Leaves the link alone. The programming calls repeat these tests themselves and do not rely on
// this one having been asked.
std::optional<Refusal> ChipProgrammer::refusal(bool single)
{
    if (const auto why = type_refusal())
        return why;
    // A single byte's place is known only once its address is entered.
    if (!single && !image_holds_chip(ctx_.state.offset, ctx_.state.type_index)) {
        refuse(core::BoxKind::Warning, outside_image_text);
        return Refusal::OutsideImage;
    }
    return std::nullopt;
}

ProgramResult ChipProgrammer::program_chip(bool single)
{
    if (type_refusal()) {
        ctx_.link.link_idle(ctx_.host);
        return ProgramResult::Refused;
    }
    bool cancelled = false;
    // The range is settled before the blank test, so a cancel or a bad entry ends the action
    // before the whole chip is read.
    const std::optional<Range> range = single ? ask_single_byte(cancelled) : whole_chip();
    if (!range) {
        ctx_.link.link_idle(ctx_.host);
        return cancelled ? ProgramResult::Cancelled : ProgramResult::Failed;
    }

    bool blank = true;
    if (blank_test_first) {
        show_status(ctx_.host, status::blank_test);
        blank = scan_.scan_chip(ScanKind::BlankTest);
    }
    // A single byte is written whatever the blank test found.
    if (!single && !blank) {
        ctx_.link.link_idle(ctx_.host);
        return ProgramResult::Failed;
    }
    // Stored only after both prompts and the blank test, so a cancelled entry leaves the image
    // unchanged. run writes range->value itself and does not read it back from the image.
    if (range->value)
        ctx_.image.put_image_byte(range->start, *range->value);
    return run(*range);
}

ProgramResult ChipProgrammer::program_range(std::int32_t start, std::int32_t end)
{
    const std::int32_t last = devices::chip_last_address(ctx_.state.type_index);
    if (type_refusal()) {
        ctx_.link.link_idle(ctx_.host);
        return ProgramResult::Refused;
    }
    // The end is inclusive, so start equal to end programs one byte. A bad range gets no box, only
    // the Failed result.
    if (start < 0 || start > end || end > last) {
        ctx_.link.link_idle(ctx_.host);
        return ProgramResult::Failed;
    }
    if (!image_holds(ctx_.state.offset, start) || !image_holds(ctx_.state.offset, end)) {
        refuse(core::BoxKind::Warning, outside_image_text);
        ctx_.link.link_idle(ctx_.host);
        return ProgramResult::Failed;
    }
    return run(Range{.start = start, .end = end, .value = std::nullopt});
}

// A run that meets a mismatch returns Failed even if the user chose to go on; going on only lets
// the remaining addresses be programmed.
ProgramResult ChipProgrammer::run(const Range& range)
{
    auto& link = ctx_.link;
    const std::uint8_t t = ctx_.state.type_index;
    pulses_ = {};
    set_up(range.start);

    const auto [ih, il] = devices::device_row(t).idle_ctl;
    bool result = true;
    bool stop = false;
    int shown = -1;
    std::int32_t address = range.start;
    const auto progress = [&](std::int32_t a) {
        // This looks at the end address, not at the length: a range ending at 100 or below never
        // moves the gauge, but a single byte at 5000 does.
        if (range.end > 100) {
            if (const int p = progress_of(a, range.end); p != shown) {
                ctx_.host.set_gauge(p);
                shown = p;
            }
        }
    };
    // Bytes the port programs itself, their answers still on the way.
    struct Ahead {
        std::int32_t address;
        std::uint8_t byte;
        // The shadows as they stood once this byte was handed over, needed to step back to it if
        // it fails.
        std::array<std::uint8_t, 3> addr_shadow;
        std::uint8_t data_shadow;
        bool data_force;
    };
    std::deque<Ahead> ahead;
    // Takes answers until `keep` are left. The port drops everything after
    // a byte that failed; the run goes on from that byte once the user has
    // decided, as on any port. Answers whether it did.
    const auto settle = [&](std::size_t keep) {
        // With keep at 4, the fifth queued byte makes this take one answer. A reported failure is
        // taken up at once, however few bytes are waiting, and keep 0 empties the queue.
        while (ahead.size() > keep || (!ahead.empty() && link.program_failed())) {
            const Ahead a = ahead.front();
            ahead.pop_front();
            const link::Link::ProgramAnswer answer = link.take_program_answer();
            // Attempt 0 marks the byte that failed. For the others the gauge moves now, when the
            // answer arrives, not when the byte was handed over.
            if (answer.attempt != 0) {
                progress(a.address);
                continue;
            }
            ahead.clear();
            link.resync();
            // Later bytes have already changed the shadows, but the port dropped their words. The
            // shadows must match the failed byte again, or the single step to the next address
            // would start from the wrong place.
            ctx_.state.addr_shadow = a.addr_shadow;
            ctx_.state.data_shadow = a.data_shadow;
            ctx_.state.data_force = a.data_force;
            result = false;
            if (!verify(a.address, answer.value, a.byte)) {
                stop = true;
            } else {
                // Both were done when the byte was handed over and were dropped along with what
                // followed it, so they are repeated before going on.
                link.set_program_idle(a.address);
                scan_.keep_alive(a.address);
                // If 0x10 to 0x14 are queued and 0x11 fails, the entries for 0x12 to 0x14 are
                // discarded and the run resumes at 0x12.
                address = a.address + 1;
            }
            return true;
        }
        return false;
    };
    // Goes round again only when the answers collected after the last address reveal a failure
    // that moved the address back.
    for (;;) {
        while (address <= range.end && !stop) {
            // Leaves the inner loop only; answers still on the way are collected below before the
            // link is resynchronised.
            if (ctx_.op.aborting()) {
                result = false;
                stop = true;
                break;
            }
            // The set-up already brought the counter to the first address.
            if (address > range.start)
                link.step_address(address, link::step_mode::one);
            link.set_control(address, ih, il);
            const std::uint8_t d = range.value ? *range.value : ctx_.image.get_image_byte(address);
            link.set_data(d);
            // False from program_ahead means the port did not take the byte, and the host programs
            // it further down.
            if (is_eprom(t) && program_ahead(address, d)) {
                ahead.push_back({.address = address, .byte = d, .addr_shadow = ctx_.state.addr_shadow,
                                 .data_shadow = ctx_.state.data_shadow, .data_force = ctx_.state.data_force});
                link.set_program_idle(address);
                scan_.keep_alive(address);
                ++address;
                // The result is not needed: a failure has already changed address or stop, and the
                // loop condition tests both.
                settle(bytes_ahead);
                continue;
            }
            // A byte before this one failed: what followed it was dropped.
            if (settle(0))
                continue;
            const std::uint8_t v =
                is_eprom(t) ? program_eprom_byte(address, d) : write_eeprom_byte(address, d);
            if (v == d) {
                progress(address);
            } else {
                result = false;
                // The queue is empty at this point, so after this break the settle below returns
                // false and the outer loop ends as well.
                if (!verify(address, v, d))
                    break;
            }
            link.set_program_idle(address);
            scan_.keep_alive(address);
            ++address;
        }
        // Up to four bytes may still be unanswered when the address passes the end, and a run must
        // not report success before they are in.
        if (!settle(0) || stop)
            break;
    }
    link.resync();

    link.link_idle(ctx_.host);
    return result ? ProgramResult::Verified : ProgramResult::Failed;
}

// The byte's accesses for each outcome the port asks about, made by
// program_eprom_byte itself: the port hands the byte on only where they
// are what it runs.
bool ChipProgrammer::program_ahead(std::int32_t address, std::uint8_t d)
{
    auto& link = ctx_.link;
    const std::uint8_t t = ctx_.state.type_index;
    const auto& row = devices::device_row(t);
    const ProgrammingMode& mode = programming_modes[ctx_.state.mode];
    // The words, settle counts and limits given below must stay the same as those
    // program_eprom_byte uses, including the word that ends the over-program pulse. Change them in
    // both places.
    const auto word = [&](std::uint8_t h, std::uint8_t l) { return link::control_word(t, address, h, l); };
    const link::Link::ByteProgram p{
        .idle = word(row.idle_ctl[0], row.idle_ctl[1]),
        .program = word(row.program_ctl[0], row.program_ctl[1]),
        .verify = word(row.verify_ctl[0], row.verify_ctl[1]),
        .over_end = word(static_cast<std::uint8_t>(row.idle_ctl[0] | 0x03),
                         static_cast<std::uint8_t>(row.idle_ctl[1] & 0x0F)),
        .byte = d,
        .pulse = std::chrono::milliseconds(mode.pulse_ms),
        .over = std::chrono::milliseconds(mode.overprogram_ms),
        .attempts = mode.max_attempts,
        .over_below = mode.overprogram_below,
        .drive_settle = drive_settle,
        .verify_settle = verify_settle};
    if (link.begin_program_byte(p) == port::PortBackend::ByteProgramming::Unavailable)
        return false;
    // The calls below go through note although they only describe the byte to the port, so the
    // timing is put back afterwards.
    const PulseTiming kept = pulses_;
    while (link.next_outcome() != link::Link::no_outcome) {
        program_eprom_byte(address, d);
        link.end_outcome();
    }
    pulses_ = kept;
    // True means the byte is on its way and run must queue an entry for its answer.
    return link.end_program_byte();
}

// Keeps the maximum shifting time and counts late pulses; run clears both at its start.
void ChipProgrammer::note(const link::LatchedWord& pulse_end)
{
    // Read after the pulse, never inside one.
    pulses_.longest_shifting = std::max(pulses_.longest_shifting, pulse_end.shifting);
    pulses_.late += pulse_end.late ? 1 : 0;
}

// Compares nothing: it is called after a mismatch and decides what follows. True goes on with the
// next address, false ends the run. An observer replaces the box entirely.
bool ChipProgrammer::verify(std::int32_t address, std::uint8_t v, std::uint8_t d)
{
    if (mismatch_observer)
        return mismatch_observer(address, v, d);
    return ctx_.host.message_box(core::BoxKind::Error, verify_error_text(address, v, d),
                                 core::Buttons::OkCancel) == core::Answer::Ok;
}

void ChipProgrammer::set_up(std::int32_t start)
{
    auto& link = ctx_.link;
    const auto [ih, il] = devices::device_row(ctx_.state.type_index).idle_ctl;
    show_status(ctx_.host, status::programming);
    link.counter_reset();
    link.control_reset(0);
    link.counter_reset();
    // Matches the counter, which has just been reset, so that later steps are worked out from
    // address 0.
    ctx_.state.addr_shadow = {0, 0, 0};
    // The idle word goes out first with its two low bits raised, /CE and /OE high, and then as the
    // type defines it.
    link.set_control(start, ih | 0x03, il);
    link.set_control(start, ih, il);
    ctx_.clock.sleep_ms(setup_wait_ms);
    // From 0 there is nothing to walk. Otherwise the counter is brought to the start here, which
    // is why run does not step for its first byte.
    if (start > 0)
        link.step_address(start, link::step_mode::walk_from_zero);
}

// Pulses and reads back until the byte matches or the attempts run out. The last byte read is
// returned either way, and the caller compares it.
std::uint8_t ChipProgrammer::program_eprom_byte(std::int32_t address, std::uint8_t d)
{
    auto& link = ctx_.link;
    const auto& row = devices::device_row(ctx_.state.type_index);
    const auto [ph, pl] = row.program_ctl;
    const auto [ih, il] = row.idle_ctl;
    const auto [vh, vl] = row.verify_ctl;
    const ProgrammingMode& mode = programming_modes[ctx_.state.mode];

    link.data_drive(true);
    link.delay_loop(drive_settle);
    std::uint8_t v = 0;
    for (int n = 1; n <= mode.max_attempts; ++n) {
        // The verify word leaves the chip driving the data lines; the latch
        // may only drive them again once the chip's outputs are off.
        if (n > 1)
            link.set_control(address, ih, il);
        link.data_drive(true);
        link.delay_loop(drive_settle);
        // A 0xFF byte has no bit to program, so it gets no pulse of either kind.
        if (d != 0xFF)
            note(link.latch_control_after(link.latch_control(address, ph, pl),
                                          std::chrono::milliseconds(mode.pulse_ms), address, ih, il));
        // The latch must let go of the data lines before the verify word turns the chip's outputs
        // on, or both would drive them.
        link.data_drive(false);
        link.delay_loop(drive_settle);
        link.set_control(address, vh, vl);
        link.delay_loop(verify_settle);
        v = link.shift_in_byte();
        // n starts at 1, so a limit of 1 or less gives no over-program pulse. With a limit of 25,
        // a byte that matches on the third pulse gets one and a byte that matches on the 25th does
        // not. The byte is not read again after this pulse.
        if (v == d && d != 0xFF && n < mode.overprogram_below) {
            // The chip is still driving the lines after the verify, so its outputs go off before
            // the latch drives them.
            link.set_control(address, ih, il);
            link.data_drive(true);
            link.delay_loop(drive_settle);
            // Ended with /CE and /OE high, and the programming voltage off pin 1 and off every level.
            note(link.latch_control_after(link.latch_control(address, ph, pl),
                                          std::chrono::milliseconds(mode.overprogram_ms), address,
                                          ih | 0x03, il & 0x0F));
            link.data_drive(false);
            link.delay_loop(drive_settle);
        }
        if (v == d)
            return v;
    }
    // A wanted 0xFF over a chip byte of 0x7F ends here: each attempt only reads 0x7F again, and
    // the caller sees the mismatch.
    return v;
}

// Makes a single write without retries and returns what the chip holds afterwards, or at once if
// it already held d.
std::uint8_t ChipProgrammer::write_eeprom_byte(std::int32_t address, std::uint8_t d)
{
    auto& link = ctx_.link;
    const auto& row = devices::device_row(ctx_.state.type_index);
    const auto [ph, pl] = row.program_ctl;
    const auto [ih, il] = row.idle_ctl;
    const auto [rh, rl] = row.read_ctl;

    // Erased is no state of these cells: 0xFF has to be written like any
    // other value. A cell that already holds the byte is left alone, since
    // every write cycle wears the chip.
    if (const std::uint8_t held = link.read_byte(address); held == d)
        return held;
    link.data_drive(true);
    link.delay_loop(drive_settle);
    link.set_control(address, ih, il);
    // The inner call is evaluated first and puts out the program word; the outer one ends the
    // pulse with the idle word.
    note(link.latch_control_after(
        link.latch_control(address, ph, pl),
        std::chrono::milliseconds(programming_modes[ctx_.state.mode].pulse_ms), address, ih, il));
    link.data_drive(false);
    // The read word is reached in three steps with a settling wait between them. If rh were 0x10,
    // the high parts would be 0x13, 0x12 and 0x10, so bit 0 drops before bit 1.
    link.set_control(address, rh | 0x03, rl);
    link.delay_loop(drive_settle);
    link.set_control(address, rh | 0x02, rl);
    link.delay_loop(drive_settle);
    link.set_control(address, rh, rl);
    // The chip times its own write cycle; read back only once it is over.
    ctx_.clock.sleep_ms(eeprom_read_wait_ms);
    link.strobe();
    return link.shift_in_byte();
}

}  // namespace brennix::ops
