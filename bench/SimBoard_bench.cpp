/*
 * Measures the cost of port reads and writes on the simulated board by reading a loaded chip one
 * byte per iteration. Reader drives the board through ports 0x378, 0x379 and 0x37A and counts each
 * access, and the benchmark divides heap allocations by that count.
 */
#include <benchmark/benchmark.h>

#include <vector>

#include "AllocationCounter.h"
#include "core/Clock.h"
#include "sim/Board.h"

namespace {

using brennix::core::VirtualClock;
using brennix::sim::Board;

// The access pattern of reading a chip: the counter step, three control
// words through both control registers, the strobes and the serial read.
class Reader {
public:
    explicit Reader(Board& board) : board_(board) {}

    // The port gets the complement, while lines_ keeps the uninverted value so that callers can
    // toggle single bits of it.
    void put(std::uint8_t lines)
    {
        lines_ = lines;
        board_.write(0x378, static_cast<std::uint8_t>(~lines));
        ++accesses;
    }
    std::uint8_t get(std::uint16_t a)
    {
        ++accesses;
        return board_.read(a);
    }
    void shift_pair(std::uint8_t high, std::uint8_t low)
    {
        for (int bit = 7; bit >= 0; --bit) {
            // Inverting the read undoes the inversion in put. Bit 7 is cleared because it carries
            // the data bit.
            const auto base = static_cast<std::uint8_t>(get(0x378) ^ 0xFF) & 0x7F;
            const auto h = static_cast<std::uint8_t>(base | (((high >> bit) & 1) << 7));
            put(h);
            put(h | 0x04);
            put(h);
            const auto l = static_cast<std::uint8_t>(base | (((low >> bit) & 1) << 7));
            put(l);
            put(l | 0x02);
            put(l);
        }
        const std::uint8_t c = get(0x37A);
        // These writes bypass put, so they are counted by hand below. Bit 0 is pulsed and the
        // other bits keep the value just read.
        board_.write(0x37A, c | 1);
        board_.write(0x37A, c & ~1);
        accesses += 2;
    }
    std::uint8_t read_byte(std::uint32_t a)
    {
        // Toggling twice pulses bit 4 and leaves lines_ as it was.
        put(lines_ ^ 0x10);
        put(lines_ ^ 0x10);
        // The shift leaves the low three bits free for the values or-ed in below: a = 0x7FFF gives
        // 0xF8 ^ 0x40 = 0xB8.
        const auto h = static_cast<std::uint8_t>(((a >> 10) & 0x1F) << 3 ^ 0x40);
        shift_pair(h | 0x03, 0x02);
        shift_pair(h | 0x02, 0x02);
        shift_pair(h, 0x02);
        std::uint8_t r = 0;
        for (int i = 0; i < 8; ++i) {
            // The bit is sampled before bit 5 is pulsed, highest bit first.
            r = static_cast<std::uint8_t>((r << 1) | (get(0x379) >> 7));
            put(lines_ | 0x20);
            put(lines_ & ~0x20);
        }
        return r;
    }

    std::size_t accesses = 0;

private:
    Board& board_;
    std::uint8_t lines_ = 0;
};

void BM_SimBoard_RegisterAccess(benchmark::State& state)
{
    VirtualClock clock;
    Board board{clock};
    auto chip = brennix::sim::make_chip("27256");
    std::vector<std::uint8_t> image(0x8000);
    for (std::size_t i = 0; i < image.size(); ++i)
        image[i] = static_cast<std::uint8_t>(i * 7);
    chip->load(image);
    board.insert(std::move(chip));
    Reader reader{board};

    std::uint32_t address = 0;
    std::uint64_t before = 0;
    std::uint64_t in_loop = 0;
    for (auto _ : state) {
        before = brennix::bench::allocation_count();
        benchmark::DoNotOptimize(reader.read_byte(address));
        in_loop += brennix::bench::allocation_count() - before;
        address = (address + 1) & 0x7FFF;
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(reader.accesses));
    state.counters["allocations_per_access"] =
        benchmark::Counter(static_cast<double>(in_loop) / static_cast<double>(reader.accesses));
    // Comes to 203: 2 for the first pulse, 3 * 59 for the shifted pairs and 8 * 3 for the serial
    // read.
    state.counters["accesses_per_byte"] =
        benchmark::Counter(static_cast<double>(reader.accesses) / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_SimBoard_RegisterAccess);

}  // namespace
