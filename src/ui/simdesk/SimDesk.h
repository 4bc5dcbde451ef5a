#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <vector>

#include "setup/Options.h"
#include "sim/Board.h"
#include "sim/Chip.h"

namespace brennix::ui {

// Faults that belong to a chip rather than to the board.
struct ChipFaults {
    bool weak_cells = false;   // UV EPROMs: some cells never program
    bool erase_hangs = false;  // 29xx: the chip erase never ends
    bool a9_decode = false;    // 29xx: commands decoded on A9-A0 only
    friend bool operator==(const ChipFaults&, const ChipFaults&) = default;
};

struct WeakCell {
    std::uint32_t address;
    std::uint8_t bits;  // the bits at this address that never program
};

// The simulated board as it lies on the desk: the chip in its socket, the
// chips put aside in the drawer with what they hold, and the faults switched
// on. It handles the board only as a person would (chips in and out, UV
// light, the cable) and never drives its lines. No Qt, so that the window is
// only its view.
class SimDesk {
public:
    SimDesk(sim::Board& board, const setup::PortOptions& options);
    SimDesk(const SimDesk&) = delete;
    SimDesk& operator=(const SimDesk&) = delete;

    // 0: the socket is empty; 1 to 27: the device row of the chip in it.
    std::uint8_t socket_row() const { return row_; }
    const sim::Chip* chip() const { return board_.chip(); }
    // Counts every change made here to the socket's chip or its faults.
    std::uint64_t changes() const { return changes_; }

    // The chip of a device row into the socket (0: none). The chip that was
    // in it goes into the drawer and comes back, bytes and damage and all,
    // when its row is chosen again; a row not chosen before gives a fresh,
    // erased chip.
    void put_in(std::uint8_t row);

    // The socket's chip holds these bytes from address 0, the rest erased.
    // Throws std::invalid_argument when there are more than it holds.
    void load(std::span<const std::uint8_t> bytes);
    bool uv_erasable() const;
    void uv_erase();

    sim::StatusLine status_line() const { return board_.status_line(); }
    void set_status_line(sim::StatusLine line);

    const ChipFaults& chip_faults() const { return faults_; }
    // A chip fault is part of the chip: the socket's chip is swapped for one
    // of the same part with these faults and the same bytes (a damaged chip
    // is not carried over: the new one is whole). Chips from the drawer get
    // them when they go back into the socket.
    void set_chip_faults(const ChipFaults& faults);

    struct WeakCells {
        std::vector<WeakCell> first;  // lowest address first
        std::size_t count = 0;        // all of them
    };
    // The weak cells of the socket's chip, the first `limit` of them listed.
    WeakCells weak_cells(std::size_t limit) const;

private:
    struct Drawn {
        std::unique_ptr<sim::Chip> chip;
        ChipFaults faults;
    };

    std::unique_ptr<sim::Chip> make(std::uint8_t row, const ChipFaults& faults) const;
    // The same part with other faults, holding the same bytes.
    std::unique_ptr<sim::Chip> remake(const sim::Chip& chip, const ChipFaults& faults) const;

    sim::Board& board_;
    double weak_fraction_;
    std::uint8_t row_ = 0;
    std::uint64_t changes_ = 0;
    ChipFaults faults_;  // those of the chip in the socket, and of the next one put in
    std::map<std::uint8_t, Drawn> drawer_;
};

}  // namespace brennix::ui
