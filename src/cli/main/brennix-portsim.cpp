// A port server that serves the simulated board: `--port exec:brennix-portsim
// --sim-chip 2764` puts the whole program on the other side of the port-server
// protocol, the way a microcontroller bridge would serve a real board.

#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "core/RealClock.h"
#include "core/Translate.h"
#include "ops/ProcessPriority.h"
#include "setup/Language.h"
#include "setup/Options.h"
#include "setup/SimulatedBoard.h"

namespace {

using namespace brennix;

std::string usage()
{
    return core::tr(
        "Aufruf: brennix-portsim [--sim-base HEX] [--sim-chip NAME] [--sim-image DATEI]\n"
        "                        [--sim-fault LISTE] [--trace DATEI] [--lang de|en]\n"
        "       brennix-portsim --help | --version\n"
        "Bedient den simulierten Brenner über die Portserver-Zeilen auf stdin/stdout\n"
        "(\"W aaaa vv\" schreibt, \"R aaaa\" liest und wird mit \"vv\" beantwortet).\n");
}

std::optional<unsigned> hex_field(std::string_view text, std::size_t digits)
{
    if (text.size() != digits)
        return std::nullopt;
    auto v = setup::parse_hex(text);
    if (!v)
        return std::nullopt;
    return static_cast<unsigned>(*v);
}

}  // namespace

int main(int argc, char** argv)
{
    setup::choose_language(argc, argv, {"brennix-cli"});
    setup::PortOptions options;
    bool language_given = false;
    try {
        for (int i = 1; i < argc; ++i) {
            std::string_view arg = argv[i];
            if (arg == "--help" || arg == "-h") {
                std::fputs(usage().c_str(), stdout);
                return 0;
            }
            // Nothing but options: "--" may end them, but no word may follow.
            if (arg == "--") {
                if (i + 1 < argc) {
                    std::fprintf(stderr, "brennix-portsim: %s\n%s",
                                 core::tr("überzähliges Argument {1}", {argv[i + 1]}).c_str(), usage().c_str());
                    return 1;
                }
                break;
            }
            if (arg == "--version") {
                std::fputs("brennix-portsim " BRENNIX_VERSION "\n", stdout);
                return 0;
            }
            if (setup::OptionWord word(argc, argv, i); word.name() == "--lang") {
                if (language_given)
                    throw std::invalid_argument(core::tr("{1} ist mehrfach angegeben.", {"--lang"}));
                language_given = true;
                setup::parse_language(word.value());
                continue;
            }
            if (!setup::take_port_option(argc, argv, i, options)) {
                std::fprintf(stderr, "brennix-portsim: %s\n%s", core::tr("unbekannte Option {1}", {argv[i]}).c_str(),
                             usage().c_str());
                return 1;
            }
        }
        // A bridge takes each write as it comes, whatever else the PC runs:
        // where permitted, so does this server, or a strobe it takes late
        // would shorten the pulse it starts.
        ops::LinuxSchedulingCalls scheduling;
        if (scheduling.set_real_time(true))
            scheduling.lock_memory(true);
        core::RealClock clock;
        // Real time passes between the requests anyway; the board adds none.
        auto board = setup::make_simulated_board(options, clock, core::Clock::Duration{0});

        char line[64];
        std::size_t number = 0;
        while (std::fgets(line, sizeof line, stdin)) {
            ++number;
            std::string_view l(line);
            while (!l.empty() && (l.back() == '\n' || l.back() == '\r'))
                l.remove_suffix(1);
            if (l.size() == 9 && l.starts_with("W ") && l[6] == ' ') {
                auto port = hex_field(l.substr(2, 4), 4);
                auto value = hex_field(l.substr(7, 2), 2);
                if (port && value) {
                    board->write(static_cast<std::uint16_t>(*port), static_cast<std::uint8_t>(*value));
                    continue;
                }
            } else if (l.size() == 6 && l.starts_with("R ")) {
                if (auto port = hex_field(l.substr(2, 4), 4)) {
                    std::printf("%02X\n", board->read(static_cast<std::uint16_t>(*port)));
                    std::fflush(stdout);
                    continue;
                }
            }
            std::fprintf(stderr, "brennix-portsim: %s\n",
                         core::tr("Zeile {1} unverständlich: {2}", {std::to_string(number), l}).c_str());
            return 2;
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "brennix-portsim: %s\n", e.what());
        return 1;
    }
    return 0;
}
