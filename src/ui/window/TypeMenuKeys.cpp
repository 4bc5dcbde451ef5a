/*
 * Adds a movable highlight to a menu whose entries are tool buttons in a grid. The constructor
 * collects the buttons once and installs the object as event filter on the menu, the panel and the
 * buttons. Key presses and mouse entries arrive in eventFilter, which moves the highlight through
 * the step methods or acts on it through choose. The step methods ask choosable anew each time, so
 * a button disabled in the meantime is passed over, while one added to the grid later is not seen.
 */
#include "ui/window/TypeMenuKeys.h"

#include <QAction>
#include <QGridLayout>
#include <QKeyEvent>
#include <QMenu>
#include <QStyle>
#include <QToolButton>

#include <algorithm>
#include <cstdlib>

namespace brennix::ui {

namespace {

constexpr const char* highlight_property = "keyHighlight";

// The style sheet selects on a dynamic property, and Qt does not apply such a rule again by itself
// when the property changes; unpolish and polish make it do so.
void restyle(QToolButton& b)
{
    b.style()->unpolish(&b);
    b.style()->polish(&b);
    b.update();
}

}  // namespace

// The menu owns this object as its QObject parent. The panel's grid must already be filled, since
// the buttons are read only here.
TypeMenuKeys::TypeMenuKeys(QMenu& menu, QWidget& panel)
    : QObject(&menu), menu_(menu), panel_(panel)
{
    // The highlight in the colours a menu shows its active entry in.
    panel_.setStyleSheet(QStringLiteral(
        "QToolButton[keyHighlight=\"true\"] { background-color: palette(highlight);"
        " color: palette(highlighted-text); border: none; }"));
    // Has to come before the filters, as the loop below takes the buttons from cells_.
    collect();
    menu_.installEventFilter(this);
    panel_.installEventFilter(this);
    for (const Cell& c : cells_)
        c.button->installEventFilter(this);
    connect(&menu_, &QMenu::aboutToShow, this, [this] { start(); });
    connect(&menu_, &QMenu::aboutToHide, this, [this] { highlight(nullptr); });
}

void TypeMenuKeys::collect()
{
    auto* grid = qobject_cast<QGridLayout*>(panel_.layout());
    // Without a grid layout cells_ stays empty, and start then highlights nothing.
    if (grid == nullptr)
        return;
    for (int i = 0; i < grid->count(); ++i) {
        auto* b = qobject_cast<QToolButton*>(grid->itemAt(i)->widget());
        if (b == nullptr)
            continue;
        int row = 0;
        int column = 0;
        int rows = 0;
        int columns = 0;
        grid->getItemPosition(i, &row, &column, &rows, &columns);
        cells_.push_back({row, column, b});
    }
    // Column first, then row: step_across needs the cells of a column side by side, and
    // step_through goes down one column before the next.
    std::sort(cells_.begin(), cells_.end(), [](const Cell& a, const Cell& b) {
        return a.column != b.column ? a.column < b.column : a.row < b.row;
    });
}

// Headings and disabled types are passed over, as a menu passes over its
// disabled entries; blanks hold a place and nothing else.
std::vector<TypeMenuKeys::Cell> TypeMenuKeys::choosable() const
{
    std::vector<Cell> out;
    for (const Cell& c : cells_)
        if (c.button->isEnabled() && !c.button->text().trimmed().isEmpty())
            out.push_back(c);
    return out;
}

void TypeMenuKeys::highlight(QToolButton* button)
{
    if (current_ == button)
        return;
    // The QPointer turns null when its button is deleted, so a vanished button is not touched
    // here.
    if (current_ != nullptr) {
        current_->setProperty(highlight_property, false);
        restyle(*current_);
    }
    current_ = button;
    if (current_ != nullptr) {
        current_->setProperty(highlight_property, true);
        restyle(*current_);
    }
}

void TypeMenuKeys::start()
{
    const std::vector<Cell> cells = choosable();
    if (cells.empty()) {
        highlight(nullptr);
        return;
    }
    highlight(cells.front().button);
}

std::vector<TypeMenuKeys::Cell>::const_iterator TypeMenuKeys::find_current(
    const std::vector<Cell>& cells) const
{
    return std::find_if(cells.begin(), cells.end(),
                        [this](const Cell& c) { return c.button == current_; });
}

void TypeMenuKeys::step_in_column(int direction)
{
    const std::vector<Cell> cells = choosable();
    const auto at = find_current(cells);
    // The highlight is empty or on a button that can no longer be chosen, so the key begins again
    // at the first entry.
    if (at == cells.end()) {
        start();
        return;
    }
    std::vector<Cell> column;
    for (const Cell& c : cells)
        if (c.column == at->column)
            column.push_back(c);
    const auto here = std::find_if(column.begin(), column.end(),
                                   [this](const Cell& c) { return c.button == current_; });
    const auto n = static_cast<long>(column.size());
    // Adding n keeps the remainder from going negative: from place 0 of 4, a step of -1 gives (0 -
    // 1 + 4) % 4 = 3, the last entry.
    const long next = ((here - column.begin()) + direction + n) % n;
    highlight(column[static_cast<std::size_t>(next)].button);
}

void TypeMenuKeys::step_across(int direction)
{
    const std::vector<Cell> cells = choosable();
    const auto at = find_current(cells);
    if (at == cells.end()) {
        start();
        return;
    }
    std::vector<int> columns;
    // Comparing with the last column alone is enough because the cells are sorted by column.
    for (const Cell& c : cells)
        if (columns.empty() || columns.back() != c.column)
            columns.push_back(c.column);
    const auto here = std::find(columns.begin(), columns.end(), at->column);
    const auto n = static_cast<long>(columns.size());
    const int target = columns[static_cast<std::size_t>(((here - columns.begin()) + direction + n) % n)];
    // The entry of that column nearest to the row the highlight was on.
    const Cell* best = nullptr;
    // The strict comparison lets the upper cell win a tie: from row 3, with rows 2 and 4 on offer,
    // row 2 is taken.
    for (const Cell& c : cells)
        if (c.column == target && (best == nullptr || std::abs(c.row - at->row) < std::abs(best->row - at->row)))
            best = &c;
    if (best != nullptr)
        highlight(best->button);
}

void TypeMenuKeys::step_through(int direction)
{
    const std::vector<Cell> cells = choosable();
    const auto at = find_current(cells);
    if (at == cells.end() || cells.empty()) {
        start();
        return;
    }
    const auto n = static_cast<long>(cells.size());
    highlight(cells[static_cast<std::size_t>(((at - cells.begin()) + direction + n) % n)].button);
}

void TypeMenuKeys::choose()
{
    QToolButton* b = current_;
    if (b == nullptr)
        return;
    // The filter set on a submenu lets eventFilter see Left there. Setting it again at a later
    // opening does no harm, as Qt keeps a filter object once per watched object.
    QMenu* sub = b->menu();
    if (sub == nullptr) {
        b->click();
        return;
    }
    // Beside its entry, as a menu opens a submenu, and on its first entry
    // that can be chosen, as a submenu opened by Right starts.
    sub->installEventFilter(this);
    sub->popup(b->mapToGlobal(QPoint(b->width(), 0)));
    for (QAction* a : sub->actions())
        if (a->isEnabled() && !a->isSeparator()) {
            sub->setActiveAction(a);
            break;
        }
}

bool TypeMenuKeys::eventFilter(QObject* watched, QEvent* event)
{
    // Mouse and keyboard share one highlight, so the arrow keys go on from the button last pointed
    // at. The event still reaches the button.
    if (event->type() == QEvent::Enter) {
        auto* b = qobject_cast<QToolButton*>(watched);
        if (b != nullptr && b->isEnabled() && !b->text().trimmed().isEmpty())
            highlight(b);
        return false;
    }
    if (event->type() != QEvent::KeyPress || !menu_.isVisible())
        return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    // In a submenu Left goes back to its entry; the menu handles the rest.
    if (auto* sub = qobject_cast<QMenu*>(watched); sub != nullptr && sub != &menu_) {
        if (key->key() != Qt::Key_Left)
            return false;
        sub->hide();
        return true;
    }
    switch (key->key()) {
    case Qt::Key_Up: step_in_column(-1); return true;
    case Qt::Key_Down: step_in_column(1); return true;
    case Qt::Key_Left: step_across(-1); return true;
    // On an entry with a submenu Right opens it and does not cross to the next column; Left and
    // Tab still move on from there.
    case Qt::Key_Right:
        if (current_ != nullptr && current_->menu() != nullptr)
            choose();
        else
            step_across(1);
        return true;
    case Qt::Key_Tab: step_through(1); return true;
    case Qt::Key_Backtab: step_through(-1); return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space: choose(); return true;
    default: return false;
    }
}

}  // namespace brennix::ui
