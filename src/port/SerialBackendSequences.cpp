#include "port/SerialBackend.h"

#include <algorithm>
#include <stdexcept>

extern "C" {
#include "protocol.h"
}

// The link's sequences as the bridge runs them, and the bytes it programs
// itself: what the firmware would do, worked out from firmware/sequence.h on
// the same register values, to set beside what the link did.
// They run on a record of accesses.
struct seq_context {
    std::uint8_t lines;    // logical, the complement of the data register
    std::uint8_t control;
    std::vector<brennix::port::SerialBackend::Access>* out;
    // A programmed byte's verifies: the one that reads back as written.
    std::uint8_t verified_at = 0;
    std::uint8_t verifies = 0;
    std::uint8_t byte = 0;
};
#define SEQ_PUT(c, v) seq_record_data(c, v)
#define SEQ_LINES(c) ((c)->lines)
#define SEQ_CONTROL(c, v) seq_record_control(c, v)
#define SEQ_CTL(c) ((c)->control)
#define SEQ_BIT(c) seq_record_status(c)
#define SEQ_STAGES(c, mask, high, low) ((void)(c), (void)(mask), (void)(high), (void)(low))
#define SEQ_ANSWER(c, v) ((void)(c), (void)(v))
#define SEQ_PAUSE(c, us) seq_record_time(c, brennix::port::SerialBackend::Access::Kind::Pause, us)
#define SEQ_WAIT(c, us) seq_record_time(c, brennix::port::SerialBackend::Access::Kind::Wait, us)
#define SEQ_VERIFY(c) (seq_shift_in(c), seq_verified(c))
namespace {
using SeqAccess = brennix::port::SerialBackend::Access;
void seq_record_data(seq_context* c, std::uint8_t v)
{
    c->lines = v;
    c->out->push_back({SeqAccess::Kind::Data, static_cast<std::uint8_t>(~v)});
}
void seq_record_control(seq_context* c, std::uint8_t v)
{
    c->control = v;
    c->out->push_back({SeqAccess::Kind::Control, v});
}
std::uint8_t seq_record_status(seq_context* c)
{
    c->out->push_back({SeqAccess::Kind::Status, 0});
    return 0;
}
void seq_record_time(seq_context* c, SeqAccess::Kind kind, std::uint32_t us)
{
    c->out->push_back({kind, 0, us});
}
std::uint8_t seq_verified(seq_context* c)
{
    return ++c->verifies == c->verified_at ? c->byte : static_cast<std::uint8_t>(~c->byte);
}
}  // namespace
#include "sequence.h"

namespace brennix::port {

std::vector<SerialBackend::Access> SerialBackend::bridge_accesses(Sequence kind, const std::uint8_t* args,
                                                                  std::uint8_t data, std::uint8_t control)
{
    std::vector<Access> accesses;
    seq_context c{.lines = static_cast<std::uint8_t>(~data), .control = control, .out = &accesses};
    switch (kind) {
    case Sequence::ShiftOut:
        seq_shift_out(&c, args[0], args[1], args[2]);
        break;
    case Sequence::ShiftPair:
        seq_shift_pair(&c, args[0], args[1], args[2]);
        break;
    case Sequence::ShiftStages:
        seq_shift_stages(&c, args[0], args[1], args[2], args[3]);
        break;
    case Sequence::ShiftIn:
        seq_shift_in(&c);
        break;
    case Sequence::Counter:
        seq_counter_pulse(&c, args[0]);
        break;
    case Sequence::ReadByte:
        seq_read_byte(&c, args);
        break;
    case Sequence::ReadRun:
        seq_read_run(&c, args, static_cast<std::uint16_t>(args[8] | args[9] << 8), args[10], args[11],
                     args[12], args[13]);
        break;
    }
    return accesses;
}

bool SerialBackend::begin_sequence(Sequence kind, const std::uint8_t* args, std::size_t count)
{
    if (fd_ < 0 || health_ != Health::Sound || describing_ || program_failed_ ||
        (hello_.capabilities & BRIDGE_CAP_SEQUENCES) == 0 || count > args_.size())
        return false;
    describing_ = true;
    kind_ = kind;
    args_ = {};
    std::copy_n(args, count, args_.begin());
    bridge_would_ = bridge_accesses(kind, args_.data(), shadow_[0], shadow_[2]);
    if (serial_unknown_) {
        if (bridge_would_ != bridge_accesses(kind, args_.data(), static_cast<std::uint8_t>(shadow_[0] ^ 0x80),
                                             shadow_[2]))
            throw std::logic_error("a sequence that depends on the serial line after a programmed byte");
        // Its data writes set the line.
        serial_unknown_ = std::none_of(bridge_would_.begin(), bridge_would_.end(),
                                       [](const Access& a) { return a.kind == Access::Kind::Data; });
    }
    link_did_.clear();
    return true;
}

// What the link did goes out as one command where the bridge does the
// same; otherwise as it was, which a sequence that reads cannot.
void SerialBackend::end_sequence()
{
    describing_ = false;
    if (link_did_ != bridge_would_) {
        if (kind_ == Sequence::ShiftIn || kind_ == Sequence::ReadByte || kind_ == Sequence::ReadRun)
            throw std::logic_error("the bridge's read sequence differs from the link's");
        for (const Access& a : link_did_)
            put_write(a.kind == Access::Kind::Data ? BRIDGE_WRITE_DATA : BRIDGE_WRITE_CONTROL, a.value);
        return;
    }
    if (wait_queued_)
        wait_queued_ = false;
    else
        maybe_sync();
    // The bridge drops it: a byte programmed before failed.
    if (program_failed_)
        return;
    const auto* a = args_.data();
    switch (kind_) {
    case Sequence::ShiftOut:
        append({BRIDGE_SHIFT_OUT, a[0], a[1], a[2]});
        return;
    case Sequence::ShiftPair:
        append({BRIDGE_SHIFT_PAIR, a[0], a[1], a[2]});
        return;
    case Sequence::ShiftStages:
        append({BRIDGE_SHIFT_STAGES, a[0], a[1], a[2], a[3]});
        return;
    case Sequence::Counter:
        append({BRIDGE_COUNTER, a[0]});
        return;
    case Sequence::ShiftIn:
        append({BRIDGE_SHIFT_IN});
        expected_.push_back({.upto = unconfirmed_, .kind = Expected::Kind::Value, .reg = 0});
        break;
    case Sequence::ReadByte:
        append({BRIDGE_READ_BYTE, a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7]});
        expected_.push_back({.upto = unconfirmed_, .kind = Expected::Kind::Value, .reg = 0});
        break;
    case Sequence::ReadRun:
        append({BRIDGE_READ_RUN, a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8], a[9], a[10], a[11],
                a[12], a[13]});
        for (int i = 0; i < a[10]; ++i)
            expected_.push_back({.upto = unconfirmed_, .kind = Expected::Kind::Value, .reg = 0});
        // Out at once, so that the bridge has it before it runs out of
        // work, however soon the answers before it are taken.
        flush();
        break;
    }
    // Its answer confirms what went before, as a sync read's would.
    next_sync_ = unconfirmed_ + sync_every;
}

std::vector<SerialBackend::Access> SerialBackend::bridge_program_accesses(const std::uint8_t* args, std::uint8_t data,
                                                                          std::uint8_t control,
                                                                          std::uint8_t verified_at,
                                                                          std::uint8_t& data_after,
                                                                          std::uint8_t& control_after)
{
    std::vector<Access> accesses;
    seq_context c{.lines = static_cast<std::uint8_t>(~data), .control = control, .out = &accesses,
                  .verified_at = verified_at, .verifies = 0, .byte = args[8]};
    std::uint8_t v = 0;
    seq_program_byte(&c, args, args + 8, &v);
    data_after = static_cast<std::uint8_t>(~c.lines);
    control_after = c.control;
    return accesses;
}

// Every byte is described for its likeliest outcome, the first attempt;
// a start not seen before also for the outcomes where the byte's course
// changes: the next attempts, the last ones that over-program and the
// first that does not, the last attempt and none. Bytes of one page from
// the same lines share that start.
SerialBackend::ByteProgramming SerialBackend::begin_program_byte(const std::uint8_t* args)
{
    if (fd_ < 0 || health_ != Health::Sound || describing_ || program_failed_ || serial_unknown_ ||
        (hello_.capabilities & BRIDGE_CAP_PROGRAM) == 0)
        return ByteProgramming::Unavailable;
    std::copy_n(args, program_byte_args, program_args_.begin());
    program_entry_ = {shadow_[0], shadow_[2]};
    std::copy_n(args, program_byte_args, program_key_.begin());
    program_key_[8] = args[8] == 0xFF ? 1 : 0;
    program_key_[program_byte_args] = shadow_[0];
    program_key_[program_byte_args + 1] = shadow_[2];
    const std::uint8_t attempts = args[15];
    const std::uint8_t below = args[16];
    outcomes_ = {1};
    const bool known = proven_.contains(program_key_);
    if (!known) {
        for (const int k : {2, 3, below - 1, int{below}, below + 1, int{attempts}})
            if (k >= 1 && k <= attempts && std::find(outcomes_.begin(), outcomes_.end(), k) == outcomes_.end())
                outcomes_.push_back(static_cast<std::uint8_t>(k));
        outcomes_.push_back(0);
    }
    outcome_at_ = 0;
    program_good_ = attempts >= 1;
    verified_end_.reset();
    failed_end_.reset();
    if (known)
        failed_end_ = proven_.at(program_key_).failed;
    return known ? ByteProgramming::Proven : ByteProgramming::Describe;
}

std::uint8_t SerialBackend::next_outcome()
{
    if (outcome_at_ >= outcomes_.size())
        return 0xFF;
    describing_ = true;
    describing_program_ = true;
    status_reads_ = 0;
    link_did_.clear();
    shadow_[0] = program_entry_.data;
    shadow_[2] = program_entry_.control;
    return outcomes_[outcome_at_];
}

void SerialBackend::end_outcome()
{
    describing_ = false;
    describing_program_ = false;
    Ends end{};
    const std::vector<Access> bridge = bridge_program_accesses(
        program_args_.data(), program_entry_.data, program_entry_.control, outcomes_[outcome_at_], end.data,
        end.control);
    if (bridge != link_did_ || end.data != shadow_[0] || end.control != shadow_[2])
        program_good_ = false;
    std::optional<Ends>& kept = outcomes_[outcome_at_] == 0 ? failed_end_ : verified_end_;
    if (!kept)
        kept = end;
    else if (((kept->data ^ end.data) & 0x7F) != 0 || kept->control != end.control)
        program_good_ = false;
    shadow_[0] = program_entry_.data;
    shadow_[2] = program_entry_.control;
    ++outcome_at_;
}

bool SerialBackend::end_program_byte()
{
    if (!program_good_ || outcome_at_ != outcomes_.size() || !verified_end_ || !failed_end_ || program_failed_)
        return false;
    if (program_entry_.data != shadow_[0] || program_entry_.control != shadow_[2])
        return false;
    proven_.insert_or_assign(program_key_, Proven{.verified = *verified_end_, .failed = *failed_end_});
    if (wait_queued_)
        wait_queued_ = false;
    else
        maybe_sync();
    // The window may have brought the answer of a byte before that failed.
    if (program_failed_)
        return false;
    const auto& a = program_args_;
    const auto same_but_byte = [&](const std::array<std::uint8_t, program_byte_args>& b) {
        for (std::size_t i = 0; i < program_byte_args; ++i)
            if (i != 8 && a[i] != b[i])
                return false;
        return true;
    };
    if ((hello_.capabilities & BRIDGE_CAP_PROGRAM_NEXT) != 0 && sent_program_args_ &&
        same_but_byte(*sent_program_args_))
        append({BRIDGE_PROGRAM_NEXT, a[8]});
    else
        append({BRIDGE_PROGRAM_BYTE, a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8], a[9], a[10], a[11],
                a[12], a[13], a[14], a[15], a[16], a[17], a[18]});
    sent_program_args_ = a;
    expected_.push_back({.upto = unconfirmed_, .kind = Expected::Kind::Value, .reg = 0});
    expected_.push_back({.upto = unconfirmed_, .kind = Expected::Kind::Value, .reg = 0, .attempt = true,
                         .failed_data = failed_end_->data, .failed_control = failed_end_->control});
    // The pulses' time on top of the timeout, for the answer behind them.
    const std::uint32_t pulse_us = a[9] | a[10] << 8 | a[11] << 16;
    const std::uint32_t over_us = a[12] | a[13] << 8 | a[14] << 16;
    waits_on_the_way_ += std::chrono::microseconds(std::uint64_t{pulse_us} * a[15] + over_us);
    next_sync_ = unconfirmed_ + sync_every;
    // Out at once: the bridge is busy with it while the host goes on.
    flush();
    shadow_[0] = verified_end_->data;
    shadow_[2] = verified_end_->control;
    serial_unknown_ = true;
    programmed_ahead_ = true;
    return true;
}

// Also the end of a run of bytes programmed ahead: the bridge takes a
// silence after it for one between operations again.
void SerialBackend::resync()
{
    if (!program_failed_ && !programmed_ahead_)
        return;
    if (program_failed_) {
        shadow_[0] = failed_registers_.data;
        shadow_[2] = failed_registers_.control;
        serial_unknown_ = false;
    }
    program_failed_ = false;
    programmed_ahead_ = false;
    sent_program_args_.reset();
    if (fd_ < 0 || health_ != Health::Sound)
        return;
    append({BRIDGE_RESYNC});
    expected_.push_back({.upto = unconfirmed_, .kind = Expected::Kind::Read, .reg = 1});
    flush();
    while (!expected_.empty())
        take_expected();
    next_sync_ = unconfirmed_ + sync_every;
}

std::uint8_t SerialBackend::next_answer()
{
    check_usable();
    while (values_.empty()) {
        if (expected_.empty())
            throw std::logic_error("no sequence answer on its way");
        // The answer's command may have gone out long ago (a byte programmed
        // ahead): what is still kept here goes out with the next one.
        if (expected_.front().upto > unconfirmed_ - unsent())
            flush();
        take_expected();
    }
    const std::uint8_t v = values_.front();
    values_.pop_front();
    return v;
}

}  // namespace brennix::port
