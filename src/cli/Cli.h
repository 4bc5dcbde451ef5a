#pragma once

#include <atomic>
#include <cstdio>

#include "files/FileSystemCalls.h"

namespace brennix::cli {

// What a script can rely on.
enum class ExitCode : int {
    Success = 0,
    Usage = 1,        // bad command line, unusable file
    NotAsExpected = 2,  // not blank, differs, cannot be programmed over, verify failed
    NoProgrammer = 3,   // no programmer found, or the port failed
    Aborted = 4,        // Ctrl+C
};

struct Streams {
    std::FILE* in = stdin;
    std::FILE* out = stdout;  // results: lists, checksums
    std::FILE* err = stderr;  // messages, prompts, progress
    bool err_is_terminal = false;
    // Raised while a prompt waits for its line, so that a stop signal's
    // handler can end that wait.
    std::atomic<bool>* at_prompt = nullptr;
    // The file system's answers on free space before a read; the system's
    // own when not given.
    files::FileSystemCalls* file_calls = nullptr;
};

// Runs one brennix-cli command. `interrupted` is raised by the caller's
// SIGINT handler; the running operation stops at its next keep-alive point.
ExitCode run(int argc, char** argv, Streams streams, const std::atomic<bool>& interrupted);

}  // namespace brennix::cli
