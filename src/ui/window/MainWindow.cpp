#include "ui/window/MainWindow.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFileInfo>
#include <QFrame>
#include <QMenu>
#include <QMouseEvent>
#include <QTime>
#include <QToolButton>
#include <QVBoxLayout>
#include <QLabel>
#include <QDialog>

#include "core/Translate.h"
#include "files/ImageFile.h"
#include "files/ImageFileCommands.h"
#include "ops/StatusMessages.h"
#include "port/PortBackend.h"
#include "ui/QtText.h"
#include "ui/ScreenPlacement.h"
#include "ui/dialogs/BufferDialogs.h"
#include "ui/dialogs/NewMemoryTypeDialog.h"
#include "ui/help/HelpSystem.h"
#include "ui/hexgrid/THexGrid.h"
#include "ui/simdesk/SimBoardWindow.h"
#include "ui/window/AbortKey.h"
#include "ui/window/MainWindowIcons.h"
#include "ui/window/StatusPanels.h"
#include "ui/wizard/TestWizardDialog.h"

namespace brennix::ui {

MainWindow::MainWindow(const MainWindowSettings& settings, QWidget* parent)
    : QMainWindow(parent),
      options_(settings.port),
      help_file_(settings.help_file),
      world_(options_, host_),
      link_(world_.io(), world_.clock(), state_),
      image_(state_, host_, op_),
      ops_(link_, image_, state_, host_, op_, world_.clock(),
           settings.priority != nullptr ? *settings.priority : own_priority_),
      clock_(this),
      mark_off_(socket_mark(false)),
      mark_on_(socket_mark(true))
{
    op_.stop_signal = settings.stop_signal;
    host_.stop_signalled = [this] { return op_.stop_signalled(); };
    setWindowTitle(QStringLiteral("KAV-Brennix"));
    resize(801, 595);
    setWindowIcon(program_icon());

    auto* central = new QWidget(this);
    auto* column = new QVBoxLayout(central);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* strip = new QWidget(central);
    strip->setObjectName(QStringLiteral("ToolStrip"));
    strip->setFixedHeight(65);
    build_toolbar(strip);
    column->addWidget(strip);

    auto* frame = new QFrame(central);
    frame->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    auto* inside = new QVBoxLayout(frame);
    inside->setContentsMargins(1, 1, 1, 1);
    grid_ = new THexGrid(image_.grid(), frame);
    grid_->setObjectName(QStringLiteral("HexGrid1"));
    grid_->Hexhint = QStringLiteral("Line");
    grid_->ShowHexHint = true;
    grid_->set_escape_handler([this] { ops_.escape_pressed(); });
    grid_->set_end_position([this] { return buffer_end_position(); });
    inside->addWidget(grid_);
    column->addWidget(frame, 1);
    setCentralWidget(central);

    build_menus();
    if (world_.board() == nullptr)
        action("SimBrenner1")->setVisible(false);
    build_status_bar();
    build_about_box();

    host_.set_surface(this);
    host_.set_dialog_parent(this);
    clock_.setObjectName(QStringLiteral("Timer1"));
    clock_.setInterval(30000);
    connect(&clock_, &QTimer::timeout, this, &MainWindow::update_clock);
    install_image_commands();
    install_help();
    install_test_commands();
    install_keyboard();
}

// The grid is where the keyboard works on the image: it holds the focus from
// the start, ahead of the toolbar, and Escape reaches a running operation
// from anywhere in the window.
void MainWindow::install_keyboard()
{
    setAcceptDrops(true);
    grid_->setFocus();
    new AbortKey(*this, [this] { return op_.busy(); }, [this] { ops_.escape_pressed(); });
}

// After a toolbar button or a menu entry the keyboard belongs to the grid
// again, so that the next Escape or cursor key is not taken by the button.
// A window the command opened keeps the keyboard: setFocus does not
// activate the main window.
void MainWindow::focus_grid_after_command()
{
    if (!closed_ && grid_ != nullptr)
        grid_->setFocus(Qt::OtherFocusReason);
}

// Closing the main window ends the program: the help window, which has no
// parent, would otherwise keep it running without its window.
void MainWindow::end_program()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w != this && w->isVisible())
            w->close();
    QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit,
                              Qt::QueuedConnection);
}

MainWindow::~MainWindow()
{
    host_.set_surface(nullptr);
    form_close();
}

void MainWindow::start()
{
    centre_on_screen(*this);
    world_.activate();
    // The component's box says only that it could not start; why, and who
    // holds the port when another program does, is what the user needs.
    report_port_problem();
    if (!world_.port_notice().empty())
        host_.message_box(core::BoxKind::Warning, world_.port_notice(), core::Buttons::Ok);
    state_.data_shadow = 0;
    state_.data_force = true;
    clock_.start();
    update_clock();
    state_.type_index = 0;
    op_.tag = core::OperationState::idle;
    try {
        if (!link_.detect_programmer(host_, options_.port_base))
            report_no_programmer();
    } catch (const port::PortError& e) {
        ops::report_port_failure(host_, e.what());
        enable_command(link::command::operations, false);
        for (const std::string_view button : link::command::toolbar)
            enable_command(button, false);
    }
    state_.image_buffer.create();
    image_.clear_buffer();
    edits_.mark_clean();
    grid_->refresh();
    check_help_file();
}

// The component's own box has said that the port could not be opened; the
// reason and what to do about it follow, as the command line prints them.
void MainWindow::report_port_problem()
{
    if (world_.active())
        return;
    const std::string& why = world_.port_problem();
    host_.message_box(core::BoxKind::Error,
                      why.empty() ? core::tr("Kein Zugang zum Druckerport.")
                                  : core::tr("Kein Zugang zum Druckerport:\r{1}", {why}),
                      core::Buttons::Ok);
}

void MainWindow::report_no_programmer()
{
    const QString text = q(no_programmer_text(link::search_summary(link_.last_detection())));
    show_panel(2, text);
    panels_[2]->setToolTip(text);
}

void MainWindow::report_start_file(const std::string& problem, const std::vector<std::string>& warnings)
{
    // Told once the window shows, as the missing help file is.
    QTimer::singleShot(0, this, [this, problem, warnings] {
        if (!problem.empty())
            host_.message_box(core::BoxKind::Error, problem, core::Buttons::Ok);
        for (const std::string& w : warnings)
            host_.message_box(core::BoxKind::Warning, w, core::Buttons::Ok);
    });
}

void MainWindow::check_help_file()
{
    if (help_file_.empty() || QFileInfo::exists(QString::fromStdString(help_file_)))
        return;
    // Told once the window runs: start-up goes on, and whoever embeds the
    // window has set up its boxes by then.
    QTimer::singleShot(0, this, [this] {
        host_.message_box(core::BoxKind::Information, windowTitle().toStdString(),
                          core::tr("Hilfe-Datei nicht gefunden\r{1}", {help_file_}), core::Buttons::Ok);
    });
}

void MainWindow::install_help()
{
    if (!help_file_.empty()) {
        help_ = std::make_unique<QtHelpSystem>(help_file_, host_);
        state_.help_system = help_.get();
        hooks.help = [this](int context) { state_.help_system->show_context(context); };
    }
    new HelpKey([this](int context) { help(context); }, this);
}

void MainWindow::load_image(const files::ImageFile& file)
{
    auto& bytes = state_.image_buffer.bytes;
    files::Placement placement;
    placement.offset = state_.offset;
    file.place(bytes, placement);
    edits_.mark_clean();
    image_.grid().SetStream(&state_.image_buffer);
    grid_->refresh();
}

QAction* MainWindow::action(std::string_view name) const
{
    const auto it = actions_.find(name);
    return it == actions_.end() ? nullptr : it->second;
}

QMenu* MainWindow::menu(std::string_view name) const
{
    const auto it = menus_.find(name);
    return it == menus_.end() ? nullptr : it->second;
}

QToolButton* MainWindow::tool_button(std::string_view name) const
{
    const auto it = buttons_.find(name);
    return it == buttons_.end() ? nullptr : it->second;
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    // A fill, copy or move lets the window run while it works on the image;
    // closing would free the image under it.
    if (op_.busy() || image_.range_operation_running()) {
        event->ignore();
        return;
    }
    if (!edits_settled_ && !close_pending_ && !settle_unsaved_edits()) {
        event->ignore();
        return;
    }
    form_close();
    about_->hide();
    if (sim_window_ != nullptr)
        sim_window_->hide();
    event->accept();
    end_program();
}

void MainWindow::form_close()
{
    if (closed_)
        return;
    closed_ = true;
    clock_.stop();
    state_.image_buffer.release();
    image_.grid().SetStream(nullptr);
    if (grid_ != nullptr)
        grid_->refresh();
    world_.deactivate();
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == offset_label_ && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        run(Command::Offset);
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

void MainWindow::repaint_grid()
{
    if (grid_ != nullptr)
        grid_->refresh();
}

// The simulator window's controls go grey as soon as the operation first
// lets the user reach them, not only at its next timed refresh.
void MainWindow::before_events()
{
    if (sim_window_ != nullptr && sim_window_->isVisible())
        sim_window_->refresh_controls();
}

// "Ende" goes to the chip's last byte in the image when a type is chosen.
std::int64_t MainWindow::buffer_end_position() const
{
    const std::uint8_t t = state_.type_index;
    const std::int64_t image_last = static_cast<std::int64_t>(core::MemoryStream::image_size) - 1;
    if (t == 0 || t > devices::type_count)
        return image_last;
    return std::min(std::int64_t{state_.offset} + devices::chip_last_address(t), image_last);
}

}  // namespace brennix::ui
