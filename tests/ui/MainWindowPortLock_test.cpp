#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <string>

#include "WindowWorld.h"
#include "port/TempDir.h"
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
    const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    ASSERT_LT(socket_path.size(), sizeof addr.sun_path);
    socket_path.copy(addr.sun_path, socket_path.size());
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(::listen(listener, 16), 0);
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
    const std::string lead = "Portserver unix:" + socket_path + ": wird schon von brennix-ui-tests (PID " +
                             std::to_string(getpid()) + ") benutzt (Sperre: " +
                             (dir / "locks").string() + "/unix_";
    std::size_t refusals = 0;
    for (const auto& text : w.box_texts())
        refusals += text.starts_with(lead) &&
                    text.ends_with(".lock). Abhilfe: erst das andere Programm beenden; zwei "
                                   "Programme dürfen nicht einen Brenner zugleich ansteuern.");
    EXPECT_EQ(refusals, 1u) << ::testing::PrintToString(w.box_texts());
    other.deactivate();
    ::close(listener);
}
