#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>
#include <thread>

#include "port/PortServerBackend.h"
#include "support/TempDir.h"

using namespace brennix::port;
using brennix::testkit::TempDir;
using Transport = PortServerBackend::Transport;

namespace {

// Port servers as small shell scripts, run as "/bin/sh SCRIPT": the backend
// itself starts programs without a shell.
class PortServer : public ::testing::Test {
protected:
    // The script needs no execute permission, because sh merely reads it as its input file.
    std::string script(std::string_view name, std::string_view body)
    {
        return "/bin/sh " + dir.write(name, body).string();
    }

    // googletest builds a new fixture for every test, so files of one test never meet those of
    // another. The folder goes after the test body has ended, when the backends local to that body
    // are already destroyed.
    TempDir dir;
};

// A file that does not exist yields an empty string, so a missing log shows up as a failed
// comparison and not as an exception.
std::string file_text(const std::filesystem::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

TEST_F(PortServer, WritesArePipelinedAndEveryReadAnswered)
{
    // Ports as memory; logs every line it was sent.
    const auto log = dir / "log";
    // A read line has no third word, so val is empty and the log gets "R 0378 " with a trailing
    // blank. Values are kept in shell variables such as m_0378, and an unset one answers 00. The
    // tr turns AB into ab, which makes the backend prove that it takes lower-case digits.
    const std::string command = script("memory.sh", R"(
while read cmd addr val; do
  echo "$cmd $addr $val" >> ")" + log.string() + R"("
  case "$cmd" in
    W) eval "m_$addr=$val" ;;
    R) eval "v=\${m_$addr:-00}"; echo "$v" | tr A-F a-f ;;
  esac
done
)");
    PortServerBackend server(Transport::Exec, command);
    ASSERT_EQ(server.attach(), 0);
    server.outb(0x378, 0xAB);
    server.outb(0x37A, 0x01);
    EXPECT_EQ(server.inb(0x378), 0xAB);
    EXPECT_EQ(server.inb(0x379), 0x00);
    server.outb(0x0001, 0xFE);
    server.detach();  // hands on the last write, then waits for the server
    EXPECT_EQ(server.child(), -1);
    // The last write has no answer that would show its arrival. Only because detach waited for the
    // child is the log sure to hold that line by now.
    EXPECT_EQ(file_text(log), "W 0378 AB\nW 037A 01\nR 0378 \nR 0379 \nW 0001 FE\n");
}

TEST_F(PortServer, ServerThatEndsGivesPortError)
{
    // Answers exactly one request and ends, so the first read succeeds and the second finds the
    // connection closed.
    PortServerBackend server(Transport::Exec, script("once.sh", "read line\necho 11\nexit 3\n"));
    ASSERT_EQ(server.attach(), 0);
    EXPECT_EQ(server.inb(0x379), 0x11);
    EXPECT_THROW(server.inb(0x379), PortError);
    // Broken stays broken, for writes too.
    EXPECT_THROW(server.outb(0x378, 0), PortError);
    EXPECT_THROW(server.inb(0x379), PortError);

    PortServerBackend gone(Transport::Exec, "/bin/true");
    ASSERT_EQ(gone.attach(), 0);
    // The program never reads its input, yet this call has to return normally. The loss shows at
    // the read that follows, because only a read needs an answer.
    gone.outb(0x378, 0x55);
    EXPECT_THROW(gone.inb(0x379), PortError);
}

TEST_F(PortServer, SilentServerGivesPortError)
{
    // It keeps reading and stays alive, so the error cannot come from a closed connection, only
    // from the backend giving up its wait.
    PortServerBackend server(Transport::Exec, script("mute.sh", "while read line; do :; done\n"));
    ASSERT_EQ(server.attach(), 0);
    try {
        server.inb(0x379);
        ADD_FAILURE() << "a silent server answered";
    } catch (const PortError& e) {
        EXPECT_NE(std::string(e.what()).find("keine Antwort"), std::string::npos) << e.what();
    }
}

TEST_F(PortServer, MalformedAnswersAreNeverPortValues)
{
    // The doubled backslash leaves \n for the shell's printf to turn into a newline. Too many
    // digits, too few, none and a second line are all refused, and so are "+1" and "0x12", which a
    // lenient number parser would take. The cat keeps the server alive, so the error is due to the
    // text and not to an ended server.
    for (const char* answer : {"XY\\n", "123\\n", "1\\n", "\\n", "12\\n34\\n", "+1\\n", "0x12\\n"}) {
        SCOPED_TRACE(answer);
        PortServerBackend server(
            Transport::Exec,
            script("bad.sh", std::string("read line\nprintf '") + answer + "'\ncat > /dev/null\n"));
        ASSERT_EQ(server.attach(), 0);
        EXPECT_THROW(server.inb(0x379), PortError);
    }
    // A carriage return before the newline is the one extra that is tolerated.
    PortServerBackend crlf(Transport::Exec,
                           script("crlf.sh", "while read line; do printf '7f\\r\\n'; done\n"));
    ASSERT_EQ(crlf.attach(), 0);
    EXPECT_EQ(crlf.inb(0x379), 0x7F);
}

// After one wrong answer the server may still be listening, and the board
// may be under programming voltage: writes go out at once, a register
// written before reads back what was written without asking the server, and
// the port is let go of at give_up() or at a read nothing written answers.
TEST_F(PortServer, AfterAWrongAnswerWritesStillGoOutUnasked)
{
    const auto log = dir / "log";
    const std::string command = script("garble.sh", R"(
read line; echo "$line" >> ")" + log.string() + R"("; printf 'Z?\n'
while read line; do echo "$line" >> ")" + log.string() + R"("; done
echo end >> ")" + log.string() + R"("
)");
    for (const bool by_read : {false, true}) {
        SCOPED_TRACE(by_read ? "given up at a read" : "given up by give_up()");
        std::filesystem::remove(log);
        PortServerBackend server(Transport::Exec, command);
        ASSERT_EQ(server.attach(), 0);
        server.outb(0x378, 0x21);
        try {
            server.inb(0x379);
            ADD_FAILURE() << "a wrong answer was taken";
        } catch (const PortError& e) {
            EXPECT_EQ(std::string(e.what()), "Portserver exec:" + command + ": fehlerhafte Antwort");
        }
        server.outb(0x378, 0x12);
        // Sent without a flush or a read after it.
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (file_text(log) != "W 0378 21\nR 0379\nW 0378 12\n" &&
               std::chrono::steady_clock::now() < give_up)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        EXPECT_EQ(file_text(log), "W 0378 21\nR 0379\nW 0378 12\n");
        EXPECT_EQ(server.inb(0x378), 0x12);
        if (by_read)
            EXPECT_THROW(server.inb(0x37A), PortError);
        else
            server.give_up();
        EXPECT_EQ(server.child(), -1);
        EXPECT_EQ(file_text(log), "W 0378 21\nR 0379\nW 0378 12\nend\n");
        EXPECT_THROW(server.outb(0x378, 0x00), PortError);
        EXPECT_THROW(server.inb(0x378), PortError);
    }
}

TEST_F(PortServer, CommandsRunWithoutShell)
{
    // A program that cannot be started is reported by attach itself, with the errno value as its
    // result.
    EXPECT_EQ(PortServerBackend(Transport::Exec, "/nonexistent/portd").attach(), ENOENT);
    // Shell syntax is handed to the program as it is, not interpreted.
    const auto marker = dir / "marker";
    // A shell would see two commands here: echo would answer a valid 5A and touch would create the
    // marker. Without one, echo prints the whole rest of the line, which is no two-digit answer.
    PortServerBackend server(Transport::Exec, "/bin/echo 5A;touch " + marker.string());
    ASSERT_EQ(server.attach(), 0);
    EXPECT_THROW(server.inb(0), PortError);
    server.detach();
    EXPECT_FALSE(std::filesystem::exists(marker));
}

TEST_F(PortServer, UnixSocketServer)
{
    const auto path = (dir / "ports.sock").string();
    const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    // Listening starts before the thread does, so attach can connect even if accept has not been
    // reached yet.
    ASSERT_EQ(::listen(listener, 1), 0);

    std::string received;
    // A stream may split or join lines, so the thread collects everything and looks at the end of
    // the whole text. It alone touches the string until the join.
    std::thread serve([&] {
        const int c = ::accept(listener, nullptr, nullptr);
        char buf[64];
        for (ssize_t n; (n = ::read(c, buf, sizeof buf)) > 0;) {
            received.append(buf, static_cast<std::size_t>(n));
            if (received.ends_with("R 0010\n"))
                ::write(c, "c3\n", 3);
        }
        ::close(c);
    });

    {
        // The inner block destroys the backend and with it the connection. That ends the thread's
        // read loop; otherwise the join would wait forever.
        PortServerBackend server(Transport::Unix, path);
        ASSERT_EQ(server.attach(), 0);
        server.outb(0x0010, 0x3C);
        EXPECT_EQ(server.inb(0x0010), 0xC3);
    }
    serve.join();
    ::close(listener);
    EXPECT_EQ(received, "W 0010 3C\nR 0010\n");
    EXPECT_EQ(PortServerBackend(Transport::Unix, (dir / "none.sock").string()).attach(), ENOENT);
}

TEST_F(PortServer, ServerThatOutlivesItsInputGetsTimeToEndAfterSigterm)
{
    // Takes no notice of the closed connection; answers SIGTERM by leaving a
    // note first, which a SIGKILL right behind the SIGTERM would prevent.
    const auto note = dir / "note";
    // A shell runs its trap only after the current foreground command has ended, so up to 0.05
    // seconds can pass between the signal and the note.
    PortServerBackend server(
        Transport::Exec,
        script("stubborn.sh", "trap 'echo cleaned > " + note.string() +
                                  "; exit 0' TERM\nwhile :; do sleep 0.05; done\n"));
    ASSERT_EQ(server.attach(), 0);
    server.detach();
    EXPECT_EQ(server.child(), -1);
    EXPECT_EQ(file_text(note), "cleaned\n");
}

TEST_F(PortServer, ServerThatDoesNotAcceptIsRefusedInsteadOfWaitedFor)
{
    const auto path = (dir / "busy.sock").string();
    const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(::listen(listener, 0), 0);
    // Fill its queue of connections that nobody accepts.
    std::vector<int> queued;
    // Non-blocking sockets make connect fail with EAGAIN once the queue is full, where a blocking
    // one would hang. The bound of 64 keeps the loop finite.
    for (bool full = false; !full && queued.size() < 64;) {
        const int c = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
        ASSERT_GE(c, 0);
        full = ::connect(c, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0;
        if (full) {
            ASSERT_EQ(errno, EAGAIN);
        }
        queued.push_back(c);
    }

    // Should the connect wait after all, closing the listener ends the wait
    // and the check below fails instead of the test hanging.
    std::mutex m;
    std::condition_variable cv;
    bool attached = false;
    bool listener_closed = false;
    std::thread watchdog([&] {
        std::unique_lock lock(m);
        // The result is false only if ten seconds pass with attached still unset. Since the flag
        // is checked before waiting, a notification sent before this thread got here is not lost.
        if (!cv.wait_for(lock, std::chrono::seconds(10), [&] { return attached; })) {
            ::close(listener);
            listener_closed = true;
        }
    });
    PortServerBackend server(Transport::Unix, path);
    const int result = server.attach();
    {
        std::lock_guard lock(m);
        attached = true;
    }
    cv.notify_one();
    watchdog.join();
    EXPECT_EQ(result, EAGAIN);
    for (int c : queued)
        ::close(c);
    // The watchdog may have closed it already, and a second close could hit a reused descriptor
    // number. The flag can be read without the lock, as the thread has been joined.
    if (!listener_closed)
        ::close(listener);
}
