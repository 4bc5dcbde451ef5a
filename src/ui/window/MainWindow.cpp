#include "ui/window/MainWindow.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QDialog>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QStatusBar>
#include <QStyle>
#include <QTime>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidgetAction>

#include "files/ImageFile.h"
#include "ops/StatusMessages.h"
#include "port/PortBackend.h"
#include "ui/ImageFileCommands.h"
#include "ui/QtText.h"
#include "ui/ScreenPlacement.h"
#include "ui/dialogs/BufferDialogs.h"
#include "ui/dialogs/NewMemoryTypeDialog.h"
#include "ui/help/HelpSystem.h"
#include "ui/hexgrid/THexGrid.h"
#include "ui/simdesk/SimBoardWindow.h"
#include "ui/window/AbortKey.h"
#include "ui/window/FileDrop.h"
#include "ui/window/PieGauge.h"
#include "ui/window/ProgressLine.h"
#include "ui/window/StatusPanels.h"
#include "ui/window/TypeMenuKeys.h"
#include "ui/wizard/PrinterPortTest.h"
#include "ui/wizard/TestWizardDialog.h"

namespace brennix::ui {

namespace {

constexpr int mark_size = 16;
constexpr int range_operation_poll_ms = 50;

// Image 0 of a type entry: an empty socket; image 1: the chip in it.
QPixmap draw_mark(bool chosen)
{
    QPixmap pixmap(mark_size, mark_size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0x60, 0x60, 0x60), 1));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(2.5, 1.5, 11, 13));
    if (chosen) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x10, 0x80, 0x20));
        p.drawRect(QRectF(4, 3, 8, 10));
        p.setBrush(QColor(0xF0, 0xF0, 0xF0));
        p.drawEllipse(QRectF(6.5, 3.5, 3, 2));
    }
    return pixmap;
}

QPixmap blank_mark()
{
    QPixmap pixmap(mark_size, mark_size);
    pixmap.fill(Qt::transparent);
    return pixmap;
}

// The packaged icons (packaging/icons), built into the program: the window and
// the about box show the picture the menu entry shows, with its simpler
// drawings at 16 and 24 pixels.
QIcon program_icon()
{
    QIcon icon;
    for (const int side : {16, 24, 32, 48, 64, 128, 256})
        icon.addFile(QStringLiteral(":/icons/brennix-%1.png").arg(side), QSize(side, side));
    return icon;
}

// The toolbar's glyphs, in the order of its buttons.
constexpr std::array<QStyle::StandardPixmap, toolbar_buttons.size()> button_glyphs = {
    QStyle::SP_DialogOpenButton,      QStyle::SP_DialogSaveButton,
    QStyle::SP_DialogCloseButton,     QStyle::SP_TrashIcon,
    QStyle::SP_FileDialogContentsView, QStyle::SP_ArrowDown,
    QStyle::SP_ArrowUp,               QStyle::SP_FileDialogDetailedView,
};

}  // namespace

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
      mark_off_(draw_mark(false)),
      mark_on_(draw_mark(true))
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

void MainWindow::install_image_commands()
{
    range_dialog_ = new RangeDialogWidget(image_, this);
    address_dialog_ = new AddressDialogWidget(image_, host_, this);
    address_dialog_->set_goto_handler([this](std::int32_t address) { return grid_->GotoAddress(address); });
    // Saving asks for a type as the menu does, without the insert-chip prompt.
    file_commands_ = std::make_unique<ImageFileCommands>(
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
        "Der Puffer enthält Änderungen, die in keiner Datei stehen.\rVorher speichern?",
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
// reason and what to do about it follow in German, as the command line
// prints them.
void MainWindow::report_port_problem()
{
    if (world_.active())
        return;
    const std::string& why = world_.port_problem();
    host_.message_box(core::BoxKind::Error,
                      "Kein Zugang zum Druckerport" + (why.empty() ? std::string(".") : ":\r" + why),
                      core::Buttons::Ok);
}

void MainWindow::report_no_programmer()
{
    const QString text = QStringLiteral("Kein Brenner gefunden (%1).")
                             .arg(q(link::search_summary(link_.last_detection())));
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
                          "Hilfe-Datei nicht gefunden\r" + help_file_, core::Buttons::Ok);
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

QString MainWindow::panel_text(int panel) const
{
    if (panel < 0 || panel >= static_cast<int>(panels_.size()))
        return {};
    return panels_[static_cast<std::size_t>(panel)]->text();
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

QAction* MainWindow::make_action(const MenuEntry& entry, QAction* top)
{
    auto* a = new QAction(q(entry.caption), this);
    a->setObjectName(q(entry.name));
    if (!entry.shortcut.empty())
        a->setShortcut(QKeySequence(q(entry.shortcut)));
    a->setEnabled(entry.enabled);
    if (!entry.hint.empty()) {
        a->setToolTip(q(entry.hint));
        a->setStatusTip(q(entry.hint));
    }
    a->setCheckable(entry.kind == EntryKind::Check);
    // For the help hook: the context an entry's help opens at.
    if (entry.help != 0)
        a->setProperty("helpContext", entry.help);
    if (entry.command == Command::Type)
        a->setIcon(QIcon(mark_off_));
    if (!entry.name.empty())
        actions_.emplace(std::string(entry.name), a);
    // A shortcut must not reach past a menu that is disabled: without a
    // programmer F2 does nothing, as the menu that holds it cannot be opened.
    const Command command = entry.command;
    const std::uint8_t number = entry.number;
    if (command != Command::None)
        connect(a, &QAction::triggered, this, [this, top, command, number] {
            if (top->isEnabled())
                run(command, number);
        });
    addAction(a);
    return a;
}

void MainWindow::build_menus()
{
    for (std::size_t i = 0; i < main_menu.size();) {
        const MenuEntry& m = main_menu[i];
        std::size_t end = i + 1;
        while (end < main_menu.size() && main_menu[end].depth != 0)
            ++end;
        QMenu* bar_menu = menuBar()->addMenu(q(m.caption));
        bar_menu->setObjectName(q(m.name));
        bar_menu->menuAction()->setObjectName(q(m.name));
        menus_.emplace(std::string(m.name), bar_menu);
        actions_.emplace(std::string(m.name), bar_menu->menuAction());
        if (m.name == "Typ1") {
            build_type_menu(bar_menu, i + 1, end);
            i = end;
            continue;
        }
        QAction* top = bar_menu->menuAction();
        QMenu* sub = nullptr;
        for (std::size_t k = i + 1; k < end; ++k) {
            const MenuEntry& e = main_menu[k];
            QMenu* into = e.depth == 2 ? sub : bar_menu;
            switch (e.kind) {
            case EntryKind::Separator: into->addSeparator(); break;
            case EntryKind::Submenu:
                sub = bar_menu->addMenu(q(e.caption));
                sub->setObjectName(q(e.name));
                sub->menuAction()->setObjectName(q(e.name));
                sub->menuAction()->setEnabled(e.enabled);
                menus_.emplace(std::string(e.name), sub);
                actions_.emplace(std::string(e.name), sub->menuAction());
                break;
            case EntryKind::Item:
            case EntryKind::Check:
            case EntryKind::Heading:
            case EntryKind::Blank: into->addAction(make_action(e, top)); break;
            case EntryKind::Menu: break;
            }
        }
        i = end;
    }
}

// A menu has no columns in Qt: the entries of "&Typ" are laid out as
// buttons in a grid inside the menu, column by column, each bound to the
// entry's action so that marks, captions and enabled states stay in one place.
void MainWindow::build_type_menu(QMenu* menu, std::size_t first, std::size_t end)
{
    QAction* top = menu->menuAction();
    type_panel_ = new QWidget(menu);
    type_panel_->setObjectName(QStringLiteral("TypePanel"));
    auto* grid = new QGridLayout(type_panel_);
    grid->setContentsMargins(2, 2, 2, 2);
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(0);
    const QIcon blank(blank_mark());
    int row = 0;
    int col = 0;
    int rows = 0;
    QMenu* sub = nullptr;
    auto cell = [&](QAction* a, QMenu* popup) {
        auto* b = new QToolButton(type_panel_);
        // The captions line up with blanks; an icon text of its own keeps
        // them, where one taken from the caption would be trimmed.
        a->setIconText(a->text());
        if (popup != nullptr) {
            // A submenu's button shows its entry and opens it; it is not
            // bound to the entry's action, whose triggering would do nothing.
            b->setText(a->iconText());
            b->setIcon(a->icon());
            b->setEnabled(a->isEnabled());
            connect(a, &QAction::changed, b, [a, b] {
                b->setEnabled(a->isEnabled());
                b->setIcon(a->icon());
            });
            b->setMenu(popup);
            b->setPopupMode(QToolButton::InstantPopup);
            // At the right edge, where a menu shows that an entry opens a submenu.
            b->setStyleSheet(QStringLiteral(
                "QToolButton::menu-indicator { subcontrol-origin: padding;"
                " subcontrol-position: center right; }"));
        } else {
            b->setDefaultAction(a);
        }
        b->setAutoRaise(true);
        b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        b->setIconSize(QSize(mark_size, mark_size));
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        b->setObjectName(a->objectName().isEmpty() ? QString() : a->objectName() + QStringLiteral("Cell"));
        grid->addWidget(b, row++, col);
    };
    for (std::size_t k = first; k < end; ++k) {
        const MenuEntry& e = main_menu[k];
        if (e.new_column) {
            rows = std::max(rows, row);
            row = 0;
            ++col;
        }
        if (e.depth == 2) {
            QAction* a = make_action(e, top);
            sub->addAction(a);
            if (e.command == Command::Type)
                connect(a, &QAction::triggered, menu, &QMenu::close);
            continue;
        }
        switch (e.kind) {
        case EntryKind::Separator: {
            auto* line = new QFrame(type_panel_);
            line->setFrameShape(QFrame::HLine);
            line->setFrameShadow(QFrame::Sunken);
            grid->addWidget(line, row++, col);
            break;
        }
        case EntryKind::Submenu: {
            sub = new QMenu(q(e.caption), type_panel_);
            sub->setObjectName(q(e.name));
            sub->menuAction()->setObjectName(q(e.name));
            sub->menuAction()->setEnabled(e.enabled);
            sub->menuAction()->setIcon(QIcon(mark_off_));
            menus_.emplace(std::string(e.name), sub);
            actions_.emplace(std::string(e.name), sub->menuAction());
            cell(sub->menuAction(), sub);
            break;
        }
        case EntryKind::Item:
        case EntryKind::Check:
        case EntryKind::Heading:
        case EntryKind::Blank: {
            QAction* a = make_action(e, top);
            if (e.command != Command::Type)
                a->setIcon(blank);
            else
                connect(a, &QAction::triggered, menu, &QMenu::close);
            cell(a, nullptr);
            break;
        }
        case EntryKind::Menu: break;
        }
    }
    rows = std::max(rows, row);
    grid->setRowStretch(rows, 1);
    auto* holder = new QWidgetAction(menu);
    holder->setDefaultWidget(type_panel_);
    menu->addAction(holder);
    new TypeMenuKeys(*menu, *type_panel_);
}

void MainWindow::build_toolbar(QWidget* strip)
{
    for (std::size_t i = 0; i < toolbar_buttons.size(); ++i) {
        const ToolButtonEntry& t = toolbar_buttons[i];
        auto* b = new QToolButton(strip);
        b->setObjectName(q(t.name));
        b->setGeometry(t.x, 12, 49, 45);
        b->setIcon(style()->standardIcon(button_glyphs[i]));
        b->setIconSize(QSize(32, 32));
        b->setToolTip(q(t.hint));
        b->setAutoRaise(true);
        const Command command = t.command;
        connect(b, &QToolButton::clicked, this, [this, command] { run(command); });
        buttons_.emplace(std::string(t.name), b);
    }
    QFont arial(QStringLiteral("Arial"));
    arial.setBold(true);
    arial.setPixelSize(14);
    auto* label5 = new QLabel(QStringLiteral("Offset : $"), strip);
    label5->setObjectName(QStringLiteral("Label5"));
    label5->setFont(arial);
    label5->move(576, 8);
    label5->adjustSize();
    offset_label_ = new QLabel(QStringLiteral("000000"), strip);
    offset_label_->setObjectName(QStringLiteral("Label6"));
    offset_label_->setTextFormat(Qt::PlainText);
    offset_label_->setFont(arial);
    offset_label_->setToolTip(QStringLiteral("Offset-Wert eingeben"));
    offset_label_->setCursor(Qt::PointingHandCursor);
    offset_label_->move(648, 8);
    offset_label_->adjustSize();
    offset_label_->installEventFilter(this);
    // Keep the figure clear of the gauge whatever the font turns out to be.
    label5->move(std::min(576, 648 - 2 - label5->width()), 8);

    gauge_ = new PieGauge(strip);
    gauge_->setObjectName(QStringLiteral("Gauge1"));
    gauge_->setGeometry(720, 4, 59, 53);
    gauge_->setToolTip(QStringLiteral("Funktionbearbeitung in %"));
    build_progress_line(strip);
}

// Under the offset figure, from the toolbar's last button to the gauge.
void MainWindow::build_progress_line(QWidget* strip)
{
    progress_ = new ProgressLine(strip);
    progress_->setObjectName(QStringLiteral("ProgressLine"));
    const int left = toolbar_buttons.back().x + 49 + 8;
    progress_->setGeometry(left, 34, 720 - 4 - left, 22);
}

QLabel& MainWindow::progress_line() { return *progress_; }

void MainWindow::show_progress()
{
    if (!op_.busy())
        return;
    const auto& a = state_.addr_shadow;
    const std::int32_t address = a[0] | (a[1] << 8) | (a[2] << 16);
    progress_->reached(address, devices::chip_last_address(state_.type_index));
}

void MainWindow::build_status_bar()
{
    QStatusBar* bar = statusBar();
    bar->setSizeGripEnabled(false);
    bar->setFixedHeight(26);
    QFont bold = bar->font();
    bold.setBold(true);
    constexpr std::array<const char*, 4> initial = {"EE-, EPROMTYP", "MODUS",
                                                    "STATUS VOM BRENNIX Vx.xx", "UHRZEIT"};
    constexpr std::array<int, 4> widths = {165, 80, 450, 20};
    for (std::size_t i = 0; i < panels_.size(); ++i) {
        auto* label = new QLabel(QString::fromUtf8(initial[i]), bar);
        label->setObjectName(QStringLiteral("Panel%1").arg(i));
        label->setFont(bold);
        label->setAlignment(Qt::AlignCenter);
        label->setTextFormat(Qt::PlainText);
        label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        if (i + 1 < panels_.size()) {
            label->setFixedWidth(fitting_panel_width(*label, panel_texts(static_cast<int>(i)), widths[i]));
            bar->addWidget(label);
        } else {
            label->setMinimumWidth(fitting_panel_width(
                *label, {QStringLiteral("UHRZEIT"), QStringLiteral("00:00")}, widths[i]));
            bar->addWidget(label, 1);
        }
        panels_[i] = label;
    }
}

void MainWindow::build_about_box()
{
    about_ = new QDialog(this);
    about_->setObjectName(QStringLiteral("AboutBox"));
    about_->setWindowTitle(QStringLiteral("Infos"));
    about_->setModal(false);
    about_->setFixedSize(265, 256);
    auto* outer = new QVBoxLayout(about_);
    outer->setContentsMargins(8, 8, 8, 8);
    auto* panel = new QFrame(about_);
    panel->setFrameStyle(QFrame::Panel | QFrame::Raised);
    auto* lines = new QGridLayout(panel);
    lines->setContentsMargins(8, 8, 8, 8);
    lines->setVerticalSpacing(2);
    auto* icon = new QLabel(panel);
    icon->setPixmap(program_icon().pixmap(73));
    icon->setFixedSize(73, 73);
    lines->addWidget(icon, 0, 0, 4, 1);
    auto text = [&](const char* s, int row, int col, int span = 1) {
        auto* label = new QLabel(QString::fromUtf8(s), panel);
        label->setWordWrap(true);
        lines->addWidget(label, row, col, 1, span);
        return label;
    };
    QLabel* name = text("KAV-Brennix", 0, 1);
    QFont big = name->font();
    big.setBold(true);
    big.setPointSizeF(big.pointSizeF() * 1.3);
    name->setFont(big);
    text("Version 1.0.76.20", 1, 1);
    text("vom", 2, 1);
    text("1997- 2006  14.05.2006", 3, 1);
    text("Programm und Brennerplatine:\nKAV-Entwicklung", 4, 0, 2);
    text("Eprombrenner der alle Standard-Eproms brennen kann.", 5, 0, 2);
    text("Läuft unter Linux; gebaut für Windows 95, 98, ME, 2000 und XP.", 6, 0, 2);
    lines->setRowStretch(7, 1);
    outer->addWidget(panel, 1);
    auto* ok = new QPushButton(QStringLiteral("&OK"), about_);
    ok->setObjectName(QStringLiteral("OKButton"));
    ok->setDefault(true);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(ok);
    row->addStretch(1);
    outer->addLayout(row);
    connect(ok, &QPushButton::clicked, this, [this] {
        about_->hide();
        show();
        activateWindow();
    });
}

void MainWindow::update_clock()
{
    show_panel(3, QTime::currentTime().toString(QStringLiteral("HH:mm")));
}

void MainWindow::update_marks()
{
    const std::uint8_t marked = ops_.selection().marked_type();
    for (std::uint8_t t = 1; t <= devices::type_count; ++t)
        if (QAction* a = action("N27xx" + std::to_string(t)))
            a->setIcon(QIcon(t == marked ? mark_on_ : mark_off_));
    const auto checked = ops_.selection().checked_mode();
    for (std::uint8_t m = 0; m <= 6; ++m)
        if (QAction* a = action("Mod" + std::to_string(m)))
            a->setChecked(checked && *checked == m);
}

void MainWindow::not_available()
{
    host_.message_box(core::BoxKind::Information, not_available_text, core::Buttons::Ok);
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

void MainWindow::show_panel(int panel, const QString& text)
{
    if (panel >= 0 && panel < static_cast<int>(panels_.size()))
        panels_[static_cast<std::size_t>(panel)]->setText(text);
}

void MainWindow::show_gauge(int progress)
{
    gauge_->setProgress(progress);
    show_progress();
}

void MainWindow::show_offset(const QString& text)
{
    offset_label_->setText(text);
    offset_label_->adjustSize();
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

void MainWindow::enable_command(std::string_view name, bool enabled)
{
    if (QToolButton* b = tool_button(name))
        b->setEnabled(enabled);
    else if (QAction* a = action(name))
        a->setEnabled(enabled);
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
