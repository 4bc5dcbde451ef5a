// "Simulierter Brenner" as a user sees it: while a 2764 is programmed, on a
// 12.5 V part burnt in a 21 V row, and at step 1 of the hardware test.
#include "SimWindowShots.h"

#include "ShotFiles.h"

#include <QApplication>
#include <QTabWidget>
#include <QTimer>

#include <cstdio>
#include <functional>

#include <QPushButton>

#include "ops/TestWizard.h"
#include "ops/TypeSelection.h"
#include "ui/hexgrid/THexGrid.h"
#include "ui/simdesk/SimBoardWindow.h"
#include "ui/window/MainWindow.h"
#include "ui/window/PieGauge.h"
#include "ui/wizard/TestWizardDialog.h"

namespace brennix::shots {

namespace {

struct SimWorld {
    explicit SimWorld(const char* chip)
    {
        ui::MainWindowSettings settings;
        settings.port.port.kind = port::PortChoice::Kind::Sim;
        settings.port.sim_chip = chip;
        window = std::make_unique<ui::MainWindow>(settings);
        // The user puts the chip in and empties the socket for the wizard
        // when asked; every other OK/Cancel question is cancelled.
        window->host().box_answerer = [](const ui::QtUserHost::Box& box) {
            const bool does_as_asked =
                box.text == ui::QtUserHost::display_text(core::tr(ops::insert_chip_text)).toStdString() ||
                box.text == ui::QtUserHost::display_text(core::tr(ops::empty_socket_text)).toStdString();
            return box.buttons == core::Buttons::OkCancel && !does_as_asked
                       ? core::Answer::Cancel
                       : core::first_button(box.buttons);
        };
        window->start();
        window->show();
        window->run(ui::Command::SimulatedBoard);
        sim = window->sim_window();
        QApplication::processEvents();
    }
    std::unique_ptr<ui::MainWindow> window;
    ui::SimBoardWindow* sim = nullptr;
};

void fill_image(ui::MainWindow& window, std::size_t size)
{
    auto& bytes = window.state().image_buffer.bytes;
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<std::uint8_t>((i * 13 + 0x21) & 0xFF);
    window.grid().refresh();
}

}  // namespace

bool sim_window_shots(const QDir& folder)
{
    bool saved = true;
    {
        // Part way through programming: the operation lets the window run
        // at its keep-alive points, where the shot is taken.
        SimWorld w("2764");
        w.window->run(ui::Command::Type, 4);
        fill_image(*w.window, 0x2000);
        bool taken = false;
        std::function<void()> watch = [&] {
            if (taken)
                return;
            if (w.window->gauge().progress() < 40) {
                QTimer::singleShot(0, w.sim, watch);
                return;
            }
            taken = true;
            w.sim->refresh();
            saved = save_window(*w.sim, folder, "simwindow-programming.png") && saved;
        };
        QTimer::singleShot(0, w.sim, watch);
        w.window->run(ui::Command::Program);
        if (!taken) {
            std::fprintf(stderr, "brennix-ui-shots: the programming run never reached 40 %%\n");
            saved = false;
        }
    }
    {
        SimWorld w("2764A");
        w.window->run(ui::Command::Type, 4);
        fill_image(*w.window, 0x2000);
        w.window->run(ui::Command::Program);
        // The page with the events that tell of the damage.
        if (auto* pages = w.sim->findChild<QTabWidget*>(QStringLiteral("SimPages")))
            pages->setCurrentIndex(2);
        QApplication::processEvents();
        saved = save_window(*w.sim, folder, "simwindow-damaged.png") && saved;
    }
    {
        // The hardware test followed without a meter: step 1 wants the LED
        // lit, step 3 five volts on pin 1.
        SimWorld w("2764");
        w.window->run(ui::Command::ProgrammerTest);
        ui::TestWizardDialog& wizard = *w.window->test_wizard();
        wizard.forward_button()->click();
        QApplication::processEvents();
        saved = save_window(*w.sim, folder, "simwindow-wizard-step1.png") && saved;
        wizard.forward_button()->click();
        wizard.forward_button()->click();
        QApplication::processEvents();
        saved = save_window(*w.sim, folder, "simwindow-wizard-step3.png") && saved;
        wizard.reject();
    }
    return saved;
}

}  // namespace brennix::shots
