#include "port/PortServerBackend.h"

#include "core/Hex.h"

#include "core/ErrorText.h"
#include "core/Translate.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <cstring>
#include <sstream>
#include <thread>
#include <vector>

extern char** environ;

namespace brennix::port {

namespace {

constexpr char hex_upper[] = "0123456789ABCDEF";

// Writes exactly digits characters, highest first and zero padded, with no terminator, and returns
// the place after them: 0x378 with 4 digits gives 0378.
char* put_hex(char* at, unsigned value, int digits)
{
    for (int i = digits - 1; i >= 0; --i)
        *at++ = hex_upper[(value >> (4 * i)) & 0xF];
    return at;
}

}  // namespace

PortServerBackend::PortServerBackend(Transport transport, std::string target,
                                     std::chrono::milliseconds timeout)
    : StreamBackend(timeout), transport_(transport), target_(std::move(target))
{
}

PortServerBackend::~PortServerBackend() { detach(); }

std::string PortServerBackend::describe() const
{
    switch (transport_) {
    case Transport::Exec: return "Portserver exec:" + target_;
    case Transport::Unix: return "Portserver unix:" + target_;
    }
    return "Portserver";
}

int PortServerBackend::attach()
{
    if (fd_ >= 0)
        return 0;
    reset_health();
    std::fill(written_.begin(), written_.end(), std::uint16_t{0});
    out_len_ = 0;
    exit_status_ = -1;
    // A command is locked before it runs: a second bridge program started
    // beside the first could already disturb the board (opening its serial
    // line resets many). A socket only after the connection stands, so that
    // a path with no server behind it says so.
    const auto take_lock = [this] { return lock_dir_.empty() ? 0 : lock_.take(lock_dir_, lock_key()); };
    int e = 0;
    switch (transport_) {
    case Transport::Exec:
        e = take_lock();
        if (e == 0)
            e = spawn();
        break;
    case Transport::Unix:
        e = connect_socket();
        if (e == 0) {
            e = take_lock();
            if (e != 0) {
                ::close(fd_);
                fd_ = -1;
            }
        }
        break;
    }
    if (e != 0) {
        lock_.release();
        return e;
    }
    // Non-blocking, so that a server that stops reading cannot hold a write
    // forever: every wait below goes through poll with the timeout.
    ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) | O_NONBLOCK);
    return 0;
}

std::string PortServerBackend::lock_key() const
{
    switch (transport_) {
    case Transport::Exec: {
        // The command as it is run, whatever white space it was written with.
        std::istringstream split(target_);
        std::string key = "exec:";
        for (std::string w; split >> w;)
            key += (key.size() > 5 ? " " : "") + w;
        return key;
    }
    case Transport::Unix: {
        std::error_code ec;
        const auto path = std::filesystem::weakly_canonical(target_, ec);
        return "unix:" + (ec ? target_ : path.string());
    }
    }
    return target_;
}

std::string PortServerBackend::attach_problem(int error) const
{
    std::string text = describe() + ": ";
    if (!lock_.refusal().empty())
        return lock_refused_text(describe(), lock_);
    switch (transport_) {
    case Transport::Exec: {
        std::istringstream split(target_);
        std::string program;
        split >> program;
        text += core::tr("Programm \"{1}\" nicht gestartet: {2}.", {program, core::error_text(error)});
        switch (error) {
        case ENOENT:
            return text + core::tr(" Abhilfe: das Programm gibt es nicht; den Pfad prüfen oder es in den "
                          "PATH legen.");
        case EACCES:
        case EPERM:
            return text + core::tr(" Abhilfe: das Programm ist nicht ausführbar (chmod +x {1}).", {program});
        case ENOEXEC:
            return text + core::tr(" Abhilfe: die Datei ist kein Programm für diesen Rechner (ein Skript "
                          "braucht eine #!-Zeile).");
        }
        return text;
    }
    case Transport::Unix:
        text += core::error_text(error) + ".";
        switch (error) {
        case ENOENT:
            return text + core::tr(" Abhilfe: unter diesem Pfad ist kein Socket; den Portserver starten "
                          "oder den Pfad prüfen.");
        case ECONNREFUSED:
            return text + core::tr(" Abhilfe: der Socket ist übrig geblieben, niemand hört dort zu; den "
                          "Portserver starten.");
        case ENOTSOCK:
            return text + core::tr(" Abhilfe: unter diesem Pfad liegt eine Datei, kein Socket; den Pfad "
                          "prüfen.");
        case EACCES:
        case EPERM:
            return text + core::tr(" Abhilfe: der Benutzer darf nicht auf den Socket schreiben; die "
                          "Rechte des Servers prüfen.");
        case EAGAIN:
            return text + core::tr(" Abhilfe: der Portserver nimmt keine Verbindung mehr an.");
        }
        return text;
    }
    return text + core::error_text(error) + ".";
}

int PortServerBackend::spawn()
{
    std::vector<std::string> words;
    std::istringstream split(target_);
    for (std::string w; split >> w;)
        words.push_back(w);
    if (words.empty())
        return EINVAL;
    std::vector<char*> argv;
    for (auto& w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);

    // One stream socket carries both directions; a socket rather than two
    // pipes so that writes to a dead server can say so with MSG_NOSIGNAL
    // instead of a SIGPIPE that would end this program.
    int sv[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0)
        return errno;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, sv[1], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, sv[1], STDOUT_FILENO);
    // A process group of its own: Ctrl+C, Ctrl+\, timeout and a closed
    // terminal signal the whole foreground group at once, and a server that
    // died with us would leave the board as the signal found it. This way
    // we idle the board through it first and end it ourselves.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attr, 0);
    pid_t pid = -1;
    const int e = ::posix_spawnp(&pid, argv[0], &actions, &attr, argv.data(), environ);
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    ::close(sv[1]);
    if (e != 0) {
        ::close(sv[0]);
        return e;
    }
    fd_ = sv[0];
    child_ = pid;
    return 0;
}

int PortServerBackend::connect_socket()
{
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    if (target_.empty())
        return EINVAL;
    // The path needs room for a closing null byte, which the zeroed addr supplies.
    if (target_.size() >= sizeof addr.sun_path)
        return ENAMETOOLONG;
    std::memcpy(addr.sun_path, target_.data(), target_.size());
    // Non-blocking from the start: a server whose queue of connections is
    // full would otherwise hold connect() for as long as it does not accept.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return errno;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
        int e = errno;
        ::close(fd);
        // Linux refuses a connection to a file that is no socket just as it
        // refuses one to a socket nobody listens on; the user needs to know which.
        struct stat st {};
        if (e == ECONNREFUSED && ::stat(target_.c_str(), &st) == 0 && !S_ISSOCK(st.st_mode))
            e = ENOTSOCK;
        return e;
    }
    fd_ = fd;
    return 0;
}

void PortServerBackend::reap(bool wait_for_exit)
{
    if (child_ < 0)
        return;
    int status = 0;
    // The way fail calls it: picks up the status if the child has already ended and does not wait
    // for one still running.
    if (!wait_for_exit) {
        if (::waitpid(child_, &status, WNOHANG) == child_) {
            exit_status_ = status;
            child_ = -1;
        }
        return;
    }
    // The server sees end of input once the socket is closed; give it a
    // moment to end on its own before it is told to, and as long again to
    // clean up after SIGTERM before SIGKILL.
    constexpr auto grace = std::chrono::milliseconds(500);
    auto give_up = Clock::now() + grace;
    for (bool terminated = false;;) {
        const pid_t r = ::waitpid(child_, &status, WNOHANG);
        if (r == child_ || (r < 0 && errno != EINTR)) {
            exit_status_ = status;
            child_ = -1;
            return;
        }
        // The first time the grace runs out SIGTERM is sent and a second 500 ms begin; the next
        // time it is SIGKILL. A server that ignores both hints holds detach for about a second.
        if (Clock::now() >= give_up) {
            if (terminated) {
                ::kill(child_, SIGKILL);
                // This wait may block, as SIGKILL cannot be caught; without it the child would
                // stay a zombie.
                while (::waitpid(child_, &status, 0) < 0 && errno == EINTR) {
                }
                child_ = -1;
                return;
            }
            ::kill(child_, SIGTERM);
            terminated = true;
            give_up = Clock::now() + grace;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

std::string PortServerBackend::broken_detail()
{
    reap(false);
    if (exit_status_ >= 0) {
        if (WIFEXITED(exit_status_))
            return core::tr(" (beendet mit Status {1})", {std::to_string(WEXITSTATUS(exit_status_))});
        if (WIFSIGNALED(exit_status_))
            return core::tr(" (beendet durch Signal {1})", {std::to_string(WTERMSIG(exit_status_))});
    }
    return {};
}

ssize_t PortServerBackend::put(const void* data, std::size_t size)
{
    return ::send(fd_, data, size, MSG_NOSIGNAL);
}

std::string PortServerBackend::lost(int error) const
{
    return core::tr("Verbindung verloren: {1}", {core::error_text(error)});
}

void PortServerBackend::flush()
{
    if (fd_ < 0 || out_len_ == 0)
        return;
    if (health_ == Health::Broken)
        fail(broken_reason_);
    const std::size_t n = out_len_;
    out_len_ = 0;
    send_all(out_.data(), n);
}

// A server speaks only when asked: anything waiting before a read is asked
// for would be taken as its answer.
void PortServerBackend::check_quiet()
{
    pollfd p{.fd = fd_, .events = POLLIN, .revents = 0};
    if (::poll(&p, 1, 0) <= 0)
        return;
    char c;
    const ssize_t n = ::recv(fd_, &c, 1, MSG_DONTWAIT);
    if (n == 0)
        fail(core::tr("hat die Verbindung beendet"));
    if (n > 0)
        fail_answer(core::tr("hat ungefragt Daten gesendet"));
    if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
        fail(core::tr("Verbindung verloren: {1}", {core::error_text(errno)}));
}

void PortServerBackend::outb(std::uint16_t port, std::uint8_t value)
{
    check_usable();
    written_[port] = static_cast<std::uint16_t>(0x100 | value);
    constexpr std::size_t line = 10;  // "W aaaa vv\n"
    if (out_len_ + line > out_.size())
        flush();
    char* at = out_.data() + out_len_;
    *at++ = 'W';
    *at++ = ' ';
    at = put_hex(at, port, 4);
    *at++ = ' ';
    at = put_hex(at, value, 2);
    *at++ = '\n';
    out_len_ = static_cast<std::size_t>(at - out_.data());
    if (health_ == Health::Unanswered)
        flush();
}

std::uint8_t PortServerBackend::inb(std::uint16_t port)
{
    check_usable();
    switch (health_) {
    case Health::Sound:
        break;
    case Health::Unanswered:
        if ((written_[port] & 0x100) != 0)
            return static_cast<std::uint8_t>(written_[port]);
        give_up();
        fail(broken_reason_);
    case Health::Broken:
        fail(broken_reason_);
    }
    check_quiet();
    constexpr std::size_t line = 7;  // "R aaaa\n"
    if (out_len_ + line > out_.size())
        flush();
    char* at = out_.data() + out_len_;
    *at++ = 'R';
    *at++ = ' ';
    at = put_hex(at, port, 4);
    *at++ = '\n';
    out_len_ = static_cast<std::size_t>(at - out_.data());
    flush();

    // "vv\n", optionally "vv\r\n"; anything longer is no answer.
    std::array<char, 8> answer{};
    std::size_t got = 0;
    const auto deadline = Clock::now() + timeout_;
    for (;;) {
        if (!wait_readable(deadline))
            fail_answer(core::tr("keine Antwort innerhalb von {1} ms", {std::to_string(timeout_.count())}));
        const ssize_t n = ::recv(fd_, answer.data() + got, answer.size() - got, 0);
        if (n == 0)
            fail(core::tr("hat die Verbindung beendet"));
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)
                continue;
            fail(core::tr("Verbindung verloren: {1}", {core::error_text(errno)}));
        }
        got += static_cast<std::size_t>(n);
        const void* nl = std::memchr(answer.data(), '\n', got);
        if (nl == nullptr) {
            if (got >= 4)
                fail_answer(core::tr("fehlerhafte Antwort"));
            continue;
        }
        const auto len = static_cast<std::size_t>(static_cast<const char*>(nl) - answer.data());
        if (len + 1 != got)
            fail_answer(core::tr("hat mehr geantwortet als gefragt"));
        const bool cr = len == 3 && answer[2] == '\r';
        const int hi = core::hex_digit(answer[0]);
        const int lo = core::hex_digit(answer[1]);
        if ((len != 2 && !cr) || hi < 0 || lo < 0)
            fail_answer(core::tr("fehlerhafte Antwort"));
        return static_cast<std::uint8_t>(hi << 4 | lo);
    }
}

}  // namespace brennix::port
