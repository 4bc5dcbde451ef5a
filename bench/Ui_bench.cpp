#include <benchmark/benchmark.h>

#include <QApplication>
#include <QEvent>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "AllocationCounter.h"
#include "BenchWorld.h"
#include "UiStart.h"
#include "app/Application.h"
#include "buffer/HexGridModel.h"
#include "core/MemoryStream.h"
#include "ui/help/HelpSystem.h"
#include "ui/hexgrid/THexGrid.h"
#include "ui/simdesk/SimBoardWindow.h"
#include "ui/window/MainWindow.h"

extern char** environ;

namespace brennix::bench {

namespace {

std::int64_t steady_ns()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

std::int64_t process_cpu_ns()
{
    timespec t{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return std::int64_t{t.tv_sec} * 1'000'000'000 + t.tv_nsec;
}

// Calls `done` once, after the first paint pass that reached the window or
// one of its widgets. The pass paints the whole window in one event; the
// queued call runs when that event is over.
class FirstPaint final : public QObject {
public:
    FirstPaint(QWidget& window, std::function<void()> done) : window_(window), done_(std::move(done)) {}

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (!seen_ && event->type() == QEvent::Paint && watched->isWidgetType()) {
            auto* widget = static_cast<QWidget*>(watched);
            if (widget == &window_ || window_.isAncestorOf(widget)) {
                seen_ = true;
                QMetaObject::invokeMethod(this, done_, Qt::QueuedConnection);
            }
        }
        return false;
    }

private:
    QWidget& window_;
    std::function<void()> done_;
    bool seen_ = false;
};

class PaintCount final : public QObject {
public:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
    std::int64_t paints = 0;
};

std::vector<std::uint8_t> chip_pattern(std::size_t size)
{
    std::vector<std::uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<std::uint8_t>(i * 7 + 3);
    return bytes;
}

// The child started by BM_Ui_StartToFirstPaint: exec to main, main to the
// end of the first paint, in nanoseconds of the steady clock both share.
struct StartTimes {
    std::int64_t entry = 0;
    std::int64_t painted = 0;
};

void BM_Ui_StartToFirstPaint(benchmark::State& st)
{
    // A lock folder of its own, so that a desktop program the user runs
    // meanwhile does not turn the child away; the child takes its lock file
    // there (the program's own lock does not follow XDG_RUNTIME_DIR).
    QTemporaryDir runtime;
    std::vector<std::string> env_words;
    for (char** e = environ; *e != nullptr; ++e)
        if (std::string_view(*e).substr(0, 16) != "XDG_RUNTIME_DIR=")
            env_words.emplace_back(*e);
    env_words.push_back("XDG_RUNTIME_DIR=" + runtime.path().toStdString());
    std::vector<char*> envp;
    for (auto& w : env_words)
        envp.push_back(w.data());
    envp.push_back(nullptr);

    std::vector<std::string> words = {"brennix", std::string(start_child_word), "3", "--port",
                                      "sim", "--sim-fault", "no-board-low"};
    std::vector<char*> argv;
    for (auto& w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);

    std::int64_t to_main = 0;
    for (auto _ : st) {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) {
            st.SkipWithError("no pipe");
            break;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        const std::int64_t spawned = steady_ns();
        pid_t pid = 0;
        const int spawn_error =
            ::posix_spawn(&pid, "/proc/self/exe", &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        StartTimes times;
        std::size_t got = 0;
        auto* out = reinterpret_cast<char*>(&times);
        while (spawn_error == 0 && got < sizeof times) {
            const ssize_t n = ::read(fds[0], out + got, sizeof times - got);
            if (n <= 0)
                break;
            got += static_cast<std::size_t>(n);
        }
        ::close(fds[0]);
        int status = 0;
        if (spawn_error == 0)
            ::waitpid(pid, &status, 0);
        if (spawn_error != 0 || got != sizeof times || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            st.SkipWithError("the desktop program did not paint its window");
            break;
        }
        st.SetIterationTime(static_cast<double>(times.painted - spawned) * 1e-9);
        to_main += times.entry - spawned;
    }
    if (st.iterations() > 0)
        st.counters["exec_to_main_ms"] =
            static_cast<double>(to_main) * 1e-6 / static_cast<double>(st.iterations());
}
BENCHMARK(BM_Ui_StartToFirstPaint)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_Ui_GridRepaint(benchmark::State& st)
{
    QuietHost host;
    core::MemoryStream image;
    image.create();
    const auto bytes = chip_pattern(image.bytes.size());
    image.bytes = bytes;
    buffer::HexGridModel model{host};
    ui::THexGrid grid{model};
    grid.SetStream(&image);
    grid.resize(800, 600);
    grid.show();
    if (!QTest::qWaitForWindowExposed(&grid)) {
        st.SkipWithError("grid not shown");
        return;
    }
    grid.GotoAddress(0x80000);
    QApplication::processEvents();
    PaintCount paints;
    grid.viewport()->installEventFilter(&paints);

    std::uint64_t allocations = 0;
    std::uint64_t allocated = 0;
    for (auto _ : st) {
        const std::uint64_t a0 = allocation_count();
        const std::uint64_t b0 = allocated_bytes();
        grid.viewport()->repaint();
        allocations += allocation_count() - a0;
        allocated += allocated_bytes() - b0;
    }
    const auto per = [&](double total) { return total / static_cast<double>(st.iterations()); };
    // A repaint that never reached paintEvent would measure nothing.
    st.counters["paints_per_repaint"] = per(static_cast<double>(paints.paints));
    st.counters["allocs_per_repaint"] = per(static_cast<double>(allocations));
    st.counters["new_bytes_per_repaint"] = per(static_cast<double>(allocated));
    if (paints.paints < st.iterations())
        st.SkipWithError("a repaint did not paint");
}
BENCHMARK(BM_Ui_GridRepaint)->Unit(benchmark::kMillisecond);

// The desktop program on a simulated 27512 that holds `bytes`, with the
// type chosen and the window shown.
struct ReadWindow {
    ReadWindow(const std::vector<std::uint8_t>& bytes, bool sim_window)
    {
        chip_file = dir.filePath(QStringLiteral("chip.bin")).toStdString();
        std::ofstream(chip_file, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        setup::PortOptions port;
        port.port.kind = port::PortChoice::Kind::Sim;
        port.sim_chip = "27512";
        port.sim_image = chip_file;
        window = std::make_unique<ui::MainWindow>(ui::MainWindowSettings{.port = port, .priority = &priority});
        window->host().box_answerer = [](const ui::QtUserHost::Box& box) {
            return core::first_button(box.buttons);
        };
        window->start();
        window->run(ui::Command::Type, 10);
        window->show();
        if (sim_window)
            window->run(ui::Command::SimulatedBoard);
    }
    bool shown() { return QTest::qWaitForWindowExposed(window.get()); }
    // One read through the window; false when it did not end as read.
    bool read()
    {
        window->run(ui::Command::Read);
        return window->panel_text(2) == QStringLiteral("EPROM, EEPROM ... GELESEN.");
    }

    QTemporaryDir dir;
    std::string chip_file;
    SteadyPriority priority;
    std::unique_ptr<ui::MainWindow> window;
};

// Reads through the window against the bare read of the same chip on the
// layers below it (as BM_Ops_Read27512 does it), one after the other so that
// both see the same load on the machine. With `sim_window`, "Simulierter
// Brenner" is open and follows each read.
void read_through_window(benchmark::State& st, bool sim_window)
{
    const auto bytes = chip_pattern(0x10000);
    ReadWindow r(bytes, sim_window);
    ui::SimBoardWindow* sim = r.window->sim_window();
    if (!r.shown() || (sim_window && (sim == nullptr || !QTest::qWaitForWindowExposed(sim)))) {
        st.SkipWithError("window not shown");
        return;
    }
    std::int64_t refreshes = 0;
    PaintCount paints;
    if (sim != nullptr) {
        QObject::connect(sim, &ui::SimBoardWindow::refreshed, sim, [&refreshes] { ++refreshes; });
        sim->installEventFilter(&paints);
        for (QWidget* child : sim->findChildren<QWidget*>())
            child->installEventFilter(&paints);
    }

    core::VirtualClock clock;
    BenchWorld w{clock, "27512", 10};
    w.board.chip()->load(bytes);

    std::int64_t ui_cpu = 0;
    std::int64_t ops_cpu = 0;
    for (auto _ : st) {
        const std::int64_t c0 = process_cpu_ns();
        const bool read = r.read();
        ui_cpu += process_cpu_ns() - c0;
        if (!read) {
            st.SkipWithError("read failed");
            break;
        }
        st.PauseTiming();
        const std::int64_t c1 = process_cpu_ns();
        const auto outcome = w.ops.Action_EP_Lesen();
        ops_cpu += process_cpu_ns() - c1;
        st.ResumeTiming();
        if (outcome != ops::Outcome::Passed) {
            st.SkipWithError("reference read failed");
            break;
        }
    }
    const auto& image = r.window->state().image_buffer.bytes;
    if (!std::equal(bytes.begin(), bytes.end(), image.begin()))
        st.SkipWithError("the image is not the chip");
    const auto per = [&](double total) { return total / static_cast<double>(st.iterations()); };
    if (st.iterations() > 0 && ops_cpu > 0) {
        st.counters["ops_read_ms"] = per(static_cast<double>(ops_cpu) * 1e-6);
        st.counters["cpu_over_ops_read"] = static_cast<double>(ui_cpu) / static_cast<double>(ops_cpu);
    }
    if (sim != nullptr && st.iterations() > 0) {
        // A window that never followed the read would cost nothing and prove
        // nothing: beyond the refresh after each read, some while it ran.
        st.counters["refreshes_per_read"] = per(static_cast<double>(refreshes));
        st.counters["paints_per_read"] = per(static_cast<double>(paints.paints));
        if (refreshes <= st.iterations())
            st.SkipWithError("the window did not follow the reads");
    }
}

void BM_Ui_Read27512(benchmark::State& st) { read_through_window(st, false); }
BENCHMARK(BM_Ui_Read27512)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->MinTime(2.0);

// The same with "Simulierter Brenner" open: its CPU time, and its
// cpu_over_ops_read against BM_Ui_Read27512's, is what the window costs.
void BM_Ui_Read27512_SimWindow(benchmark::State& st) { read_through_window(st, true); }
BENCHMARK(BM_Ui_Read27512_SimWindow)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->MinTime(2.0);

// F1 for the first time in a run: the help system builds its collection,
// registers the help file, builds the window and shows the context's page,
// painted. Each iteration is a fresh help system, so each is a first time;
// the words are indexed in the engine's own thread and are not waited for,
// nor is the end of that thread when the help system goes.
void BM_Ui_HelpOpen(benchmark::State& st)
{
    const std::string file = BRENNIX_BINARY_DIR "/bin/brennix.qch";
    QuietHost host;
    for (auto _ : st) {
        const std::int64_t t0 = steady_ns();
        auto help = std::make_unique<ui::QtHelpSystem>(file, host);
        help->show_context(620);
        ui::HelpWindow* window = help->window();
        if (window != nullptr)
            window->repaint();
        const std::int64_t t1 = steady_ns();
        if (window == nullptr || !window->browser().toPlainText().contains(QStringLiteral("Eprom lesen"))) {
            st.SkipWithError("the help window did not show its page");
            break;
        }
        st.SetIterationTime(static_cast<double>(t1 - t0) * 1e-9);
        help.reset();
        QApplication::processEvents();
    }
}
BENCHMARK(BM_Ui_HelpOpen)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

int run_start_child(int argc, char** argv)
{
    StartTimes times{.entry = steady_ns()};
    const int report = std::atoi(argv[2]);
    std::vector<char*> args = {argv[0]};
    for (int i = 3; i < argc; ++i)
        args.push_back(argv[i]);
    args.push_back(nullptr);
    app::ApplicationSeams seams;
    if (const char* folder = std::getenv("XDG_RUNTIME_DIR"))
        seams.lock_paths = {std::string(folder) + "/brennix.lock"};
    std::unique_ptr<FirstPaint> watch;
    return app::run_application(static_cast<int>(args.size()) - 1, args.data(), [&](ui::MainWindow& window) {
        watch = std::make_unique<FirstPaint>(window, [&times, report] {
            times.painted = steady_ns();
            [[maybe_unused]] const auto written = ::write(report, &times, sizeof times);
            QCoreApplication::quit();
        });
        QCoreApplication::instance()->installEventFilter(watch.get());
    }, seams);
}

}  // namespace brennix::bench
