#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "LinkRig.h"

using namespace brennix;
using namespace brennix::link::testing;

namespace {

// The board's virtual time, noting each busy wait and how many port accesses
// came before it, so the waits can be placed between the board's writes.
class WaitRecordingClock final : public core::Clock {
public:
    WaitRecordingClock(core::Clock& inner, const std::vector<Access>& log)
        : inner_(inner), log_(log)
    {
    }
    Duration now() const override { return inner_.now(); }
    void sleep_ms(std::uint32_t ms) override { inner_.sleep_ms(ms); }
    void sleep_until(Duration deadline) override { inner_.sleep_until(deadline); }
    void delay_loop(std::int32_t n) override
    {
        waits.push_back({log_.size(), n});
        inner_.delay_loop(n);
    }
    void elapse(Duration d) override { inner_.elapse(d); }

    std::vector<std::pair<std::size_t, std::int32_t>> waits;

private:
    core::Clock& inner_;
    const std::vector<Access>& log_;
};

// The LinkRig's path to the board with the recording clock in place.
struct WaitRig {
    core::VirtualClock board_clock;
    sim::Board board{board_clock};
    WatchedBoardPort ports{board, board_clock};
    WaitRecordingClock clock{board_clock, ports.log};
    port::LinuxPlatform platform{ports};
    testkit::ScriptedHost host;
    port::PortIOErrorTexts errors;
    port::TPortIO io{platform, host, errors};
    core::AppState state;
    link::Link link{io, clock, state};

    WaitRig()
    {
        board.insert(sim::make_chip("2764"));
        io.SetIOactive(true);
        io.SetIOFastmode(true);
        link.set_port_base(0x378);
    }

    // Writes and waits of `run`, in order: "w" for a register write, the
    // count for a wait. Reads are left out.
    template <class F>
    std::string trace(F run)
    {
        const std::size_t from = ports.log.size();
        const std::size_t first_wait = clock.waits.size();
        run();
        std::string out;
        std::size_t w = first_wait;
        for (std::size_t i = from; i <= ports.log.size(); ++i) {
            for (; w < clock.waits.size() && clock.waits[w].first == i; ++w)
                out += std::to_string(clock.waits[w].second) + " ";
            if (i < ports.log.size() && ports.log[i].write)
                out += "w ";
        }
        if (!out.empty())
            out.pop_back();
        return out;
    }
};

std::string times(int n, const std::string& part)
{
    std::string out;
    for (int i = 0; i < n; ++i)
        out += (i ? " " : "") + part;
    return out;
}

}  // namespace

TEST(LinkWaits, EachLinePhaseHoldsSixteenCountsAndADataDriveChangeThirtyTwo)
{
    struct Case {
        const char* what;
        std::function<void(link::Link&)> run;
        std::string expected;
    };
    const Case cases[] = {
        {"strobe", [](link::Link& l) { l.strobe(); }, "w 16 w 16"},
        {"data drive on", [](link::Link& l) { l.data_drive(true); }, "w 32"},
        {"data drive off", [](link::Link& l) { l.data_drive(false); }, "w 32"},
        {"shift out", [](link::Link& l) { l.shift_out(0xA5, 0x08, false); },
         times(8, "w 16 w 16 w 16")},
        {"shift out and strobe", [](link::Link& l) { l.shift_out(0x3C, 0x04, true); },
         times(8, "w 16 w 16 w 16") + " w 16 w 16"},
        // 0x0F and 0xF0 differ in every bit: two clockings per bit.
        {"shift out a differing pair", [](link::Link& l) { l.shift_out_pair(0x0F, 0xF0, false); },
         times(8, "w 16 w 16 w 16 w 16 w 16 w 16")},
        {"shift out an equal pair", [](link::Link& l) { l.shift_out_pair(0x5A, 0x5A, false); },
         times(8, "w 16 w 16 w 16")},
        {"counter reset", [](link::Link& l) { l.counter_pulse(0); }, "w 16 w 16"},
        {"counter step", [](link::Link& l) { l.counter_pulse(1); }, "w 16 w 16"},
        {"eight counter steps", [](link::Link& l) { l.counter_pulse(2); }, times(16, "w 16")},
        // Data drive off without a wait, then the read clock's two phases.
        {"shift in", [](link::Link& l) { l.shift_in_byte(); }, times(8, "w w 16 w 16")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WaitRig rig;
        EXPECT_EQ(rig.trace([&] { c.run(rig.link); }), c.expected);
    }
}
