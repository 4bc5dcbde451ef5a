#include "port/StreamBackend.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "core/ErrorText.h"
#include "core/Translate.h"

namespace brennix::port {

int StreamBackend::remaining_ms(Clock::time_point deadline)
{
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

void StreamBackend::reset_health()
{
    health_ = Health::Sound;
    broken_reason_.clear();
}

void StreamBackend::detach()
{
    if (fd_ >= 0) {
        if (health_ != Health::Broken) {
            // Done only once the board has carried out the last writes (the
            // idle sequence): a Nano resets as its line closes, and what was
            // still on its way would be lost.
            try {
                flush_to_board();
            } catch (const PortError&) {
                // Going away anyway; what was lost is lost either way, and
                // the bridge makes the board safe itself.
            }
            drain();
        }
        ::close(fd_);
        fd_ = -1;
    }
    closed();
    discard_writes();
    lock_.release();
}

void StreamBackend::give_up()
{
    switch (health_) {
    case Health::Sound:
        return;
    case Health::Unanswered:
    case Health::Broken:
        break;
    }
    detach();
    health_ = Health::Broken;
}

void StreamBackend::check_usable()
{
    if (health_ == Health::Broken)
        fail(broken_reason_);
    if (fd_ < 0)
        throw PortError(core::tr("{1}: nicht verbunden", {describe()}));
}

void StreamBackend::fail(const std::string& why)
{
    switch (health_) {
    case Health::Sound:
        broken_reason_ = describe() + ": " + why;
        broken_reason_ += broken_detail();
        break;
    case Health::Unanswered:
        // The reason the user is told is the first one; this only ends the
        // writes that were still going out.
    case Health::Broken:
        break;
    }
    health_ = Health::Broken;
    discard_writes();
    throw PortError(broken_reason_);
}

void StreamBackend::fail_answer(const std::string& why)
{
    if (health_ == Health::Sound) {
        broken_reason_ = describe() + ": " + why;
        health_ = Health::Unanswered;
    }
    throw PortError(broken_reason_);
}

void StreamBackend::send_all(const void* data, std::size_t size)
{
    const auto* at = static_cast<const std::uint8_t*>(data);
    const auto deadline = Clock::now() + timeout_;
    while (size > 0) {
        const ssize_t n = put(at, size);
        if (n > 0) {
            at += n;
            size -= static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
            fail(lost(errno));
        if (!wait_for(POLLOUT, deadline))
            fail(core::tr("nimmt nichts mehr an"));
    }
}

bool StreamBackend::wait_readable(Clock::time_point deadline) { return wait_for(POLLIN, deadline); }

bool StreamBackend::wait_for(short events, Clock::time_point deadline)
{
    for (;;) {
        pollfd p{.fd = fd_, .events = events, .revents = 0};
        const int r = ::poll(&p, 1, remaining_ms(deadline));
        if (r > 0)
            return true;
        if (r == 0)
            return false;
        if (errno != EINTR)
            fail(core::tr("Warten fehlgeschlagen: {1}", {core::error_text(errno)}));
    }
}

}  // namespace brennix::port
