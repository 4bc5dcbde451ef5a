#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/Cli.h"
#include "files/ImageFormat.h"
#include "setup/Options.h"

namespace brennix::cli {

// A refusal that ends the command with its exit code and message.
struct Failure {
    ExitCode code;
    std::string message;
};

enum class Needs : std::uint8_t { Nothing, Board, BoardAndType };

struct CommandInfo {
    std::string_view name;
    std::string_view arguments;
    std::size_t argument_count;
    Needs needs;
    std::string_view summary;
    std::string_view details = {};  // for the command's own help, after the summary
};

struct Invocation {
    const CommandInfo* command = nullptr;
    std::vector<std::string> arguments;
    setup::PortOptions port;
    std::uint8_t type = 0;
    std::optional<int> mode;
    std::int32_t offset = 0;
    std::optional<std::uint32_t> base;
    std::optional<files::ImageFormat> format;
    bool blank_first = false;
    bool yes = false;
    bool help = false;
    bool version = false;
};

// Reads a brennix-cli command line; raises Failure for anything it cannot take.
Invocation parse(int argc, char** argv);

// The text of --help, and of a command's own --help.
std::string usage();
std::string command_help(const CommandInfo& c);

}  // namespace brennix::cli
