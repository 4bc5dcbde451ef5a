#pragma once

#include <cstdint>

#include "core/Clock.h"
#include "sim/Board.h"

namespace brennix::sim::testing {

// Drives the board by hand, one register access at a time, the way any
// program on the printer port would have to. Line values are logical; the
// data register gets their complement.
class BoardDriver {
public:
    static constexpr std::uint8_t drive_line = 0x01;
    static constexpr std::uint8_t ic5_clock = 0x02;
    static constexpr std::uint8_t ic4_clock = 0x04;
    static constexpr std::uint8_t ic2_clock = 0x08;
    static constexpr std::uint8_t counter_clock = 0x10;
    static constexpr std::uint8_t read_clock = 0x20;
    static constexpr std::uint8_t counter_reset_line = 0x40;
    static constexpr std::uint8_t serial = 0x80;

    explicit BoardDriver(Board& board) : board_(board), base_(board.base()) { put(0); }

    void put(std::uint8_t lines)
    {
        lines_ = lines;
        board_.write(base_, static_cast<std::uint8_t>(~lines));
    }

    // MSB first, one rising clock edge per bit.
    void shift(std::uint8_t value, std::uint8_t clock)
    {
        for (int bit = 7; bit >= 0; --bit) {
            std::uint8_t v = static_cast<std::uint8_t>(lines_ & ~serial);
            if (value & (1u << bit))
                v |= serial;
            put(v);
            put(static_cast<std::uint8_t>(v | clock));
            put(v);
        }
    }

    void strobe()
    {
        const std::uint8_t c = board_.read(static_cast<std::uint16_t>(base_ + 2));
        board_.write(static_cast<std::uint16_t>(base_ + 2), static_cast<std::uint8_t>(c | 0x01));
        board_.write(static_cast<std::uint16_t>(base_ + 2), static_cast<std::uint8_t>(c & ~0x01));
    }

    void latch(std::uint8_t ic2, std::uint8_t ic4, std::uint8_t ic5)
    {
        shift(ic2, ic2_clock);
        shift(ic4, ic4_clock);
        shift(ic5, ic5_clock);
        strobe();
    }

    void control(std::uint8_t ic4, std::uint8_t ic5)
    {
        shift(ic4, ic4_clock);
        shift(ic5, ic5_clock);
        strobe();
    }

    void drive(bool on)
    {
        put(static_cast<std::uint8_t>(on ? (lines_ | drive_line) : (lines_ & ~drive_line)));
    }

    void counter_reset()
    {
        put(static_cast<std::uint8_t>(lines_ | counter_reset_line));
        put(static_cast<std::uint8_t>(lines_ & ~counter_reset_line));
    }

    void counter_step()
    {
        put(static_cast<std::uint8_t>(lines_ ^ counter_clock));
        put(static_cast<std::uint8_t>(lines_ ^ counter_clock));
    }

    // A0-A9 from the counter.
    void low_address(std::uint32_t address)
    {
        counter_reset();
        for (std::uint32_t i = 0; i < (address & 0x3FF); ++i)
            counter_step();
    }

    // Status bit 7 first, then one rising read clock per further bit.
    std::uint8_t shift_in()
    {
        std::uint8_t r = 0;
        for (int i = 0; i < 8; ++i) {
            r = static_cast<std::uint8_t>((r << 1) | (board_.read(static_cast<std::uint16_t>(base_ + 1)) >> 7));
            put(static_cast<std::uint8_t>(lines_ | read_clock));
            put(static_cast<std::uint8_t>(lines_ & ~read_clock));
        }
        return r;
    }

    std::uint8_t lines() const { return lines_; }

private:
    Board& board_;
    std::uint16_t base_;
    std::uint8_t lines_ = 0;
};

// IC4/IC5 bits that put an address on the 28-pin socket's upper lines:
// A10-A12 and A14 plain, A13 on the inverted pin 26, A15 on pin 1.
struct Word {
    std::uint8_t ic4;
    std::uint8_t ic5;
};
constexpr Word address_word(std::uint32_t a, std::uint8_t ic4_control, std::uint8_t ic5_control)
{
    std::uint8_t h = static_cast<std::uint8_t>(((a >> 10) & 0x07) << 3);  // A10-A12
    if (!(a & 0x2000))
        h |= 0x40;  // pin 26 is inverted: bit 6 set puts 0 V there
    if (a & 0x4000)
        h |= 0x80;
    std::uint8_t l = static_cast<std::uint8_t>((a >> 15) & 0x01);
    return {static_cast<std::uint8_t>(h | ic4_control), static_cast<std::uint8_t>(l | ic5_control)};
}

// Counter to the address, then one control word with a strobe.
inline void address_and_word(BoardDriver& drv, std::uint32_t a, Word w)
{
    drv.low_address(a);
    drv.control(w.ic4, w.ic5);
}

// Applies a word, lets `hold` pass on the clock, applies the next word.
inline void hold_word(BoardDriver& drv, core::Clock& clock, Word w, core::Clock::Duration hold, Word after)
{
    drv.control(w.ic4, w.ic5);
    clock.elapse(hold);
    drv.control(after.ic4, after.ic5);
}

}  // namespace brennix::sim::testing
