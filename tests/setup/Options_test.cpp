/*
 * Follows the port options from the command line to a working port. take_port_option() fills a
 * PortOptions, a PortWorld is built from that and a host, and activate() then opens the port.
 * Options that make no sense are refused by an exception, from the reader or the constructor. A
 * port that cannot be opened shows only on activation, as a box on the host and a text from
 * port_problem(). The last test covers FlushingClock, which ties a clock to a backend's held-back
 * writes.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "setup/Options.h"
#include "setup/PortWorld.h"
#include "support/CommandLine.h"
#include "support/ScriptedHost.h"
#include "support/TempDir.h"

using namespace brennix;
using setup::PortOptions;

namespace {

// Runs the option reader over a command line and answers what it made of it;
// words that are not port options are returned in `rest`.
PortOptions parse(std::vector<std::string> words, std::vector<std::string>* rest = nullptr)
{
    testkit::CommandLine line(std::move(words));
    PortOptions o;
    for (int i = 0; i < line.argc(); ++i) {
        // An option whose value is the next word moves i on to that word, and the loop then steps
        // past it. With "--port" at 1 and "sim" at 2, i comes back as 2 and the next round starts
        // at 3, so "sim" never lands in rest.
        if (!setup::take_port_option(line.argc(), line.argv(), i, o) && rest)
            rest->push_back(line.argv()[i]);
    }
    return o;
}

}  // namespace

TEST(PortOptions, ReadsEveryOptionInBothSpellings)
{
    std::vector<std::string> rest;
    // Bases are read as hexadecimal with or without the prefix: "278" gives 0x278, just as
    // "0xD010" gives 0xD010. The words "read" and "out.bin" belong to the program and must come
    // through in their order.
    auto o = parse({"read", "--port", "sim", "--sim-base=278", "--sim-chip", "27C256",
                    "--port-base", "0xD010", "--sim-realtime", "--trace=t.log",
                    "--sim-fault", "weak-cells,erase-hangs", "out.bin"},
                   &rest);
    EXPECT_EQ(o.port.kind, port::PortChoice::Kind::Sim);
    EXPECT_EQ(o.sim_base, 0x278);
    EXPECT_EQ(o.sim_chip, "27C256");
    EXPECT_EQ(o.port_base, 0xD010);
    EXPECT_TRUE(o.sim_realtime);
    EXPECT_EQ(o.trace, "t.log");
    EXPECT_GT(o.faults.weak_cells, 0.0);
    EXPECT_TRUE(o.faults.erase_hangs);
    EXPECT_EQ(rest, (std::vector<std::string>{"read", "out.bin"}));
}

TEST(PortOptions, BadValuesAreRefusedWithTheirName)
{
    // "10000" is hexadecimal as well, 0x10000, one more than 16 bits hold. "--sim-realtime" is a
    // switch and refuses a value, while "--sim-chip" stands here without the one it needs.
    const std::vector<std::vector<std::string>> bad = {
        {"--port", "parallel"}, {"--port-base", "xyz"}, {"--port-base", "0"},
        {"--sim-base", "10000"}, {"--sim-fault", "melting"}, {"--sim-realtime=yes"},
        {"--sim-chip"},
    };
    for (const auto& words : bad) {
        SCOPED_TRACE(words.front());
        try {
            parse(words);
            ADD_FAILURE() << "accepted";
        } catch (const std::invalid_argument& e) {
            // Six characters cover "--port" or "--sim-", enough to show that the message names the
            // option without tying the test to the "=yes" that is part of one of the words.
            EXPECT_NE(std::string(e.what()).find(words.front().substr(0, 6)), std::string::npos)
                << e.what();
        }
    }
}

TEST(PortWorld, SimulatedBoardIsReachedThroughTheActivatedComponent)
{
    brennix::testkit::ScriptedHost host;
    PortOptions o;
    o.port = port::parse_port_option("sim");
    o.sim_chip = "2764";
    setup::PortWorld world(o, host);
    world.activate();
    ASSERT_TRUE(world.active());
    EXPECT_TRUE(world.io().DirectAccess());
    ASSERT_NE(world.board(), nullptr);
    // No sim_base is set, so the board is expected at 0x378. The byte goes in through the
    // component and is read back from the board itself, which proves that the two are connected.
    world.io().WritePortByte(0x378, 0x5A);
    EXPECT_EQ(world.board()->data_register(), 0x5A);
    EXPECT_TRUE(host.boxes.empty());
    EXPECT_EQ(world.port_problem(), "");
}

TEST(PortWorld, UnknownSimulatedChipIsRefused)
{
    brennix::testkit::ScriptedHost host;
    PortOptions o;
    o.port = port::parse_port_option("sim");
    o.sim_chip = "4711";
    // The port choice is valid and only the chip is unknown; the constructor refuses it, before
    // any activate().
    EXPECT_THROW(setup::PortWorld(o, host), std::invalid_argument);
}

// The trace is emptied when the board is built: a trace that is the chip's
// image, under any name, is refused first, as the desktop and the port
// simulator build the board too.
TEST(PortWorld, ATraceThatIsTheChipImageIsRefusedBeforeItIsOpened)
{
    namespace fs = std::filesystem;
    testkit::TempDir temp;
    const fs::path dir = temp.path();
    const std::string image(2048, '\x5A');
    std::ofstream(dir / "chip.bin", std::ios::binary) << image;
    // A hard link gives one file two unrelated names, so comparing the paths as text would not
    // notice that they are the same.
    fs::create_hard_link(dir / "chip.bin", dir / "other-name.bin");
    brennix::testkit::ScriptedHost host;
    PortOptions o;
    o.port = port::parse_port_option("sim");
    // A 2716 holds 2048 bytes, exactly the size of the image, so the size gives no other reason
    // for a refusal.
    o.sim_chip = "2716";
    o.sim_image = dir / "chip.bin";
    o.trace = dir / "other-name.bin";
    // Stays empty if nothing is thrown, and the comparison below then fails.
    std::string what;
    try {
        setup::PortWorld world(o, host);
    } catch (const std::invalid_argument& e) {
        what = e.what();
    }
    EXPECT_EQ(what, "--trace: " + o.trace.string() + " ist dieselbe Datei wie --sim-image " +
                        o.sim_image.string() + "; sie würde überschrieben.");
    std::ifstream in(dir / "chip.bin", std::ios::binary);
    // The image must still have its 2048 bytes; opening it as the trace would have emptied it.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), image);
}

TEST(PortWorld, PortThatCannotBeOpenedFailsActivationWithTheComponentsBox)
{
    brennix::testkit::ScriptedHost host;
    PortOptions o;
    o.port = port::parse_port_option("unix:/nonexistent/brennix-port.sock");
    setup::PortWorld world(o, host);
    // Building the world does not try the port yet, so there is no problem to report before
    // activate().
    EXPECT_EQ(world.port_problem(), "");
    world.activate();
    EXPECT_FALSE(world.active());
    ASSERT_FALSE(host.boxes.empty());
    EXPECT_EQ(host.boxes.front().text.rfind("Could not start driver.", 0), 0u);
    // One box, and the reason every program shows with it.
    ASSERT_EQ(host.boxes.size(), 1u);
    EXPECT_EQ(host.boxes[0].caption, "PortIO1 Component - Error");
    EXPECT_EQ(host.boxes[0].text,
              "Could not start driver. Something wrong !\n\rPlease, check your path or filename\n\r");
    // The box carries only the component's fixed text; the device, the system's reason and the
    // remedy are to be had from port_problem().
    EXPECT_EQ(world.port_problem(),
              "Portserver unix:/nonexistent/brennix-port.sock: Datei oder Verzeichnis nicht "
              "vorhanden. Abhilfe: unter diesem Pfad ist kein Socket; den Portserver starten oder "
              "den Pfad prüfen.");
}

namespace {
// Counts what the clock hands on to the backend.
struct HeldBackWrites final : port::PortBackend {
    int flushes = 0;
    std::uint8_t inb(std::uint16_t) override { return 0xFF; }
    void outb(std::uint16_t, std::uint8_t) override {}
    void flush() override { ++flushes; }
};
}  // namespace

TEST(FlushingClock, WritesHeldBackAreHandedOnBeforeEverySleepOnly)
{
    core::VirtualClock inner;
    HeldBackWrites backend;
    setup::FlushingClock clock(inner, backend);
    // Neither a delay loop nor elapsed time may flush; only the sleep further down does, and
    // exactly once.
    clock.delay_loop(16);
    clock.elapse(std::chrono::microseconds(1));
    EXPECT_EQ(backend.flushes, 0);
    clock.sleep_ms(5);
    EXPECT_EQ(backend.flushes, 1);
    EXPECT_EQ(clock.now(), inner.now());
    // All three kinds of waiting must reach the inner clock in full: 5 ms of sleep, 16 delay
    // counts and 1 µs. The flush itself adds no time.
    EXPECT_EQ(inner.now(), std::chrono::milliseconds(5) + 16 * core::delay_count_duration +
                               std::chrono::microseconds(1));
}

