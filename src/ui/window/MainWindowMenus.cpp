#include "ui/window/MainWindow.h"

#include <QAction>
#include <QDialog>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidgetAction>
#include <QMenuBar>

#include "core/Translate.h"
#include "ui/QtText.h"
#include "ui/window/MainWindowIcons.h"
#include "ui/window/PieGauge.h"
#include "ui/window/TypeMenuKeys.h"

// The main window's menus from the table in MainMenu.h, the columns of
// "&Typ", the toolbar and the about box.

namespace brennix::ui {

namespace {

// The toolbar's glyphs, in the order of its buttons.
constexpr std::array<QStyle::StandardPixmap, toolbar_buttons.size()> button_glyphs = {
    QStyle::SP_DialogOpenButton,      QStyle::SP_DialogSaveButton,
    QStyle::SP_DialogCloseButton,     QStyle::SP_TrashIcon,
    QStyle::SP_FileDialogContentsView, QStyle::SP_ArrowDown,
    QStyle::SP_ArrowUp,               QStyle::SP_FileDialogDetailedView,
};

}  // namespace

QAction* MainWindow::make_action(const MenuEntry& entry, QAction* top)
{
    auto* a = new QAction(q(core::tr(entry.caption)), this);
    a->setObjectName(q(entry.name));
    if (!entry.shortcut.empty())
        a->setShortcut(QKeySequence(q(entry.shortcut)));
    a->setEnabled(entry.enabled);
    if (!entry.hint.empty()) {
        a->setToolTip(q(core::tr(entry.hint)));
        a->setStatusTip(q(core::tr(entry.hint)));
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
        QMenu* bar_menu = menuBar()->addMenu(q(core::tr(m.caption)));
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
                sub = bar_menu->addMenu(q(core::tr(e.caption)));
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
            sub = new QMenu(q(core::tr(e.caption)), type_panel_);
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
        b->setToolTip(q(core::tr(t.hint)));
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
    offset_label_->setToolTip(q(core::tr("Offset-Wert eingeben")));
    offset_label_->setCursor(Qt::PointingHandCursor);
    offset_label_->move(648, 8);
    offset_label_->adjustSize();
    offset_label_->installEventFilter(this);
    // Keep the figure clear of the gauge whatever the font turns out to be.
    label5->move(std::min(576, 648 - 2 - label5->width()), 8);

    gauge_ = new PieGauge(strip);
    gauge_->setObjectName(QStringLiteral("Gauge1"));
    gauge_->setGeometry(720, 4, 59, 53);
    gauge_->setToolTip(q(core::tr("Funktionbearbeitung in %")));
    build_progress_line(strip);
}

void MainWindow::build_about_box()
{
    about_ = new QDialog(this);
    about_->setObjectName(QStringLiteral("AboutBox"));
    about_->setWindowTitle(q(core::tr("Infos")));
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
    auto text = [&](const std::string& s, int row, int col, int span = 1) {
        auto* label = new QLabel(q(s), panel);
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
    text(core::tr("vom"), 2, 1);
    text("1997- 2006  14.05.2006", 3, 1);
    text(core::tr("Programm und Brennerplatine:\nKAV-Entwicklung"), 4, 0, 2);
    text(core::tr("Eprombrenner der alle Standard-Eproms brennen kann."), 5, 0, 2);
    text(core::tr("Läuft unter Linux; gebaut für Windows 95, 98, ME, 2000 und XP."), 6, 0, 2);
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

}  // namespace brennix::ui
