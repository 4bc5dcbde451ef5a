#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/Clock.h"
#include "port/PortBackend.h"

namespace brennix::testkit {

// A slow port as a port server or a bridge is one, on the virtual clock:
// sending a write takes `send`, a read is answered `round_trip` after it was
// asked, and the board takes a strobe anywhere between the start of its
// write and the moment the next access is served. Here a write that raises
// the strobe line is taken either at once or as late as that allows, turn
// about, so that one pulse is begun as late and ended as early as the port
// permits; the other turn gets the pulses in between. Everything else is
// taken at once. Until lag() it passes everything on unchanged.
class LaggingPort final : public port::PortBackend {
public:
    LaggingPort(port::PortBackend& inner, core::Clock& clock, std::uint16_t base)
        : inner_(inner), clock_(clock), control_(static_cast<std::uint16_t>(base + 2))
    {
    }

    void lag(core::Clock::Duration send, core::Clock::Duration round_trip, bool first_late)
    {
        lagging_ = true;
        send_ = send;
        round_trip_ = round_trip;
        late_turn_ = first_late;
    }
    // Strobes taken as late as possible so far.
    std::uint32_t late_strobes() const { return late_strobes_; }

    std::uint8_t inb(std::uint16_t port) override
    {
        if (lagging_) {
            clock_.elapse(round_trip_);
            take_pending();
        }
        return inner_.inb(port);
    }
    void outb(std::uint16_t port, std::uint8_t value) override
    {
        if (!lagging_) {
            inner_.outb(port, value);
            return;
        }
        take_pending();
        const bool raises = port == control_ && (value & 0x01) != 0 && (last_control_ & 0x01) == 0;
        if (port == control_)
            last_control_ = value;
        if (raises && late_turn_) {
            pending_ = Write{port, value};
            ++late_strobes_;
        } else {
            inner_.outb(port, value);
        }
        if (raises)
            late_turn_ = !late_turn_;
        clock_.elapse(send_);
    }
    bool grant_direct_access(bool on) override { return inner_.grant_direct_access(on); }
    int attach() override { return inner_.attach(); }
    void detach() override
    {
        take_pending();
        inner_.detach();
    }
    // Handing a write on is not its being taken: only the next access bounds that.
    void flush() override { inner_.flush(); }
    std::string device_node() const override { return inner_.device_node(); }

private:
    struct Write {
        std::uint16_t port;
        std::uint8_t value;
    };
    void take_pending()
    {
        if (pending_) {
            inner_.outb(pending_->port, pending_->value);
            pending_.reset();
        }
    }

    port::PortBackend& inner_;
    core::Clock& clock_;
    std::uint16_t control_;
    bool lagging_ = false;
    core::Clock::Duration send_{0};
    core::Clock::Duration round_trip_{0};
    bool late_turn_ = false;
    std::uint8_t last_control_ = 0;
    std::uint32_t late_strobes_ = 0;
    std::optional<Write> pending_;
};

}  // namespace brennix::testkit
