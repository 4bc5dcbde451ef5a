#pragma once

#include <QMainWindow>
#include <QPixmap>
#include <QTimer>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "buffer/ImageBuffer.h"
#include "core/AppState.h"
#include "core/OperationState.h"
#include "files/BinaryFile.h"
#include "link/Link.h"
#include "ops/ChipOperations.h"
#include "ops/ProcessPriority.h"
#include "setup/Options.h"
#include "setup/PortWorld.h"
#include "ui/QtUserHost.h"
#include "ui/window/EditTracker.h"
#include "ui/window/MainMenu.h"

class QAction;
class QDialog;
class QLabel;
class QMenu;
class QToolButton;

namespace brennix::files {
class ImageFile;
class ImageFileCommands;
}

namespace brennix::ui {

class AddressDialogWidget;
class QtHelpSystem;
class NewMemoryTypeDialog;
class PieGauge;
class ProgressLine;
class RangeDialogWidget;
class TestWizardDialog;
class SimBoardWindow;
class THexGrid;

// Where the buffer's dialogs and the help lead, so that a test can see what
// was asked for. An empty help hook (no help file named) shows that the help
// is not there.
struct MainWindowHooks {
    std::function<void(buffer::RangeMode)> range_dialog;      // fill, copy, move
    std::function<void(buffer::AddressMode)> address_dialog;  // offset, go to address
    std::function<void(int context)> help;
};

struct MainWindowSettings {
    setup::PortOptions port;
    // Raised by the program's stop signal handler (SIGINT, SIGTERM, SIGHUP, SIGQUIT).
    const std::atomic<bool>* stop_signal = nullptr;
    // Null: the process's own priority.
    ops::ProcessPriority* priority = nullptr;
    // The help file start-up looks for; empty: no look (tests, screenshots).
    std::string help_file{};
};

inline constexpr std::string_view not_available_text = core::tr_mark("noch nicht verfügbar");

// The program's one permanent window: menus, toolbar strip with offset
// figure and gauge, the hex grid over the image, the status bar with its
// clock. It owns the whole world below it, from the port component up to the
// chip operations, and runs every command on this thread.
class MainWindow : public QMainWindow, private HostSurface {
    Q_OBJECT

public:
    explicit MainWindow(const MainWindowSettings& settings, QWidget* parent = nullptr);
    ~MainWindow() override;

    // Port access, detection and the cleared image, before the window is shown.
    void start();
    // Places a file read at start in the image at the offset; raises
    // files::ImageFileError when it does not fit.
    void load_image(const files::ImageFile& file);
    // A file named at start that could not be loaded, and the warnings of
    // one that was: said in boxes once the window shows.
    void report_start_file(const std::string& problem, const std::vector<std::string>& warnings);

    MainWindowHooks hooks;

    // What a menu entry or toolbar button runs; number: a type or a mode.
    void run(Command command, std::uint8_t number = 0);
    // "&Ende" and the toolbar's "Programm beenden".
    void exit_command(bool from_toolbar);
    // A stop signal: a running operation is asked to stop first, and the
    // window closes as the exit command does once it has.
    void stop_requested();

    QtUserHost& host() { return host_; }
    core::AppState& state() { return state_; }
    core::OperationState& operation() { return op_; }
    ops::ChipOperations& operations() { return ops_; }
    buffer::ImageBuffer& image() { return image_; }
    // Bytes in the image that no file holds.
    bool unsaved_edits() const { return edits_.unsaved(); }
    setup::PortWorld& world() { return world_; }
    link::Link& link() { return link_; }
    THexGrid& grid() { return *grid_; }
    PieGauge& gauge() { return *gauge_; }
    QLabel& progress_line();
    QLabel& offset_figure() { return *offset_label_; }
    QString panel_text(int panel) const;
    // Menu entries and menus by their names ("Epromlesen1", "Typ1").
    QAction* action(std::string_view name) const;
    QMenu* menu(std::string_view name) const;
    QToolButton* tool_button(std::string_view name) const;
    // The columns of "&Typ".
    QWidget* type_panel() const { return type_panel_; }
    QDialog* about_box() const { return about_; }
    // Null while no help file is named.
    QtHelpSystem* help_system() const { return help_.get(); }
    TestWizardDialog* test_wizard() const { return wizard_; }
    NewMemoryTypeDialog* new_memory_type_dialog() const { return new_type_; }
    // "Simulierter Brenner", once it has been opened.
    SimBoardWindow* sim_window() const { return sim_window_; }
    // The two images of a type entry: not chosen, chosen.
    const QPixmap& type_mark(bool chosen) const { return chosen ? mark_on_ : mark_off_; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void show_panel(int panel, const QString& text) override;
    void show_gauge(int progress) override;
    void show_offset(const QString& text) override;
    void repaint_grid() override;
    void enable_command(std::string_view name, bool enabled) override;
    void before_events() override;

    void build_menus();
    void build_type_menu(QMenu* menu, std::size_t first, std::size_t end);
    QAction* make_action(const MenuEntry& entry, QAction* top);
    void build_toolbar(QWidget* strip);
    void build_status_bar();
    void build_progress_line(QWidget* strip);
    // The address the board's counter is at, while an operation runs.
    void show_progress();
    void build_about_box();
    void update_clock();
    void update_marks();
    void not_available();
    // After a chip operation: the grid, the simulated chip kept, a close that waited.
    void after_operation(bool chip_changed);
    std::int64_t buffer_end_position() const;
    void form_close();
    void check_help_file();
    void report_port_problem();
    // In the status panel, with the port bases searched.
    void report_no_programmer();
    // The help system on the named help file, its hook and the F1 key.
    void install_help();
    // The range and address dialogs and the file commands behind their hooks.
    void install_image_commands();
    // Load, Save, SaveButton, SaveAs, DeleteFile
    void file_command(Command command);
    void programmer_test();
    // SetStrobe, ClearStrobe, DataLow, DataHigh, ResetPrinterTest
    void printer_test(Command command);
    void help(int context);
    // The test wizard, the printer-port tests and the new memory type dialog.
    void install_test_commands();
    void install_keyboard();
    void focus_grid_after_command();
    void end_program();
    // Before the image is given up: true to go on, after saving if asked to.
    bool settle_unsaved_edits();
    // From the dialog, or the file dropped on the window when given.
    void load_file_command(const std::optional<std::string>& dropped = std::nullopt);
    // True when the file was written.
    bool save_file_command(files::SaveMode mode);

    QtUserHost host_;
    setup::PortOptions options_;
    std::string help_file_;
    setup::PortWorld world_;
    core::AppState state_;
    core::OperationState op_;
    link::Link link_;
    buffer::ImageBuffer image_;
    ops::LinuxProcessPriority own_priority_;
    ops::ChipOperations ops_;

    files::DialogDirectory dialog_directory_;
    std::unique_ptr<files::ImageFileCommands> file_commands_;
    std::unique_ptr<QtHelpSystem> help_;
    RangeDialogWidget* range_dialog_ = nullptr;
    AddressDialogWidget* address_dialog_ = nullptr;
    SimBoardWindow* sim_window_ = nullptr;
    THexGrid* grid_ = nullptr;
    PieGauge* gauge_ = nullptr;
    ProgressLine* progress_ = nullptr;
    QLabel* offset_label_ = nullptr;
    std::array<QLabel*, 4> panels_{};
    QWidget* type_panel_ = nullptr;
    QDialog* about_ = nullptr;
    TestWizardDialog* wizard_ = nullptr;
    NewMemoryTypeDialog* new_type_ = nullptr;
    QTimer clock_;
    QPixmap mark_off_;
    QPixmap mark_on_;
    std::map<std::string, QAction*, std::less<>> actions_;
    std::map<std::string, QMenu*, std::less<>> menus_;
    std::map<std::string, QToolButton*, std::less<>> buttons_;
    bool close_pending_ = false;
    // run() calls under way; a command can start another from a box's loop.
    int commands_running_ = 0;
    bool closed_ = false;
    EditTracker edits_{state_.image_buffer};
    // The exit command has settled the edits; its close does not ask again.
    bool edits_settled_ = false;
};

}  // namespace brennix::ui
