/*
 * Keeps track of which chip sits in the simulated socket, which ones lie in the drawer and which
 * faults apply. A row number is the chip's position in sim::known_parts() plus one, with 0 for
 * none; row_of and make translate between the two. Chips are owned by either the board or drawer_,
 * and put_in moves them across. Since faults are fixed when a chip is made, changing them goes
 * through remake, which builds a new chip and copies the bytes.
 */
#include "ui/simdesk/SimDesk.h"

#include <vector>

#include "devices/DeviceTable.h"
#include "setup/SimulatedBoard.h"

namespace brennix::ui {

namespace {

// What --sim-fault weak-cells asks for, when the window switches them on.
constexpr double default_weak_fraction = 0.01;

std::uint8_t row_of(const sim::Chip* chip)
{
    if (chip == nullptr)
        return 0;
    const auto parts = sim::known_parts();
    for (std::size_t i = 0; i < parts.size(); ++i)
        if (parts[i] == chip->part())
            return static_cast<std::uint8_t>(i + 1);
    return 0;
}

}  // namespace

// The board may already hold a chip, so the row is read from it. A weak-cell fraction of 0.05 in
// the options is kept for later switching; 0 leaves the fault off but stores 0.01 for when it is
// switched on.
SimDesk::SimDesk(sim::Board& board, const setup::PortOptions& options)
    : board_(board),
      weak_fraction_(options.faults.weak_cells > 0 ? options.faults.weak_cells
                                                   : default_weak_fraction),
      row_(row_of(board.chip())),
      faults_{.weak_cells = options.faults.weak_cells > 0,
              .erase_hangs = options.faults.erase_hangs,
              .a9_decode = options.faults.flash_a9_decode}
{
}

std::unique_ptr<sim::Chip> SimDesk::make(std::uint8_t row, const ChipFaults& faults) const
{
    const auto parts = sim::known_parts();
    if (row == 0 || row > parts.size())
        return nullptr;
    return sim::make_chip(parts[row - 1],
                          setup::faulty_chip_options(faults.weak_cells ? weak_fraction_ : 0.0,
                                                     faults.erase_hangs, faults.a9_decode));
}

std::unique_ptr<sim::Chip> SimDesk::remake(const sim::Chip& chip, const ChipFaults& faults) const
{
    auto fresh = make(row_of(&chip), faults);
    if (fresh)
        fresh->load(chip.contents());
    return fresh;
}

void SimDesk::put_in(std::uint8_t row)
{
    if (row > devices::type_count || row == row_)
        return;
    // Must come before row_ changes, as the old row is the drawer key. The faults are stored with
    // the chip so that its return can tell whether they still match.
    if (std::unique_ptr<sim::Chip> out = board_.remove_chip())
        drawer_[row_] = Drawn{.chip = std::move(out), .faults = faults_};
    row_ = row;
    ++changes_;
    if (row == 0)
        return;
    std::unique_ptr<sim::Chip> in;
    // A chip put aside with the same faults returns as the very same object. If the faults were
    // changed meanwhile, it is rebuilt with the current ones and keeps only its bytes.
    if (auto it = drawer_.find(row); it != drawer_.end()) {
        in = it->second.faults == faults_ ? std::move(it->second.chip)
                                          : remake(*it->second.chip, faults_);
        drawer_.erase(it);
    } else {
        in = make(row, faults_);
    }
    board_.insert(std::move(in));
}

void SimDesk::load(std::span<const std::uint8_t> bytes)
{
    if (sim::Chip* c = board_.chip()) {
        // Counted only after the load, so a load that throws leaves changes_ as it was.
        c->load(bytes);
        ++changes_;
    }
}

bool SimDesk::uv_erasable() const
{
    return chip() != nullptr && chip()->family() == sim::ChipFamily::uv_eprom;
}

void SimDesk::uv_erase()
{
    if (uv_erasable()) {
        board_.chip()->uv_erase();
        ++changes_;
    }
}

void SimDesk::set_status_line(sim::StatusLine line) { board_.set_status_line(line); }

void SimDesk::set_chip_faults(const ChipFaults& faults)
{
    if (faults == faults_)
        return;
    // Stored even with an empty socket, because the next chip put in is made with these faults.
    // Chips in the drawer stay untouched until put_in compares them.
    faults_ = faults;
    ++changes_;
    if (std::unique_ptr<sim::Chip> old = board_.remove_chip())
        board_.insert(remake(*old, faults_));
}

SimDesk::WeakCells SimDesk::weak_cells(std::size_t limit) const
{
    WeakCells cells;
    const sim::Chip* c = chip();
    if (c == nullptr || !faults_.weak_cells)
        return cells;
    const auto size = static_cast<std::uint32_t>(c->contents().size());
    // The walk goes on past the limit because count covers the whole chip: with 40 weak addresses
    // and a limit of 10, first holds 10 entries and count is 40.
    for (std::uint32_t a = 0; a < size; ++a) {
        if (const std::uint8_t bits = c->weak_bits(a)) {
            if (cells.first.size() < limit)
                cells.first.push_back({.address = a, .bits = bits});
            ++cells.count;
        }
    }
    return cells;
}

}  // namespace brennix::ui
