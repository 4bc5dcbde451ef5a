#pragma once

#include <QObject>
#include <QPointer>

#include <vector>

class QMenu;
class QToolButton;
class QWidget;

namespace brennix::ui {

// The keyboard in "&Typ", whose entries are buttons in columns inside the
// menu: the arrow keys move a highlight through the entries that can be
// chosen, Left and Right to the next column, Right also into a submenu;
// Return and Space choose; Tab and Shift+Tab step through all entries.
// The highlight starts on the chosen type, else on the first entry.
class TypeMenuKeys final : public QObject {
public:
    TypeMenuKeys(QMenu& menu, QWidget& panel);

    // Null while nothing is highlighted.
    QToolButton* current() const { return current_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Cell {
        int row;
        int column;
        QToolButton* button;
    };

    void collect();
    std::vector<Cell> choosable() const;
    std::vector<Cell>::const_iterator find_current(const std::vector<Cell>& cells) const;
    void highlight(QToolButton* button);
    void start();
    void step_in_column(int direction);
    void step_across(int direction);
    void step_through(int direction);
    void choose();

    QMenu& menu_;
    QWidget& panel_;
    std::vector<Cell> cells_;
    QPointer<QToolButton> current_;
};

}  // namespace brennix::ui
