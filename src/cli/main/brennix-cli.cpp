#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include "cli/Cli.h"
#include "setup/Language.h"

namespace {
std::atomic<bool> interrupted{false};
std::atomic<bool> at_prompt{false};
int end_of_input = -1;

void on_stop_signal(int)
{
    const int saved = errno;
    interrupted = true;
    // A signal just before a prompt's read would otherwise leave that read
    // waiting for a line nobody types: from here on standard input is at its end.
    if (at_prompt && end_of_input >= 0)
        dup2(end_of_input, STDIN_FILENO);
    errno = saved;
}
}  // namespace

int main(int argc, char** argv)
{
    // The few large buffers of a command (the 1 MB image, a file's text) live
    // until the process ends: take them from the heap rather than mapping and
    // unmapping each one.
    mallopt(M_MMAP_THRESHOLD, 64 << 20);
    mallopt(M_TRIM_THRESHOLD, 128 << 20);

    // Killing the process mid-pulse would leave the programming voltage on
    // the chip: every signal that asks us to stop (Ctrl+C, kill, timeout, a
    // closed terminal, Ctrl+\) ends the command at its next check instead,
    // with the board idle. No SA_RESTART: a prompt waiting for Enter gives up too.
    static_assert(std::atomic<bool>::is_always_lock_free);
    end_of_input = open("/dev/null", O_RDONLY | O_CLOEXEC);
    struct sigaction sa {};
    sa.sa_handler = on_stop_signal;
    sigemptyset(&sa.sa_mask);
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT})
        sigaction(sig, &sa, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    brennix::setup::choose_language(argc, argv, {"brennix-cli"});
    brennix::cli::Streams streams;
    streams.err_is_terminal = isatty(STDERR_FILENO) != 0;
    streams.at_prompt = &at_prompt;
    return static_cast<int>(brennix::cli::run(argc, argv, streams, interrupted));
}
