#pragma once

#include <functional>
#include <memory>
#include <string>

#include "core/Clock.h"
#include "core/UserHost.h"
#include "port/LinuxPlatform.h"
#include "port/PortBackend.h"
#include "port/PortLock.h"
#include "port/TPortIO.h"
#include "setup/Options.h"
#include "sim/Board.h"

namespace brennix::setup {

// The programs' clock: before every sleep, writes that a backend keeps back
// for pipelining (a port server, the USB bridge) are handed on, so the lines
// are at their levels for the whole of a programming pulse, not after it. A
// millisecond sleep is a wait the board must see whole (a setup or erase
// time, the read-back wait of an EEPROM byte): it begins once the board
// has carried out the writes before it.
class FlushingClock final : public core::Clock {
public:
    FlushingClock(core::Clock& inner, port::PortBackend& backend)
        : inner_(inner), backend_(backend)
    {
    }
    Duration now() const override { return inner_.now(); }
    void sleep_ms(std::uint32_t ms) override
    {
        backend_.flush_to_board();
        if (before_sleep)
            before_sleep(ms);
        inner_.sleep_ms(ms);
    }
    void sleep_until(Duration deadline) override
    {
        backend_.flush();
        inner_.sleep_until(deadline);
    }
    void delay_loop(std::int32_t n) override { inner_.delay_loop(n); }
    void elapse(Duration d) override { inner_.elapse(d); }

    // Told of each millisecond sleep with the lines already at their levels:
    // what the board shows for that long is what a person could watch.
    std::function<void(std::uint32_t ms)> before_sleep;

private:
    core::Clock& inner_;
    port::PortBackend& backend_;
};

// Everything between the program and the ports, built from the port options:
// the clock, the simulated board when asked for, the chosen backend, the
// platform and the port component. Members are built in this order and torn
// down in reverse, so the component lets go of the backend first.
class PortWorld {
public:
    // Raises std::invalid_argument for a simulated chip or image that cannot
    // be used, and for a --sim-persist file another program holds; a port
    // that cannot be opened (another program's lock on it included) is not
    // an error here: activation then fails with the component's own box, as
    // it would on any PC without a usable port, and port_problem() says why.
    PortWorld(const PortOptions& options, core::UserHost& host);
    ~PortWorld();
    PortWorld(const PortWorld&) = delete;
    PortWorld& operator=(const PortWorld&) = delete;

    // With --sim-persist: the simulated chip's contents back into its image
    // file, like a chip put in a drawer for the next run. Only a chip of the
    // part it was read for goes back: another part in the socket would leave
    // a file the next start refuses. Answers the reason when that failed,
    // empty otherwise.
    std::string persist_chip();
    // Where the program's clock reports its millisecond sleeps.
    void watch_sleeps(std::function<void(std::uint32_t ms)> watcher)
    {
        program_clock_->before_sleep = std::move(watcher);
    }

    // What the main window does when it is created: activation, then fast
    // mode. Fast mode is not asked for when activation failed: the
    // component's second box would only repeat that it could not start,
    // and port_problem() already says why.
    void activate();
    // And when it closes.
    void deactivate();

    core::Clock& clock() { return *program_clock_; }
    port::TPortIO& io() { return *io_; }
    sim::Board* board() { return board_.get(); }
    // Why the chosen port could not be opened, empty when it could: what
    // was tried, the system's reason and what to do, in German, one line per
    // way tried. The same text for every program that shows it.
    const std::string& port_problem() const { return port_problem_; }
    // What the opened port has to tell (the USB bridge made the board safe
    // since the last program used it), empty when nothing or not opened.
    const std::string& port_notice() const { return port_notice_; }
    bool active() const { return io_->IOactive(); }

private:
    // Held from before the image is read until after it is written back:
    // two runs on one file would each write back their own chip.
    port::PortLock persist_lock_;
    std::filesystem::path persist_to_;
    std::string persist_part_;
    std::unique_ptr<core::Clock> clock_;
    std::unique_ptr<sim::Board> board_;
    std::unique_ptr<port::PortBackend> backend_;
    std::string port_problem_;
    std::string port_notice_;
    std::unique_ptr<FlushingClock> program_clock_;
    port::PortIOErrorTexts error_texts_;
    std::unique_ptr<port::LinuxPlatform> platform_;
    std::unique_ptr<port::TPortIO> io_;
};

}  // namespace brennix::setup
