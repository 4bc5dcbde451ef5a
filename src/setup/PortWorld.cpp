/*
 * Builds the chain from the program down to a real or simulated port and takes it down again. The
 * constructor picks a clock and a backend, then puts the flushing clock, the platform and the port
 * component on top. activate() switches the port on and keeps the reason when that fails.
 * persist_chip() has to be called separately, since the destructor does not write the chip back.
 */
#include "setup/PortWorld.h"

#include <cerrno>
#include <filesystem>
#include <stdexcept>

#include "core/RealClock.h"
#include "core/ErrorText.h"
#include "core/Translate.h"
#include "files/FileAccess.h"
#include "setup/FileErrors.h"
#include "setup/SimPort.h"
#include "setup/SimulatedBoard.h"

namespace brennix::setup {

namespace {

// Stands where no port could be opened, so activation fails honestly and
// says why.
class UnavailablePort final : public port::PortBackend {
public:
    explicit UnavailablePort(std::string problem) : problem_(std::move(problem)) {}
    std::uint8_t inb(std::uint16_t) override { return 0xFF; }
    void outb(std::uint16_t, std::uint8_t) override {}
    // Giving up access succeeds, asking for it fails.
    bool grant_direct_access(bool on) override { return !on; }
    // Makes activation fail; activate() then fetches problem_ through attach_problem.
    int attach() override { return ENODEV; }
    std::string attach_problem(int) const override { return problem_; }

private:
    std::string problem_;
};

}  // namespace

PortWorld::PortWorld(const PortOptions& options, core::UserHost& host)
{
    bool simulated = options.port.kind == port::PortChoice::Kind::Sim;
    if (simulated && !options.sim_realtime)
        clock_ = std::make_unique<core::VirtualClock>();
    else
        clock_ = std::make_unique<core::RealClock>();

    if (simulated) {
        // Without an image there is nothing to lock; make_simulated_board refuses that
        // combination.
        if (options.sim_persist && !options.sim_image.empty()) {
            std::error_code ec;
            // Two spellings of one file must lead to the same lock name, so the path is resolved
            // first; weakly_canonical also accepts a file that does not exist. The path as typed
            // serves when resolving fails.
            const auto file = std::filesystem::weakly_canonical(options.sim_image, ec);
            const std::string name = ec ? options.sim_image.string() : file.string();
            if (persist_lock_.take(options.lock_dir, core::tr("Chipdatei {1}", {name})) != 0)
                throw std::invalid_argument(
                    core::tr("--sim-persist: {1} {2}. Abhilfe: erst das andere Programm beenden; zwei Läufe auf "
                             "einer Chipdatei verlören die Bytes des einen.",
                             {options.sim_image.string(), persist_lock_.refusal()}));
        }
        board_ = make_simulated_board(options, *clock_);
        if (options.sim_persist && board_->chip() != nullptr) {
            persist_to_ = options.sim_image;
            persist_part_ = board_->chip()->part();
        }
        backend_ = std::make_unique<SimPort>(*board_);
    } else {
        // 0 can stand for no base given, because port_address refuses it as a value.
        std::uint16_t base = options.port_base.value_or(0);
        try {
            port::BackendEnvironment env;
            env.lock_dir = options.lock_dir;
            backend_ = port::open_backend(options.port, base, env);
        } catch (const std::exception& e) {
            backend_ = std::make_unique<UnavailablePort>(e.what());
        }
    }
    // The simulated board runs on *clock_ itself; only the program goes through the flushing one.
    program_clock_ = std::make_unique<FlushingClock>(*clock_, *backend_);
    platform_ = std::make_unique<port::LinuxPlatform>(*backend_);
    io_ = std::make_unique<port::TPortIO>(*platform_, host, error_texts_);
}

PortWorld::~PortWorld()
{
    // Both go while backend_, which the platform was built on, still exists.
    io_.reset();
    platform_.reset();
}

void PortWorld::activate()
{
    io_->SetIOactive(true);
    port_notice_.clear();
    if (!io_->IOactive()) {
        port_problem_ = backend_->attach_problem(platform_->last_open_error());
        return;
    }
    port_problem_.clear();
    port_notice_ = backend_->attach_notice();
    io_->SetIOFastmode(true);
}

void PortWorld::deactivate() { io_->SetIOactive(false); }

std::string PortWorld::persist_chip()
{
    // Nothing is written, and no reason given, when no chip was there at the start, the socket is
    // empty now or the part has changed.
    if (persist_to_.empty() || !board_ || !board_->chip() || board_->chip()->part() != persist_part_)
        return {};
    const auto bytes = board_->chip()->contents();
    files::SaveWay way;
    if (std::error_code ec = files::write_file_replacing(persist_to_.string(), bytes.data(),
                                                         bytes.size(), &way))
        return way.old_damaged
                   ? core::tr("{1}: kann nicht geschrieben werden ({2}); die alte Datei ist beschädigt.",
                              {persist_to_.string(), files::failure_text(ec)})
                   : core::tr("{1}: kann nicht geschrieben werden ({2}).",
                              {persist_to_.string(), files::failure_text(ec)});
    return {};
}

}  // namespace brennix::setup
