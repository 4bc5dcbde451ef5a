/*
 * Pictures message boxes, the status bar and the delete dialog of a running main window as PNG
 * files in one folder. box_shots starts a window on the simulated board, clears its automatic
 * answers and hands its host to shoot_boxes, which opens one box after another while a timer
 * photographs and closes each. It then sets two status lines and builds the dialog on the same
 * window. A failed picture turns the result false, but the remaining ones are still attempted.
 */
#include "BoxShots.h"

#include <QApplication>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>

#include <string>

#include "ShotFiles.h"
#include "core/Translate.h"
#include "core/UserHost.h"
#include "files/BinaryFile.h"
#include "ops/StatusMessages.h"
#include "ops/TestWizard.h"
#include "ops/TypeSelection.h"
#include "ui/QtUserHost.h"
#include "ui/dialogs/QtFileDialogs.h"
#include "ui/window/MainWindow.h"

namespace brennix::shots {

namespace {

// text and name are borrowed pointers, so whatever they point into has to outlive the table of
// shots.
struct BoxShot {
    core::BoxKind kind;
    const char* text;
    core::Buttons buttons;
    const char* name;
};

// Each box through the window's own host, pictured once it stands and then
// closed by Escape, as a user could.
bool shoot_boxes(ui::QtUserHost& host, const QDir& folder)
{
    const std::string copy_refused =
        "Die Zieladresse 000080 liegt\rvor der Bis-Adresse 0000FF,\rdaher wird nichts kopiert.";
    // The translated texts are kept in named strings because the table below holds only their
    // c_str(); a temporary would be gone before the first box opens.
    const std::string insert_chip = core::tr(ops::insert_chip_text);
    const std::string empty_socket = core::tr(ops::empty_socket_text);
    const BoxShot boxes[] = {
        {core::BoxKind::Information, insert_chip.c_str(), core::Buttons::OkCancel, "box-insert-chip.png"},
        {core::BoxKind::Warning, empty_socket.c_str(), core::Buttons::OkCancel,
         "box-wizard-empty-socket.png"},
        {core::BoxKind::Warning,
         "Offset + Epromgröße außerhalb von der\rmaximalen Speichergröße.\r"
         "Eprom: 0F8000 bis 107FFF\rSpeicher: 000000 bis 0FFFFF.",
         core::Buttons::Ok, "box-save-outside.png"},
        {core::BoxKind::Warning,
         "Offset + Dateigröße außerhalb von der\rmaximalen Speichergröße.\r"
         "Datei: 0FFFFE bis 100000\rSpeicher: 000000 bis 0FFFFF.",
         core::Buttons::Ok, "box-load-outside.png"},
        {core::BoxKind::Warning, copy_refused.c_str(), core::Buttons::Ok, "box-copy-refused.png"},
    };
    bool saved = true;
    for (const BoxShot& b : boxes) {
        QTimer timer;
        QObject::connect(&timer, &QTimer::timeout, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            // An early tick finds no box, or one not yet shown; the timer keeps running and looks
            // again 50 ms later.
            if (box == nullptr || !box->isVisible())
                return;
            timer.stop();
            // The save stands left of the &&, so an earlier failure does not skip it.
            saved = save_window(*box, folder, b.name) && saved;
            box->reject();
        });
        // Started before message_box, which does not return until the box is closed; the ticks
        // arrive in the box's own event loop.
        timer.start(50);
        host.message_box(b.kind, b.text, b.buttons);
    }
    return saved;
}

}  // namespace

bool box_shots(const QDir& folder)
{
    const auto started = started_2764_window();
    ui::MainWindow& window = *started;
    window.show();
    QApplication::processEvents();
    // started_2764_window left an answerer that picks the first button; with it in place no real
    // box would come up for the timer to find.
    window.host().box_answerer = nullptr;
    bool saved = shoot_boxes(window.host(), folder);

    // The status bar after a file command and after a refusal that needed no chip.
    window.host().set_status_panel(
        2, core::tr("DATEI {1} GELADEN: {2} BYTES, {3}.", {"27C512-MONITOR.BIN", "65536", core::tr("BINÄR")}));
    QApplication::processEvents();
    saved = save(window, folder, "mainwindow-loaded.png") && saved;
    window.host().set_status_panel(2, ops::refusal_line(ops::Refusal::Unreachable));
    QApplication::processEvents();
    saved = save(window, folder, "mainwindow-refused.png") && saved;

    // An empty folder, so that the listing does not depend on the machine.
    QTemporaryDir files_folder;
    // The file layer's own button caption, translated by its catalogue.
    constexpr std::string_view delete_label = "&Löschen";
    core::FileDialogRequest request{.title = core::tr(files::save_title(files::SaveMode::Delete)),
                                    .file_name = std::string(files::proposed_file_name),
                                    .filter = core::tr(files::binary_filter),
                                    .directory = files_folder.path().toStdString(),
                                    .prompt_create = true,
                                    .prompt_overwrite = false,
                                    .accept_label = core::tr(delete_label)};
    const auto dialog = ui::build_file_dialog(request, ui::FileDialogKind::Save, &window);
    dialog->resize(720, 440);
    dialog->show();
    QApplication::processEvents();
    saved = save_window(*dialog, folder, "dialog-file-delete.png") && saved;
    dialog->hide();
    window.hide();
    return saved;
}

}  // namespace brennix::shots
