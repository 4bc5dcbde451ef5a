#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>

#include "port/PortBackend.h"
#include "port/PortLock.h"

namespace brennix::port {

// The processor's own port instructions, after the kernel allowed them with
// ioperm() for the three registers of each base. x86 only; root (or
// CAP_SYS_RAWIO) and a kernel that has ioperm and no lockdown. Where the
// kernel refuses, attach() says so with its errno and no instruction runs.
// Ports outside the allowed registers read 0xFF and swallow writes: the
// instruction there would fault.
class DirectBackend final : public PortBackend {
public:
    // Same shape as ioperm(); replaceable so a refusal can be checked on any
    // machine. A stand-in that claims success without the kernel's consent
    // makes the port instructions fault.
    using IopermFn = int (*)(unsigned long from, unsigned long num, int turn_on);

    // Both printer-port bases when base is 0.
    explicit DirectBackend(std::uint16_t base = 0, IopermFn ioperm = nullptr);
    ~DirectBackend() override;
    DirectBackend(const DirectBackend&) = delete;
    DirectBackend& operator=(const DirectBackend&) = delete;

    std::uint8_t inb(std::uint16_t port) override;
    void outb(std::uint16_t port, std::uint8_t value) override;
    bool grant_direct_access(bool on) override { return !on || permitted_; }
    int attach() override;
    void detach() override;
    std::string attach_problem(int error) const override;
    std::string reach_problem(std::uint16_t base) const override;

    bool permitted() const { return permitted_; }
    // While attached, hold the locks on the printer ports it reaches under
    // `dir`, so that no second program drives the board there.
    void lock_under(std::filesystem::path dir) { lock_dir_ = std::move(dir); }

private:
    bool allowed(std::uint16_t port) const;
    std::string base_list() const;

    std::array<std::uint16_t, 2> bases_{};
    std::size_t base_count_ = 0;
    IopermFn ioperm_;
    bool permitted_ = false;
    std::filesystem::path lock_dir_;
    std::array<PortLock, 2> locks_;
    const PortLock* refused_ = nullptr;
    std::string refused_what_;
};

}  // namespace brennix::port
