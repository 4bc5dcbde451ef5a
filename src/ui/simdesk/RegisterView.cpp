/*
 * Paints the burner's LED and the state of the three shift registers, the address counter and the
 * data lines. A setter compares the new state with the one shown and asks for a repaint only on a
 * difference; the paint events then draw from the stored state. In the register view, set_levels,
 * sizeHint and paintEvent share one geometry, three rows of row_height and two lines of text
 * below, and have to change together. Its fixed captions are laid out at construction and again
 * when the font changes, not while painting.
 */
#include "ui/simdesk/RegisterView.h"

#include <QEvent>
#include <QFontMetrics>
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <array>
#include <string_view>

#include "core/Hex.h"
#include "core/Translate.h"
#include "ui/QtText.h"

namespace brennix::ui {

namespace {

// Register outputs Q1 to Q8 and the line each one drives.
struct RegisterRow {
    std::string_view name;
    std::string_view role;
    std::array<std::string_view, 8> lines;  // bit 0 (Q1) first
};

// The order of the rows is a contract: the arrays in set_levels and paintEvent list ic2, ic4 and
// ic5 in the same order, and a row moved only here would show another register's value. The
// captions are translated where they are laid out or measured, not here.
constexpr std::array<RegisterRow, 3> register_rows{{
    {.name = "IC2", .role = core::tr_mark("Daten"),
     .lines = {"D0", "D1", "D2", "D3", "D4", "D5", "D6", "D7"}},
    {.name = "IC4", .role = core::tr_mark("Steuerung hoch"),
     .lines = {"/CE", "/OE", "Vpp→22", "A10", "A11", "A12", "/A13", "A14"}},
    {.name = "IC5", .role = core::tr_mark("Steuerung tief"),
     .lines = {"A15", "LED", "15V", "Vpp→23", "Vpp→1", core::tr_mark("12,5V"), "21V", "25V"}},
}};

const QColor bit_on(0x2E, 0x9E, 0x3E);
const QColor bit_off(0xE4, 0xE6, 0xE8);

}  // namespace

LedLamp::LedLamp(QWidget* parent) : QWidget(parent)
{
    setFixedSize(sizeHint());
    setToolTip(q(core::tr("Leuchtdiode des Brenners")));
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
    // Two pixels free on each side keep the 1.5 wide outline inside the widget: 22 pixels leave a
    // circle of 18.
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
    // The height follows from the fixed number of rows, so a layout may change the width but not
    // the height.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setAutoFillBackground(true);
    prepare_texts();
}

namespace {

// Step from one bit cell to the next in pixels. The box itself is drawn 3 narrower, which leaves
// the gap between cells.
constexpr int register_cell = 46;

// As wide as the widest of the roles, which are drawn in a smaller font.
int register_label_width(const QFontMetrics& fm)
{
    // Measured on the translated roles, so the column's width depends on the language as well as
    // on the font.
    int widest = 0;
    for (const RegisterRow& row : register_rows)
        widest = std::max(widest, fm.horizontalAdvance(q(core::tr(row.role))));
    return widest + 12;
}

}  // namespace

void RegisterView::prepare_texts()
{
    // Starts from the widget's own font each time, so that repeated font changes do not shrink the
    // captions further and further.
    small_ = font();
    small_.setPointSizeF(font().pointSizeF() * 0.85);
    for (std::size_t r = 0; r < register_rows.size(); ++r) {
        role_texts_[r] = QStaticText(q(core::tr(register_rows[r].role)));
        role_texts_[r].setTextFormat(Qt::PlainText);
        // Laid out for the font it is drawn with: paintEvent has to set small_ before drawing, or
        // Qt would lay the text out again there.
        role_texts_[r].prepare(QTransform(), small_);
        for (std::size_t bit = 0; bit < 8; ++bit) {
            // Two slots for each bit, the output's name at 2 * bit and its line at 2 * bit + 1:
            // bit 3 (Q4) has 6 and 7. paintEvent reads them by the same rule.
            QStaticText& name = cell_texts_[r][2 * bit];
            QStaticText& line = cell_texts_[r][2 * bit + 1];
            name = QStaticText(QStringLiteral("Q%1").arg(bit + 1));
            line = QStaticText(q(core::tr(register_rows[r].lines[bit])));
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
        // Captions and size both depend on the font: without the second call the layout would keep
        // the old height and could cut off the lower lines.
        prepare_texts();
        updateGeometry();
    }
    QWidget::changeEvent(event);
}

// Room for two lines of text and 6 pixels of margin: a font 16 high gives rows of 38.
int RegisterView::row_height() const { return QFontMetrics(font()).height() * 2 + 6; }

void RegisterView::set_levels(const Levels& levels)
{
    if (levels == levels_)
        return;
    // Only what changed is painted again: during a read that is the high
    // address register and the counter line.
    const int rh = row_height();
    // Compared while levels_ still holds the old values. Each index is also the row's place in the
    // drawing, so a change in ic4 alone repaints the strip from rh to 2 * rh.
    const std::array<bool, 3> changed{levels.ic2 != levels_.ic2, levels.ic4 != levels_.ic4,
                                      levels.ic5 != levels_.ic5};
    for (std::size_t r = 0; r < changed.size(); ++r)
        if (changed[r])
            update(0, static_cast<int>(r) * rh, width(), rh);
    if (levels.counter != levels_.counter || levels.data_lines != levels_.data_lines ||
        levels.drive != levels_.drive)
        update(0, 3 * rh, width(), height() - 3 * rh);
    // Stored after the comparisons, and still in time for the drawing: update() only queues a
    // paint event, which runs later and finds the new levels.
    levels_ = levels;
}

QSize RegisterView::sizeHint() const
{
    const QFontMetrics fm(font());
    // A label column of 80 pixels gives 80 + 8 * 46 = 448. The 8 spare pixels of height cover the
    // 4 that paintEvent leaves above the text lines.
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
    // Draws with the painter's current font and pen, so both have to be set before the call. The
    // caption sits 2 pixels from the box's upper or lower edge.
    const auto centred = [&](const QStaticText& t, const QRect& box, bool top) {
        const QSizeF size = t.size();
        const double x = box.center().x() - size.width() / 2 + 1;
        const double y = top ? box.top() + 2 : box.bottom() - 2 - size.height();
        p.drawStaticText(QPointF(x, y), t);
    };
    for (std::size_t r = 0; r < register_rows.size(); ++r) {
        const int y = static_cast<int>(r) * rh;
        // Rows outside the area to be painted are skipped, which is what makes the strips asked
        // for in set_levels pay off.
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
            // Bit 7 lands right beside the label and bit 0 seven steps further, 322 pixels to the
            // right. A value of 0x81 lights the first and the last box.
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
    // The rows leave the small font and the last cell's pen behind in the painter.
    p.setFont(font());
    p.setPen(text);
    const int y = 3 * rh + 4;
    // The mask keeps the counter's low ten bits, those that reach A0 to A9: a counter of 0x412
    // stands for address bits 0x012.
    p.drawText(QRect(0, y, width(), fm.height() + 4), Qt::AlignVCenter | Qt::AlignLeft,
               q(core::tr("Adresszähler: {1}   (A0-A9 = {2})",
                          {core::hex_text(levels_.counter, 3), core::hex_text(levels_.counter & 0x3FFu, 3)})));
    p.drawText(QRect(0, y + fm.height() + 4, width(), fm.height() + 4),
               Qt::AlignVCenter | Qt::AlignLeft,
               q(core::tr("Datenleitungen D0-D7: {1}   {2}",
                          {core::hex_text(levels_.data_lines, 2),
                           levels_.drive ? core::tr("(IC2 treibt)") : core::tr("(IC2 hochohmig)")})));
}

}  // namespace brennix::ui
