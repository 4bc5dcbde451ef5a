// Two programs must never drive one board: every way to a printer-port base
// locks that base, a port server its socket or command, and a second program
// is told who holds it.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include "support/FakeParports.h"
#include "port/DevPortBackend.h"
#include "port/DirectBackend.h"
#include "port/PortLock.h"
#include "port/PortServerBackend.h"
#include "port/PpdevBackend.h"
#include "support/TempDir.h"
#include "support/UnixListener.h"

using namespace brennix::port;
using brennix::testkit::FakeParports;
using brennix::testkit::TempDir;

namespace {

// The kernel's consent, without the kernel: only attach and detach are
// called here, never a port instruction.
int consenting_ioperm(unsigned long, unsigned long, int) { return 0; }

// The holder as a refusal names it. Where this is used, both contenders live in this process, so
// the PID is our own; the test with a forked holder builds its own text.
const std::string holder = "brennix-port-tests (PID " + std::to_string(getpid()) + ")";

// One way to reach a port. make() returns a backend that is not attached yet, built on files in
// the given folder and locking under its "locks" subfolder. Two Ways given the same TempDir
// therefore contend for the same locks.
struct Way {
    const char* name;
    std::function<std::unique_ptr<PortBackend>(const TempDir&)> make;
};

// Sets the lock folder while the concrete type is still at hand, then returns the backend as a
// PortBackend. This has to happen before attach(), which is where the lock is taken.
std::unique_ptr<PortBackend> locked(std::unique_ptr<PpdevBackend> b, const TempDir& dir)
{
    b->lock_under(dir / "locks");
    return b;
}

// An empty file takes the place of the device node, and FakeParports::ioctl answers in place of
// the kernel.
const Way ppdev_0378{"ppdev at 0378", [](const TempDir& dir) {
                         return locked(std::make_unique<PpdevBackend>(
                                           dir.write("parport0", "").string(), 0x378,
                                           &FakeParports::ioctl),
                                       dir);
                     }};
// No base is given, yet the refusals expect 0378. The file holds 0x400 bytes, enough for the
// offsets 0x378 to 0x37A to lie inside it.
const Way devport{"/dev/port", [](const TempDir& dir) -> std::unique_ptr<PortBackend> {
                      // /dev/port is a file whose offsets are port numbers; a plain file stands in.
                      auto b = std::make_unique<DevPortBackend>(
                          dir.write("port", std::string(0x400, '\xFF')).string());
                      b->lock_under(dir / "locks");
                      return b;
                  }};
// consenting_ioperm always returns 0, so attaching needs no privileges and a failure can only come
// from somewhere else, here the lock.
const Way direct_0378{"ioperm at 0378", [](const TempDir& dir) -> std::unique_ptr<PortBackend> {
                          auto b = std::make_unique<DirectBackend>(0x378, &consenting_ioperm);
                          b->lock_under(dir / "locks");
                          return b;
                      }};

struct Pair {
    Way first;
    Way second;
    // Becomes the last part of the test's name, so it must be unique among the pairs and made of
    // letters and digits only.
    const char* name;
    // What the refusal names before its reason.
    std::function<std::string(const TempDir&)> refused;
};

// GoogleTest finds this by argument-dependent lookup and prints the pair in words; without it a
// failure would show the raw bytes of the struct.
void PrintTo(const Pair& p, std::ostream* os) { *os << p.first.name << ", then " << p.second.name; }

// Both backends of a test share one fake kernel and one folder. The test body's backends are
// destroyed before TearDown() runs, so the kernel is still reachable while they let go of their
// ports.
class TwoWaysToOneBase : public ::testing::TestWithParam<Pair> {
protected:
    // FakeParports::ioctl is a plain function without an object, so the kernel in use is reached
    // through this static pointer. Resetting it afterwards keeps it from pointing into a destroyed
    // fixture.
    void SetUp() override { FakeParports::current = &kernel; }
    void TearDown() override { FakeParports::current = nullptr; }
    FakeParports kernel;
    TempDir dir;
};

}  // namespace

// Both backends live in one process, so the lock must hold between two objects and not just
// between two processes. A classic fcntl() record lock would let the second one through.
TEST_P(TwoWaysToOneBase, TheSecondIsRefusedUntilTheFirstLetsGo)
{
    const Pair& p = GetParam();
    auto first = p.first.make(dir);
    auto second = p.second.make(dir);
    ASSERT_EQ(first->attach(), 0);
    const int e = second->attach();
    EXPECT_EQ(e, EBUSY);
    // The lock file's name is the same for all pairs: it follows from the base, not from the
    // device or the way there. That is what makes ppdev, /dev/port and ioperm collide.
    EXPECT_EQ(second->attach_problem(e),
              p.refused(dir) + ": wird schon von " + holder + " benutzt (Sperre: " +
                  (dir / "locks").string() + "/Druckerport_0378-ff6703a7ad73d4ae.lock). Abhilfe: "
                  "erst das andere Programm beenden; zwei Programme dürfen nicht einen Brenner "
                  "zugleich ansteuern.");
    first->detach();
    // The very object that was refused attaches now, so a refusal must leave nothing behind that
    // would spoil a later try.
    EXPECT_EQ(second->attach(), 0);
    second->detach();
}

// A refusal opens with the way that was refused, not with the one holding the lock; this text
// serves the pairs whose second way is ppdev.
const auto ppdev_refused = [](const TempDir& d) { return "ppdev über " + (d / "parport0").string(); };

// Each of the three ways appears at least once as the holder and once as the one refused, so a way
// that only took the lock, or only respected it, would fail.
INSTANTIATE_TEST_SUITE_P(
    Ways, TwoWaysToOneBase,
    ::testing::Values(
        Pair{ppdev_0378, ppdev_0378, "PpdevTwice", ppdev_refused},
        Pair{devport, ppdev_0378, "DevPortThenPpdev", ppdev_refused},
        Pair{ppdev_0378, direct_0378, "PpdevThenIoperm",
             [](const TempDir&) { return std::string("direkte Portbefehle (Druckerport 0378)"); }},
        Pair{direct_0378, devport, "IopermThenDevPort",
             [](const TempDir& d) { return (d / "port").string() + " (Druckerport 0378)"; }}),
    [](const auto& info) { return std::string(info.param.name); });

// A port server is locked on its socket path, or on its command as it is
// run (white space between the words does not make another command).
TEST(PortServerLock, ASecondClientOfOneServerIsRefused)
{
    TempDir dir;
    const std::string socket_path = (dir / "board.sock").string();
    int listener = -1;
    // A fatal failure inside a helper only leaves the helper; this wrapper ends the test as well.
    // Nobody accepts on the listener, but a connect to a Unix socket already succeeds once it is
    // queued.
    ASSERT_NO_FATAL_FAILURE(brennix::testkit::listen_on_unix_socket(socket_path, listener));

    using Transport = PortServerBackend::Transport;
    struct Case {
        Transport transport;
        std::string first, second;
        bool refused;
    };
    // The same socket with "/./" in its path: the text differs but the file does not, so the lock
    // must not be keyed on the path as typed.
    const std::string other_name = (dir / "." / "board.sock").string();
    for (const Case& c : {Case{Transport::Unix, socket_path, socket_path, true},
                          Case{Transport::Unix, socket_path, other_name, true},
                          Case{Transport::Exec, "/bin/cat", "  /bin/cat ", true},
                          Case{Transport::Exec, "/bin/cat", "/bin/cat -u", false}}) {
        SCOPED_TRACE(c.first + " / " + c.second);
        PortServerBackend first(c.transport, c.first);
        PortServerBackend second(c.transport, c.second);
        first.lock_under(dir / "locks");
        second.lock_under(dir / "locks");
        ASSERT_EQ(first.attach(), 0);
        const int e = second.attach();
        if (!c.refused) {
            EXPECT_EQ(e, 0);
            continue;
        }
        EXPECT_EQ(e, EBUSY);
        const std::string text = second.attach_problem(e);
        // The refusal repeats the second argument as it was given, outer blanks included. The
        // comparison ends at the folder's slash, since the rest of the lock's name is not known
        // here.
        const std::string lead = std::string("Portserver ") +
                                 (c.transport == Transport::Unix ? "unix:" : "exec:") + c.second +
                                 ": wird schon von " + holder + " benutzt (Sperre: " +
                                 (dir / "locks").string() + "/";
        EXPECT_EQ(text.substr(0, lead.size()), lead);
        EXPECT_NE(text.find(".lock). Abhilfe: erst das andere Programm beenden; zwei Programme "
                            "dürfen nicht einen Brenner zugleich ansteuern."),
                  std::string::npos)
            << text;
        // The lock it names is there, in the folder it names.
        const auto start = lead.size() - (dir / "locks").string().size() - 1;
        // The lead ends with the folder and a slash, so start steps back over both: a folder of 12
        // characters means 13 back. Searching from there for ")." finds the end of the lock's path
        // and not the bracket after the PID.
        const auto stop = text.find(").", start);
        EXPECT_TRUE(std::filesystem::exists(text.substr(start, stop - start))) << text;
        first.detach();
        // The second backend is still attached when the round ends. Its destructor has to release
        // the lock, or the next case on the same socket would find it held.
        EXPECT_EQ(second.attach(), 0);
    }
    ::close(listener);
}

// However its holder ends, SIGKILL included, the kernel lets go of the lock.
TEST(PortLockHolder, ALockIsFreeOnceItsHolderIsKilled)
{
    TempDir dir;
    // Carries one byte from the child once it has tried the lock, so the parent does not compete
    // for it too early.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        PortLock lock;
        const char ok = lock.take(dir / "locks", "Druckerport 0378") == 0 ? '1' : '0';
        if (::write(ready[1], &ok, 1) != 1)
            ::_exit(1);
        // pause() returns after a handled signal, hence the loop. The child never leaves it, so no
        // destructor of its PortLock runs and only the end of the process can free the lock.
        for (;;)
            ::pause();
    }
    char ok = 0;
    ASSERT_EQ(::read(ready[0], &ok, 1), 1);
    ASSERT_EQ(ok, '1');
    PortLock lock;
    EXPECT_EQ(lock.take(dir / "locks", "Druckerport 0378"), EBUSY);
    // The PID is the child's, not ours: the refusal has to name the process that took the lock.
    EXPECT_EQ(lock.refusal(), "wird schon von brennix-port-tests (PID " + std::to_string(child) +
                                  ") benutzt (Sperre: " + (dir / "locks").string() +
                                  "/Druckerport_0378-ff6703a7ad73d4ae.lock)");
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    // kill() returns before the child is gone. The waitpid() ahead of this line makes sure that it
    // has ended and its descriptors are closed, otherwise the lock could still be held.
    EXPECT_EQ(lock.take(dir / "locks", "Druckerport 0378"), 0);
    ::close(ready[0]);
    ::close(ready[1]);
}

// A lock folder that is not this user's alone could be emptied or held by
// somebody else: nothing is driven then.
TEST(PortLockHolder, AFolderOthersMayWriteIntoIsRefused)
{
    TempDir dir;
    // The mode is set in a separate step because the umask would strip write permissions from a
    // folder at its creation.
    std::filesystem::create_directory(dir / "locks");
    ::chmod((dir / "locks").c_str(), 0777);
    PortLock lock;
    // EPERM and not EBUSY: nobody holds this lock, the folder itself is the reason. The refusal
    // still names the lock file it would have used.
    EXPECT_EQ(lock.take(dir / "locks", "Druckerport 0378"), EPERM);
    EXPECT_EQ(lock.refusal(), "der Ordner " + (dir / "locks").string() +
                                  " gehört nicht allein diesem Benutzer; ihn entfernen (Sperre: " +
                                  (dir / "locks").string() + "/Druckerport_0378-ff6703a7ad73d4ae.lock)");
}

// A holder record nobody can read (another tool's lock, a damaged file) still
// refuses; it just cannot name the holder.
TEST(PortLockHolder, AHolderRecordThatCannotBeReadStillRefuses)
{
    TempDir dir;
    PortLock held;
    // Stays in scope, and so locked, through all the records below.
    ASSERT_EQ(held.take(dir / "locks", "Druckerport 0378"), 0);
    // Nothing at all, no number, a number without a name, and two numbers that are no process's
    // PID.
    for (const char* record : {"", "garbage\n", "1234\n", "-5 brennix\n", "0 brennix\n"}) {
        SCOPED_TRACE(record);
        // Truncating rewrites the file in place, so the lock on it stays in force; a new file
        // under the same name would not be locked. The temporary stream closes at the end of the
        // statement, so the record is on file before the second take().
        std::ofstream(held.path(), std::ios::binary | std::ios::trunc) << record;
        PortLock second;
        EXPECT_EQ(second.take(dir / "locks", "Druckerport 0378"), EBUSY);
        EXPECT_EQ(second.refusal(), "wird schon von einem anderen Programm benutzt (Sperre: " +
                                        (dir / "locks").string() +
                                        "/Druckerport_0378-ff6703a7ad73d4ae.lock)");
    }
}
