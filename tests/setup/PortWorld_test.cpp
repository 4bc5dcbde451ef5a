// Both programs reach the board through a PortWorld: two of them must never
// drive one board, nor one simulated chip's file, at the same time.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/TempDir.h"
#include "support/UnixListener.h"
#include "setup/PortWorld.h"
#include "support/ScriptedHost.h"

namespace fs = std::filesystem;
using namespace brennix;

namespace {

const std::string holder = "brennix-setup-tests (PID " + std::to_string(getpid()) + ")";

class TwoWorlds : public ::testing::Test {
protected:
    setup::PortOptions options(const std::string& port) const
    {
        setup::PortOptions o;
        o.port = port::parse_port_option(port);
        o.lock_dir = dir / "locks";
        return o;
    }
    testkit::TempDir dir;
    testkit::ScriptedHost host;
};

}  // namespace

TEST_F(TwoWorlds, OnOneUnixServerTheSecondIsRefusedUntilTheFirstLetsGo)
{
    const std::string socket_path = (dir / "board.sock").string();
    int listener = -1;
    ASSERT_NO_FATAL_FAILURE(testkit::listen_on_unix_socket(socket_path, listener));

    setup::PortWorld first(options("unix:" + socket_path), host);
    setup::PortWorld second(options("unix:" + socket_path), host);
    first.activate();
    ASSERT_TRUE(first.active()) << first.port_problem();
    second.activate();
    EXPECT_FALSE(second.active());
    const std::string lead = "Portserver unix:" + socket_path + ": wird schon von " + holder +
                             " benutzt (Sperre: " + (dir / "locks").string() + "/unix_";
    EXPECT_EQ(second.port_problem().substr(0, lead.size()), lead) << second.port_problem();

    first.deactivate();
    second.activate();
    EXPECT_TRUE(second.active()) << second.port_problem();
    EXPECT_EQ(second.port_problem(), "");
    second.deactivate();
    ::close(listener);
}

// A simulated chip kept in a file: a second run on the file would write back
// its own chip over the first one's bytes. Without --sim-persist each run
// has its own chip, and nothing is locked.
TEST_F(TwoWorlds, OnOnePersistFileTheSecondIsRefusedUntilTheFirstEnds)
{
    const auto image = dir.write("chip.bin", std::string(8192, '\xFF'));
    setup::PortOptions o = options("sim");
    o.sim_chip = "2764";
    o.sim_image = image;
    {
        setup::PortWorld plain_first(o, host);
        setup::PortWorld plain_second(o, host);
        plain_first.activate();
        plain_second.activate();
        EXPECT_TRUE(plain_first.active());
        EXPECT_TRUE(plain_second.active());
    }
    o.sim_persist = true;
    auto first = std::make_unique<setup::PortWorld>(o, host);
    try {
        setup::PortWorld second(o, host);
        ADD_FAILURE() << "a second world took the chip file";
    } catch (const std::invalid_argument& e) {
        const std::string text = e.what();
        const std::string lead = "--sim-persist: " + image.string() + " wird schon von " + holder +
                                 " benutzt (Sperre: " + (dir / "locks").string() + "/Chipdatei_";
        EXPECT_EQ(text.substr(0, lead.size()), lead) << text;
        const std::string tail = ".lock). Abhilfe: erst das andere Programm beenden; zwei Läufe auf "
                                 "einer Chipdatei verlören die Bytes des einen.";
        EXPECT_TRUE(text.ends_with(tail)) << text;
    }
    first.reset();
    EXPECT_NO_THROW(setup::PortWorld(o, host));
}
