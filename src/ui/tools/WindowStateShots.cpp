/*
 * Pictures states of the main window that have to be brought about first: a chosen type in the
 * status bar, a read broken off part way, a menu worked by keys, and boxes that come up on exit
 * and at start. Each scene builds a window of its own with make_window, so one scene's edits do
 * not reach the next. What blocks, such as a read or a box, is pictured from a timer callback that
 * runs inside it. Failures are gathered in one flag, and later scenes still run.
 */
#include "WindowStateShots.h"

#include "ShotFiles.h"

#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <deque>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include "files/ImageFile.h"
#include "ui/hexgrid/THexGrid.h"
#include "ui/simdesk/SimBoardWindow.h"
#include "ui/window/MainWindow.h"
#include "ui/window/PieGauge.h"

namespace brennix::shots {

namespace {

// The window is returned unstarted, so that a caller can set its box answerer before start().
// adjust runs after the defaults and can replace them; an empty function leaves the simulated
// 2764.
std::unique_ptr<ui::MainWindow> make_window(const std::function<void(setup::PortOptions&)>& adjust = {})
{
    ui::MainWindowSettings settings;
    settings.port.port.kind = port::PortChoice::Kind::Sim;
    settings.port.sim_chip = "2764";
    if (adjust)
        adjust(settings.port);
    return std::make_unique<ui::MainWindow>(settings);
}

std::string named(const char* stem, const char* tag)
{
    return std::string(stem) + "-" + tag + ".png";
}

// The real boxes, as exec shows them: each one that comes up is taken and
// then closed as its Escape key would, under the next name in the list.
struct BoxCatcher {
    // Has to exist before the call that opens the first box, since that call does not return until
    // the box is closed. Names are used up in the order in which the boxes come.
    BoxCatcher(const QDir& folder, std::deque<std::string> names)
        : folder_(folder), names_(std::move(names))
    {
        timer_.setInterval(20);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            // Once the names are used up, a further box is neither pictured nor closed, so the
            // list has to name each box expected.
            if (box == nullptr || names_.empty())
                return;
            QApplication::processEvents();
            saved_ = save_window(*box, folder_, names_.front().c_str()) && saved_;
            names_.pop_front();
            box->reject();
        });
        timer_.start();
    }
    // There are two ways to fail: a picture that could not be written clears saved_, and a box
    // that never came leaves its name in the list for report().
    bool done() const { return saved_ && names_.empty(); }
    void report() const
    {
        for (const auto& n : names_)
            std::fprintf(stderr, "brennix-ui-shots: no box came for %s\n", n.c_str());
    }

    QDir folder_;
    std::deque<std::string> names_;
    QTimer timer_;
    bool saved_ = true;
};

bool status_bar_shots(const QDir& folder, const char* tag)
{
    auto window = make_window();
    window->host().box_answerer = [](const ui::QtUserHost::Box& box) {
        return core::first_button(box.buttons);
    };
    window->start();
    window->show();
    bool saved = true;
    struct Shot {
        std::uint8_t type;
        const char* stem;
    };
    for (const Shot s : {Shot{24, "statusbar-29ee010"}, Shot{27, "statusbar-29ee080"}}) {
        window->run(ui::Command::Type, s.type);
        QApplication::processEvents();
        saved = save(*window->statusBar(), folder, named(s.stem, tag).c_str()) && saved;
    }
    return saved;
}

// What the files layer says, in the program's language, about a start file
// that is missing and about an S-record file without its end record.
std::pair<std::string, std::vector<std::string>> start_file_reports()
{
    std::string problem;
    try {
        // The text is wanted from the exception: if a readable image stood at this path, problem
        // would stay empty.
        files::ImageFile::read("/home/anwender/bild.hex");
    } catch (const files::ImageFileError& e) {
        problem = e.what();
    }
    QTemporaryDir dir;
    const std::string s19 = dir.filePath(QStringLiteral("monitor.s19")).toStdString();
    // One valid data record: length 0x13 counts 2 address, 16 data and 1 checksum byte, and 0x13
    // plus the data sum 0x78 is 0x8B, whose complement is 0x74. The temporary stream closes the
    // file at the end of the statement, before it is read.
    std::ofstream(s19) << "S1130000000102030405060708090A0B0C0D0E0F74\n";
    std::vector<std::string> warnings;
    try {
        warnings = files::ImageFile::read(s19).warnings();
    } catch (const files::ImageFileError& e) {
        warnings.push_back(e.what());
    }
    // The folder differs from run to run; the picture does not.
    for (std::string& w : warnings)
        if (const auto at = w.find(s19); at != std::string::npos)
            w.replace(at, s19.size(), "monitor.s19");
    return {problem, warnings};
}

}  // namespace

bool scaled_shots(const QDir& folder, const char* tag)
{
    bool saved = status_bar_shots(folder, tag);
    auto window = make_window();
    window->host().box_answerer = [](const ui::QtUserHost::Box& box) {
        return core::first_button(box.buttons);
    };
    window->start();
    window->show();
    window->run(ui::Command::SimulatedBoard);
    QApplication::processEvents();
    saved = save(*window->sim_window(), folder, named("simwindow", tag).c_str()) && saved;
    return saved;
}

bool window_state_shots(const QDir& folder, const char* tag)
{
    // tag reaches only the status bar pictures; the names further down are fixed, so a second run
    // into the same folder overwrites those.
    bool saved = status_bar_shots(folder, tag);
    {
        // A read part way: the line beside the gauge.
        auto window = make_window([](setup::PortOptions& p) { p.sim_chip = "27512"; });
        window->host().box_answerer = [](const ui::QtUserHost::Box& box) {
            return core::first_button(box.buttons);
        };
        window->start();
        window->show();
        window->run(ui::Command::Type, 10);
        bool taken = false;
        // Queues itself again until the gauge reaches 40, then takes the picture once. The lambda
        // refers to this variable, which therefore has to outlive the queued calls.
        std::function<void()> watch = [&] {
            if (taken)
                return;
            if (window->gauge().progress() < 40) {
                QTimer::singleShot(0, window.get(), watch);
                return;
            }
            taken = true;
            saved = save(*window, folder, "mainwindow-progress.png") && saved;
            window->operations().escape_pressed();
        };
        // Queued before the read starts, because run() returns only when the read has ended, here
        // early through escape_pressed().
        QTimer::singleShot(0, window.get(), watch);
        window->run(ui::Command::Read);
        QApplication::processEvents();
        saved = save(*window, folder, "mainwindow-aborted.png") && saved;
    }
    {
        // "&Typ" opened and walked by keys: the highlight on a 29xx entry.
        auto window = make_window();
        window->start();
        window->show();
        QMenu* types = window->menu("Typ1");
        const QRect title = window->menuBar()->actionGeometry(types->menuAction());
        const QPoint at = window->menuBar()->mapTo(window.get(), title.bottomLeft());
        // popup() returns at once, unlike exec(), so the keys can be sent from here.
        types->popup(window->mapToGlobal(at));
        QApplication::processEvents();
        for (const Qt::Key k : {Qt::Key_Right, Qt::Key_Right, Qt::Key_Down}) {
            // Asked anew for each key, as the one before may have opened a submenu.
            QWidget* popup = QApplication::activePopupWidget();
            QWidget* to = popup != nullptr && popup->focusWidget() != nullptr ? popup->focusWidget() : popup;
            if (to != nullptr) {
                QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier);
                QApplication::sendEvent(to, &press);
            }
        }
        QApplication::processEvents();
        saved = save(*types, folder, "typemenu-keys.png") && saved;
        types->hide();
    }
    {
        // The boxes: unsaved edits before "Ende", then a start file that
        // cannot be loaded and an S-record file without its end record.
        auto window = make_window();
        window->start();
        window->show();
        // The edit gives the exit command below something unsaved to ask about.
        window->image().grid().FillRange(0, 0xFF, 0x5A);
        BoxCatcher catcher(folder, {"box-unsaved-edits.png", "box-start-file.png",
                                    "box-srecord-warning.png"});
        window->run(ui::Command::Exit);
        const auto [problem, warnings] = start_file_reports();
        window->report_start_file(problem, warnings);
        QApplication::processEvents();
        // The limit of 100 rounds ends the wait if a box never comes; report() then names it.
        for (int i = 0; i < 100 && !catcher.names_.empty(); ++i)
            QApplication::processEvents(QEventLoop::AllEvents, 20);
        catcher.report();
        saved = catcher.done() && saved;
    }
    {
        // A port server that is not there: the component's box, then ours.
        BoxCatcher catcher(folder, {"box-port-component.png", "box-port-diagnosis.png"});
        auto window = make_window([](setup::PortOptions& p) {
            p.port.kind = port::PortChoice::Kind::Unix;
            p.port.argument = "/run/brennix/brennix-port.sock";
            p.sim_chip.clear();
        });
        // Both boxes come up inside start(), so the catcher had to be there before it.
        window->start();
        catcher.report();
        saved = catcher.done() && saved;
        window->show();
        QApplication::processEvents();
        saved = save(*window->statusBar(), folder, "statusbar-no-programmer.png") && saved;
    }
    return saved;
}

}  // namespace brennix::shots
