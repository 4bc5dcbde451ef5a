#include "ui/window/MainWindow.h"

#include <QAction>
#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QDialog>
#include <QTime>
#include <QToolButton>
#include <QLabel>

#include "core/Translate.h"
#include "files/ImageFileCommands.h"
#include "ops/StatusMessages.h"
#include "port/PortBackend.h"
#include "ui/QtText.h"
#include "ui/dialogs/BufferDialogs.h"
#include "ui/dialogs/NewMemoryTypeDialog.h"
#include "ui/simdesk/SimBoardWindow.h"
#include "ui/window/FileDrop.h"
#include "ui/window/ProgressLine.h"
#include "ui/wizard/PrinterPortTest.h"
#include "ui/wizard/TestWizardDialog.h"

// What the menu entries and toolbar buttons do: the file commands, the
// buffer's dialogs, the chip operations, the tests, the help and the end.

namespace brennix::ui {

namespace {

constexpr int range_operation_poll_ms = 50;

}  // namespace

void MainWindow::install_image_commands()
{
    range_dialog_ = new RangeDialogWidget(image_, this);
    address_dialog_ = new AddressDialogWidget(image_, host_, this);
    address_dialog_->set_goto_handler([this](std::int32_t address) { return grid_->GotoAddress(address); });
    // Saving asks for a type as the menu does, without the insert-chip prompt.
    file_commands_ = std::make_unique<files::ImageFileCommands>(
        state_, host_, op_, image_, dialog_directory_,
        [this] { return ops_.selection().require_type(true); });
    hooks.range_dialog = [this](buffer::RangeMode mode) { range_dialog_->open_mode(mode); };
    hooks.address_dialog = [this](buffer::AddressMode mode) { address_dialog_->open_mode(mode); };
}

void MainWindow::file_command(Command command)
{
    if (command == Command::Load)
        load_file_command();
    else if (command == Command::Save || command == Command::SaveButton)
        save_file_command(files::SaveMode::Save);
    else if (command == Command::SaveAs)
        save_file_command(files::SaveMode::SaveAs);
    else if (command == Command::DeleteFile)
        file_commands_->delete_command();
    grid_->refresh();
}

void MainWindow::load_file_command(const std::optional<std::string>& dropped)
{
    if (!settle_unsaved_edits())
        return;
    const std::vector<std::uint8_t> before = state_.image_buffer.bytes;
    if (dropped)
        file_commands_->load_file(*dropped);
    else
        file_commands_->load_command();
    if (state_.image_buffer.bytes != before)
        edits_.mark_clean();
}

bool MainWindow::save_file_command(files::SaveMode mode)
{
    if (!file_commands_->save_command(mode))
        return false;
    edits_.mark_saved(files::chip_block(state_));
    return true;
}

// A file dropped on the window loads as "Laden" loads the file its dialog
// returns: while the image may change, one local file at a time.
void MainWindow::dragEnterEvent(QDragEnterEvent* event)
{
    if (dropped_file(event->mimeData()) && op_.is_idle())
        event->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent* event)
{
    const auto path = dropped_file(event->mimeData());
    if (!path || !op_.is_idle())
        return;
    event->acceptProposedAction();
    load_file_command(path->toStdString());
    grid_->refresh();
}

bool MainWindow::settle_unsaved_edits()
{
    if (!state_.image_buffer.exists() || !edits_.unsaved())
        return true;
    const core::Answer answer = host_.message_box(
        core::BoxKind::Confirmation,
        core::tr("Der Puffer enthält Änderungen, die in keiner Datei stehen.\rVorher speichern?"),
        core::Buttons::YesNoCancel);
    switch (answer) {
    // What the save wrote is the chip's block; bytes outside it have no
    // file to go to, and asking again would hold the user in a loop.
    case core::Answer::Yes: return save_file_command(files::SaveMode::Save);
    case core::Answer::No: return true;
    case core::Answer::Cancel:
    case core::Answer::Ok: return false;
    }
    return false;
}

void MainWindow::install_test_commands()
{
    wizard_ = new TestWizardDialog(link_, host_, op_, options_.port_base, this);
    wizard_->set_help([this](int context) { help(context); });
    // A stop signal that came while the wizard was open closes the window
    // once the wizard has detected the board again.
    connect(wizard_, &TestWizardDialog::closed, this, [this] {
        if (close_pending_ && op_.is_idle() && !closed_)
            exit_command(false);
    });
    new_type_ = new NewMemoryTypeDialog(host_, this);
}

// The entries are reachable only while detection allows them: the wizard's
// patterns belong on a programmer, the line tests on a port without one,
// where they cannot clock the board's registers.
void MainWindow::programmer_test()
{
    if (action(link::command::programmer_test)->isEnabled())
        wizard_->open_wizard();
}

void MainWindow::printer_test(Command command)
{
    if (!action(link::command::printer_test)->isEnabled())
        return;
    try {
        printer_port_test(command, link_, *action("SetStrobe1"), *action("ClearStrobe1"));
    } catch (const port::PortError& e) {
        ops::report_port_failure(host_, e.what());
    }
}

void MainWindow::help(int context)
{
    if (hooks.help)
        hooks.help(context);
    else
        not_available();
}

void MainWindow::not_available()
{
    host_.message_box(core::BoxKind::Information, core::tr(not_available_text), core::Buttons::Ok);
}

void MainWindow::after_operation(bool chip_changed)
{
    progress_->finished(panels_[2]->text() == q(ops::status_line(ops::status::aborted)));
    grid_->refresh();
    if (chip_changed)
        persist_simulated_chip(world_, host_);
}

void MainWindow::run(Command command, std::uint8_t number)
{
    ++commands_running_;
    switch (command) {
    case Command::None: break;
    case Command::Load:
    case Command::Save:
    case Command::SaveButton:
    case Command::SaveAs:
    case Command::DeleteFile:
        file_command(command);
        break;
    case Command::Exit: exit_command(false); break;
    case Command::ExitButton: exit_command(true); break;
    case Command::ClearBuffer:
        image_.clear_command();
        edits_.mark_clean();
        grid_->refresh();
        range_dialog_->refresh();
        address_dialog_->refresh();
        break;
    case Command::BufferStart:
        grid_->set_current_cell({.row = 0, .column = grid_->current_cell().column});
        break;
    case Command::BufferEnd:
        grid_->go_to_end();
        break;
    case Command::Fill:
    case Command::Copy:
    case Command::Move:
        if (hooks.range_dialog)
            hooks.range_dialog(command == Command::Fill   ? buffer::RangeMode::Fill
                               : command == Command::Copy ? buffer::RangeMode::Copy
                                                          : buffer::RangeMode::Move);
        else
            not_available();
        break;
    case Command::GotoAddress:
    case Command::Offset:
        if (hooks.address_dialog)
            hooks.address_dialog(command == Command::Offset ? buffer::AddressMode::Offset
                                                            : buffer::AddressMode::GoTo);
        else
            not_available();
        break;
    case Command::Read:
        ops_.Action_EP_Lesen();
        after_operation(false);
        break;
    case Command::Compare:
        ops_.Action_EP_Vergleich();
        after_operation(false);
        break;
    case Command::BlankTest:
        ops_.Action_EP_Leertest();
        after_operation(false);
        break;
    case Command::BitTest:
        ops_.Action_EP_BIT_Test();
        after_operation(false);
        break;
    case Command::Checksum:
        ops_.EpromPrfsumme1Click();
        after_operation(false);
        break;
    case Command::Program:
        ops_.Action_EP_Programmieren();
        after_operation(true);
        break;
    case Command::SingleByte:
        ops_.Action_EP_Einzelbyte();
        after_operation(true);
        break;
    case Command::Erase28xx:
        ops_.EEpromlschen1Click();
        after_operation(true);
        break;
    case Command::Erase29xx:
        ops_.EEpromlschen2Click();
        after_operation(true);
        break;
    case Command::SetStrobe:
    case Command::ClearStrobe:
    case Command::DataLow:
    case Command::DataHigh:
    case Command::ResetPrinterTest:
        printer_test(command);
        break;
    case Command::ProgrammerTest:
        programmer_test();
        break;
    case Command::ResetBoard:
        try {
            link_.Einstellungen1Click(op_, host_, options_.port_base);
        } catch (const port::PortError& e) {
            ops::report_port_failure(host_, e.what());
        }
        break;
    case Command::BlankTestWhenProgramming:
        if (QAction* a = action("Leertestbeimprogr1"))
            a->setChecked(ops_.Leertestbeimprogr1Click());
        break;
    case Command::NewMemoryTypes:
        new_type_->open_dialog();
        break;
    case Command::HelpContents:
        help(20);
        break;
    case Command::Info:
        about_->show();
        about_->raise();
        break;
    case Command::Type:
        ops_.selection().choose_type(number);
        update_marks();
        break;
    case Command::Mode:
        ops_.selection().choose_mode(number);
        update_marks();
        break;
    case Command::SimulatedBoard:
        if (world_.board() == nullptr)
            break;
        if (sim_window_ == nullptr) {
            sim_window_ = new SimBoardWindow(world_, options_, host_, op_, this);
            sim_window_->set_escape_handler([this] { ops_.escape_pressed(); });
            connect(wizard_, &TestWizardDialog::step_changed, sim_window_,
                    &SimBoardWindow::show_wizard_step);
            connect(wizard_, &TestWizardDialog::closed, sim_window_,
                    [this] { sim_window_->show_wizard_step(0); });
            if (wizard_->isVisible())
                sim_window_->show_wizard_step(wizard_->wizard().shown_step());
        }
        sim_window_->show();
        sim_window_->raise();
        break;
    }
    if (sim_window_ != nullptr && sim_window_->isVisible())
        sim_window_->refresh();
    --commands_running_;
    focus_grid_after_command();
    // A stop signal that came while an operation ran closes the window now
    // that it has ended.
    if (close_pending_ && commands_running_ == 0 && op_.is_idle() && !closed_)
        exit_command(false);
}

void MainWindow::exit_command(bool from_toolbar)
{
    if (!op_.is_idle() || image_.range_operation_running())
        return;
    // A stop signal ends the program whatever the image holds.
    if (!close_pending_ && !settle_unsaved_edits())
        return;
    edits_settled_ = true;
    // The board's exit state: LED off, no programming voltage routed.
    if (world_.active()) {
        try {
            link_.load_low(0xE0);
            link_.set_strobe_line(true);
            link_.delay_loop(1024);
            link_.set_strobe_line(false);
        } catch (const port::PortError&) {
            // The port is gone; the board keeps what it had.
        }
    }
    if (from_toolbar && state_.image_buffer.exists())
        image_.clear_buffer();
    clock_.stop();
    if (!close())
        edits_settled_ = false;
}

void MainWindow::stop_requested()
{
    close_pending_ = true;
    // A box or dialog that waits for the user would hold the close (and an
    // operation): it is answered as its Escape key would. The command that
    // opened it ends, and the window closes then.
    const bool waiting = QApplication::activeModalWidget() != nullptr;
    if (auto* modal = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
        modal->reject();
    if (op_.busy()) {
        op_.request_abort();
        // A box over the test wizard was the one answered; the wizard is left
        // too, which detects the board and then closes the window.
        if (wizard_->isVisible())
            wizard_->reject();
        return;
    }
    if (image_.range_operation_running()) {
        // A fill, copy or move from its dialog lets the window run while it
        // works on the image, and no command ends after it: look again soon.
        QTimer::singleShot(range_operation_poll_ms, this, [this] {
            if (!closed_)
                stop_requested();
        });
        return;
    }
    if (waiting) {
        // A box that no command opened (the help's) has nobody to close the
        // window after it.
        QTimer::singleShot(0, this, [this] {
            if (close_pending_ && commands_running_ == 0 && op_.is_idle() && !closed_)
                exit_command(false);
        });
        return;
    }
    if (!closed_)
        exit_command(false);
}

void MainWindow::enable_command(std::string_view name, bool enabled)
{
    if (QToolButton* b = tool_button(name))
        b->setEnabled(enabled);
    else if (QAction* a = action(name))
        a->setEnabled(enabled);
}

}  // namespace brennix::ui
