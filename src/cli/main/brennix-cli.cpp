#include <atomic>
#include <csignal>
#include <malloc.h>
#include <unistd.h>

#include "cli/Cli.h"

namespace {
std::atomic<bool> interrupted{false};
void on_sigint(int) { interrupted = true; }
}  // namespace

int main(int argc, char** argv)
{
    // The few large buffers of a command (the 1 MB image, a file's text) live
    // until the process ends: take them from the heap rather than mapping and
    // unmapping each one.
    mallopt(M_MMAP_THRESHOLD, 64 << 20);
    mallopt(M_TRIM_THRESHOLD, 128 << 20);

    // No SA_RESTART: a prompt waiting for Enter gives up on Ctrl+C as well.
    struct sigaction sa {};
    sa.sa_handler = on_sigint;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    brennix::cli::Streams streams;
    streams.err_is_terminal = isatty(STDERR_FILENO) != 0;
    return static_cast<int>(brennix::cli::run(argc, argv, streams, interrupted));
}
