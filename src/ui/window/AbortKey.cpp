/*
 * Turns an Escape press in one window into a call of stop_, but only while running_ says an
 * operation runs; otherwise the key goes on to its usual receiver.
 */
#include "ui/window/AbortKey.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

namespace brennix::ui {

AbortKey::AbortKey(QWidget& window, std::function<bool()> running, std::function<void()> stop)
    : QObject(&window), window_(window), running_(std::move(running)), stop_(std::move(stop))
{
    QCoreApplication::instance()->installEventFilter(this);
}

bool AbortKey::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress ||
        static_cast<QKeyEvent*>(event)->key() != Qt::Key_Escape || !running_())
        return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    // The filter sees the whole application's events, so an Escape in a dialog stays with that
    // dialog.
    if (widget == nullptr || widget->window() != &window_)
        return false;
    stop_();
    return true;
}

}  // namespace brennix::ui
