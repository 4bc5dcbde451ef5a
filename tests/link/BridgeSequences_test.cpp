// The bridge runs the link's line sequences itself (firmware/sequence.h);
// the host runs the same code to check each one before it hands it on. Here
// the link drives the simulated board through the printer-port path, and
// every sequence's data and control writes and status reads, in order, must
// be what the bridge makes of the register values the link computed.

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "LinkRig.h"
#include "port/SerialBackend.h"

using namespace brennix;
using link::testing::LinkRig;
using Sequence = port::PortBackend::Sequence;
using Access = port::SerialBackend::Access;

namespace {

// The accesses a bridge makes of the three registers: the data and control
// registers are read from what was written, so their reads are left out.
std::vector<Access> line_accesses(const LinkRig& rig, std::size_t from)
{
    std::vector<Access> out;
    for (std::size_t i = from; i < rig.ports.log.size(); ++i) {
        const auto& a = rig.ports.log[i];
        if (a.write && a.port == rig.state.port_data)
            out.push_back({Access::Kind::Data, a.value});
        else if (a.write && a.port == rig.state.port_control)
            out.push_back({Access::Kind::Control, a.value});
        else if (!a.write && a.port == rig.state.port_status)
            out.push_back({Access::Kind::Status, 0});
    }
    return out;
}

struct Case {
    const char* what;
    std::uint8_t type;
    Sequence kind;
    std::vector<std::uint8_t> args;
    std::function<void(link::Link&)> run;
};

// latch_control_after's shift of the next word into the stages while the
// standing one holds the outputs (on a printer port its strobe follows):
// both bytes changing, bits alike and not, and only the low byte changing.
TEST(BridgeSequences, StagesShiftedUnderAStandingWordAreTheLinks)
{
    const struct {
        const char* what;
        std::uint8_t high_ctl, low_ctl;
    } cases[] = {{"both bytes change", 0x01, 0x8A}, {"only the low byte changes", 0x80, 0x0A}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        LinkRig rig;
        rig.state.type_index = 4;
        const link::LatchedWord standing = rig.link.latch_control(0x1C05, 0x80, 0x02);
        const link::ControlWord to = link::control_word(4, 0x1C05, c.high_ctl, c.low_ctl);
        const std::uint8_t data = rig.link.port_read(rig.state.port_data);
        const std::uint8_t control = rig.link.port_read(rig.state.port_control);
        const std::size_t from = rig.ports.log.size();
        rig.link.latch_control_after(standing, std::chrono::milliseconds(1), 0x1C05, c.high_ctl, c.low_ctl);
        const std::uint8_t args[] = {standing.word.high, standing.word.low, to.high, to.low};
        auto expected = port::SerialBackend::bridge_accesses(Sequence::ShiftStages, args, data, control);
        EXPECT_GT(expected.size(), 8u);
        expected.push_back({Access::Kind::Control, static_cast<std::uint8_t>(control | 0x01)});
        expected.push_back({Access::Kind::Control, control});
        EXPECT_EQ(line_accesses(rig, from), expected);
    }
}

}  // namespace

TEST(BridgeSequences, AreTheLinksAccessesForTheSameRegisterValues)
{
    const auto word = [](std::uint8_t type, std::int32_t a, std::uint8_t h, std::uint8_t l) {
        return link::control_word(type, a, h, l);
    };
    // read_byte's and set_read_idle's words, as the link computes them.
    const auto read_args = [&](std::uint8_t type, std::int32_t a) {
        const auto [h, l] = devices::device_row(type).read_ctl;
        const auto w3 = word(type, a, static_cast<std::uint8_t>(h | 0x03), l);
        const auto w2 = word(type, a, static_cast<std::uint8_t>(h | 0x02), l);
        const auto w = word(type, a, h, l);
        const std::uint8_t ih = type >= 4 ? static_cast<std::uint8_t>(h | 0x03) : h;
        const auto idle = word(type, a, ih, static_cast<std::uint8_t>(l | 0x02));
        return std::vector<std::uint8_t>{w3.high, w3.low, w2.high, w2.low, w.high, w.low, idle.high, idle.low};
    };
    const auto run_args = [&](std::uint8_t type, std::int32_t first, std::uint8_t count, bool step_first) {
        auto args = read_args(type, first);
        args.insert(args.end(), {static_cast<std::uint8_t>(first), static_cast<std::uint8_t>(first >> 8), count,
                                 step_first ? std::uint8_t{1} : std::uint8_t{0}, 0x0F, 8});
        return args;
    };
    const std::vector<Case> cases = {
        {"IC2 byte, strobed", 4, Sequence::ShiftOut, {0xA5, 0x08, 1},
         [](link::Link& l) { l.shift_out(0xA5, link::line::ic2_clock, true); }},
        {"IC4 byte, not strobed", 4, Sequence::ShiftOut, {0x3C, 0x04, 0},
         [](link::Link& l) { l.shift_out(0x3C, link::line::ic4_clock, false); }},
        {"pair with every bit different", 4, Sequence::ShiftPair, {0x55, 0xAA, 1},
         [](link::Link& l) { l.shift_out_pair(0x55, 0xAA, true); }},
        {"pair with bits alike and not", 4, Sequence::ShiftPair, {0xF8, 0x02, 0},
         [](link::Link& l) { l.shift_out_pair(0xF8, 0x02, false); }},
        {"shift-in", 4, Sequence::ShiftIn, {}, [](link::Link& l) { l.shift_in_byte(); }},
        {"counter reset", 4, Sequence::Counter, {0}, [](link::Link& l) { l.counter_pulse(link::pulse::reset); }},
        {"counter step", 4, Sequence::Counter, {1}, [](link::Link& l) { l.counter_pulse(link::pulse::step); }},
        {"counter 8 steps", 4, Sequence::Counter, {2}, [](link::Link& l) { l.counter_pulse(link::pulse::steps_8); }},
        {"counter 128 steps", 4, Sequence::Counter, {3},
         [](link::Link& l) { l.counter_pulse(link::pulse::steps_128); }},
        {"27512 chip byte", 10, Sequence::ReadByte, read_args(10, 0x8123),
         [](link::Link& l) { l.read_byte(0x8123); }},
        {"2716 chip byte, read pattern kept", 1, Sequence::ReadByte, read_args(1, 0x2A5),
         [](link::Link& l) { l.read_byte(0x2A5); }},
        {"run over a keep-alive address", 4, Sequence::ReadRun, run_args(4, 0x1C05, 12, true),
         [](link::Link& l) { l.request_bytes(0x1C05, 12, true, 0x0F, 8); }},
        {"run from a page's start", 10, Sequence::ReadRun, run_args(10, 0x8400, 20, true),
         [](link::Link& l) { l.request_bytes(0x8400, 20, true, 0x0F, 8); }},
        {"run from address 0", 4, Sequence::ReadRun, run_args(4, 0, 9, false),
         [](link::Link& l) { l.request_bytes(0, 9, false, 0x0F, 8); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        LinkRig rig;
        rig.state.type_index = c.type;
        // Lines not at rest: the serial line and the data drive on.
        rig.link.write_data_lines(link::line::serial_data | link::line::data_drive);
        const std::uint8_t data = rig.link.port_read(rig.state.port_data);
        const std::uint8_t control = rig.link.port_read(rig.state.port_control);
        const std::size_t from = rig.ports.log.size();
        c.run(rig.link);
        const auto link_did = line_accesses(rig, from);
        EXPECT_GT(link_did.size(), 1u);
        EXPECT_EQ(port::SerialBackend::bridge_accesses(c.kind, c.args.data(), data, control), link_did);
    }
}

namespace {

// A port that times waits at the board, as the USB bridge does.
class PausingPort final : public port::PortBackend {
public:
    explicit PausingPort(sim::Board& board) : board_(board) {}
    std::uint8_t inb(std::uint16_t p) override { return board_.read(p); }
    void outb(std::uint16_t p, std::uint8_t v) override { board_.write(p, v); }
    bool grant_direct_access(bool) override { return true; }
    bool times_waits() const override { return true; }
    void pause(std::chrono::nanoseconds length) override { pauses.push_back(length); }

    std::vector<std::chrono::nanoseconds> pauses;

private:
    sim::Board& board_;
};

}  // namespace

// The link's settle times pass on the PC before its writes reach such a
// board: they go to the port as well, 20 ns a count.
TEST(BridgeSequences, SettleTimesGoAlongToAPortThatTimesWaits)
{
    using namespace std::chrono_literals;
    core::VirtualClock clock;
    sim::Board board(clock, sim::BoardConfig{});
    PausingPort ports(board);
    port::LinuxPlatform platform(ports);
    testkit::ScriptedHost host;
    port::PortIOErrorTexts errors;
    port::TPortIO io(platform, host, errors);
    core::AppState state;
    link::Link link(io, clock, state);
    io.SetIOactive(true);
    io.SetIOFastmode(true);
    link.set_port_base(0x378);

    link.settle_wait();
    link.delay_loop(512);
    EXPECT_EQ(ports.pauses, (std::vector<std::chrono::nanoseconds>{5120ns, 10240ns}));
}
