/*
 * Makes the simulated board from the port options and refuses combinations that cannot work,
 * raising std::invalid_argument with a text that names the option. make_simulated_board checks the
 * trace path, builds the board, which opens the trace, then makes and fills the chip and puts it
 * in the socket. The two helpers before it translate the requested faults into chip settings and a
 * status line.
 */
#include "setup/SimulatedBoard.h"

#include <cerrno>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "core/ErrorText.h"
#include "core/Translate.h"
#include "files/ImageFile.h"
#include "setup/FileErrors.h"

namespace brennix::setup {

sim::ChipOptions faulty_chip_options(double weak_cell_fraction, bool erase_hangs, bool a9_decode)
{
    sim::ChipOptions options;
    options.weak_cell_fraction = weak_cell_fraction;
    options.erase_never_finishes = erase_hangs;
    // 0x3FF keeps ten address bits, so 0x5555 and 0x1555 both become 0x155. Without the fault the
    // mask keeps its default.
    if (a9_decode)
        options.command_address_mask = 0x3FF;
    return options;
}

sim::StatusLine status_line_for(const SimFaults& faults)
{
    // With both faults asked for, stuck low wins.
    if (faults.no_board_low)
        return sim::StatusLine::stuck_low;
    if (faults.no_board_high)
        return sim::StatusLine::stuck_high;
    return sim::StatusLine::connected;
}

std::unique_ptr<sim::Board> make_simulated_board(const PortOptions& o, core::Clock& clock,
                                                 core::Clock::Duration access_time)
{
    // The trace is opened for writing (and emptied) right here: an image it
    // is the same file as would be gone before it is read.
    if (!o.trace.empty()) {
        if (!o.sim_image.empty() && files::same_file(o.trace.string(), o.sim_image.string()))
            throw std::invalid_argument(
                core::tr("--trace: {1} ist dieselbe Datei wie --sim-image {2}; sie würde überschrieben.",
                         {o.trace.string(), o.sim_image.string()}));
        if (std::string why = unwritable_node_reason(o.trace); !why.empty())
            throw std::invalid_argument(
                core::tr("--trace: {1}: kann nicht geschrieben werden ({2}).", {o.trace.string(), why}));
    }
    sim::BoardConfig config;
    config.base = o.sim_base;
    config.trace_path = o.trace;
    config.access_time = access_time;
    config.status_line = status_line_for(o.faults);
    std::unique_ptr<sim::Board> board;
    // Cleared so that the number read in the catch below is not left over from an earlier call.
    errno = 0;
    try {
        board = std::make_unique<sim::Board>(clock, config);
    } catch (const std::exception&) {
        throw std::invalid_argument(core::tr("--trace: {1}: kann nicht geschrieben werden ({2}).",
                                             {o.trace.string(), core::error_text(errno)}));
    }
    // empty-socket overrules --sim-chip: the name is not even looked up, and an image given as
    // well ends in the refusal below.
    if (!o.sim_chip.empty() && !o.faults.empty_socket) {
        auto chip = sim::make_chip(o.sim_chip, faulty_chip_options(o.faults.weak_cells,
                                                                   o.faults.erase_hangs,
                                                                   o.faults.flash_a9_decode));
        if (!chip)
            throw std::invalid_argument(core::tr("--sim-chip: \"{1}\" ist kein bekannter Baustein.", {o.sim_chip}));
        if (!o.sim_image.empty()) {
            if (std::string why = unreadable_reason(o.sim_image); !why.empty())
                throw std::invalid_argument(
                    core::tr("--sim-image: {1}: kann nicht gelesen werden ({2}).", {o.sim_image.string(), why}));
            std::error_code ec;
            auto size = std::filesystem::file_size(o.sim_image, ec);
            // A file up to the size of the chip goes on to load_file: for 8192 bytes of contents,
            // 8192 passes and 8193 is refused. If the size cannot be read, this check is skipped
            // and load_file decides.
            if (!ec && size > chip->contents().size())
                throw std::invalid_argument(
                    core::tr("--sim-image: {1} ist mit {2} Bytes größer als der Baustein ({3} Bytes).",
                             {o.sim_image.string(), std::to_string(size), std::to_string(chip->contents().size())}));
            try {
                chip->load_file(o.sim_image);
            } catch (const std::exception&) {
                throw std::invalid_argument(core::tr("--sim-image: {1}: Lesefehler.", {o.sim_image.string()}));
            }
        }
        // The board takes the chip over only after its image is loaded, so a failed read never
        // leaves a half-filled chip in the socket.
        board->insert(std::move(chip));
    } else if (!o.sim_image.empty()) {
        throw std::invalid_argument(core::tr("--sim-image braucht einen Baustein im Sockel (--sim-chip)."));
    }
    // Without an image persist_chip would have no file to write to.
    if (o.sim_persist && o.sim_image.empty())
        throw std::invalid_argument(core::tr("--sim-persist braucht --sim-image."));
    return board;
}

}  // namespace brennix::setup
