/*
 * Drives the ports with processor instructions once the kernel has granted access through ioperm.
 * attach() takes the locks, then asks for three registers per base, and undoes everything if one
 * request fails. permitted_ records the outcome: inb() and outb() throw without it, and detach()
 * acts only when it is set. With it set, allowed() still confines each access to the granted
 * registers.
 */
#include "port/DirectBackend.h"

#include <cerrno>

#include "core/ErrorText.h"
#include "core/Translate.h"
#include "core/Hex.h"

#if defined(__x86_64__) || defined(__i386__)
#include <sys/io.h>
#define BRENNIX_HAVE_PORT_INSTRUCTIONS 1
#else
#define BRENNIX_HAVE_PORT_INSTRUCTIONS 0
#endif

namespace brennix::port {

namespace {

constexpr unsigned long register_count = 3;

int system_ioperm(unsigned long from, unsigned long num, int turn_on)
{
#if BRENNIX_HAVE_PORT_INSTRUCTIONS
    return ::ioperm(from, num, turn_on);
#else
    (void)from;
    (void)num;
    (void)turn_on;
    // Gives other processors an ordinary attach() failure, which attach_problem() explains as x86
    // only.
    errno = ENOSYS;
    return -1;
#endif
}

}  // namespace

// A null ioperm selects the system call. A base other than 0 fills one entry, and base_count_
// keeps the loops off the unused second one.
DirectBackend::DirectBackend(std::uint16_t base, IopermFn ioperm)
    : ioperm_(ioperm ? ioperm : &system_ioperm)
{
    if (base == 0) {
        bases_ = {0x278, 0x378};
        base_count_ = 2;
    } else {
        bases_[0] = base;
        base_count_ = 1;
    }
}

DirectBackend::~DirectBackend() { detach(); }

int DirectBackend::attach()
{
    if (permitted_)
        return 0;
    refused_ = nullptr;
    if (!lock_dir_.empty()) {
        for (std::size_t i = 0; i < base_count_; ++i) {
            if (const int e = locks_[i].take(lock_dir_, base_lock_key(bases_[i])); e != 0) {
                refused_ = &locks_[i];
                refused_what_ = "direkte Portbefehle (" + base_lock_key(bases_[i]) + ")";
                for (auto& l : locks_)
                    l.release();
                return e;
            }
        }
    }
    for (std::size_t i = 0; i < base_count_; ++i) {
        errno = 0;
        if (ioperm_(bases_[i], register_count, 1) != 0) {
            // A replacement function may fail without setting errno. Returning 0 would then look
            // like success, so EPERM stands in.
            const int e = errno ? errno : EPERM;
            // Takes back the bases granted before the failure: if the second of two is refused, i
            // is 1 and the first is revoked.
            for (std::size_t j = 0; j < i; ++j)
                ioperm_(bases_[j], register_count, 0);
            for (auto& l : locks_)
                l.release();
            return e;
        }
    }
    permitted_ = true;
    return 0;
}

void DirectBackend::detach()
{
    if (!permitted_)
        return;
    for (std::size_t i = 0; i < base_count_; ++i)
        ioperm_(bases_[i], register_count, 0);
    // Cleared before the locks go, so the ports are given up before another program can claim
    // them.
    permitted_ = false;
    for (auto& l : locks_)
        l.release();
}

std::string DirectBackend::base_list() const
{
    std::string list;
    for (std::size_t i = 0; i < base_count_; ++i)
        list += (i == 0 ? "" : core::tr(" und ")) + core::hex_text(bases_[i], 4);
    return list;
}

std::string DirectBackend::attach_problem(int error) const
{
    if (refused_ != nullptr)
        return lock_refused_text(refused_what_, *refused_);
    std::string text = core::tr("direkte Portbefehle (ioperm für {1}): {2}.", {base_list(), core::error_text(error)});
    switch (error) {
    case EPERM:
    case EACCES:
        return text + core::tr(" Abhilfe: nur root oder mit CAP_SYS_RAWIO (sudo setcap cap_sys_rawio+ep "
                      "brennix-cli); ein Kernel im Lockdown-Modus verweigert sie ganz "
                      "(cat /sys/kernel/security/lockdown), dann --port ppdev verwenden.");
    case ENOSYS:
        return text + core::tr(" Abhilfe: das geht nur auf x86 mit einem Kernel, der ioperm kennt; "
                      "--port ppdev verwenden.");
    case EINVAL:
        return text + core::tr(" Abhilfe: ioperm reicht nur bis Port 03FF; --port ppdev oder devport "
                      "verwenden.");
    }
    return text;
}

std::string DirectBackend::reach_problem(std::uint16_t base) const
{
    // Testing the first and last of the three registers is enough. For granted base 0x378, 0x378
    // and 0x37A pass, while a base of 0x379 fails because 0x37B lies outside.
    if (allowed(base) && allowed(static_cast<std::uint16_t>(base + 2)))
        return {};
    return core::tr("Portbefehle nur für {1} freigegeben", {base_list()});
}

bool DirectBackend::allowed(std::uint16_t port) const
{
    for (std::size_t i = 0; i < base_count_; ++i) {
        // The first comparison keeps the difference from going negative. With base 0x378, port
        // 0x37A gives 2 and passes, and 0x37B gives 3 and does not.
        if (port >= bases_[i] && port - bases_[i] < static_cast<int>(register_count))
            return true;
    }
    return false;
}

std::uint8_t DirectBackend::inb(std::uint16_t port)
{
    if (!permitted_)
        throw PortError(core::tr("Portbefehle vom Kernel nicht erlaubt"));
    // Missing permission throws, but a port outside the range only yields 0xFF, so probing an
    // absent base does not end in an exception.
    if (!allowed(port))
        return 0xFF;
#if BRENNIX_HAVE_PORT_INSTRUCTIONS
    return ::inb(port);
#else
    return 0xFF;
#endif
}

void DirectBackend::outb(std::uint16_t port, std::uint8_t value)
{
    if (!permitted_)
        throw PortError(core::tr("Portbefehle vom Kernel nicht erlaubt"));
    if (!allowed(port))
        return;
#if BRENNIX_HAVE_PORT_INSTRUCTIONS
    ::outb(value, port);
#else
    (void)value;
#endif
}

}  // namespace brennix::port
