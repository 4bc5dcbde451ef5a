/*
 * Takes a port server's lock with a first world in the test's own process, then starts the window
 * on the same socket and lock directory and checks that it stays inactive and reports the refusal.
 * One lambda fills in both sets of options, so the two sides really compete for one lock.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>

#include "WindowWorld.h"
#include "support/TempDir.h"
#include "support/UnixListener.h"
#include "setup/PortWorld.h"
#include "support/ScriptedHost.h"

using namespace brennix;
using namespace brennix::ui::test;

// The desktop program started while another program drives the board behind
// a port server: it does not drive it too, and says who holds it.
TEST(MainWindowPortLock, ABoardAnotherProgramDrivesIsRefusedWithItsHolder)
{
    testkit::TempDir dir;
    const std::string socket_path = (dir / "board.sock").string();
    int listener = -1;
    ASSERT_NO_FATAL_FAILURE(testkit::listen_on_unix_socket(socket_path, listener));
    const auto use_server = [&](setup::PortOptions& o) {
        o.port = port::parse_port_option("unix:" + socket_path);
        o.lock_dir = dir / "locks";
    };
    setup::PortOptions held;
    use_server(held);
    testkit::ScriptedHost other_host;
    setup::PortWorld other(held, other_host);
    other.activate();
    ASSERT_TRUE(other.active()) << other.port_problem();

    WindowWorld w("2764", {}, use_server);  // starts the window
    EXPECT_FALSE(w.window->world().active());
    // The first holder lives in this same process, so the PID the message must name is the test's
    // own.
    const std::string lead = "Portserver unix:" + socket_path + ": wird schon von brennix-ui-tests (PID " +
                             std::to_string(getpid()) + ") benutzt (Sperre: " +
                             (dir / "locks").string() + "/unix_";
    // Counting the matches lets the test demand exactly one such box. Whatever stands between
    // "/unix_" and ".lock" is left open.
    std::size_t refusals = 0;
    for (const auto& text : w.box_texts())
        refusals += text.starts_with("Kein Zugang zum Druckerport:\n" + lead) &&
                    text.ends_with(".lock). Abhilfe: erst das andere Programm beenden; zwei "
                                   "Programme dürfen nicht einen Brenner zugleich ansteuern.");
    EXPECT_EQ(refusals, 1u) << ::testing::PrintToString(w.box_texts());
    other.deactivate();
    ::close(listener);
}
