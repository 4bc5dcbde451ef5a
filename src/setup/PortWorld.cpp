#include "setup/PortWorld.h"

#include <cerrno>
#include <filesystem>
#include <stdexcept>

#include "core/RealClock.h"
#include "core/ErrorText.h"
#include "files/BinaryFile.h"
#include "setup/FileErrors.h"
#include "setup/SimPort.h"

namespace brennix::setup {

namespace {

// Stands where no port could be opened, so activation fails honestly.
class UnavailablePort final : public port::PortBackend {
public:
    explicit UnavailablePort(int error) : error_(error) {}
    std::uint8_t inb(std::uint16_t) override { return 0xFF; }
    void outb(std::uint16_t, std::uint8_t) override {}
    bool grant_direct_access(bool on) override { return !on; }
    int attach() override { return error_; }

private:
    int error_;
};

std::unique_ptr<sim::Board> make_board(const PortOptions& o, core::Clock& clock)
{
    sim::BoardConfig config;
    config.base = o.sim_base;
    config.trace_path = o.trace;
    if (o.faults.no_board_low)
        config.status_line = sim::StatusLine::stuck_low;
    else if (o.faults.no_board_high)
        config.status_line = sim::StatusLine::stuck_high;
    std::unique_ptr<sim::Board> board;
    errno = 0;
    try {
        board = std::make_unique<sim::Board>(clock, config);
    } catch (const std::exception&) {
        throw std::invalid_argument("--trace: " + o.trace.string() + ": kann nicht geschrieben werden (" +
                                    core::error_text(errno) + ").");
    }
    if (!o.sim_chip.empty() && !o.faults.empty_socket) {
        sim::ChipOptions chip_options;
        chip_options.weak_cell_fraction = o.faults.weak_cells;
        chip_options.erase_never_finishes = o.faults.erase_hangs;
        if (o.faults.flash_a9_decode)
            chip_options.command_address_mask = 0x3FF;
        auto chip = sim::make_chip(o.sim_chip, chip_options);
        if (!chip)
            throw std::invalid_argument("--sim-chip: \"" + o.sim_chip +
                                        "\" ist kein bekannter Baustein.");
        if (!o.sim_image.empty()) {
            if (std::string why = unreadable_reason(o.sim_image); !why.empty())
                throw std::invalid_argument("--sim-image: " + o.sim_image.string() +
                                            ": kann nicht gelesen werden (" + why + ").");
            std::error_code ec;
            auto size = std::filesystem::file_size(o.sim_image, ec);
            if (!ec && size > chip->contents().size())
                throw std::invalid_argument("--sim-image: " + o.sim_image.string() + " ist mit " +
                                            std::to_string(size) + " Bytes größer als der Baustein (" +
                                            std::to_string(chip->contents().size()) + " Bytes).");
            try {
                chip->load_file(o.sim_image);
            } catch (const std::exception&) {
                throw std::invalid_argument("--sim-image: " + o.sim_image.string() +
                                            ": Lesefehler.");
            }
        }
        board->insert(std::move(chip));
    } else if (!o.sim_image.empty()) {
        throw std::invalid_argument("--sim-image braucht einen Baustein im Sockel (--sim-chip).");
    }
    if (o.sim_persist && o.sim_image.empty())
        throw std::invalid_argument("--sim-persist braucht --sim-image.");
    return board;
}

}  // namespace

PortWorld::PortWorld(const PortOptions& options, core::UserHost& host)
{
    bool simulated = options.port.kind == port::PortChoice::Kind::Sim;
    if (simulated && !options.sim_realtime)
        clock_ = std::make_unique<core::VirtualClock>();
    else
        clock_ = std::make_unique<core::RealClock>();

    if (simulated) {
        board_ = make_board(options, *clock_);
        if (options.sim_persist)
            persist_to_ = options.sim_image;
        backend_ = std::make_unique<SimPort>(*board_);
    } else {
        std::uint16_t base = options.port_base.value_or(0);
        try {
            backend_ = port::open_backend(options.port, base);
        } catch (const std::exception& e) {
            port_problem_ = e.what();
            backend_ = std::make_unique<UnavailablePort>(ENODEV);
        }
    }
    program_clock_ = std::make_unique<FlushingClock>(*clock_, *backend_);
    platform_ = std::make_unique<port::LinuxPlatform>(*backend_);
    io_ = std::make_unique<port::TPortIO>(*platform_, host, error_texts_);
}

PortWorld::~PortWorld()
{
    io_.reset();
    platform_.reset();
}

void PortWorld::activate()
{
    io_->SetIOactive(true);
    io_->SetIOFastmode(true);
}

void PortWorld::deactivate() { io_->SetIOactive(false); }

std::string PortWorld::persist_chip()
{
    if (persist_to_.empty() || !board_ || !board_->chip())
        return {};
    const auto bytes = board_->chip()->contents();
    if (std::error_code ec = files::write_file_replacing(persist_to_.string(), bytes.data(),
                                                         bytes.size(), {}))
        return persist_to_.string() + ": kann nicht geschrieben werden (" +
               core::error_text(ec.value()) + ").";
    return {};
}

}  // namespace brennix::setup
