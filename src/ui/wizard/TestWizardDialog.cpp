/*
 * Shows a hardware test step by step and keeps no step logic of its own. The wizard object holds
 * the current step; show_step() copies its text, button states and pins to measure into the
 * widgets after each move. Opening starts the wizard before the window appears, and forward() and
 * back() move it and then redraw. Leaving runs through done(), or through forward() when the
 * wizard ends itself, and both finish in after_leaving(). Port errors thrown while moving or
 * leaving are caught here and reported through the host, so they don't escape into Qt's event
 * handling.
 */
#include "ui/wizard/TestWizardDialog.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "core/Translate.h"
#include "ops/ChipOperations.h"
#include "port/PortBackend.h"
#include "ui/QtText.h"
#include "ui/QtUserHost.h"
#include "ui/ScreenPlacement.h"
#include "ui/simdesk/SocketDrawing.h"
#include "ui/window/MainWindow.h"

namespace brennix::ui {

// The host is kept by reference, for port failures and the help fallback, so it must outlive the
// dialog.
TestWizardDialog::TestWizardDialog(link::Link& link, core::UserHost& host,
                                   core::OperationState& op,
                                   std::optional<std::uint16_t> preferred_base, QWidget* parent)
    : QDialog(parent), host_(host), wizard_(link, host, op, preferred_base)
{
    setObjectName(QStringLiteral("TestBtnBottomDlg"));
    setWindowTitle(q(core::tr("KAV-Brennixtest ")));
    setProperty("helpContext", test_wizard_help_context);
    setFixedSize(521, 367);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(8, 8, 8, 8);
    outer->setSpacing(8);

    auto* frame = new QFrame(this);
    frame->setObjectName(QStringLiteral("Bevel1"));
    frame->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    auto* inside = new QHBoxLayout(frame);
    inside->setContentsMargins(3, 3, 6, 3);
    inside->setSpacing(4);

    socket_ = new SocketDrawing(frame);
    socket_->setObjectName(QStringLiteral("Image1"));
    // A size smaller than the text box's, so that the socket with its pin
    // names fits beside it in the dialog's width.
    QFont small = socket_->font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    socket_->setFont(small);
    inside->addWidget(socket_, 1);

    auto* right = new QVBoxLayout;
    right->setSpacing(8);
    memo_ = new QPlainTextEdit(frame);
    memo_->setObjectName(QStringLiteral("Memo1"));
    memo_->setReadOnly(true);
    // The fixed width decides what the socket gets: 521 less 16 of outer margins, 9 of inner
    // margins, 4 of spacing and 273 here leaves at most 219 pixels.
    memo_->setFixedSize(273, 225);
    memo_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    right->addStretch(1);
    right->addWidget(memo_);
    auto* steps = new QHBoxLayout;
    back_ = new QPushButton(q(core::tr("&Zurück")), frame);
    back_->setObjectName(QStringLiteral("BitBtn2"));
    back_->setIcon(style()->standardIcon(QStyle::SP_ArrowLeft));
    forward_ = new QPushButton(q(core::tr("&Vor")), frame);
    forward_->setObjectName(QStringLiteral("BitBtn1"));
    forward_->setIcon(style()->standardIcon(QStyle::SP_ArrowRight));
    forward_->setLayoutDirection(Qt::RightToLeft);  // the arrow after the word
    for (QPushButton* b : {back_, forward_}) {
        // Push buttons in a QDialog are auto-default, so the focused one would take Enter.
        // Switched off, Enter on either step button presses OK, the default.
        b->setAutoDefault(false);
        b->setMinimumWidth(90);
    }
    steps->addStretch(1);
    steps->addWidget(back_);
    steps->addWidget(forward_);
    steps->addStretch(1);
    right->addLayout(steps);
    right->addStretch(1);
    inside->addLayout(right);
    outer->addWidget(frame, 1);

    auto* buttons = new QHBoxLayout;
    ok_ = new QPushButton(q(core::tr("&OK")), this);
    ok_->setObjectName(QStringLiteral("OKBtn"));
    ok_->setDefault(true);
    cancel_ = new QPushButton(q(core::tr("A&bbrechen")), this);
    cancel_->setObjectName(QStringLiteral("CancelBtn"));
    help_button_ = new QPushButton(q(core::tr("&Hilfe")), this);
    help_button_->setObjectName(QStringLiteral("HelpBtn"));
    buttons->addStretch(1);
    for (QPushButton* b : {ok_, cancel_, help_button_}) {
        b->setMinimumWidth(82);
        buttons->addWidget(b);
    }
    outer->addLayout(buttons);

    connect(forward_, &QPushButton::clicked, this, &TestWizardDialog::forward);
    connect(back_, &QPushButton::clicked, this, &TestWizardDialog::back);
    // accept() and reject() both call the virtual done(), so either button also leaves the wizard.
    connect(ok_, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    connect(help_button_, &QPushButton::clicked, this, [this] {
        // Tested at the click, so set_help() may come after construction.
        if (help_)
            help_(test_wizard_help_context);
        else
            host_.message_box(core::BoxKind::Information, core::tr(not_available_text),
                              core::Buttons::Ok);
    });
}

// Returns false, with the window left as it was, if the wizard does not open.
bool TestWizardDialog::open_wizard()
{
    if (!wizard_.open())
        return false;
    // No step shown yet, so show_step() announces even step 0 through step_changed.
    shown_ = -1;
    show_step();
    // Modal for the user, without a loop of its own: the one that runs the
    // main window serves it.
    setWindowModality(Qt::ApplicationModal);
    centre_on_screen(*this);
    show();
    raise();
    activateWindow();
    forward_->setFocus();
    return true;
}

void TestWizardDialog::forward()
{
    try {
        wizard_.forward();
    } catch (const port::PortError& e) {
        port_failed(e);
    }
    // Cancelled at the question for an empty socket: the wizard is gone.
    if (!wizard_.is_open()) {
        // The base version is called on purpose: the override would find the wizard already closed
        // and skip after_leaving(), which therefore follows here by hand.
        QDialog::done(QDialog::Rejected);
        after_leaving();
        return;
    }
    show_step();
    // At the end of the steps the disabled button can't keep the keyboard focus, so it passes to
    // the other one; back() mirrors this.
    if (!forward_->isEnabled())
        back_->setFocus();
}

void TestWizardDialog::back()
{
    try {
        wizard_.back();
    } catch (const port::PortError& e) {
        port_failed(e);
    }
    show_step();
    if (!back_->isEnabled())
        forward_->setFocus();
}

void TestWizardDialog::show_step()
{
    memo_->setPlainText(QtUserHost::display_text(wizard_.text()));
    forward_->setEnabled(wizard_.forward_enabled());
    back_->setEnabled(wizard_.back_enabled());

    const int step = wizard_.shown_step();
    // Marks and notes persist in the drawing, so the previous step's pins must go first.
    socket_->clear_marks();
    socket_->clear_notes();
    const ops::TestMeasurement m = ops::test_step_measurements(step);
    for (const std::uint8_t pin : m.measured_pins()) {
        socket_->set_mark(pin, SocketDrawing::Mark::measure);
        socket_->set_note(pin, SocketDrawing::volts_note(m.volts));
    }
    // Every text measures "von GND an ...".
    if (!m.measured_pins().empty())
        socket_->set_mark(ops::socket_ground_pin, SocketDrawing::Mark::reference);
    // A redraw of the same step, as after a move that failed, emits nothing. The new step is
    // stored before the signal, so a slot that causes another redraw doesn't trigger it twice.
    if (step != shown_) {
        shown_ = step;
        emit step_changed(step);
    }
}

void TestWizardDialog::port_failed(const std::exception& e)
{
    ops::report_port_failure(host_, e.what());
}

void TestWizardDialog::done(int result)
{
    // Read before leave() ends the wizard; a further done() on a closed wizard then emits no
    // second closed().
    const bool was_open = wizard_.is_open();
    try {
        wizard_.leave();
    } catch (const port::PortError& e) {
        port_failed(e);
    }
    // Reached even after a port failure, so a dead port can't keep the dialog open.
    QDialog::done(result);
    if (was_open)
        after_leaving();
}

// Runs after QDialog::done() has hidden the window. closed() comes last, so its receivers find the
// marks cleared and the owner, if there is one, back in front.
void TestWizardDialog::after_leaving()
{
    shown_ = -1;
    socket_->clear_marks();
    socket_->clear_notes();
    if (QWidget* owner = parentWidget()) {
        owner->show();
        owner->activateWindow();
    }
    emit closed();
}

}  // namespace brennix::ui
