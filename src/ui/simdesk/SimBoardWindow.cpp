#include "ui/simdesk/SimBoardWindow.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QScreen>
#include <QTabWidget>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPaintEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <chrono>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include "core/Hex.h"
#include "devices/DeviceTable.h"
#include "files/BinaryFile.h"
#include "files/ImageFile.h"
#include "ops/TestWizard.h"
#include "ui/QtText.h"
#include "ui/simdesk/SocketDrawing.h"

namespace brennix::ui {

namespace {

QString address_text(std::uint32_t address) { return q(core::hex_text(address, 6)); }

// Board time as seconds with microseconds, the way the pulses are timed.
QString board_time(core::Clock::Duration at)
{
    const double s = std::chrono::duration<double>(at).count();
    return QString::number(s, 'f', 6).replace(QLatin1Char('.'), QLatin1Char(',')) +
           QStringLiteral(" s");
}

QString event_text(sim::HardwareEventKind kind)
{
    switch (kind) {
    case sim::HardwareEventKind::bus_contention: return QStringLiteral("Buskonflikt auf D0-D7");
    case sim::HardwareEventKind::vpp_on_wrong_pin:
        return QStringLiteral("Programmierspannung an falschem Pin");
    case sim::HardwareEventKind::short_pulse: return QStringLiteral("Impuls zu kurz");
    case sim::HardwareEventKind::overvoltage_damage:
        return QStringLiteral("Überspannung, Baustein beschädigt");
    }
    return {};
}

QString pulse_text(sim::PulseKind kind)
{
    switch (kind) {
    case sim::PulseKind::program: return QStringLiteral("Programmierimpuls");
    case sim::PulseKind::write: return QStringLiteral("Schreibzyklus");
    case sim::PulseKind::chip_erase: return QStringLiteral("Löschimpuls");
    }
    return {};
}

QString family_text(sim::ChipFamily family)
{
    switch (family) {
    case sim::ChipFamily::uv_eprom: return QStringLiteral("UV-EPROM");
    case sim::ChipFamily::eeprom: return QStringLiteral("EEPROM");
    case sim::ChipFamily::flash: return QStringLiteral("Flash-EEPROM");
    }
    return {};
}

QString size_text(std::size_t bytes)
{
    if (bytes >= 0x100000)
        return QStringLiteral("%1 MB").arg(bytes / 0x100000);
    if (bytes >= 1024)
        return QStringLiteral("%1 kB").arg(bytes / 1024);
    return QStringLiteral("%1 Bytes").arg(bytes);
}

QString bits_text(std::uint8_t bits)
{
    QStringList list;
    for (int b = 0; b < 8; ++b)
        if (bits & (1u << b))
            list << QString::number(b);
    return (list.size() == 1 ? QStringLiteral("Bit ") : QStringLiteral("Bits ")) +
           list.join(QStringLiteral(", "));
}

// Register outputs Q1 to Q8 and the line each one drives.
struct RegisterRow {
    std::string_view name;
    std::string_view role;
    std::array<std::string_view, 8> lines;  // bit 0 (Q1) first
};

constexpr std::array<RegisterRow, 3> register_rows{{
    {.name = "IC2", .role = "Daten",
     .lines = {"D0", "D1", "D2", "D3", "D4", "D5", "D6", "D7"}},
    {.name = "IC4", .role = "Steuerung hoch",
     .lines = {"/CE", "/OE", "Vpp→22", "A10", "A11", "A12", "/A13", "A14"}},
    {.name = "IC5", .role = "Steuerung tief",
     .lines = {"A15", "LED", "15V", "Vpp→23", "Vpp→1", "12,5V", "21V", "25V"}},
}};

// Columns as wide as their longest figure, the text column taking the
// rest: measured once, so that a refresh never walks the rows to size them.
void fit_columns(QTreeWidget& tree, const QStringList& widest)
{
    const QFontMetrics fm(tree.font());
    QHeaderView* header = tree.header();
    header->setStretchLastSection(false);
    for (int c = 0; c < widest.size(); ++c) {
        if (widest[c].isEmpty()) {
            header->setSectionResizeMode(c, QHeaderView::Stretch);
            continue;
        }
        header->setSectionResizeMode(c, QHeaderView::Fixed);
        const QString title = tree.headerItem()->text(c);
        header->resizeSection(c, std::max(fm.horizontalAdvance(widest[c]),
                                          fm.horizontalAdvance(title)) + 16);
    }
}

const QColor bit_on(0x2E, 0x9E, 0x3E);
const QColor bit_off(0xE4, 0xE6, 0xE8);

}  // namespace

LedLamp::LedLamp(QWidget* parent) : QWidget(parent)
{
    setFixedSize(sizeHint());
    setToolTip(QStringLiteral("Leuchtdiode des Brenners"));
}

void LedLamp::set_lit(bool lit)
{
    if (lit_ == lit)
        return;
    lit_ = lit;
    update();
}

void LedLamp::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(2, 2, -2, -2);
    p.setPen(QPen(QColor(0x40, 0x10, 0x10), 1.5));
    if (lit_) {
        QRadialGradient glow(r.center(), r.width() / 2);
        glow.setColorAt(0.0, QColor(0xFF, 0xB0, 0xA0));
        glow.setColorAt(0.5, QColor(0xFF, 0x20, 0x10));
        glow.setColorAt(1.0, QColor(0xC0, 0x00, 0x00));
        p.setBrush(glow);
    } else {
        p.setBrush(QColor(0x5A, 0x20, 0x20));
    }
    p.drawEllipse(r);
}

RegisterView::RegisterView(QWidget* parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setAutoFillBackground(true);
    prepare_texts();
}

namespace {

constexpr int register_cell = 46;

int register_label_width(const QFontMetrics& fm)
{
    return fm.horizontalAdvance(QStringLiteral("Steuerung hoch")) + 12;
}

}  // namespace

void RegisterView::prepare_texts()
{
    small_ = font();
    small_.setPointSizeF(font().pointSizeF() * 0.85);
    for (std::size_t r = 0; r < register_rows.size(); ++r) {
        role_texts_[r] = QStaticText(q(register_rows[r].role));
        role_texts_[r].setTextFormat(Qt::PlainText);
        role_texts_[r].prepare(QTransform(), small_);
        for (std::size_t bit = 0; bit < 8; ++bit) {
            QStaticText& name = cell_texts_[r][2 * bit];
            QStaticText& line = cell_texts_[r][2 * bit + 1];
            name = QStaticText(QStringLiteral("Q%1").arg(bit + 1));
            line = QStaticText(q(register_rows[r].lines[bit]));
            for (QStaticText* t : {&name, &line}) {
                t->setTextFormat(Qt::PlainText);
                t->prepare(QTransform(), small_);
            }
        }
    }
}

void RegisterView::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::FontChange) {
        prepare_texts();
        updateGeometry();
    }
    QWidget::changeEvent(event);
}

int RegisterView::row_height() const { return QFontMetrics(font()).height() * 2 + 6; }

void RegisterView::set_levels(const Levels& levels)
{
    if (levels == levels_)
        return;
    // Only what changed is painted again: during a read that is the high
    // address register and the counter line.
    const int rh = row_height();
    const std::array<bool, 3> changed{levels.ic2 != levels_.ic2, levels.ic4 != levels_.ic4,
                                      levels.ic5 != levels_.ic5};
    for (std::size_t r = 0; r < changed.size(); ++r)
        if (changed[r])
            update(0, static_cast<int>(r) * rh, width(), rh);
    if (levels.counter != levels_.counter || levels.data_lines != levels_.data_lines ||
        levels.drive != levels_.drive)
        update(0, 3 * rh, width(), height() - 3 * rh);
    levels_ = levels;
}

QSize RegisterView::sizeHint() const
{
    const QFontMetrics fm(font());
    return {register_label_width(fm) + 8 * register_cell,
            row_height() * 3 + 2 * (fm.height() + 4) + 8};
}

QSize RegisterView::minimumSizeHint() const { return sizeHint(); }

void RegisterView::paintEvent(QPaintEvent* event)
{
    QPainter p(this);
    const QFontMetrics fm(font());
    QFont bold = font();
    bold.setBold(true);
    const int rh = row_height();
    const int label_width = register_label_width(fm);
    const std::array<std::uint8_t, 3> values{levels_.ic2, levels_.ic4, levels_.ic5};
    const QColor text = palette().color(QPalette::WindowText);
    const auto centred = [&](const QStaticText& t, const QRect& box, bool top) {
        const QSizeF size = t.size();
        const double x = box.center().x() - size.width() / 2 + 1;
        const double y = top ? box.top() + 2 : box.bottom() - 2 - size.height();
        p.drawStaticText(QPointF(x, y), t);
    };
    for (std::size_t r = 0; r < register_rows.size(); ++r) {
        const int y = static_cast<int>(r) * rh;
        if (!event->rect().intersects(QRect(0, y, width(), rh)))
            continue;
        p.setPen(text);
        p.setFont(bold);
        p.drawText(QRect(0, y + 2, label_width, rh / 2), Qt::AlignBottom | Qt::AlignLeft,
                   q(register_rows[r].name) + QStringLiteral("  ") + q(core::hex_text(values[r], 2)));
        p.setFont(small_);
        p.drawStaticText(QPointF(0, y + rh / 2), role_texts_[r]);
        // Q8 on the left, so that the cells read as the hexadecimal figure.
        for (int bit = 7; bit >= 0; --bit) {
            const bool on = (values[r] >> bit) & 1;
            const QRect box(label_width + (7 - bit) * register_cell, y + 2, register_cell - 3, rh - 4);
            p.setPen(QColor(0x90, 0x94, 0x98));
            p.setBrush(on ? bit_on : bit_off);
            p.drawRect(box);
            p.setPen(on ? Qt::white : QColor(0x30, 0x30, 0x30));
            const auto b = static_cast<std::size_t>(bit);
            centred(cell_texts_[r][2 * b], box, true);
            centred(cell_texts_[r][2 * b + 1], box, false);
        }
    }
    p.setFont(font());
    p.setPen(text);
    const int y = 3 * rh + 4;
    p.drawText(QRect(0, y, width(), fm.height() + 4), Qt::AlignVCenter | Qt::AlignLeft,
               QStringLiteral("Adresszähler: %1   (A0-A9 = %2)")
                   .arg(q(core::hex_text(levels_.counter, 3)),
                        q(core::hex_text(levels_.counter & 0x3FFu, 3))));
    p.drawText(QRect(0, y + fm.height() + 4, width(), fm.height() + 4),
               Qt::AlignVCenter | Qt::AlignLeft,
               QStringLiteral("Datenleitungen D0-D7: %1   %2")
                   .arg(q(core::hex_text(levels_.data_lines, 2)),
                        levels_.drive ? QStringLiteral("(IC2 treibt)")
                                      : QStringLiteral("(IC2 hochohmig)")));
}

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
    setWindowTitle(QStringLiteral("Simulierter Brenner"));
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
            refresh();
            repaint();
        }
    });
    fit_to_screen();
    refresh();
}

// The socket beside pages for the chip, the faults and the logs, with the
// registers under the pages: small enough for a 1280 x 800 screen at a
// scale factor of 1.5, where all side by side needed over 1100 pixels.
void SimBoardWindow::build_layout()
{
    auto* columns = new QHBoxLayout(this);
    columns->addWidget(build_board_side());
    auto* right = new QVBoxLayout;
    auto* pages = new QTabWidget(this);
    pages->setObjectName(QStringLiteral("SimPages"));
    pages->addTab(build_drawer(), QStringLiteral("Baustein"));
    pages->addTab(build_faults(), QStringLiteral("Fehler"));
    pages->addTab(build_logs(), QStringLiteral("Ereignisse"));
    right->addWidget(pages, 1);
    right->addWidget(registers_);
    columns->addLayout(right, 1);
}

// Its own size where the screen has room for it, else the screen's free area.
void SimBoardWindow::fit_to_screen()
{
    QSize size = sizeHint().expandedTo(QSize(760, 500));
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        size = size.boundedTo(screen->availableGeometry().size());
    resize(size.expandedTo(minimumSizeHint()));
}

QWidget* SimBoardWindow::build_board_side()
{
    auto* box = new QGroupBox(QStringLiteral("Sockel"), this);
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

    registers_ = new RegisterView(this);
    registers_->setObjectName(QStringLiteral("SimRegisters"));
    return box;
}

QWidget* SimBoardWindow::build_drawer()
{
    auto* box = new QGroupBox(QStringLiteral("Baustein im Sockel"), this);
    auto* grid = new QGridLayout(box);
    chip_choice_ = new QComboBox(box);
    chip_choice_->setObjectName(QStringLiteral("SimChipChoice"));
    chip_choice_->addItem(QStringLiteral("Sockel leer"));
    for (std::uint8_t row = 1; row <= devices::type_count; ++row)
        chip_choice_->addItem(q(devices::device_table[row].name));
    connect(chip_choice_, &QComboBox::activated, this,
            [this](int index) { choose_row(static_cast<std::uint8_t>(index)); });
    grid->addWidget(chip_choice_, 0, 0, 1, 3);

    chip_label_ = new QLabel(box);
    chip_label_->setObjectName(QStringLiteral("SimChipState"));
    chip_label_->setTextFormat(Qt::PlainText);
    chip_label_->setWordWrap(true);
    grid->addWidget(chip_label_, 1, 0, 1, 3);

    load_button_ = new QPushButton(QStringLiteral("Inhalt &laden ..."), box);
    load_button_->setObjectName(QStringLiteral("SimLoadChip"));
    connect(load_button_, &QPushButton::clicked, this, &SimBoardWindow::load_contents);
    save_button_ = new QPushButton(QStringLiteral("Inhalt &speichern ..."), box);
    save_button_->setObjectName(QStringLiteral("SimSaveChip"));
    connect(save_button_, &QPushButton::clicked, this, &SimBoardWindow::save_contents);
    erase_button_ = new QPushButton(QStringLiteral("&UV-Löschen"), box);
    erase_button_->setObjectName(QStringLiteral("SimUvErase"));
    erase_button_->setToolTip(QStringLiteral("Der UV-EPROM unter die Löschlampe: alle Bytes FF"));
    connect(erase_button_, &QPushButton::clicked, this, &SimBoardWindow::uv_erase);
    grid->addWidget(load_button_, 2, 0);
    grid->addWidget(save_button_, 2, 1);
    grid->addWidget(erase_button_, 2, 2);

    weak_label_ = new QLabel(box);
    weak_label_->setTextFormat(Qt::PlainText);
    grid->addWidget(weak_label_, 3, 0, 1, 3);
    weak_list_ = new QListWidget(box);
    weak_list_->setObjectName(QStringLiteral("SimWeakCells"));
    weak_list_->setUniformItemSizes(true);
    weak_list_->setMaximumHeight(90);
    grid->addWidget(weak_list_, 4, 0, 1, 3);
    return box;
}

QWidget* SimBoardWindow::build_faults()
{
    auto* box = new QGroupBox(QStringLiteral("Fehler"), this);
    faults_box_ = box;
    auto* column = new QVBoxLayout(box);
    status_group_ = new QButtonGroup(box);
    constexpr std::array<std::pair<sim::StatusLine, const char*>, 3> lines{{
        {sim::StatusLine::connected, "Brenner angeschlossen"},
        {sim::StatusLine::stuck_low, "Kein Brenner: Statusleitung fest low"},
        {sim::StatusLine::stuck_high, "Kein Brenner: Statusleitung fest high"},
    }};
    for (const auto& [line, caption] : lines) {
        auto* radio = new QRadioButton(QString::fromUtf8(caption), box);
        radio->setObjectName(QStringLiteral("SimStatus%1").arg(static_cast<int>(line)));
        status_group_->addButton(radio, static_cast<int>(line));
        column->addWidget(radio);
    }
    connect(status_group_, &QButtonGroup::idClicked, this,
            [this](int id) { set_status_line(static_cast<sim::StatusLine>(id)); });
    auto check = [&](const char* name, const char* caption, const char* tip) {
        auto* c = new QCheckBox(QString::fromUtf8(caption), box);
        c->setObjectName(QString::fromLatin1(name));
        c->setToolTip(QString::fromUtf8(tip));
        column->addWidget(c);
        connect(c, &QCheckBox::clicked, this, [this] {
            set_chip_faults({.weak_cells = weak_box_->isChecked(),
                             .erase_hangs = hang_box_->isChecked(),
                             .a9_decode = a9_box_->isChecked()});
        });
        return c;
    };
    weak_box_ = check("SimWeakFault", "Schwache Zellen (UV-EPROM)",
                      "Einige Zellen nehmen keinen Programmierimpuls an.");
    hang_box_ = check("SimEraseFault", "29xx-Löschen endet nie",
                      "Das Löschen des Flash-Bausteins bleibt für immer beschäftigt.");
    a9_box_ = check("SimA9Fault", "29xx-Befehle nur über A0-A9",
                    "Der Flash-Baustein vergleicht für seine Befehle nur A0 bis A9, "
                    "die der Adresszähler treibt.");
    column->addStretch(1);
    return box;
}

QWidget* SimBoardWindow::build_logs()
{
    auto* logs = new QWidget(this);
    auto* column = new QVBoxLayout(logs);
    column->setContentsMargins(0, 0, 0, 0);

    auto* event_box = new QGroupBox(QStringLiteral("Hardware-Ereignisse"), logs);
    auto* event_column = new QVBoxLayout(event_box);
    events_ = new QTreeWidget(event_box);
    events_->setObjectName(QStringLiteral("SimEvents"));
    events_->setRootIsDecorated(false);
    events_->setUniformRowHeights(true);
    events_->setHeaderLabels({QStringLiteral("Zeit"), QStringLiteral("Ereignis"),
                              QStringLiteral("Adresse"), QStringLiteral("Pin"),
                              QStringLiteral("Spannung")});
    fit_columns(*events_, {QStringLiteral("0000,000000 s"), QString(), QStringLiteral("000000"),
                           QStringLiteral("Pin"), QStringLiteral("25,0 V")});
    event_column->addWidget(events_, 1);
    auto* clear = new QPushButton(QStringLiteral("Liste &leeren"), event_box);
    clear->setObjectName(QStringLiteral("SimClearLog"));
    clear->setToolTip(QStringLiteral("Ereignisse und Impulse vergessen"));
    connect(clear, &QPushButton::clicked, this, &SimBoardWindow::clear_log);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(clear);
    event_column->addLayout(row);
    column->addWidget(event_box, 1);

    auto* pulse_box = new QGroupBox(QStringLiteral("Letzte Programmierimpulse"), logs);
    auto* pulse_column = new QVBoxLayout(pulse_box);
    pulses_ = new QTreeWidget(pulse_box);
    pulses_->setObjectName(QStringLiteral("SimPulses"));
    pulses_->setRootIsDecorated(false);
    pulses_->setUniformRowHeights(true);
    pulses_->setHeaderLabels({QStringLiteral("Beginn"), QStringLiteral("Art"),
                              QStringLiteral("Adresse"), QStringLiteral("Daten"),
                              QStringLiteral("Länge"), QStringLiteral("Spannung")});
    fit_columns(*pulses_, {QStringLiteral("0000,000000 s"), QString(), QStringLiteral("000000"),
                           QStringLiteral("Daten"), QStringLiteral("000,000 ms"),
                           QStringLiteral("25,0 V")});
    pulse_column->addWidget(pulses_, 1);
    column->addWidget(pulse_box, 1);
    return logs;
}

void SimBoardWindow::showEvent(QShowEvent* event)
{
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
    if (event->key() == Qt::Key_Escape && escape_) {
        escape_();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void SimBoardWindow::refresh()
{
    for (int pin = 1; pin <= sim::socket_pins; ++pin)
        socket_->set_note(pin, SocketDrawing::volts_note(board_.pin_volts(pin)));
    led_->set_lit(board_.led());

    const sim::VppRouting routing = board_.vpp_routing();
    QStringList to;
    if (routing.pin1)
        to << QStringLiteral("Pin 1");
    if (routing.pin22)
        to << QStringLiteral("Pin 22");
    if (routing.pin23)
        to << QStringLiteral("Pin 23");
    const QString level = SocketDrawing::volts_note(board_.programming_voltage());
    const QString vpp = to.isEmpty()
                            ? QStringLiteral("Programmierspannung an keinem Pin (eingestellt %1)").arg(level)
                            : QStringLiteral("Programmierspannung %1 an %2")
                                  .arg(level, to.join(QStringLiteral(", ")));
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
    emit refreshed();
}

void SimBoardWindow::show_wizard_step(int step)
{
    wizard_step_ = step;
    refresh();
}

// What a meter would show on the pins the step names, against what its text
// expects, so that the test can be followed without one.
void SimBoardWindow::refresh_wizard()
{
    const ops::TestMeasurement m = ops::test_step_measurements(wizard_step_);
    const auto pins = m.measured_pins();
    for (int pin = 1; pin <= sim::socket_pins; ++pin) {
        const bool measured = std::find(pins.begin(), pins.end(), pin) != pins.end();
        socket_->set_mark(pin, measured ? SocketDrawing::Mark::measure : SocketDrawing::Mark::none);
    }
    if (wizard_step_ < 1) {
        wizard_label_->hide();
        return;
    }
    QString text = QStringLiteral("Brennertest, Test Nr. %1: ").arg(wizard_step_);
    switch (m.led) {
    case ops::LedCheck::lit:
    case ops::LedCheck::off:
        text += QStringLiteral("die LED %1 (soll %2).")
                    .arg(board_.led() ? QStringLiteral("leuchtet") : QStringLiteral("ist aus"),
                         m.led == ops::LedCheck::lit ? QStringLiteral("leuchten")
                                                     : QStringLiteral("aus sein"));
        break;
    case ops::LedCheck::none: {
        QStringList measured;
        for (const std::uint8_t pin : pins)
            measured << QStringLiteral("Pin %1 (%2) %3")
                            .arg(pin)
                            .arg(SocketDrawing::pin_name(pin), SocketDrawing::volts_note(board_.pin_volts(pin)));
        text += measured.join(QStringLiteral(", ")) +
                QStringLiteral(" (soll %1).").arg(SocketDrawing::volts_note(m.volts));
        break;
    }
    }
    // A level is not split across lines.
    text.replace(QStringLiteral(" V"), QStringLiteral("\u00A0V"));
    if (wizard_label_->text() != text)
        wizard_label_->setText(text);
    wizard_label_->show();
}

void SimBoardWindow::refresh_chip()
{
    const sim::Chip* chip = desk_.chip();
    const bool damaged = chip != nullptr && chip->damaged();
    if (desk_shown_ == desk_.changes() && damaged_shown_ == damaged)
        return;
    const bool new_chip = desk_shown_ != desk_.changes();
    desk_shown_ = desk_.changes();
    damaged_shown_ = damaged;
    if (chip_choice_->currentIndex() != desk_.socket_row())
        chip_choice_->setCurrentIndex(desk_.socket_row());
    if (chip == nullptr) {
        chip_label_->setText(QStringLiteral("Kein Baustein im Sockel."));
    } else {
        QString text = QStringLiteral("%1, %2, %3: ")
                           .arg(q(chip->part()), family_text(chip->family()),
                                size_text(chip->contents().size()));
        text += damaged ? QStringLiteral("<b><font color=\"#B00000\">beschädigt</font></b>, "
                                         "liest unzuverlässig.")
                        : QStringLiteral("unversehrt.");
        chip_label_->setText(text);
    }
    if (!new_chip)
        return;
    weak_list_->clear();
    const auto cells = desk_.weak_cells(weak_cells_shown);
    for (const WeakCell& c : cells.first)
        weak_list_->addItem(address_text(c.address) + QStringLiteral("   ") + bits_text(c.bits));
    if (!desk_.chip_faults().weak_cells || chip == nullptr ||
        chip->family() != sim::ChipFamily::uv_eprom) {
        weak_label_->setText(QStringLiteral("Schwache Zellen: keine"));
    } else {
        const std::size_t n = cells.count;
        weak_label_->setText(n > cells.first.size()
                                 ? QStringLiteral("Schwache Zellen an %1 Adressen (die ersten %2):")
                                       .arg(n)
                                       .arg(cells.first.size())
                                 : QStringLiteral("Schwache Zellen an %1 Adressen:").arg(n));
    }
}

void SimBoardWindow::refresh_events()
{
    const auto events = board_.events().events();
    if (events.size() < events_shown_) {
        events_->clear();
        events_shown_ = 0;
    }
    if (events.size() == events_shown_)
        return;
    QList<QTreeWidgetItem*> items;
    const std::size_t first =
        events.size() - std::min(events.size() - events_shown_, events_listed);
    for (std::size_t i = first; i < events.size(); ++i) {
        const sim::HardwareEvent& e = events[i];
        items << new QTreeWidgetItem(QStringList{
            board_time(e.at), event_text(e.kind), address_text(e.address),
            e.pin == 0 ? QString() : QString::number(e.pin),
            e.volts > 0 ? SocketDrawing::volts_note(e.volts) : QString()});
    }
    if (events.size() - events_shown_ >= events_listed)
        events_->clear();
    events_->addTopLevelItems(items);
    events_shown_ = events.size();
    // A chip burnt at the wrong voltage suffers at every byte; the list
    // keeps the newest, the board's log keeps them all.
    while (static_cast<std::size_t>(events_->topLevelItemCount()) > events_listed)
        delete events_->takeTopLevelItem(0);
    events_->scrollToBottom();
}

void SimBoardWindow::refresh_pulses()
{
    const auto pulses = board_.events().pulses();
    if (pulses.size() == pulses_seen_)
        return;
    pulses_seen_ = pulses.size();
    const std::size_t n = std::min(pulses.size(), pulses_shown);
    // Newest first; the rows are reused, so a refresh during a long
    // programming run only sets texts.
    while (static_cast<std::size_t>(pulses_->topLevelItemCount()) > n)
        delete pulses_->takeTopLevelItem(pulses_->topLevelItemCount() - 1);
    while (static_cast<std::size_t>(pulses_->topLevelItemCount()) < n)
        pulses_->addTopLevelItem(new QTreeWidgetItem);
    for (std::size_t i = 0; i < n; ++i) {
        const sim::ProgrammingPulse& p = pulses[pulses.size() - 1 - i];
        QTreeWidgetItem* item = pulses_->topLevelItem(static_cast<int>(i));
        item->setText(0, board_time(p.start));
        item->setText(1, pulse_text(p.kind));
        item->setText(2, address_text(p.address));
        item->setText(3, q(core::hex_text(p.data, 2)));
        item->setText(4, QString::number(p.length_ms(), 'f', 3).replace(QLatin1Char('.'),
                                                                        QLatin1Char(',')) +
                             QStringLiteral(" ms"));
        item->setText(5, SocketDrawing::volts_note(p.volts));
    }
}

void SimBoardWindow::refresh_controls()
{
    const bool now_idle = idle();
    if (idle_shown_ == now_idle && faults_shown_ == desk_.chip_faults() &&
        erase_button_->isEnabled() == (now_idle && desk_.uv_erasable()))
        return;
    idle_shown_ = now_idle;
    faults_shown_ = desk_.chip_faults();
    // Chips are not changed under a running operation, nor under the test wizard.
    chip_choice_->setEnabled(now_idle);
    load_button_->setEnabled(now_idle && desk_.chip() != nullptr);
    save_button_->setEnabled(desk_.chip() != nullptr);
    erase_button_->setEnabled(now_idle && desk_.uv_erasable());
    faults_box_->setEnabled(now_idle);
    if (QAbstractButton* b = status_group_->button(static_cast<int>(desk_.status_line())))
        b->setChecked(true);
    weak_box_->setChecked(desk_.chip_faults().weak_cells);
    hang_box_->setChecked(desk_.chip_faults().erase_hangs);
    a9_box_->setChecked(desk_.chip_faults().a9_decode);
}

void SimBoardWindow::chip_changed(bool contents_changed)
{
    if (contents_changed)
        persist_simulated_chip(world_, host_);
    idle_shown_.reset();
    refresh();
}

void SimBoardWindow::choose_row(std::uint8_t row)
{
    if (idle())
        desk_.put_in(row);
    chip_changed(false);
}

void SimBoardWindow::load_contents()
{
    const sim::Chip* chip = desk_.chip();
    if (!idle() || chip == nullptr)
        return;
    const core::FileDialogRequest request{
        .title = "Inhalt des Bausteins laden",
        .file_name = std::string(files::proposed_file_name),
        .filter = std::string(files::binary_filter),
        .directory = {},
        .prompt_create = false,
        .prompt_overwrite = false};
    const auto path = host_.open_file_dialog(request);
    if (!path)
        return;
    try {
        const files::ImageFile file = files::ImageFile::read(*path);
        std::vector<std::uint8_t> bytes(chip->contents().size(), 0xFF);
        file.place(bytes, {.offset = 0, .base = std::nullopt, .window = bytes.size()});
        desk_.load(bytes);
    } catch (const std::exception& e) {
        host_.message_box(core::BoxKind::Error, e.what(), core::Buttons::Ok);
        return;
    }
    chip_changed(true);
}

void SimBoardWindow::save_contents()
{
    const sim::Chip* chip = desk_.chip();
    if (chip == nullptr)
        return;
    const core::FileDialogRequest request{
        .title = "Inhalt des Bausteins speichern",
        .file_name = std::string(chip->part()) + ".BIN",
        .filter = std::string(files::binary_filter),
        .directory = {},
        .prompt_create = false,
        .prompt_overwrite = true};
    const auto path = host_.save_file_dialog(request);
    if (!path)
        return;
    try {
        files::save_image_file(*path, std::nullopt, chip->contents());
    } catch (const std::exception& e) {
        host_.message_box(core::BoxKind::Error, e.what(), core::Buttons::Ok);
    }
}

void SimBoardWindow::uv_erase()
{
    if (!idle() || !desk_.uv_erasable())
        return;
    desk_.uv_erase();
    chip_changed(true);
}

void SimBoardWindow::set_status_line(sim::StatusLine line)
{
    if (idle())
        desk_.set_status_line(line);
    chip_changed(false);
}

void SimBoardWindow::set_chip_faults(const ChipFaults& faults)
{
    if (idle())
        desk_.set_chip_faults(faults);
    chip_changed(false);
}

void SimBoardWindow::clear_log()
{
    board_.events().clear();
    refresh();
}

void persist_simulated_chip(setup::PortWorld& world, core::UserHost& host)
{
    const std::string problem = world.persist_chip();
    if (!problem.empty())
        host.message_box(core::BoxKind::Error, "--sim-persist: " + problem, core::Buttons::Ok);
}

}  // namespace brennix::ui
