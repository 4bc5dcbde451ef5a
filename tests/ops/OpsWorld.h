#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "buffer/ImageBuffer.h"
#include "ops/ChipOperations.h"
#include "ops/StatusMessages.h"
#include "support/CountingPriority.h"
#include "support/SimWorld.h"

namespace brennix::testkit {

// The simulated world with the image buffer and the chip operations on top,
// a type chosen as the menu would.
struct OpsWorld {
    explicit OpsWorld(std::string_view chip, std::uint8_t type, sim::ChipOptions options = {},
                      core::Clock::Duration access_time = sim::BoardConfig{}.access_time)
        : w(chip, 0x378, options, access_time)
    {
        if (type != 0) {
            EXPECT_TRUE(ops.selection().choose_type(type));
        }
        // Every operation starts from the idle state the previous one left;
        // the board's power-on state (chip selected) is not one of them.
        w.link.link_idle(w.host);
        w.board.events().clear();
        w.host.gauge_history.clear();
    }

    SimWorld w;
    buffer::ImageBuffer image{w.state, w.host, w.op};
    CountingPriority priority;
    ops::ChipOperations ops{w.link, image, w.state, w.host, w.op, w.clock, priority};

    ScriptedHost& host() { return w.host; }
    std::span<const std::uint8_t> chip_bytes() { return w.chip().contents(); }
    std::uint8_t image_at(std::int32_t image_address) const
    {
        return w.state.image_buffer.bytes.at(static_cast<std::size_t>(image_address));
    }
    void put_image(std::int32_t chip_address, std::span<const std::uint8_t> bytes)
    {
        for (std::size_t i = 0; i < bytes.size(); ++i)
            image.put_image_byte(chip_address + static_cast<std::int32_t>(i), bytes[i]);
    }
    std::vector<sim::ProgrammingPulse> pulses(sim::PulseKind kind) const
    {
        std::vector<sim::ProgrammingPulse> out;
        for (const auto& p : w.board.events().pulses())
            if (p.kind == kind)
                out.push_back(p);
        return out;
    }
    // Status texts of panel 2 in the order shown.
    std::vector<std::string> status_history() const
    {
        std::vector<std::string> texts;
        for (const auto& [panel, text] : w.host.panel_history)
            if (panel == 2)
                texts.push_back(text);
        return texts;
    }
    std::size_t boxes_with(std::string_view text) const
    {
        std::size_t n = 0;
        for (const auto& b : w.host.boxes)
            n += b.text == text;
        return n;
    }

    // The board as link_idle leaves it, with nothing suffered on the way.
    void expect_link_idle()
    {
        EXPECT_EQ(w.board.data_register(), 0xFF) << "data lines logical 0";
        EXPECT_EQ(w.board.outputs(sim::ShiftRegister::ic4), 0x43);
        EXPECT_EQ(w.board.outputs(sim::ShiftRegister::ic5), 0x00);
        EXPECT_EQ(w.board.low_address(), 0);
        EXPECT_FALSE(w.board.data_drive());
        EXPECT_EQ(w.host.gauge(), 0);
        EXPECT_EQ(w.board.events().count(sim::HardwareEventKind::bus_contention), 0u);
        EXPECT_EQ(w.board.events().count(sim::HardwareEventKind::vpp_on_wrong_pin), 0u);
        EXPECT_TRUE(w.op.is_idle());
    }
};

inline std::string line(std::uint8_t status) { return ops::status_line(status); }

// A pulse is timed from the latest moment its starting strobe can have been
// taken, the answer of the read after it, to the start of the ending
// strobe's write: it is never shorter than asked. The simulated board takes
// a strobe at the end of its write, so it sees the pulse longer by the
// starting strobe's write and that read, two port accesses, and no more.
inline ::testing::AssertionResult lasts(core::Clock::Duration got, core::Clock::Duration asked,
                                        core::Clock::Duration access = sim::BoardConfig{}.access_time)
{
    if (got >= asked && got <= asked + 2 * access)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "lasted " << got.count() << " ns, asked "
                                         << asked.count() << " ns on a port of "
                                         << access.count() << " ns per access";
}

// A reproducible mix of values, a few of them 0xFF.
inline std::vector<std::uint8_t> pattern(std::size_t n, unsigned seed = 7)
{
    std::vector<std::uint8_t> v(n);
    std::uint32_t x = seed;
    for (auto& b : v) {
        x = x * 1103515245u + 12345u;
        b = static_cast<std::uint8_t>(x >> 16);
    }
    return v;
}

}  // namespace brennix::testkit
