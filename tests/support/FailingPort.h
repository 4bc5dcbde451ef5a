#pragma once

#include <cstdint>
#include <limits>
#include <string>

#include "port/PortBackend.h"

namespace brennix::testkit {

// A port path that breaks when told: the accesses from number `first` on
// (counted from 1 since the last arming), `count` of them, raise PortError as a
// port server that died or a device that went away does; the others go to
// the backend beneath unchanged.
class FailingPort final : public port::PortBackend {
public:
    static constexpr std::uint64_t for_ever = std::numeric_limits<std::uint64_t>::max();
    static constexpr std::string_view reason = "Portserver antwortet nicht";

    explicit FailingPort(port::PortBackend& inner) : inner_(inner) {}

    void fail_from(std::uint64_t first, std::uint64_t count = for_ever)
    {
        accesses_ = 0;
        first_ = first;
        count_ = count;
    }
    void heal() { count_ = 0; }
    // Accesses since the last arming (or since the start), failed ones included.
    std::uint64_t accesses() const { return accesses_; }
    void reset_count() { accesses_ = 0; }
    std::uint64_t failures() const { return failures_; }

    std::uint8_t inb(std::uint16_t port) override
    {
        access();
        return inner_.inb(port);
    }
    void outb(std::uint16_t port, std::uint8_t value) override
    {
        access();
        inner_.outb(port, value);
    }
    bool grant_direct_access(bool on) override { return inner_.grant_direct_access(on); }
    int attach() override { return inner_.attach(); }
    void detach() override { inner_.detach(); }
    void flush() override { inner_.flush(); }
    std::string device_node() const override { return inner_.device_node(); }

private:
    void access()
    {
        ++accesses_;
        if (count_ == 0 || accesses_ < first_)
            return;
        if (count_ != for_ever && accesses_ - first_ >= count_)
            return;
        ++failures_;
        throw port::PortError(std::string(reason));
    }

    port::PortBackend& inner_;
    std::uint64_t accesses_ = 0;
    std::uint64_t first_ = 0;
    std::uint64_t count_ = 0;
    std::uint64_t failures_ = 0;
};

}  // namespace brennix::testkit
