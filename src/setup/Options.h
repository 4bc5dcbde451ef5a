#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "port/PortChoice.h"

namespace brennix::setup {

// Faults the simulated board can be asked to show.
struct SimFaults {
    bool empty_socket = false;
    bool no_board_low = false;   // status line stuck low
    bool no_board_high = false;  // status line stuck high
    double weak_cells = 0.0;     // share of EPROM cells that never program
    bool erase_hangs = false;    // flash erase never finishes
    bool flash_a9_decode = false;  // flash decodes its commands on A9-A0 only
};

// The options every program takes: how to reach the ports, and the
// simulated board's settings.
struct PortOptions {
    port::PortChoice port{};
    std::optional<std::uint16_t> port_base;  // probed first by detection
    std::uint16_t sim_base = 0x378;
    std::string sim_chip;                    // empty: no chip in the socket
    std::filesystem::path sim_image;
    bool sim_persist = false;                // write the chip back to sim_image at the end
    bool sim_realtime = false;
    std::filesystem::path trace;
    SimFaults faults;
    // Where the locks on ports, port servers and simulated chip files are
    // taken while a program drives them.
    std::filesystem::path lock_dir = port::default_lock_dir();
    // The option names given, in order: take_port_option refuses a second one.
    std::vector<std::string> given;
};

// One command-line word as an option: "--name value" or "--name=value".
// value() takes the inline value or the next word (advancing i), and raises
// std::invalid_argument naming the option when there is none; no_value()
// raises when a flag was given a value.
class OptionWord {
public:
    OptionWord(int argc, char** argv, int& i);
    std::string_view name() const { return name_; }
    std::string_view value();
    void no_value() const;

private:
    int argc_;
    char** argv_;
    int& i_;
    std::string_view name_;
    std::optional<std::string_view> inline_value_;
};

// Reads one option at `args[i]` if it is one of ours ("--port sim" or
// "--port=sim"), advancing i past its value. Answers false for anything
// else. Raises std::invalid_argument with a clear message for a bad value.
bool take_port_option(int argc, char** argv, int& i, PortOptions& options);
// Whether take_port_option reads an option of this name.
bool is_port_option(std::string_view name);

// Refuses (std::invalid_argument) simulator options and --trace without
// --port sim: ignored, they would let a forgotten --port sim drive a real board.
void check_port_options(const PortOptions& options);

// The lines of --help for these options.
std::string port_options_help();

// A hexadecimal number as the programs take them ("378", "0x378", "$378").
std::optional<std::uint32_t> parse_hex(std::string_view text);

}  // namespace brennix::setup
