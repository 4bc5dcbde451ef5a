/*
 * Lays out the simulator window and keeps it in step with the board. Everything meets in refresh:
 * it reads pins, LED, voltage routing and registers from the board, passes them to the widgets,
 * lets the other refresh functions update their sections and then emits refreshed. The timer, long
 * sleeps, wizard steps and the window's own commands lead there. The layout has to be built before
 * the first refresh, because the widget pointers are null until then.
 */
#include "ui/simdesk/SimBoardWindow.h"

#include <QGroupBox>
#include <QGuiApplication>
#include <QScreen>
#include <QTabWidget>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QVBoxLayout>
#include <QComboBox>
#include <QPushButton>
#include <QCheckBox>
#include <QRadioButton>
#include <QListWidget>
#include <QTreeWidget>
#include <QButtonGroup>

#include <algorithm>
#include <string>

#include "ops/TestWizard.h"
#include "core/Translate.h"
#include "ui/QtText.h"
#include "ui/simdesk/BoardTexts.h"
#include "ui/simdesk/SocketDrawing.h"

namespace brennix::ui {

// The world must already hold a board, since it is dereferenced here for board_ and again for the
// desk. World, host and operation state are kept as references and have to outlive the window.
SimBoardWindow::SimBoardWindow(setup::PortWorld& world, const setup::PortOptions& options,
                               core::UserHost& host, const core::OperationState& operation,
                               QWidget* parent)
    : QWidget(parent, Qt::Window),
      world_(world),
      board_(*world.board()),
      host_(host),
      operation_(operation),
      desk_(*world.board(), options)
{
    setObjectName(QStringLiteral("SimulatedBoard"));
    setWindowTitle(q(core::tr("Simulierter Brenner")));
    build_layout();

    timer_.setInterval(refresh_interval_ms);
    // Between commands nothing changes the board unseen: every command, every
    // action of this window and every wizard step refresh it themselves.
    connect(&timer_, &QTimer::timeout, this, [this] {
        if (!idle())
            refresh();
    });
    // A sleep long enough to see (detection's second with the LED lit) is
    // shown as it begins: nothing lets the window run during it.
    world_.watch_sleeps([this](std::uint32_t ms) {
        if (ms >= visible_sleep_ms && isVisible()) {
            // refresh() alone would only queue the paint events, and no event loop runs until the
            // sleep is over. repaint() draws at once. The limit is inclusive: with
            // visible_sleep_ms at 100, a sleep of 100 ms is shown and one of 99 is not.
            refresh();
            repaint();
        }
    });
    fit_to_screen();
    // chip_changed and the timer only bring later changes; this call fills the sections for the
    // first time. The optional "shown" fields are still empty and compare unequal to any state, so
    // the chip section and the controls are not skipped.
    refresh();
}

// The socket beside pages for the chip, the faults and the logs, with the
// registers under the pages: small enough for a 1280 x 800 screen at a
// scale factor of 1.5, where all side by side needed over 1100 pixels.
void SimBoardWindow::build_layout()
{
    auto* columns = new QHBoxLayout(this);
    // Has to come first: it also creates registers_, which is placed under the pages further down.
    columns->addWidget(build_board_side());
    auto* right = new QVBoxLayout;
    auto* pages = new QTabWidget(this);
    pages->setObjectName(QStringLiteral("SimPages"));
    pages->addTab(build_drawer(), q(core::tr("Baustein")));
    pages->addTab(build_faults(), q(core::tr("Fehler")));
    pages->addTab(build_logs(), q(core::tr("Ereignisse")));
    right->addWidget(pages, 1);
    right->addWidget(registers_);
    columns->addLayout(right, 1);
}

// Its own size where the screen has room for it, else the screen's free area.
void SimBoardWindow::fit_to_screen()
{
    // The order decides which limit wins. The wish for at least 760 x 500 gives way to the
    // screen's free area, and that in turn gives way to the smallest size the contents can be
    // shown in.
    QSize size = sizeHint().expandedTo(QSize(760, 500));
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        size = size.boundedTo(screen->availableGeometry().size());
    resize(size.expandedTo(minimumSizeHint()));
}

QWidget* SimBoardWindow::build_board_side()
{
    auto* box = new QGroupBox(q(core::tr("Sockel")), this);
    auto* column = new QVBoxLayout(box);
    socket_ = new SocketDrawing(box);
    socket_->setObjectName(QStringLiteral("SimSocket"));
    // Opaque, as the register view: a refresh repaints only them, not the
    // group box and window behind.
    socket_->setAutoFillBackground(true);
    column->addWidget(socket_, 1);
    wizard_label_ = new QLabel(box);
    wizard_label_->setObjectName(QStringLiteral("SimWizardStep"));
    wizard_label_->setTextFormat(Qt::PlainText);
    wizard_label_->setWordWrap(true);
    wizard_label_->setStyleSheet(QStringLiteral(
        "QLabel { background: #FFF3C0; border: 1px solid #C0A040; padding: 3px; }"));
    // Hidden until a step of 1 or more is shown; refresh_wizard decides that on each refresh.
    wizard_label_->hide();
    column->addWidget(wizard_label_);

    auto* led_row = new QHBoxLayout;
    led_ = new LedLamp(box);
    led_->setObjectName(QStringLiteral("SimLed"));
    led_row->addWidget(led_);
    led_row->addWidget(new QLabel(QStringLiteral("LED"), box));
    led_row->addSpacing(16);
    vpp_label_ = new QLabel(box);
    vpp_label_->setObjectName(QStringLiteral("SimVpp"));
    vpp_label_->setTextFormat(Qt::PlainText);
    vpp_label_->setWordWrap(true);
    led_row->addWidget(vpp_label_, 1);
    column->addLayout(led_row);

    // Child of the window and not of the group box returned here, because build_layout puts it in
    // the other column.
    registers_ = new RegisterView(this);
    registers_->setObjectName(QStringLiteral("SimRegisters"));
    return box;
}

void SimBoardWindow::showEvent(QShowEvent* event)
{
    // While the window was hidden the timer stood still and long sleeps were passed over, so what
    // it shows may be old.
    refresh();
    timer_.start();
    QWidget::showEvent(event);
}

void SimBoardWindow::hideEvent(QHideEvent* event)
{
    timer_.stop();
    QWidget::hideEvent(event);
}

void SimBoardWindow::keyPressEvent(QKeyEvent* event)
{
    // Escape is taken only where a handler is set; otherwise it goes the usual way through
    // QWidget.
    if (event->key() == Qt::Key_Escape && escape_) {
        escape_();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void SimBoardWindow::refresh()
{
    // Pins count from 1, as on the socket, so the upper bound is included.
    for (int pin = 1; pin <= sim::socket_pins; ++pin)
        socket_->set_note(pin, SocketDrawing::volts_note(board_.pin_volts(pin)));
    led_->set_lit(board_.led());

    const sim::VppRouting routing = board_.vpp_routing();
    // One voltage can go to several pins at once: pin1 and pin23 together give "Pin 1, Pin 23".
    // With none routed, the text still names the level that is set.
    QStringList to;
    if (routing.pin1)
        to << QStringLiteral("Pin 1");
    if (routing.pin22)
        to << QStringLiteral("Pin 22");
    if (routing.pin23)
        to << QStringLiteral("Pin 23");
    const QString level = SocketDrawing::volts_note(board_.programming_voltage());
    const QString vpp = to.isEmpty()
                            ? q(core::tr("Programmierspannung an keinem Pin (eingestellt {1})",
                                         {level.toStdString()}))
                            : q(core::tr("Programmierspannung {1} an {2}",
                                         {level.toStdString(), to.join(QStringLiteral(", ")).toStdString()}));
    // A label given the same text on each tick would be laid out anew for nothing.
    if (vpp_label_->text() != vpp)
        vpp_label_->setText(vpp);

    registers_->set_levels({.ic2 = board_.outputs(sim::ShiftRegister::ic2),
                            .ic4 = board_.outputs(sim::ShiftRegister::ic4),
                            .ic5 = board_.outputs(sim::ShiftRegister::ic5),
                            .counter = board_.counter(),
                            .data_lines = board_.data_lines(),
                            .drive = board_.data_drive()});
    refresh_wizard();
    refresh_chip();
    refresh_events();
    refresh_pulses();
    refresh_controls();
    // Emitted last, so that a receiver finds the sections already updated.
    emit refreshed();
}

void SimBoardWindow::show_wizard_step(int step)
{
    // Stored before the refresh, which reads it in refresh_wizard.
    wizard_step_ = step;
    refresh();
}

// What a meter would show on the pins the step names, against what its text
// expects, so that the test can be followed without one.
void SimBoardWindow::refresh_wizard()
{
    const ops::TestMeasurement m = ops::test_step_measurements(wizard_step_);
    const auto pins = m.measured_pins();
    // Each pin is set either way, so a mark left by the step before goes when its pin is not
    // measured now. It stands ahead of the return below so that it also runs when no step is
    // shown.
    for (int pin = 1; pin <= sim::socket_pins; ++pin) {
        const bool measured = std::find(pins.begin(), pins.end(), pin) != pins.end();
        socket_->set_mark(pin, measured ? SocketDrawing::Mark::measure : SocketDrawing::Mark::none);
    }
    if (wizard_step_ < 1) {
        wizard_label_->hide();
        return;
    }
    QString text = q(core::tr("Brennertest, Test Nr. {1}: ", {std::to_string(wizard_step_)}));
    // A step either checks the LED, where lit and off share one sentence and differ in the
    // expected state, or measures pins, which are listed with their present level and the expected
    // one.
    switch (m.led) {
    case ops::LedCheck::lit:
    case ops::LedCheck::off:
        text += q(core::tr("die LED {1} (soll {2}).",
                           {board_.led() ? core::tr("leuchtet") : core::tr("ist aus"),
                            m.led == ops::LedCheck::lit ? core::tr("leuchten") : core::tr("aus sein")}));
        break;
    case ops::LedCheck::none: {
        QStringList measured;
        // The number is filled in first, then name and level in a single call: that replaces both
        // places in one pass, so a percent sign in the name could not be taken for the place of
        // the level.
        for (const std::uint8_t pin : pins)
            measured << QStringLiteral("Pin %1 (%2) %3")
                            .arg(pin)
                            .arg(SocketDrawing::pin_name(pin), SocketDrawing::volts_note(board_.pin_volts(pin)));
        text += measured.join(QStringLiteral(", ")) +
                q(core::tr(" (soll {1}).", {SocketDrawing::volts_note(m.volts).toStdString()}));
        break;
    }
    }
    // A level is not split across lines.
    text.replace(QStringLiteral(" V"), QStringLiteral("\u00A0V"));
    if (wizard_label_->text() != text)
        wizard_label_->setText(text);
    wizard_label_->show();
}

void SimBoardWindow::refresh_controls()
{
    const bool now_idle = idle();
    // Nothing to do if the idle state, the faults and the erase button are as last shown. The
    // button is asked directly because whether the chip can be erased by UV may change while the
    // other two stay the same.
    if (idle_shown_ == now_idle && faults_shown_ == desk_.chip_faults() &&
        erase_button_->isEnabled() == (now_idle && desk_.uv_erasable()))
        return;
    idle_shown_ = now_idle;
    faults_shown_ = desk_.chip_faults();
    // Chips are not changed under a running operation, nor under the test wizard.
    chip_choice_->setEnabled(now_idle);
    load_button_->setEnabled(now_idle && desk_.chip() != nullptr);
    // Saving only reads the chip, so unlike loading and erasing it stays possible during an
    // operation.
    save_button_->setEnabled(desk_.chip() != nullptr);
    erase_button_->setEnabled(now_idle && desk_.uv_erasable());
    faults_box_->setEnabled(now_idle);
    // The button ids are the enum's values, given in build_faults; button() returns null for an id
    // that no button has. Setting the state from here does not run the commands, since those hang
    // on clicks and not on toggles.
    if (QAbstractButton* b = status_group_->button(static_cast<int>(desk_.status_line())))
        b->setChecked(true);
    weak_box_->setChecked(desk_.chip_faults().weak_cells);
    hang_box_->setChecked(desk_.chip_faults().erase_hangs);
    a9_box_->setChecked(desk_.chip_faults().a9_decode);
}

void SimBoardWindow::set_status_line(sim::StatusLine line)
{
    // During an operation the choice is dropped, but chip_changed still runs, so the radio buttons
    // go back to the line the desk really has.
    if (idle())
        desk_.set_status_line(line);
    chip_changed(false);
}

void persist_simulated_chip(setup::PortWorld& world, core::UserHost& host)
{
    // An empty text means that there is nothing to report.
    const std::string problem = world.persist_chip();
    if (!problem.empty())
        host.message_box(core::BoxKind::Error, "--sim-persist: " + problem, core::Buttons::Ok);
}

}  // namespace brennix::ui
