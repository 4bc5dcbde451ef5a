#pragma once

#include <QObject>

#include <functional>

class QWidget;

namespace brennix::ui {

// Escape stops a running operation wherever the keyboard focus is in the
// window: on a toolbar button, the offset figure or the grid alike. It sits
// on the application, as a key goes to the focus widget and never reaches
// the window's own handlers when a child takes it.
class AbortKey final : public QObject {
public:
    // `running` says whether an operation runs; `stop` asks it to stop.
    AbortKey(QWidget& window, std::function<bool()> running, std::function<void()> stop);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget& window_;
    std::function<bool()> running_;
    std::function<void()> stop_;
};

}  // namespace brennix::ui
