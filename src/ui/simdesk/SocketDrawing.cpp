/*
 * Draws the socket with its legs, pin numbers, notes and names, and works out the sizes for it.
 * measure() derives the smallest layout from the fonts and notes and caches it in measured_;
 * fitted() stretches its rows to the widget's present height. Painting and pin_rect both start
 * from fitted(), so the reported leg position matches the drawn one. Setters that change only the
 * look call update(), whereas a change of needed size goes through remeasure(), which drops the
 * cache and informs the layout.
 */
#include "ui/simdesk/SocketDrawing.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

#include "core/Translate.h"
#include "ui/QtText.h"
#include "ui/simdesk/BoardTexts.h"

namespace brennix::ui {

namespace {

const QColor body_colour(0x3A, 0x3F, 0x46);
const QColor body_edge(0x1E, 0x21, 0x25);
const QColor leg_colour(0xA8, 0xA8, 0xA0);
const QColor note_colour(0xE8, 0xE8, 0xE8);
const QColor number_colour(0xB8, 0xBC, 0xC2);

// How a pin is drawn for its mark: its leg, the box behind its name, the
// colour of its number and note inside the body.
struct PinLook {
    QColor leg;
    QColor leg_edge;
    QColor name_fill;  // invalid: no box
    QColor name_edge;
    QColor text;
    bool bold;
};

// An invalid name_fill is what tells paintEvent to draw no box. The return after the switch covers
// a value outside the enum.
PinLook look_of(SocketDrawing::Mark mark)
{
    switch (mark) {
    case SocketDrawing::Mark::none:
        return {leg_colour, leg_colour.darker(140), QColor(), QColor(), number_colour, false};
    case SocketDrawing::Mark::measure:
        return {QColor(0xC0, 0x30, 0x10), QColor(0xC0, 0x30, 0x10), QColor(0xFF, 0xD8, 0x4D),
                QColor(0xC0, 0x30, 0x10), QColor(0xFF, 0xD8, 0x4D), true};
    case SocketDrawing::Mark::reference:
        return {QColor(0x20, 0x50, 0xA0), QColor(0x20, 0x50, 0xA0), QColor(0xCC, 0xE0, 0xFF),
                QColor(0x20, 0x50, 0xA0), QColor(0x9C, 0xC4, 0xFF), true};
    }
    return look_of(SocketDrawing::Mark::none);
}

constexpr int rows = SocketDrawing::pin_count / 2;
constexpr int margin = 2;
// The highest level the board makes, in the language's figures.
QString widest_level() { return SocketDrawing::volts_note(25.0); }

}  // namespace

SocketDrawing::SocketDrawing(QWidget* parent) : QWidget(parent)
{
    marks_.fill(Mark::none);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

void SocketDrawing::set_note(int pin, const QString& note)
{
    // Setting the same note again costs no repaint, which matters when levels are refreshed often.
    // Pins index the arrays directly, so slot 0 stays unused.
    if (!valid(pin) || notes_[static_cast<std::size_t>(pin)] == note)
        return;
    notes_[static_cast<std::size_t>(pin)] = note;
    // The drawing keeps room for the widest level the board makes: only a
    // wider note changes its size, not every new level during an operation.
    if (note_width(note) > measure().note_width)
        remeasure();
    update();
}

QString SocketDrawing::note(int pin) const
{
    return valid(pin) ? notes_[static_cast<std::size_t>(pin)] : QString();
}

void SocketDrawing::clear_notes()
{
    for (auto& n : notes_)
        n.clear();
    // Only a note wider than the standard level can have widened the drawing; otherwise the size
    // is already right and a repaint is enough.
    if (measure().note_width > note_width(widest_level()))
        remeasure();
    update();
}

void SocketDrawing::set_mark(int pin, Mark mark)
{
    if (!valid(pin) || marks_[static_cast<std::size_t>(pin)] == mark)
        return;
    marks_[static_cast<std::size_t>(pin)] = mark;
    update();
}

SocketDrawing::Mark SocketDrawing::mark(int pin) const
{
    return valid(pin) ? marks_[static_cast<std::size_t>(pin)] : Mark::none;
}

void SocketDrawing::clear_marks()
{
    marks_.fill(Mark::none);
    update();
}

QString SocketDrawing::pin_name(int pin)
{
    if (!valid(pin))
        return {};
    const std::string_view name = ops::socket_pin_names[static_cast<std::size_t>(pin)];
    return QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
}

QString SocketDrawing::volts_note(double volts)
{
    // The number is split at one decimal so that the translated pattern supplies the separator:
    // 12.5 becomes 12 and 5, then "12,5 V" in German.
    const auto [whole, fraction] = decimal_parts(volts, 1);
    return q(core::tr("{1},{2} V", {whole, fraction}));
}

QFont SocketDrawing::name_font() const { return font(); }

QFont SocketDrawing::small_font() const
{
    QFont f = font();
    // Qt reports a pixel size of -1 for a font set in points, so the size is scaled in the unit
    // the font uses. 15 pixels become 12, while 8 would give 6 and is held at 7.
    if (f.pixelSize() > 0)
        f.setPixelSize(std::max(7, f.pixelSize() * 4 / 5));
    else
        f.setPointSizeF(std::max(6.0, f.pointSizeF() * 4 / 5));
    return f;
}

int SocketDrawing::note_width(const QString& note) const
{
    // Measured in bold because a marked pin's note is drawn bold; the room then suffices with or
    // without a mark.
    QFont bold = small_font();
    bold.setBold(true);
    return QFontMetrics(bold).horizontalAdvance(note);
}

void SocketDrawing::remeasure()
{
    measured_.reset();
    // Makes the parent layout ask for sizeHint() again, which fills the cache anew.
    updateGeometry();
}

SocketDrawing::Geometry SocketDrawing::measure() const
{
    if (measured_)
        return *measured_;
    const QFontMetrics names(name_font());
    Geometry g{};
    g.pitch = std::max(names.height() + 4, 16);
    for (int pin = 1; pin <= pin_count; ++pin)
        g.name_width = std::max(g.name_width, names.horizontalAdvance(pin_name(pin)));
    // Two pixels of padding on either side of the name, taken off again when the name is drawn.
    g.name_width += 4;
    QFont bold = small_font();
    bold.setBold(true);
    const QFontMetrics bold_metrics(bold);
    g.number_width = bold_metrics.horizontalAdvance(QStringLiteral("28"));
    // Room for the widest level the board makes, whether a note is set or not,
    // so that the drawing keeps its size from one step to the next.
    g.note_width = bold_metrics.horizontalAdvance(widest_level());
    for (const QString& n : notes_)
        g.note_width = std::max(g.note_width, bold_metrics.horizontalAdvance(n));
    g.leg = std::max(6, g.pitch * 2 / 5);
    g.gap = 2;
    // Each half holds, from the edge inwards, 2 pixels, the number, 2, the note and 2. With a
    // number of 12 and a note of 40 pixels that is 58 per half and 118 in all. paintEvent places
    // its texts by the same gaps, so both must change together.
    g.body_width = 2 * (2 + g.number_width + 2 + g.note_width + 2) + 2;
    // Half a pitch more than the rows need, which row_centre shares between top and bottom. A
    // pitch of 16 gives 14 * 16 + 8 = 232.
    g.body_height = rows * g.pitch + g.pitch / 2;
    g.width = 2 * (margin + g.name_width + g.gap + g.leg) + g.body_width;
    g.height = g.body_height + 2 * margin;
    measured_ = g;
    return g;
}

SocketDrawing::Geometry SocketDrawing::fitted() const
{
    // Taller than needed, the rows spread out to the height the widget has,
    // up to twice the text's height.
    Geometry g = measure();
    // Solves the body height, 14.5 pitches, for the pitch without fractions. A height of 400
    // leaves 396, and 396 * 2 / 29 gives 27; with a measured pitch of 16 the clamp allows 16 to
    // 32, so 27 stands. Widths and leg length stay as measured.
    const int room = (height() - 2 * margin) * 2 / (2 * rows + 1);
    g.pitch = std::clamp(room, g.pitch, g.pitch * 2);
    g.body_height = rows * g.pitch + g.pitch / 2;
    return g;
}

QSize SocketDrawing::sizeHint() const
{
    const Geometry g = measure();
    return {g.width, g.height};
}

QSize SocketDrawing::minimumSizeHint() const { return sizeHint(); }

QRect SocketDrawing::body_rect(const Geometry& g) const
{
    const int x = (width() - g.body_width) / 2;
    // In a widget too short for the body, the top with the notch stays visible and the bottom is
    // cut.
    const int y = std::max(margin, (height() - g.body_height) / 2);
    return {x, y, g.body_width, g.body_height};
}

int SocketDrawing::row_centre(const Geometry& g, int row) const
{
    // The quarter pitch centres the rows in the body. At a pitch of 16, row 0 lies 12 pixels below
    // the top and row 13 at 220, 12 above the bottom of 232.
    return body_rect(g).top() + g.pitch / 2 + row * g.pitch + g.pitch / 4;
}

QRect SocketDrawing::pin_rect(int pin) const
{
    if (!valid(pin))
        return {};
    const Geometry g = fitted();
    return leg_rect(g, body_rect(g), pin);
}

QRect SocketDrawing::leg_rect(const Geometry& g, const QRect& body, int pin) const
{
    // Rows count from the top on both sides: pin 1 and pin 28 share row 0, pins 14 and 15 share
    // row 13.
    const int y = row_centre(g, row_of(pin));
    const int h = std::max(4, g.pitch / 3);
    // QRect::right() is the last column inside the rectangle, so the right leg starts one further.
    const int x = left_side(pin) ? body.left() - g.leg : body.right() + 1;
    return {x, y - h / 2, g.leg, h};
}

void SocketDrawing::changeEvent(QEvent* event)
{
    // The cached sizes come from the old font and would no longer fit the text.
    if (event->type() == QEvent::FontChange)
        remeasure();
    QWidget::changeEvent(event);
}

void SocketDrawing::paintEvent(QPaintEvent*)
{
    const Geometry g = fitted();
    const QRect body = body_rect(g);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);

    // Legs first, so that the body covers their inner ends.
    for (int pin = 1; pin <= pin_count; ++pin) {
        // Measured once for all legs: a repaint during an operation's
        // refresh must not measure every pin name again for each leg.
        const QRect leg = leg_rect(g, body, pin);
        const PinLook look = look_of(mark(pin));
        p.setPen(QPen(look.leg_edge, 1));
        p.setBrush(look.leg);
        // The leg is drawn 3 pixels further in than pin_rect reports, so no gap shows at the
        // body's edge.
        const QRect reach = left_side(pin) ? leg.adjusted(0, 0, 3, 0) : leg.adjusted(-3, 0, 0, 0);
        p.drawRect(reach);
    }

    QPainterPath outline;
    // Half a pixel inwards puts the one-pixel outline on pixel centres, which keeps it sharp under
    // antialiasing.
    outline.addRoundedRect(QRectF(body).adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
    const qreal notch = g.pitch * 0.45;
    QPainterPath cut;
    // The circle is centred on the top edge, so subtracting it cuts a half-round notch.
    cut.addEllipse(QPointF(body.center().x() + 0.5, body.top()), notch, notch);
    p.setPen(QPen(body_edge, 1));
    p.setBrush(body_colour);
    p.drawPath(outline.subtracted(cut));

    const QFont names = name_font();
    const QFont small = small_font();
    QFont bold = small;
    bold.setBold(true);
    for (int pin = 1; pin <= pin_count; ++pin) {
        const bool left = left_side(pin);
        const PinLook look = look_of(mark(pin));
        const int y = row_centre(g, row_of(pin));
        const QRect row(0, y - g.pitch / 2, width(), g.pitch);

        // The pin number at the body's edge, where the contact is.
        p.setFont(look.bold ? bold : small);
        p.setPen(look.text);
        // The number column was measured in bold, so the note beside it keeps its place when a
        // mark changes the font.
        const int number_x = left ? body.left() + 2 : body.right() - 1 - g.number_width;
        p.drawText(QRect(number_x, row.top(), g.number_width, row.height()),
                   Qt::AlignVCenter | (left ? Qt::AlignLeft : Qt::AlignRight),
                   QString::number(pin));

        if (const QString n = note(pin); !n.isEmpty()) {
            p.setFont(look.bold ? bold : small);
            p.setPen(look.bold ? look.text : note_colour);
            const int note_x = left ? number_x + g.number_width + 2
                                    : number_x - 2 - g.note_width;
            p.drawText(QRect(note_x, row.top(), g.note_width, row.height()),
                       Qt::AlignVCenter | (left ? Qt::AlignLeft : Qt::AlignRight), n);
        }

        // Names stand outside the legs and are aligned towards them, so a short name stays next to
        // its pin.
        const int name_x = left ? body.left() - g.leg - g.gap - g.name_width
                                : body.right() + 1 + g.leg + g.gap;
        // One pixel less above and below keeps the boxes of neighbouring marked pins apart.
        const QRect name_box(name_x, row.top() + 1, g.name_width, row.height() - 2);
        if (look.name_fill.isValid()) {
            p.setPen(QPen(look.name_edge, 1));
            p.setBrush(look.name_fill);
            p.drawRoundedRect(QRectF(name_box).adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
        }
        p.setFont(names);
        // The box colours are light whatever the desktop's theme, so the text on them is black;
        // without a box the name follows the palette.
        p.setPen(look.name_fill.isValid() ? QColor(Qt::black)
                                          : palette().color(QPalette::WindowText));
        p.drawText(name_box.adjusted(2, 0, -2, 0),
                   Qt::AlignVCenter | (left ? Qt::AlignRight : Qt::AlignLeft), pin_name(pin));
    }
}

}  // namespace brennix::ui
