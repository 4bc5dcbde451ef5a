#pragma once

#include <QDialog>

#include <cstdint>
#include <functional>
#include <optional>

#include "core/OperationState.h"
#include "core/UserHost.h"
#include "link/Link.h"
#include "ops/TestWizard.h"

class QPlainTextEdit;
class QPushButton;

namespace brennix::ui {

class SocketDrawing;

inline constexpr int test_wizard_help_context = 830;

// "KAV-Brennixtest ": the hardware test with a voltmeter, one step of
// ops::TestWizard at a time. The socket picture marks the pins the shown
// step's text names, with the level it expects. The dialog is modal while
// open, but opening returns at once: the caller's event loop runs it, so that
// a stop signal or a test can reach it like any other window.
class TestWizardDialog : public QDialog {
    Q_OBJECT

public:
    TestWizardDialog(link::Link& link, core::UserHost& host, core::OperationState& op,
                     std::optional<std::uint16_t> preferred_base, QWidget* parent = nullptr);

    // "Test vom Brennix Vx.xx": shows step 0 unless an operation runs.
    bool open_wizard();

    // Where "&Hilfe" asks for its context; empty: the help is not there.
    void set_help(std::function<void(int context)> help) { help_ = std::move(help); }

    const ops::TestWizard& wizard() const { return wizard_; }
    SocketDrawing& socket() { return *socket_; }
    QPlainTextEdit* memo() const { return memo_; }
    QPushButton* forward_button() const { return forward_; }
    QPushButton* back_button() const { return back_; }
    QPushButton* ok_button() const { return ok_; }
    QPushButton* cancel_button() const { return cancel_; }
    QPushButton* help_button() const { return help_button_; }

    // Every way out (OK, Abbrechen, Escape, the title bar, a stop signal)
    // ends here and detects the board again.
    void done(int result) override;

signals:
    // The step whose text is shown, on opening and whenever it changes.
    void step_changed(int step);
    void closed();

private:
    void forward();
    void back();
    void show_step();
    void port_failed(const std::exception& e);
    // The dialog's side of the wizard having been left.
    void after_leaving();

    core::UserHost& host_;
    ops::TestWizard wizard_;
    std::function<void(int)> help_;
    SocketDrawing* socket_ = nullptr;
    QPlainTextEdit* memo_ = nullptr;
    QPushButton* forward_ = nullptr;
    QPushButton* back_ = nullptr;
    QPushButton* ok_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QPushButton* help_button_ = nullptr;
    int shown_ = -1;
};

}  // namespace brennix::ui
