// The bridge without its hardware: the firmware's .elf runs in simavr as an
// ATmega328P at 16 MHz, kept to real time, its port pins on the simulated
// board and its UART on a pseudo-terminal, so that `brennix-cli --port
// serial:/dev/pts/N` talks to it as to a USB adapter.

#include <fcntl.h>
#include <poll.h>
#include <time.h>
#include <pty.h>
#include <signal.h>

#include <algorithm>
#include <vector>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

extern "C" {
#include <avr_ioport.h>
#include <avr_uart.h>
#include <sim_avr.h>
#include <sim_elf.h>
}

#include "core/Clock.h"
#include "port/PortChoice.h"
#include "port/PortServerBackend.h"
#include "setup/Options.h"
#include "setup/SimPort.h"
#include "setup/SimulatedBoard.h"
#include "sim/Board.h"

namespace {

using namespace brennix;
using WallClock = std::chrono::steady_clock;

constexpr std::string_view usage =
    "Aufruf: brennix-avrsim [--firmware DATEI] [--latency-us N] [--max-ms N] [--garble-byte N]\n"
    "                       [--stats DATEI] [--sim-chip NAME] [--sim-image DATEI] [--sim-persist]\n"
    "                       [--sim-fault LISTE] [--trace DATEI] [--board exec:BEFEHL|unix:PFAD]\n"
    "       brennix-avrsim --help | --version\n"
    "Führt die Firmware der USB-Bridge in simavr aus (ATmega328P, 16 MHz), ihre\n"
    "Anschlüsse am simulierten Brenner, ihre serielle Schnittstelle an einem\n"
    "Pseudo-Terminal, dessen Namen die erste Ausgabezeile nennt. --garble-byte N\n"
    "verfälscht das N-te Byte vom Rechner (ab 1), wie eine gestörte Leitung.\n"
    "--board bedient statt des simulierten Brenners einen Portserver. --stats DATEI\n"
    "schreibt am Ende die Zeit des Mikrocontrollers vom ersten Byte des Rechners bis\n"
    "zur letzten Antwort, die Bytes beider Richtungen, die Rundreisen, auf die der\n"
    "Rechner gewartet hat, und die Programmierpulse des simulierten Brenners.\n"
    "SIGUSR1 setzt den Mikrocontroller zurück, wie es ein Nano oder Uno tut, wenn\n"
    "der Rechner die Leitung schließt; der Arbeitsspeicher bleibt dabei erhalten.\n";

constexpr std::uint32_t mcu_hz = 16'000'000;
// Data-space addresses of the ATmega328P's port registers.
constexpr avr_io_addr_t pinc = 0x26;
constexpr avr_io_addr_t portb = 0x25;

volatile sig_atomic_t stop_requested = 0;
void request_stop(int) { stop_requested = 1; }
volatile sig_atomic_t reset_requested = 0;
void request_reset(int) { reset_requested = 1; }


struct Bench {
    avr_t* avr = nullptr;
    core::VirtualClock clock;
    std::unique_ptr<sim::Board> board;
    // The board's three registers: the simulated board, or a port server.
    std::unique_ptr<port::PortBackend> ports;
    std::uint16_t base = 0x378;
    int master = -1;
    bool xon = true;
    // From the host, each with when it came (since `start`): the firmware
    // takes it no earlier in its own time. Behind the wall clock, as under
    // a loaded machine, a byte it took at once would seem to the firmware to
    // come early, and a wait the host timed would be short on the board.
    WallClock::time_point start;
    struct Incoming {
        WallClock::duration came;
        std::uint8_t byte;
    };
    std::deque<Incoming> to_mcu;
    struct Outgoing {
        WallClock::time_point due;
        std::uint8_t byte;
    };
    std::deque<Outgoing> to_host;
    std::chrono::microseconds latency{0};
    long garble_byte = 0;  // 0: none
    long bytes_from_host = 0;
    // For --stats, in the microcontroller's cycles. A byte from the host
    // that finds the firmware idle, no register touched since an answer
    // went out and for at least the latency (100 us at the least), ends a
    // round trip the host waited for.
    long bytes_to_host = 0;
    long round_trips = 0;
    bool answered = false;
    avr_cycle_count_t first_from_host = 0;
    avr_cycle_count_t last_to_host = 0;
    avr_cycle_count_t last_access = 0;
    avr_irq_t* uart_input = nullptr;
    avr_irq_t* busy_pin = nullptr;
    avr_io_read_t port_c_reader = nullptr;
    void* port_c_param = nullptr;

    // A port server that broke ends the bench; the exception may not pass
    // through simavr's C code.
    void lost(const std::exception& e)
    {
        std::fprintf(stderr, "brennix-avrsim: %s\n", e.what());
        stop_requested = 1;
    }

    // The board's clock is the microcontroller's: 62.5 ns a cycle.
    void follow_mcu()
    {
        clock.sleep_until(core::Clock::Duration{static_cast<std::int64_t>(avr->cycle) * 125 / 2});
    }
};

// D0-D5 are PD2-PD7, D6-D7 PB0-PB1; the firmware sets port B first, so the
// write to port D completes the register.
void data_written(avr_irq_t*, std::uint32_t value, void* param)
{
    auto& b = *static_cast<Bench*>(param);
    const auto d = static_cast<std::uint8_t>(((value >> 2) & 0x3F) | ((b.avr->data[portb] & 0x03) << 6));
    b.follow_mcu();
    b.last_access = b.avr->cycle;
    try {
        b.ports->outb(b.base, d);
    } catch (const std::exception& e) {
        b.lost(e);
    }
}

// /STROBE is control bit 0 inverted; the board uses no other control bit.
void control_written(avr_irq_t*, std::uint32_t value, void* param)
{
    auto& b = *static_cast<Bench*>(param);
    b.follow_mcu();
    b.last_access = b.avr->cycle;
    try {
        b.ports->outb(static_cast<std::uint16_t>(b.base + 2), (value & 0x01) != 0 ? 0x00 : 0x01);
    } catch (const std::exception& e) {
        b.lost(e);
    }
}

// BUSY is sampled when the firmware reads port C: the board's status bit 7,
// inverted onto the line as a PC's port takes it, then port C's own read.
std::uint8_t port_c_read(avr_t* avr, avr_io_addr_t addr, void* param)
{
    auto& b = *static_cast<Bench*>(param);
    b.follow_mcu();
    b.last_access = b.avr->cycle;
    std::uint8_t status = 0xFF;
    try {
        status = b.ports->inb(static_cast<std::uint16_t>(b.base + 1));
    } catch (const std::exception& e) {
        b.lost(e);
    }
    avr_raise_irq(b.busy_pin, (status & 0x80) != 0 ? 0 : 1);
    return b.port_c_reader(avr, addr, b.port_c_param);
}

void uart_output(avr_irq_t*, std::uint32_t value, void* param)
{
    auto& b = *static_cast<Bench*>(param);
    b.to_host.push_back({WallClock::now() + b.latency, static_cast<std::uint8_t>(value)});
    ++b.bytes_to_host;
    b.answered = true;
    b.last_to_host = b.avr->cycle;
}

// simavr's messages would go to stdout, whose first line is the terminal's name.
void quiet_logger(avr_t*, const int level, const char* format, va_list ap)
{
    if (level <= LOG_ERROR) {
        std::fputs("brennix-avrsim: simavr: ", stderr);
        std::vfprintf(stderr, format, ap);
    }
}

void uart_xon(avr_irq_t*, std::uint32_t, void* param) { static_cast<Bench*>(param)->xon = true; }
void uart_xoff(avr_irq_t*, std::uint32_t, void* param) { static_cast<Bench*>(param)->xon = false; }

// An external reset: the core and its peripherals start again, the SRAM
// keeps what it held, as the chip's does while its supply stays on. The
// bytes on their way are lost, as a reset drops them.
void reset_keeping_ram(Bench& b)
{
    const std::vector<std::uint8_t> ram(b.avr->data + 0x100, b.avr->data + b.avr->ramend + 1);
    const avr_cycle_count_t cycle = b.avr->cycle;
    avr_reset(b.avr);
    b.avr->cycle = cycle;
    std::copy(ram.begin(), ram.end(), b.avr->data + 0x100);
    b.to_mcu.clear();
}

// A host that has closed its end reads as EIO until the next one opens it:
// nothing to take then, the firmware sees silence.
void exchange(Bench& b, std::chrono::nanoseconds wait)
{
    pollfd p{.fd = b.master, .events = POLLIN, .revents = 0};
    const timespec ts{.tv_sec = static_cast<time_t>(wait.count() / 1'000'000'000),
                      .tv_nsec = static_cast<long>(wait.count() % 1'000'000'000)};
    if (::ppoll(&p, 1, &ts, nullptr) > 0 && (p.revents & POLLIN) != 0) {
        std::uint8_t buf[512];
        const ssize_t n = ::read(b.master, buf, sizeof buf);
        const auto came = WallClock::now() - b.start;
        for (ssize_t i = 0; i < n; ++i)
            b.to_mcu.push_back({came, ++b.bytes_from_host == b.garble_byte ? static_cast<std::uint8_t>(buf[i] ^ 0x5A)
                                                                           : buf[i]});
    }
    const auto now = WallClock::now();
    while (!b.to_host.empty() && b.to_host.front().due <= now) {
        const std::uint8_t byte = b.to_host.front().byte;
        if (::write(b.master, &byte, 1) != 1 && errno == EAGAIN)
            break;
        b.to_host.pop_front();
    }
    // Held, as a USB serial chip holds them, until the firmware has its
    // receiver on: simavr would drop them.
    constexpr avr_io_addr_t ucsr0b = 0xC1;
    const bool receiving = (b.avr->data[ucsr0b] & 0x10) != 0;
    const auto mcu = std::chrono::nanoseconds(static_cast<std::int64_t>(b.avr->cycle) * 125 / 2);
    while (receiving && b.xon && !b.to_mcu.empty() && b.to_mcu.front().came <= mcu) {
        const avr_cycle_count_t now = b.avr->cycle;
        const auto silence = std::max<avr_cycle_count_t>(
            100, static_cast<avr_cycle_count_t>(b.latency.count())) * (mcu_hz / 1'000'000);
        if (b.first_from_host == 0)
            b.first_from_host = now;
        else if (b.answered && b.last_to_host >= b.last_access && now - b.last_to_host >= silence)
            ++b.round_trips;
        b.answered = false;
        const std::uint8_t byte = b.to_mcu.front().byte;
        b.to_mcu.pop_front();
        avr_raise_irq(b.uart_input, byte);
    }
}

long number(std::string_view name, std::string_view text)
{
    char* end = nullptr;
    const std::string s(text);
    const long v = std::strtol(s.c_str(), &end, 10);
    if (s.empty() || *end != '\0' || v < 0)
        throw std::invalid_argument(std::string(name) + ": \"" + s + "\" ist keine Zahl");
    return v;
}

}  // namespace

// simavr frees little of what it allocates; that is no leak of ours.
extern "C" const char* __lsan_default_suppressions() { return "leak:libsimavr\n"; }
extern "C" const char* __lsan_default_options() { return "print_suppressions=0"; }

int main(int argc, char** argv)
{
    setup::PortOptions options;
    std::string firmware = BRENNIX_FIRMWARE;
    Bench b;
    long max_ms = 0;
    std::string stats;
    std::optional<port::PortChoice> board_choice;
    try {
        for (int i = 1; i < argc; ++i) {
            const std::string_view arg = argv[i];
            if (arg == "--help" || arg == "-h") {
                std::fputs(usage.data(), stdout);
                return 0;
            }
            if (arg == "--version") {
                std::fputs("brennix-avrsim " BRENNIX_VERSION "\n", stdout);
                return 0;
            }
            if (setup::take_port_option(argc, argv, i, options))
                continue;
            setup::OptionWord word(argc, argv, i);
            if (word.name() == "--firmware")
                firmware = std::string(word.value());
            else if (word.name() == "--latency-us")
                b.latency = std::chrono::microseconds(number(word.name(), word.value()));
            else if (word.name() == "--garble-byte")
                b.garble_byte = number(word.name(), word.value());
            else if (word.name() == "--board")
                board_choice = port::parse_port_option(word.value());
            else if (word.name() == "--stats")
                stats = std::string(word.value());
            else if (word.name() == "--max-ms")
                max_ms = number(word.name(), word.value());
            else {
                std::fprintf(stderr, "brennix-avrsim: unbekannte Option %s\n%s", argv[i], usage.data());
                return 1;
            }
        }
        b.base = options.sim_base;
        if (board_choice) {
            using Kind = port::PortChoice::Kind;
            if (board_choice->kind != Kind::Exec && board_choice->kind != Kind::Unix)
                throw std::invalid_argument("--board: exec:BEFEHL oder unix:PFAD");
            if (!options.given.empty())
                throw std::invalid_argument(
                    "--board: die Optionen des simulierten Brenners und --trace gehören dann zum "
                    "Portserver (z. B. \"--board 'exec:brennix-portsim --sim-chip 2764'\").");
            auto server = std::make_unique<port::PortServerBackend>(
                board_choice->kind == Kind::Exec ? port::PortServerBackend::Transport::Exec
                                                 : port::PortServerBackend::Transport::Unix,
                board_choice->argument);
            if (const int e = server->attach(); e != 0)
                throw std::invalid_argument(server->attach_problem(e));
            b.ports = std::move(server);
        } else {
            b.board = setup::make_simulated_board(options, b.clock, core::Clock::Duration{0});
            b.ports = std::make_unique<setup::SimPort>(*b.board);
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "brennix-avrsim: %s\n", e.what());
        return 1;
    }

    avr_global_logger_set(quiet_logger);
    elf_firmware_t fw{};
    if (::access(firmware.c_str(), R_OK) != 0 || elf_read_firmware(firmware.c_str(), &fw) != 0) {
        std::fprintf(stderr, "brennix-avrsim: Firmware %s kann nicht gelesen werden (%s).\n",
                     firmware.c_str(), std::strerror(errno));
        return 1;
    }
    b.avr = avr_make_mcu_by_name("atmega328p");
    if (b.avr == nullptr || avr_init(b.avr) != 0) {
        std::fprintf(stderr, "brennix-avrsim: simavr kennt den ATmega328P nicht.\n");
        return 1;
    }
    b.avr->log = LOG_NONE;
    avr_load_firmware(b.avr, &fw);
    b.avr->frequency = mcu_hz;

    int slave = -1;
    if (::openpty(&b.master, &slave, nullptr, nullptr, nullptr) != 0) {
        std::fprintf(stderr, "brennix-avrsim: kein Pseudo-Terminal (%s).\n", std::strerror(errno));
        return 1;
    }
    // Raw from the start: an echo would hand the firmware its own answers.
    termios t{};
    ::tcgetattr(slave, &t);
    ::cfmakeraw(&t);
    ::tcsetattr(slave, TCSANOW, &t);
    ::fcntl(b.master, F_SETFL, ::fcntl(b.master, F_GETFL) | O_NONBLOCK);
    std::printf("%s\n", ::ptsname(b.master));
    std::fflush(stdout);
    // The slave stays open here too, so that a host closing its end leaves
    // the line as it is and the firmware sees nothing but silence.

    avr_irq_t* port_d = avr_io_getirq(b.avr, AVR_IOCTL_IOPORT_GETIRQ('D'), IOPORT_IRQ_REG_PORT);
    avr_irq_t* port_c = avr_io_getirq(b.avr, AVR_IOCTL_IOPORT_GETIRQ('C'), IOPORT_IRQ_REG_PORT);
    // Every register write of the firmware is a write on the board, the
    // same value twice included.
    port_d->flags &= ~IRQ_FLAG_FILTERED;
    port_c->flags &= ~IRQ_FLAG_FILTERED;
    avr_irq_register_notify(port_d, data_written, &b);
    avr_irq_register_notify(port_c, control_written, &b);
    b.busy_pin = avr_io_getirq(b.avr, AVR_IOCTL_IOPORT_GETIRQ('C'), IOPORT_IRQ_PIN1);
    // simavr keeps one reader per register and refuses a second: the port's
    // own is called from ours.
    auto& reader = b.avr->io[AVR_DATA_TO_IO(pinc)].r;
    b.port_c_reader = reader.c;
    b.port_c_param = reader.param;
    reader.c = port_c_read;
    reader.param = &b;

    std::uint32_t flags = 0;
    avr_ioctl(b.avr, AVR_IOCTL_UART_GET_FLAGS('0'), &flags);
    flags &= ~(AVR_UART_FLAG_STDIO | AVR_UART_FLAG_POLL_SLEEP);
    avr_ioctl(b.avr, AVR_IOCTL_UART_SET_FLAGS('0'), &flags);
    b.uart_input = avr_io_getirq(b.avr, AVR_IOCTL_UART_GETIRQ('0'), UART_IRQ_INPUT);
    avr_irq_register_notify(avr_io_getirq(b.avr, AVR_IOCTL_UART_GETIRQ('0'), UART_IRQ_OUTPUT),
                            uart_output, &b);
    avr_irq_register_notify(avr_io_getirq(b.avr, AVR_IOCTL_UART_GETIRQ('0'), UART_IRQ_OUT_XON),
                            uart_xon, &b);
    avr_irq_register_notify(avr_io_getirq(b.avr, AVR_IOCTL_UART_GETIRQ('0'), UART_IRQ_OUT_XOFF),
                            uart_xoff, &b);

    struct sigaction sa {};
    sa.sa_handler = request_stop;
    ::sigaction(SIGTERM, &sa, nullptr);
    ::sigaction(SIGINT, &sa, nullptr);
    ::signal(SIGPIPE, SIG_IGN);
    struct sigaction reset {};
    reset.sa_handler = request_reset;
    ::sigaction(SIGUSR1, &reset, nullptr);

    // Runs in slices of 20 us of the microcontroller's time; ahead of the
    // wall clock it waits for the host, behind it it runs on.
    const auto start = WallClock::now();
    b.start = start;
    constexpr avr_cycle_count_t slice = mcu_hz / 50'000;
    int state = cpu_Running;
    while (stop_requested == 0 && state != cpu_Done && state != cpu_Crashed) {
        if (reset_requested != 0) {
            reset_requested = 0;
            reset_keeping_ram(b);
            state = cpu_Running;
        }
        const avr_cycle_count_t until = b.avr->cycle + slice;
        while (b.avr->cycle < until && state != cpu_Done && state != cpu_Crashed)
            state = avr_run(b.avr);
        const auto mcu = std::chrono::nanoseconds(static_cast<std::int64_t>(b.avr->cycle) * 125 / 2);
        if (max_ms > 0 && mcu > std::chrono::milliseconds(max_ms))
            break;
        // A byte from the host ends the wait at once.
        const auto ahead = mcu - (WallClock::now() - start);
        exchange(b, ahead > std::chrono::nanoseconds{0} ? ahead : std::chrono::nanoseconds{0});
    }
    if (state == cpu_Crashed)
        std::fprintf(stderr, "brennix-avrsim: die Firmware ist abgestürzt.\n");
    if (!stats.empty()) {
        if (std::FILE* f = std::fopen(stats.c_str(), "w")) {
            const auto us = [](avr_cycle_count_t cycles) { return static_cast<double>(cycles) / (mcu_hz / 1e6); };
            std::fprintf(f, "mcu_us %.1f\nwall_us %.1f\nbytes_from_host %ld\nbytes_to_host %ld\nround_trips %ld\n",
                         us(b.last_to_host > b.first_from_host ? b.last_to_host - b.first_from_host : 0),
                         std::chrono::duration<double, std::micro>(WallClock::now() - start).count(),
                         b.bytes_from_host, b.bytes_to_host, b.round_trips);
            // The programming pulses the simulated board saw, as the chip took them.
            double pulse_us = 0;
            std::size_t pulses = 0;
            if (b.board)
                for (const auto& p : b.board->events().pulses())
                    if (p.kind == sim::PulseKind::program) {
                        pulse_us += std::chrono::duration<double, std::micro>(p.length).count();
                        ++pulses;
                    }
            std::fprintf(f, "pulses %zu\npulse_us %.1f\n", pulses, pulse_us);
            std::fclose(f);
        }
    }
    if (b.board && options.sim_persist && b.board->chip() != nullptr && !options.sim_image.empty())
        b.board->chip()->save_file(options.sim_image);
    try {
        b.ports->detach();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "brennix-avrsim: %s\n", e.what());
    }
    b.ports.reset();
    b.board.reset();
    ::close(slave);
    ::close(b.master);
    return state == cpu_Crashed ? 1 : 0;
}
