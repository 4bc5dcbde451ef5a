/*
 * Builds a non-modal form for entering the pin count, control pins, size and voltages of a memory
 * chip, beside pictures of the control signals in five cycles. The constructor creates the pages
 * with their groups mostly disabled, and a click on a memory kind clears the fields and enables
 * the groups. A new pin count then proposes supply and control pins from a small table, in fields
 * the user can still overwrite. The entries live only in the widgets, which stay alive while the
 * form is hidden, so what is left in them is there again at the next opening.
 */
#include "ui/dialogs/NewMemoryTypeDialog.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include <array>
#include <optional>

#include "core/Translate.h"
#include "ui/QtText.h"
#include "ui/ScreenPlacement.h"

namespace brennix::ui {

namespace {

// With the decimal separator of the language.
QStringList voltages()
{
    QStringList list;
    // tr_mark only marks the literals; the translation happens here on each call, so a list is in
    // the language in force when its group is built.
    for (const char* volts : {core::tr_mark("5,00 V"), core::tr_mark("12,5 V"),
                              core::tr_mark("15,0 V"), core::tr_mark("21,0 V"),
                              core::tr_mark("25,0 V")})
        list << q(core::tr(volts));
    return list;
}

QStringList memory_sizes()
{
    QStringList sizes{q(core::tr("Keine"))};
    for (const char* bytes : {"128", "256", "512"})
        sizes << q(core::tr("{1} Byte", {bytes}));
    for (const char* kilobytes : {"1", "2", "4", "8", "16", "32", "64", "128", "256", "512"})
        sizes << q(core::tr("{1} k-Byte", {kilobytes}));
    return sizes << q(core::tr("1MEG-Byte  "));
}

// Counts from first up to last, including last when a step lands on it: numbers(4, 28, 2) gives 4,
// 6, ... 28. The step must be positive or the loop does not end properly.
QStringList numbers(int first, int last, int step = 1)
{
    QStringList list;
    for (int n = first; n <= last; n += step)
        list << QString::number(n);
    return list;
}

// With "NC" at index 0, pin n sits at index n.
QStringList pins_or_nc()
{
    return QStringList{QStringLiteral("NC")} + numbers(1, 32);
}

// The pin numbers the control pins of the usual packages take, by pin count;
// /WE and PGM only for an EEPROM.
struct ControlPins {
    int pins;
    // Text rather than numbers, because an entry can be "NC" and goes into an edit field as it
    // stands.
    const char* ce;
    const char* oe;
    const char* we;
    const char* pgm;
};
// MAXPINChange looks rows up by pin count. A count without a row, such as 20, leaves the control
// fields as they are.
constexpr std::array<ControlPins, 3> control_pins{{
    {.pins = 24, .ce = "18", .oe = "20", .we = "21", .pgm = "NC"},
    {.pins = 28, .ce = "20", .oe = "22", .we = "27", .pgm = "NC"},
    {.pins = 32, .ce = "22", .oe = "24", .we = "31", .pgm = "NC"},
}};

// A pin count is an optional sign and decimal digits; anything else
// is a conversion error.
std::optional<int> whole_number(const QString& text)
{
    bool ok = false;
    // Base 10 is fixed, so "0x1C" fails, as do an empty text, "28a" and a value too large for int.
    // "-4" converts, so the caller gets negative numbers too.
    const int n = text.toInt(&ok, 10);
    if (!ok)
        return std::nullopt;
    return n;
}

// The control lines of one cycle as a timing picture: each line high or low
// over six equal spans.
struct Waveform {
    // Indexed by line, then by span from left to right; true is high.
    std::array<std::array<bool, 6>, 3> levels;  // /CE, /OE, /WE
};
// In the order of the cycle names in the dialog's constructor, which picks a row by page index.
// Reordering one without the other puts a picture under the wrong tab.
constexpr std::array<Waveform, 5> waveforms{{
    {{{{true, false, false, false, false, true},
       {true, true, false, false, true, true},
       {true, true, true, true, true, true}}}},  // READ
    {{{{true, false, false, false, false, true},
       {true, true, false, false, true, true},
       {true, true, true, true, true, true}}}},  // VERIFY
    {{{{true, true, true, true, true, true},
       {true, true, true, true, true, true},
       {true, true, true, true, true, true}}}},  // STANDBY
    {{{{true, false, false, false, false, true},
       {true, true, true, true, true, true},
       {true, true, false, false, true, true}}}},  // WRITE
    {{{{true, false, false, false, false, true},
       {true, true, true, false, false, true},
       {true, false, true, true, true, true}}}},  // VERIFY-WRITE
}};

class SignalPicture final : public QWidget {
public:
    SignalPicture(const Waveform& wave, QWidget* parent) : QWidget(parent), wave_(wave)
    {
        setMinimumSize(230, 150);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        // Same order as the rows of Waveform::levels, since one index serves both.
        static const std::array<QString, 3> names{QStringLiteral("/CE"), QStringLiteral("/OE"),
                                                  QStringLiteral("/WE")};
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillRect(rect(), Qt::white);
        p.setPen(QPen(QColor(0x80, 0x80, 0x80), 1));
        // A one pixel pen draws the right and bottom edges just outside the rectangle it is given;
        // without the shrinking they would be cut off.
        p.drawRect(rect().adjusted(0, 0, -1, -1));
        const QFontMetrics fm(font());
        const int label = fm.horizontalAdvance(QStringLiteral("/WE")) + 14;
        // Whole pixels per span, so the remainder stays empty at the right. With a width of 230
        // and a label of 40, (230 - 40 - 12) / 6 gives 29.
        const int span = (width() - label - 12) / 6;
        const int band = height() / 3;
        // Half a band at most, so that neighbouring lines never touch. At a height of 150 a band
        // is 50 and the swing min(25, 24) = 24; the middle line then has mid 75, high at 63 and
        // low at 87.
        const int swing = std::min(band / 2, 24);
        for (std::size_t line = 0; line < names.size(); ++line) {
            const int mid = band * static_cast<int>(line) + band / 2;
            p.setPen(palette().color(QPalette::WindowText));
            p.drawText(QRect(6, mid - band / 2, label, band), Qt::AlignVCenter | Qt::AlignLeft,
                       names[line]);
            p.setPen(QPen(QColor(0x10, 0x40, 0xA0), 2));
            const auto& levels = wave_.levels[line];
            for (std::size_t i = 0; i < levels.size(); ++i) {
                const int x0 = label + span * static_cast<int>(i);
                const int y = mid + (levels[i] ? -swing / 2 : swing / 2);
                p.drawLine(x0, y, x0 + span, y);
                // The vertical edge belongs to the boundary after span i, and the first test keeps
                // i + 1 inside the array. /CE of READ gets two edges, after span 0 and after span
                // 4.
                if (i + 1 < levels.size() && levels[i] != levels[i + 1])
                    p.drawLine(x0 + span, mid - swing / 2, x0 + span, mid + swing / 2);
            }
        }
    }

private:
    // A reference, not a copy: the waveform must outlive the widget, which the constant table at
    // namespace scope does.
    const Waveform& wave_;
};

}  // namespace

RadioGroup::RadioGroup(const QString& caption, const QStringList& items, int columns,
                       QWidget* parent)
    : QGroupBox(caption, parent)
{
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(6, 2, 6, 4);
    grid->setVerticalSpacing(0);
    // Rounded up; columns must be at least 1, as it is a divisor. With one column this is the item
    // count, so three items land in rows 0, 1 and 2.
    const int per_column = static_cast<int>((items.size() + columns - 1) / columns);
    for (int i = 0; i < items.size(); ++i) {
        auto* b = new QRadioButton(items[i], this);
        // The id is the item's index, which lets item_index() return checkedId() directly, with -1
        // when no button is checked.
        group_.addButton(b, i);
        buttons_.push_back(b);
        // Columns are filled across, as the radio groups of the form do.
        if (columns > 1)
            grid->addWidget(b, i / columns, i % columns);
        else
            grid->addWidget(b, i % per_column, 0);
    }
}

int RadioGroup::item_index() const { return group_.checkedId(); }

// Checking a button from code does not emit buttonClicked, so SpeichertypClick runs for the user's
// clicks but not for calls of this method. An index past the end clears the choice just as -1
// does.
void RadioGroup::set_item_index(int index)
{
    if (index >= 0 && index < static_cast<int>(buttons_.size())) {
        buttons_[static_cast<std::size_t>(index)]->setChecked(true);
        return;
    }
    // An exclusive group never lets its last checked button go by itself.
    group_.setExclusive(false);
    for (QRadioButton* b : buttons_)
        b->setChecked(false);
    // Must be switched back on, or the user could check several buttons at once.
    group_.setExclusive(true);
}

// The button stays owned by the group box; an index out of range gives nullptr.
QRadioButton* RadioGroup::button(int index) const
{
    return index >= 0 && index < static_cast<int>(buttons_.size())
               ? buttons_[static_cast<std::size_t>(index)]
               : nullptr;
}

// Keeps only a reference to host, which must outlive the dialog because MAXPINChange reports
// errors through it.
NewMemoryTypeDialog::NewMemoryTypeDialog(core::UserHost& host, QWidget* parent)
    : QDialog(parent), host_(host)
{
    setObjectName(QStringLiteral("OKBottomDlg"));
    setWindowTitle(q(core::tr("Neuer Speichertyp")));
    setProperty("helpContext", 860);
    setModal(false);
    setFixedSize(521, 349);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(6, 6, 6, 6);
    outer->setSpacing(6);
    pages_ = new QTabWidget(this);
    pages_->setObjectName(QStringLiteral("PageControl1"));
    // The page builders return widgets without a parent; addTab hands them to the tab widget,
    // which then deletes them.
    pages_->addTab(build_types_page(), q(core::tr("Typen")));
    static constexpr std::array<const char*, 5> cycles{"READ", "VERIFY", "STANDBY", "WRITE",
                                                       "VERIFY-WRITE"};
    // READ and VERIFY get the check boxes for the control positions, the other three cycles a Vpp
    // group instead.
    for (int i = 0; i < static_cast<int>(cycles.size()); ++i)
        pages_->addTab(build_signal_page(i, i < 2),
                       QString::fromLatin1(cycles[static_cast<std::size_t>(i)]));
    // Index 0 is the page of types, so the form opens on READ.
    pages_->setCurrentIndex(1);
    outer->addWidget(pages_, 1);

    auto* buttons = new QHBoxLayout;
    auto* ok = new QPushButton(q(core::tr("OK")), this);
    ok->setObjectName(QStringLiteral("OKBtn"));
    ok->setDefault(true);
    auto* cancel = new QPushButton(q(core::tr("Abbrechen")), this);
    cancel->setObjectName(QStringLiteral("CancelBtn"));
    buttons->addStretch(1);
    for (QPushButton* b : {ok, cancel}) {
        b->setMinimumWidth(82);
        buttons->addWidget(b);
    }
    outer->addLayout(buttons);
    connect(ok, &QPushButton::clicked, this, &NewMemoryTypeDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &NewMemoryTypeDialog::reject);
}

QComboBox* NewMemoryTypeDialog::combo(const char* name, const QStringList& items, QWidget* parent)
{
    auto* c = new QComboBox(parent);
    c->setObjectName(QString::fromLatin1(name));
    c->setEditable(true);
    // Typed text stays in the edit field and is not added to the list when Enter is pressed.
    c->setInsertPolicy(QComboBox::NoInsert);
    c->addItems(items);
    // Filling an empty combo box selects its first item; -1 makes the field start blank.
    c->setCurrentIndex(-1);
    c->setMaxVisibleItems(12);
    // Together with the size policy this bases the width on two characters instead of the longest
    // item, which lets the seven pin fields stand side by side.
    c->setMinimumContentsLength(2);
    c->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    return c;
}

QWidget* NewMemoryTypeDialog::build_types_page()
{
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("TabSheet1"));
    // The kind across the page, the general data beside the two voltage
    // groups, and the pin fields in one row below, where all seven fit.
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(4, 4, 4, 4);
    column->setSpacing(3);
    auto* top = new QHBoxLayout;
    top->setSpacing(6);
    auto* bottom = new QHBoxLayout;
    bottom->setSpacing(6);
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(3);
    top->addLayout(grid, 1);

    speichertyp_ = new RadioGroup(
        q(core::tr(" Speichertyp ")),
        {QStringLiteral("EPROM"), QStringLiteral("EEPROM"), q(core::tr("EEPROM-Seriel"))}, 3, page);
    speichertyp_->setObjectName(QStringLiteral("Speichertyp"));
    column->addWidget(speichertyp_);

    allg_ = new QGroupBox(q(core::tr(" Allgemeine Daten über den Speichertyp ")), page);
    allg_->setObjectName(QStringLiteral("GRPBALLG"));
    auto* allg = new QGridLayout(allg_);
    allg->setContentsMargins(6, 2, 6, 4);
    allg->setVerticalSpacing(1);
    allg->setHorizontalSpacing(6);
    allg->addWidget(new QLabel(QStringLiteral("Name"), allg_), 0, 0);
    allg->addWidget(new QLabel(q(core::tr("Speichergröße vom Speichertyp")), allg_), 1, 0, 1, 2);
    typname_ = new QLineEdit(q(core::tr("Kein Name")), allg_);
    typname_->setObjectName(QStringLiteral("Typname"));
    allg->addWidget(typname_, 0, 1);
    xbyte_ = combo("XByte", memory_sizes(), allg_);
    allg->addWidget(xbyte_, 2, 0, 1, 2);
    allg->setColumnStretch(1, 1);
    allg_->setEnabled(false);
    grid->addWidget(allg_, 0, 0, 1, 2);

    // JA is index 0 and NEIN index 1; MAXPINChange relies on this order when it sets the MEGA
    // group.
    const QStringList yes_no{q(core::tr("JA")), q(core::tr("NEIN"))};
    serial_ = new RadioGroup(q(core::tr(" Seriel - ADAPTER ")), yes_no, 2, page);
    serial_->setObjectName(QStringLiteral("RadioGroup4"));
    serial_->set_item_index(1);
    serial_->setEnabled(false);
    grid->addWidget(serial_, 1, 0);
    mega_ = new RadioGroup(QStringLiteral(" MEGA - ADAPTER "), yes_no, 2, page);
    mega_->setObjectName(QStringLiteral("GRPBMEGA"));
    mega_->set_item_index(1);
    mega_->setEnabled(false);
    grid->addWidget(mega_, 1, 1);

    // Labels above their fields, so that the narrow combo boxes fit side by side.
    auto labelled = [](QGridLayout* into, int column, QLabel* label, QComboBox* box) {
        label->setBuddy(box);
        into->addWidget(label, 0, column);
        into->addWidget(box, 1, column);
    };
    pins_ = new QGroupBox(q(core::tr(" PIN-Anzahl ")), page);
    pins_->setObjectName(QStringLiteral("GRPBPINS"));
    auto* pins = new QGridLayout(pins_);
    pins->setContentsMargins(6, 2, 6, 4);
    pins->setVerticalSpacing(1);
    // 30 is not in the list, but the field is editable and takes it.
    maxpin_ = combo("MAXPIN", numbers(4, 28, 2) << QStringLiteral("32"), pins_);
    vccpin_ = combo("VCCPIN", numbers(1, 32), pins_);
    gndpin_ = combo("GNDPIN", numbers(1, 32), pins_);
    labelled(pins, 0, new QLabel(QStringLiteral("MAX"), pins_), maxpin_);
    labelled(pins, 1, new QLabel(QStringLiteral("VCC"), pins_), vccpin_);
    labelled(pins, 2, new QLabel(QStringLiteral("GND/VSS"), pins_), gndpin_);
    pins_->setEnabled(false);
    bottom->addWidget(pins_, 3);

    control_ = new QGroupBox(q(core::tr(" Chip-Select, usw. .. ")), page);
    control_->setObjectName(QStringLiteral("GRPBCEOEPGM"));
    auto* control = new QGridLayout(control_);
    control->setContentsMargins(6, 2, 6, 4);
    control->setVerticalSpacing(1);
    nceoe_ = combo("NCEOE", pins_or_nc(), control_);
    noe_ = combo("NOE", pins_or_nc(), control_);
    nwe_ = combo("NWE", pins_or_nc(), control_);
    npgm_ = combo("NPGM", pins_or_nc(), control_);
    // Kept as a member, unlike the other labels, because it is enabled and disabled together with
    // its field.
    lwe_ = new QLabel(QStringLiteral("/WE"), control_);
    lwe_->setObjectName(QStringLiteral("LWE"));
    labelled(control, 0, new QLabel(QStringLiteral("/CS,/CE"), control_), nceoe_);
    labelled(control, 1, new QLabel(QStringLiteral("/OE"), control_), noe_);
    labelled(control, 2, lwe_, nwe_);
    labelled(control, 3, new QLabel(QStringLiteral("PGM,Vpp"), control_), npgm_);
    // Disabled on their own as well as through the group: enabling the group later does not wake a
    // child that was disabled explicitly, so /WE stays grey for an EPROM.
    nwe_->setEnabled(false);
    lwe_->setEnabled(false);
    control_->setEnabled(false);
    bottom->addWidget(control_, 4);

    vpp_ = new RadioGroup(QStringLiteral(" Vpp "), voltages(), 1, page);
    vpp_->setObjectName(QStringLiteral("GRPBPPG"));
    vpp_->setEnabled(false);
    erase_ = new RadioGroup(q(core::tr(" Löschspannung ")), voltages(), 1, page);
    erase_->setObjectName(QStringLiteral("GRPBERASE"));
    erase_->setEnabled(false);
    top->addWidget(vpp_);
    top->addWidget(erase_);
    column->addLayout(top);
    column->addLayout(bottom);
    column->addStretch(1);

    // Also fires when the button already chosen is clicked again, which empties the fields once
    // more.
    connect(&speichertyp_->group(), &QButtonGroup::buttonClicked, this,
            [this] { SpeichertypClick(); });
    // These two signals come from the user's typing and picking only. A plain text change signal
    // would also fire when SpeichertypClick empties the field, and MAXPINChange would then report
    // the empty text as an error.
    connect(maxpin_->lineEdit(), &QLineEdit::textEdited, this, [this] { MAXPINChange(); });
    connect(maxpin_, &QComboBox::activated, this, [this] { MAXPINChange(); });
    return page;
}

QWidget* NewMemoryTypeDialog::build_signal_page(int page_index, bool with_positions)
{
    auto* page = new QWidget;
    // TabSheet1 is the page of types, so the signal pages are TabSheet2 to TabSheet6.
    page->setObjectName(QStringLiteral("TabSheet%1").arg(page_index + 2));
    auto* row = new QHBoxLayout(page);
    row->setContentsMargins(8, 8, 8, 8);
    row->setSpacing(12);
    row->addWidget(new SignalPicture(waveforms[static_cast<std::size_t>(page_index)], page), 1);
    if (with_positions) {
        auto* box = new QWidget(page);
        auto* grid = new QGridLayout(box);
        grid->setContentsMargins(0, 0, 0, 0);
        auto* heading = new QLabel(q(core::tr("Steuerposition")), box);
        QFont bold = heading->font();
        bold.setBold(true);
        heading->setFont(bold);
        grid->addWidget(heading, 0, 0, 1, 6, Qt::AlignHCenter);
        // Grid column 0 holds the line names, so position 0 stands in grid column 1.
        for (int column = 0; column < 5; ++column)
            grid->addWidget(new QLabel(QString::number(column), box), 1, column + 1,
                            Qt::AlignHCenter);
        const std::array<QString, 3> lines{QStringLiteral("/CE"), QStringLiteral("/OE"),
                                           QStringLiteral("/WE")};
        for (int line = 0; line < 3; ++line) {
            grid->addWidget(new QLabel(lines[static_cast<std::size_t>(line)], box), line + 2, 0);
            for (int column = 0; column < 5; ++column) {
                auto* check = new QCheckBox(box);
                // Line first, then position: Position1_3 is /OE at position 3.
                check->setObjectName(QStringLiteral("Position%1_%2").arg(line).arg(column));
                grid->addWidget(check, line + 2, column + 1, Qt::AlignHCenter);
            }
        }
        grid->setRowStretch(5, 1);
        row->addWidget(box);
    } else {
        auto* vpp = new RadioGroup(QStringLiteral(" Vpp "), voltages(), 1, page);
        vpp->setObjectName(QStringLiteral("Vpp%1").arg(page_index + 1));
        vpp->setEnabled(false);
        auto* column = new QVBoxLayout;
        column->addWidget(vpp);
        column->addStretch(1);
        row->addLayout(column);
    }
    return page;
}

void NewMemoryTypeDialog::open_dialog()
{
    // Centred at the first opening only; later ones leave the form where the user moved it.
    if (!placed_) {
        placed_ = true;
        centre_on_screen(*this);
    }
    show();
    // show() does nothing for a form already open, perhaps behind another window; these two calls
    // bring it to the front.
    raise();
    activateWindow();
}

void NewMemoryTypeDialog::SpeichertypClick()
{
    typname_->clear();
    // Index -1 empties the edit text along with the choice.
    for (QComboBox* c : {xbyte_, nceoe_, noe_, nwe_, npgm_, maxpin_, vccpin_, gndpin_})
        c->setCurrentIndex(-1);
    // Index 1 is the parallel EEPROM; the serial one at index 2 is treated like an EPROM here,
    // without /WE and erase voltage.
    const bool eeprom = speichertyp_->item_index() == 1;
    nwe_->setEnabled(eeprom);
    lwe_->setEnabled(eeprom);
    erase_->setEnabled(eeprom);
    // Vpp is cleared for each kind, the erase voltage only when its group is being disabled, so it
    // survives a second click on EEPROM.
    vpp_->set_item_index(-1);
    if (!eeprom)
        erase_->set_item_index(-1);
    // Without a chosen kind, as after reject(), the groups keep their state.
    if (speichertyp_->item_index() >= 0)
        for (QWidget* w : std::initializer_list<QWidget*>{mega_, allg_, pins_, control_, vpp_})
            w->setEnabled(true);
}

// Derives the other pin fields from the count. For an EEPROM with 28 pins: MEGA to NEIN, VCC 28,
// GND 14, /CE 20, /OE 22, /WE 27, PGM "NC". With 32 pins MEGA goes to JA and GND to 16.
void NewMemoryTypeDialog::MAXPINChange()
{
    const QString text = maxpin_->currentText();
    const std::optional<int> count = whole_number(text);
    // Checked before anything is written, so a bad count leaves the other fields untouched.
    if (!count) {
        host_.message_box(core::BoxKind::Error,
                          core::tr("'{1}' ist kein gültiger Integerwert", {text.toStdString()}),
                          core::Buttons::Ok);
        return;
    }
    const int n = *count;
    mega_->set_item_index(n > 28 ? 0 : 1);
    // VCC takes the highest pin and GND the last one of the first row, which needs an even count;
    // with 27 both keep their text.
    if (n % 2 == 0) {
        vccpin_->setEditText(text);
        gndpin_->setEditText(QString::number(n / 2));
    }
    const bool eeprom = speichertyp_->item_index() == 1;
    for (const ControlPins& row : control_pins) {
        if (row.pins != n)
            continue;
        nceoe_->setEditText(QString::fromLatin1(row.ce));
        noe_->setEditText(QString::fromLatin1(row.oe));
        // For the other kinds /WE and PGM keep what they hold; /WE is disabled then.
        if (eeprom) {
            nwe_->setEditText(QString::fromLatin1(row.we));
            npgm_->setEditText(QString::fromLatin1(row.pgm));
        }
    }
    update();
}

// Does not call QDialog::accept(), so the accepted and finished signals are not emitted; only the
// result code tells. The entries stay for the next opening.
void NewMemoryTypeDialog::accept()
{
    hide();
    setResult(QDialog::Accepted);
}

void NewMemoryTypeDialog::reject()
{
    hide();
    setResult(QDialog::Rejected);
    // Does not trigger SpeichertypClick, which is why the typed texts survive until a kind is
    // clicked again.
    speichertyp_->set_item_index(-1);
    // The element type is spelled out because the pointers are of different classes and no common
    // type would be deduced. /WE, its label and the erase group are listed since they have a state
    // of their own, set by the kind.
    for (QWidget* w : std::initializer_list<QWidget*>{mega_, allg_, pins_, control_, vpp_, nwe_,
                                                      lwe_, erase_})
        w->setEnabled(false);
}

// QDialog::closeEvent would call reject() and so clear the kind; leaving it out keeps the choice,
// the enabled groups and the result code as they were.
void NewMemoryTypeDialog::closeEvent(QCloseEvent* event)
{
    // The title bar only hides the form, as it does every form of the program;
    // it is not "Abbrechen".
    hide();
    event->accept();
}

}  // namespace brennix::ui
