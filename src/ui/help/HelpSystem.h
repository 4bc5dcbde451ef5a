#pragma once

#include <QMainWindow>
#include <QPointer>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/AppState.h"
#include "core/UserHost.h"
#include "ui/help/HelpContexts.h"

class QAction;
class QHelpEngine;
class QTabWidget;
class QTextBrowser;

namespace brennix::ui {

// The address of a context's page inside the help file of namespace `ns`;
// the main window's page for a number the table does not know.
QUrl help_url(int context, std::string_view ns = help_namespace(core::Language::German));

// The help window: contents, index and full-text search beside the page,
// with back and forward. It reads the help file through its own engine,
// whose collection lives in `collection_dir`.
class HelpWindow : public QMainWindow {
    Q_OBJECT

public:
    HelpWindow(const QString& help_file, const QString& collection_dir, QWidget* parent = nullptr);

    // Empty when the help file is registered and readable; else why not.
    const QString& problem() const { return problem_; }
    void open(const QUrl& url);
    QUrl current() const;
    // A context's page in this window's help file, whichever language it is in.
    QUrl page_url(int context) const;

    QHelpEngine& engine() { return *engine_; }
    QTextBrowser& browser() { return *browser_; }
    QTabWidget& side() { return *side_; }
    QAction& back() { return *back_; }
    QAction& forward() { return *forward_; }

private:
    QHelpEngine* engine_ = nullptr;
    QTextBrowser* browser_ = nullptr;
    QTabWidget* side_ = nullptr;
    QAction* back_ = nullptr;
    QAction* forward_ = nullptr;
    std::string namespace_;
    QString problem_;
};

// The application's help system: opens the help window at a context's page,
// building it on first use. A help file that cannot be read is said with the
// start-up check's text and path, and nothing else changes.
class QtHelpSystem final : public core::HelpSystem {
public:
    QtHelpSystem(std::string help_file, core::UserHost& host);
    ~QtHelpSystem() override;

    void show_context(int context) override;
    // Null until a context was shown.
    HelpWindow* window() const { return window_; }
    const std::string& file() const { return file_; }

private:
    std::string file_;
    core::UserHost& host_;
    QString collection_;
    QPointer<HelpWindow> window_;
};

// The help context of what has the focus: the highlighted menu entry, else
// the first "helpContext" property from the widget the key went to (or the
// focus widget) up to its window, as an open dialog has it, else the main
// window's.
int focused_help_context(QWidget* receiver = nullptr);

// F1 anywhere in the program asks `request` for the focused context.
class HelpKey final : public QObject {
public:
    HelpKey(std::function<void(int)> request, QObject* parent);
    ~HelpKey() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::function<void(int)> request_;
};

}  // namespace brennix::ui
