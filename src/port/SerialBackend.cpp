#include "port/SerialBackend.h"

#include <fcntl.h>
#include <linux/serial.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <stdexcept>

#include "core/ErrorText.h"
#include "core/Hex.h"
#include "core/Translate.h"

extern "C" {
#include "protocol.h"
}

namespace brennix::port {

namespace {

struct Speed {
    unsigned baud;
    speed_t constant;
};
constexpr std::array speeds{
    Speed{115200, B115200},   Speed{230400, B230400},   Speed{460800, B460800},
    Speed{500000, B500000},   Speed{576000, B576000},   Speed{921600, B921600},
    Speed{1000000, B1000000}, Speed{2000000, B2000000},
};

// The firmware this program needs: the protocol it speaks, and the oldest
// firmware that speaks it as this program expects.
constexpr std::uint8_t needed_major = 2;
// The most sequence answers the bridge sends in one frame.
constexpr std::size_t values_a_frame = 8;
constexpr std::uint8_t needed_minor = 0;

std::uint8_t crc_of(const std::uint8_t* from, std::size_t n)
{
    std::uint8_t crc = 0;
    for (std::size_t i = 0; i < n; ++i)
        crc = bridge_crc8(crc, from[i]);
    return crc;
}

// A few bytes as hex and, where they are text, as text.
std::string shown(const std::vector<std::uint8_t>& bytes)
{
    std::string hex;
    std::string text;
    bool printable = true;
    const std::size_t n = std::min<std::size_t>(bytes.size(), 16);
    for (std::size_t i = 0; i < n; ++i) {
        char b[4];
        std::snprintf(b, sizeof b, "%s%02X", i == 0 ? "" : " ", bytes[i]);
        hex += b;
        const auto c = static_cast<char>(bytes[i]);
        if (c == '\r' || c == '\n')
            text += ' ';
        else if (bytes[i] >= 0x20 && bytes[i] < 0x7F)
            text += c;
        else
            printable = false;
    }
    if (bytes.size() > n)
        hex += " …";
    return printable ? hex + " (\"" + text + "\")" : hex;
}

}  // namespace

bool SerialBackend::supported_baud(unsigned baud)
{
    return std::any_of(speeds.begin(), speeds.end(), [&](const Speed& s) { return s.baud == baud; });
}

SerialBackend::SerialBackend(std::string device, unsigned baud, std::uint16_t base,
                             std::chrono::milliseconds timeout)
    : StreamBackend(timeout), device_(std::move(device)), baud_(baud), base_(base)
{
}

SerialBackend::~SerialBackend() { detach(); }

std::string SerialBackend::reach_problem(std::uint16_t base) const
{
    if (base == base_)
        return {};
    return core::tr("die USB-Bridge stellt nur den Port {1} dar", {core::hex_text(base_, 4)});
}

int SerialBackend::attach()
{
    if (fd_ >= 0)
        return 0;
    // A device that did not answer as a bridge gets nothing more, not even
    // another hello.
    if (!hello_problem_.empty())
        return EPROTO;
    reset_health();
    out_.clear();
    in_.clear();
    frame_open_ = false;
    run_open_ = false;
    unconfirmed_ = 0;
    next_sync_ = sync_every;
    expected_.clear();
    values_.clear();
    more_values_.clear();
    wait_queued_ = false;
    waits_on_the_way_ = std::chrono::microseconds(0);
    describing_ = false;
    describing_program_ = false;
    serial_unknown_ = false;
    program_failed_ = false;
    programmed_ahead_ = false;
    sent_program_args_.reset();
    proven_.clear();
    // Locked before it is opened: opening the line resets most of these
    // boards, which would disturb another program's operation.
    if (!lock_dir_.empty()) {
        const int e = lock_.take(lock_dir_, "serial:" + device_);
        if (e != 0)
            return e;
    }
    int e = open_line();
    if (e == 0) {
        try {
            e = greet();
        } catch (const PortError& error) {
            hello_problem_ = error.what();
            health_ = Health::Sound;
            e = EPROTO;
        }
    }
    if (e != 0) {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
        lock_.release();
    }
    return e;
}

int SerialBackend::open_line()
{
    const auto speed = std::find_if(speeds.begin(), speeds.end(),
                                    [&](const Speed& s) { return s.baud == baud_; });
    if (speed == speeds.end())
        return EINVAL;
    fd_ = ::open(device_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0)
        return errno;
    if (!::isatty(fd_))
        return ENOTTY;
    termios t{};
    if (::tcgetattr(fd_, &t) != 0)
        return errno;
    ::cfmakeraw(&t);
    t.c_cflag |= CLOCAL | CREAD;
    t.c_cflag &= ~static_cast<tcflag_t>(CRTSCTS | CSTOPB);
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    if (::cfsetispeed(&t, speed->constant) != 0 || ::cfsetospeed(&t, speed->constant) != 0 ||
        ::tcsetattr(fd_, TCSANOW, &t) != 0)
        return errno != 0 ? errno : EINVAL;
    // An FTDI chip (the original Nano's) holds a short answer back for its
    // latency timer, 16 ms unless asked otherwise; its driver takes this flag
    // as 1 ms. Drivers and pseudo-terminals without it refuse it, which
    // changes nothing.
    serial_struct ss{};
    if (::ioctl(fd_, TIOCGSERIAL, &ss) == 0) {
        ss.flags |= ASYNC_LOW_LATENCY;
        ::ioctl(fd_, TIOCSSERIAL, &ss);
    }
    ::tcflush(fd_, TCIOFLUSH);
    return 0;
}

// A Nano or Uno restarts when its line is opened and listens to its boot
// loader for up to about two seconds: a hello nobody answered is sent
// again, up to three times. Whatever answers that is no bridge gets nothing
// more.
int SerialBackend::greet()
{
    std::uint8_t hello[] = {BRIDGE_SYNC, 2, BRIDGE_HELLO, BRIDGE_PROTOCOL, 0};
    hello[4] = crc_of(hello + 1, 3);
    std::vector<std::uint8_t> got;
    // A bridge whose last host vanished mid-frame may take the hello for the
    // rest of that frame and answer a fault: it listens for a hello again.
    const auto only_faults = [this](const std::vector<std::uint8_t>& bytes) {
        if (bytes.empty())
            return false;
        for (std::size_t i = 0; i < bytes.size(); i += 5)
            if (i + 5 > bytes.size() || bytes[i] != BRIDGE_SYNC || bytes[i + 1] != 2 ||
                bytes[i + 2] != BRIDGE_FAULT || crc_of(&bytes[i + 1], 3) != bytes[i + 4])
                return false;
        return true;
    };
    for (int attempt = 0; attempt < 3 && (got.empty() || only_faults(got)); ++attempt) {
        if (only_faults(got))
            got.clear();
        if (::write(fd_, hello, sizeof hello) != static_cast<ssize_t>(sizeof hello))
            return errno != 0 ? errno : EIO;
        const auto deadline = Clock::now() + std::chrono::milliseconds(1000);
        for (;;) {
            // A frame anywhere in what came: boot-loader noise may precede it.
            for (std::size_t i = 0; i + 3 < got.size(); ++i) {
                const std::size_t len = got[i + 1];
                if (got[i] != BRIDGE_SYNC || len < 10 || i + 3 + len > got.size())
                    continue;
                const std::uint8_t* p = &got[i + 2];
                if (crc_of(&got[i + 1], len + 1) != got[i + 2 + len] || p[0] != BRIDGE_HELLO_ANSWER ||
                    p[1] != 'B' || p[2] != 'X')
                    continue;
                hello_ = {.protocol = p[3], .major = p[4], .minor = p[5], .capabilities = p[6],
                          .flags = p[7], .timeout_ms = static_cast<std::uint16_t>(p[8] | p[9] << 8)};
                if (hello_.protocol != BRIDGE_PROTOCOL || hello_.major < needed_major ||
                    (hello_.major == needed_major && hello_.minor < needed_minor)) {
                    hello_problem_ = core::tr(
                        "{1}: die Firmware der USB-Bridge (Version {2}.{3}, Protokoll {4}) ist älter als nötig "
                        "(Version {5}.{6}, Protokoll {7}). Abhilfe: die Firmware neu aufspielen, im Quellbaum: "
                        "make flash PORT={8}.",
                        {describe(), std::to_string(hello_.major), std::to_string(hello_.minor),
                         std::to_string(hello_.protocol), std::to_string(needed_major), std::to_string(needed_minor),
                         std::to_string(BRIDGE_PROTOCOL), device_});
                    return EPROTO;
                }
                in_.assign(got.begin() + static_cast<std::ptrdiff_t>(i + 3 + len), got.end());
                // Where the last program left the registers: they read as written.
                shadow_[0] = ask(0);
                shadow_[2] = ask(2);
                return 0;
            }
            pollfd p{.fd = fd_, .events = POLLIN, .revents = 0};
            const int r = ::poll(&p, 1, remaining_ms(deadline));
            if (r == 0)
                break;
            if (r < 0) {
                if (errno == EINTR)
                    continue;
                return errno;
            }
            std::uint8_t buf[256];
            const ssize_t n = ::read(fd_, buf, sizeof buf);
            if (n > 0) {
                got.insert(got.end(), buf, buf + n);
                if (only_faults(got))
                    break;
                continue;
            }
            if (n < 0 && (errno == EAGAIN || errno == EINTR))
                continue;
            return n == 0 ? EIO : errno;
        }
    }
    hello_problem_ = core::tr("{1}: dort antwortet keine USB-Bridge; auf ihr Hallo kam {2}. Abhilfe: das Gerät "
                              "prüfen (ls -l /dev/serial/by-id/) und die Firmware aufspielen, im Quellbaum: make "
                              "flash PORT={3}.",
                              {describe(), got.empty() ? core::tr("keine Antwort") : shown(got), device_});
    return EPROTO;
}

std::string SerialBackend::attach_problem(int error) const
{
    if (!lock_.refusal().empty())
        return lock_refused_text(describe(), lock_);
    if (error == EPROTO && !hello_problem_.empty())
        return hello_problem_;
    std::string text = describe() + ": " + core::error_text(error) + ".";
    switch (error) {
    case EACCES:
    case EPERM:
        return text + core::tr(" Abhilfe: der Benutzer gehört nicht zur Gruppe dialout (sudo adduser $USER "
                               "dialout, danach neu anmelden).");
    case ENOENT:
    case ENODEV:
    case ENXIO:
        return text + core::tr(" Abhilfe: unter diesem Namen ist kein Gerät; ist die USB-Bridge "
                               "eingesteckt? (ls /dev/ttyUSB* /dev/ttyACM*).");
    case EBUSY:
        return text + core::tr(" Abhilfe: ein anderes Programm hat das Gerät offen; es beenden.");
    case ENOTTY:
        return text + core::tr(" Abhilfe: das ist keine serielle Schnittstelle; den Gerätenamen prüfen.");
    case EINVAL:
        return text + core::tr(" Abhilfe: {1} Baud stellt dieses Gerät nicht ein; die Vorgabe ist 1000000.",
                               {std::to_string(baud_)});
    }
    return text;
}

// Power-up alone is a board freshly plugged in, and no news; a safe state
// after silence, a bad frame or a restart under programming voltage (the
// board's reset as the last program's line closed) cut that program's
// operation short.
std::string SerialBackend::attach_notice() const
{
    std::string why;
    if ((hello_.flags & BRIDGE_FLAG_SILENCE) != 0)
        why = core::tr("NACH {1} MS OHNE NACHRICHT VOM RECHNER", {std::to_string(hello_.timeout_ms)});
    if ((hello_.flags & BRIDGE_FLAG_BAD_FRAME) != 0)
        why += (why.empty() ? "" : core::tr(" UND ")) + core::tr("NACH EINEM GESTÖRTEN RAHMEN");
    if ((hello_.flags & BRIDGE_FLAG_RESET_ROUTED) != 0)
        why += (why.empty() ? "" : core::tr(" UND ")) +
               core::tr("NACH EINEM NEUSTART, ALS PROGRAMMIERSPANNUNG ANLAG");
    if (fd_ < 0 || why.empty())
        return {};
    return core::tr("DIE USB-BRIDGE HAT DEN BRENNER SICHER GESCHALTET,\r{1}.\rDER LETZTE VORGANG WURDE "
                    "ABGEBROCHEN;\rDER BAUSTEIN IST VIELLEICHT NICHT VOLLSTÄNDIG GESCHRIEBEN.",
                    {why});
}

void SerialBackend::discard_writes()
{
    out_.clear();
    frame_open_ = false;
    run_open_ = false;
}

void SerialBackend::drain() { ::tcdrain(fd_); }

ssize_t SerialBackend::put(const void* data, std::size_t size) { return ::write(fd_, data, size); }

std::string SerialBackend::lost(int error) const
{
    return core::tr("Verbindung verloren: {1}. Abhilfe: das USB-Kabel prüfen", {core::error_text(error)});
}

void SerialBackend::flush()
{
    // A description sends nothing: what waits goes out with the command
    // it describes, in the same frame.
    if (fd_ < 0 || health_ == Health::Broken || describing_)
        return;
    close_frame();
    if (out_.empty())
        return;
    std::vector<std::uint8_t> sending;
    sending.swap(out_);
    open_frame_ = 0;
    send_all(sending.data(), sending.size());
}

void SerialBackend::wait_after_strobe(std::chrono::nanoseconds length)
{
    if (health_ != Health::Sound || program_failed_)
        return;
    const auto us = static_cast<std::uint32_t>(
        std::min<std::int64_t>(std::chrono::ceil<std::chrono::microseconds>(length).count(), 0xFFFFFF));
    if (describing_program_) {
        link_did_.push_back({Access::Kind::Wait, 0, us});
        return;
    }
    maybe_sync();
    append({BRIDGE_WAIT, static_cast<std::uint8_t>(us), static_cast<std::uint8_t>(us >> 8),
            static_cast<std::uint8_t>(us >> 16)});
    wait_queued_ = true;
    waits_on_the_way_ += std::chrono::microseconds(us);
}

// The bridge's pace is 1 us an access; longer settle times go along.
void SerialBackend::pause(std::chrono::nanoseconds length)
{
    const auto us = std::chrono::ceil<std::chrono::microseconds>(length).count();
    if (describing_program_ && us > 1) {
        link_did_.push_back({Access::Kind::Pause, 0, static_cast<std::uint32_t>(std::min<std::int64_t>(us, 255))});
        return;
    }
    // Nothing may come between a wait and the write it holds back.
    if (health_ != Health::Sound || describing_ || wait_queued_ || us <= 1)
        return;
    maybe_sync();
    append({BRIDGE_PAUSE, static_cast<std::uint8_t>(std::min<std::int64_t>(us, 255))});
}

// Commands share frames; a full frame goes out at once, so that the bridge
// has work while the host goes on.
void SerialBackend::append(std::initializer_list<std::uint8_t> command)
{
    if (program_failed_)
        return;
    if (frame_open_ && out_[open_frame_ + 1] + command.size() > BRIDGE_MAX_PAYLOAD) {
        close_frame();
        flush();
    }
    if (!frame_open_) {
        open_frame_ = out_.size();
        out_.insert(out_.end(), {BRIDGE_SYNC, 0});
        frame_open_ = true;
        unconfirmed_ += 3;
    }
    run_at_ = out_.size();
    run_open_ = command.size() >= 2 &&
                (*command.begin() == BRIDGE_WRITE_DATA || *command.begin() == BRIDGE_WRITE_CONTROL);
    out_.insert(out_.end(), command);
    out_[open_frame_ + 1] = static_cast<std::uint8_t>(out_[open_frame_ + 1] + command.size());
    unconfirmed_ += command.size();
}

void SerialBackend::close_frame()
{
    if (frame_open_) {
        out_.push_back(crc_of(&out_[open_frame_ + 1], out_.size() - open_frame_ - 1));
        frame_open_ = false;
        run_open_ = false;
    }
}

// The oldest answer on its way: everything sent before it is taken.
void SerialBackend::take_expected()
{
    const Expected e = expected_.front();
    // A frame of values answers the sequences in turn.
    std::uint8_t v = 0;
    if (e.kind == Expected::Kind::Value && !more_values_.empty()) {
        v = more_values_.front();
        more_values_.pop_front();
    } else {
        if (!more_values_.empty())
            fail_answer(core::tr("die USB-Bridge hat etwas anderes geantwortet als gefragt"));
        const std::vector<std::uint8_t> p = receive_frame(Clock::now() + timeout_ + waits_on_the_way_);
        waits_on_the_way_ = std::chrono::microseconds(0);
        v = checked_answer(p, e.kind, e.reg);
        if (e.kind == Expected::Kind::Value)
            more_values_.insert(more_values_.end(), p.begin() + 2, p.end() - 1);
    }
    switch (e.kind) {
    case Expected::Kind::Sync:
        break;
    case Expected::Kind::Read:
        read_value_ = v;
        break;
    case Expected::Kind::Value:
        values_.push_back(v);
        break;
    }
    expected_.pop_front();
    for (auto& later : expected_)
        later.upto -= e.upto;
    unconfirmed_ -= e.upto;
    next_sync_ = next_sync_ > e.upto ? next_sync_ - e.upto : 0;
    if (e.attempt && v == 0) {
        // The bridge drops what was sent after the byte until resync(); what
        // is not sent yet stays here.
        program_failed_ = true;
        failed_registers_ = {e.failed_data, e.failed_control};
        unconfirmed_ -= unsent();
        discard_writes();
        expected_.clear();
    }
}

// Runs of writes to one register share a command.
void SerialBackend::put_write(std::uint8_t code, std::uint8_t value)
{
    if (program_failed_)
        return;
    // The write a wait holds back follows it directly: a sync read in
    // between would take the wait's deadline instead.
    if (wait_queued_)
        wait_queued_ = false;
    else
        maybe_sync();
    if (run_open_ && out_[run_at_] == code && out_[open_frame_ + 1] < BRIDGE_MAX_PAYLOAD) {
        out_.push_back(value);
        ++out_[run_at_ + 1];
        ++out_[open_frame_ + 1];
        ++unconfirmed_;
        return;
    }
    append({code, 1, value});
}

void SerialBackend::maybe_sync()
{
    if (health_ != Health::Sound || program_failed_)
        return;
    if (unconfirmed_ >= next_sync_) {
        append({BRIDGE_READ, 1});
        expected_.push_back({.upto = unconfirmed_, .kind = Expected::Kind::Sync, .reg = 1});
        next_sync_ = unconfirmed_ + sync_every;
    }
    if (unconfirmed_ > window) {
        close_frame();
        flush();
        // The oldest answers only, one by one: the bridge's buffer stays as
        // full as the window lets it.
        while (unconfirmed_ > window && !expected_.empty())
            take_expected();
    }
}

void SerialBackend::outb(std::uint16_t port, std::uint8_t value)
{
    check_usable();
    if (port != base_ && port != base_ + 2)
        return;
    // After a line fault the idle sequence goes out whatever the line.
    if (serial_unknown_ && port == base_ && !describing_ && health_ == Health::Sound)
        throw std::logic_error("a data write that depends on the serial line after a programmed byte");
    shadow_[port == base_ ? 0 : 2] = value;
    if (describing_) {
        link_did_.push_back({port == base_ ? Access::Kind::Data : Access::Kind::Control, value});
        return;
    }
    put_write(port == base_ ? BRIDGE_WRITE_DATA : BRIDGE_WRITE_CONTROL, value);
    if (health_ == Health::Unanswered)
        flush();
}

std::uint8_t SerialBackend::inb(std::uint16_t port)
{
    check_usable();
    // The bridge holds the data and control registers as written.
    if (port == base_)
        return shadow_[0];
    if (port == base_ + 2)
        return shadow_[2];
    if (port != base_ + 1)
        return 0xFF;
    if (health_ == Health::Unanswered) {
        give_up();
        fail(broken_reason_);
    }
    if (describing_program_) {
        // The verify of the outcome described: the byte at its attempt, its
        // complement before.
        link_did_.push_back({Access::Kind::Status, 0});
        const unsigned attempt = status_reads_ / 8 + 1;
        const unsigned bit = 7 - status_reads_ % 8;
        ++status_reads_;
        const std::uint8_t d = program_args_[8];
        const auto v = static_cast<std::uint8_t>(attempt == outcomes_[outcome_at_] ? d : ~d);
        return ((v >> bit) & 1) != 0 ? 0xFF : 0x7F;
    }
    if (describing_) {
        link_did_.push_back({Access::Kind::Status, 0});
        return 0xFF;
    }
    if (program_failed_)
        return 0xFF;
    return ask(1);
}

std::uint8_t SerialBackend::ask(std::uint8_t reg)
{
    append({BRIDGE_READ, reg});
    expected_.push_back({.upto = unconfirmed_, .kind = Expected::Kind::Read, .reg = reg});
    flush();
    for (;;) {
        const bool last = expected_.size() == 1;
        take_expected();
        if (last)
            return read_value_;
        // A byte that failed: the bridge dropped the read.
        if (program_failed_)
            return 0xFF;
    }
}

std::uint8_t SerialBackend::checked_answer(const std::vector<std::uint8_t>& p, Expected::Kind kind,
                                           std::uint8_t reg)
{
    if (p[0] == BRIDGE_FAULT)
        fail_answer(core::tr("die USB-Bridge hat einen gestörten Rahmen empfangen und den Brenner "
                             "sicher geschaltet. Abhilfe: das USB-Kabel prüfen und den Vorgang "
                             "wiederholen"));
    const bool value = kind == Expected::Kind::Value;
    if (value ? p[0] != BRIDGE_VALUE || p.size() < 3 || p.size() > 2 + values_a_frame
              : p[0] != BRIDGE_READ_ANSWER || p.size() != 4 || p[1] != reg)
        fail_answer(core::tr("die USB-Bridge hat etwas anderes geantwortet als gefragt"));
    if ((p.back() & BRIDGE_FLAG_SILENCE) != 0)
        fail_answer(core::tr("die USB-Bridge hat nach {1} ms ohne Nachricht den Brenner sicher geschaltet. "
                             "Abhilfe: den Vorgang wiederholen; andere Programme, die den Rechner auslasten, beenden",
                             {std::to_string(hello_.timeout_ms)}));
    if ((p.back() & BRIDGE_FLAG_BAD_FRAME) != 0)
        fail_answer(core::tr("die USB-Bridge hat einen gestörten Rahmen empfangen und den Brenner "
                             "sicher geschaltet. Abhilfe: das USB-Kabel prüfen und den Vorgang "
                             "wiederholen"));
    return value ? p[1] : p[2];
}

std::vector<std::uint8_t> SerialBackend::receive_frame(Clock::time_point deadline)
{
    for (;;) {
        if (!in_.empty() && in_[0] != BRIDGE_SYNC)
            fail_answer(core::tr("gestörte Antwort der USB-Bridge. Abhilfe: das USB-Kabel prüfen"));
        if (in_.size() >= 2) {
            const std::size_t len = in_[1];
            if (len == 0 || len > BRIDGE_MAX_PAYLOAD)
                fail_answer(core::tr("gestörte Antwort der USB-Bridge. Abhilfe: das USB-Kabel prüfen"));
            if (in_.size() >= len + 3) {
                if (crc_of(&in_[1], len + 1) != in_[len + 2])
                    fail_answer(core::tr("gestörte Antwort der USB-Bridge. Abhilfe: das USB-Kabel prüfen"));
                std::vector<std::uint8_t> payload(in_.begin() + 2,
                                                  in_.begin() + 2 + static_cast<std::ptrdiff_t>(len));
                in_.erase(in_.begin(), in_.begin() + static_cast<std::ptrdiff_t>(len + 3));
                return payload;
            }
        }
        if (!wait_readable(deadline))
            fail_answer(core::tr("keine Antwort der USB-Bridge innerhalb von {1} ms. Abhilfe: das USB-Kabel prüfen",
                                 {std::to_string(timeout_.count())}));
        std::uint8_t buf[256];
        const ssize_t n = ::read(fd_, buf, sizeof buf);
        if (n > 0) {
            in_.insert(in_.end(), buf, buf + n);
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EINTR))
            continue;
        fail(n == 0 ? core::tr("das Gerät ist nicht mehr da. Abhilfe: das USB-Kabel prüfen") : lost(errno));
    }
}

// Reads are answered only after every write before them was carried out.
void SerialBackend::flush_to_board()
{
    flush();
    if (fd_ >= 0 && health_ == Health::Sound)
        ask(1);
}

}  // namespace brennix::port
