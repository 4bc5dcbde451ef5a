#include "ui/hexgrid/THexGrid.h"

#include <QCoreApplication>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QRegularExpressionValidator>
#include <QScrollBar>

#include <algorithm>
#include <optional>

#include "core/Hex.h"

namespace brennix::ui {

namespace {

FontMeasure measure(const QFont& font)
{
    const QFontMetrics m(font);
    return {.char_width = std::max(m.horizontalAdvance(QLatin1Char('0')),
                                   m.horizontalAdvance(QLatin1Char('W'))),
        .line_height = m.height()};
}

bool is_hex_key(const QString& text)
{
    return text.size() == 1 && text[0].unicode() < 0x80
        && core::hex_digit(static_cast<char>(text[0].unicode())) >= 0;
}

QString byte_text(std::uint8_t value)
{
    return QStringLiteral("%1").arg(value, 2, 16, QLatin1Char('0')).toUpper();
}

}  // namespace

// The two-digit editor over the current cell. Only hexadecimal digits get in,
// typed or pasted; two typed digits are a finished byte.
class CellEditor : public QLineEdit {
public:
    CellEditor(THexGrid& grid, Cell cell) : QLineEdit(grid.viewport()), grid_(grid), cell_(cell)
    {
        // Framed, so that the cell being typed into stands out from its neighbours.
        setStyleSheet(QStringLiteral("QLineEdit { border: 1px solid palette(highlight); padding: 0; }"));
        setMaxLength(2);
        setValidator(new QRegularExpressionValidator(
            QRegularExpression(QStringLiteral("[0-9A-Fa-f]{0,2}")), this));
        setFont(grid.font());
        // The second digit finishes the byte and the next one is typed on, so
        // that a run of bytes needs no other key.
        connect(this, &QLineEdit::textEdited, this, [this](const QString& text) {
            if (text.size() != 2)
                return;
            THexGrid& grid = grid_;
            const Cell typed = cell_;
            grid.close_editor(true);
            grid.advance_after_typing(typed);
        });
    }
    Cell cell() const { return cell_; }
    bool closing = false;

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        switch (event->key()) {
        case Qt::Key_Escape:
            grid_.close_editor(false);
            grid_.escape();
            return;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            grid_.close_editor(true);
            return;
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown: {
            THexGrid& grid = grid_;
            grid.close_editor(true);
            grid.navigate(event);
            return;
        }
        default: break;
        }
        const QString text = event->text();
        const bool character = !text.isEmpty() && text[0].isPrint();
        if (character && !is_hex_key(text) && !event->matches(QKeySequence::Paste)) {
            event->accept();
            return;
        }
        QLineEdit::keyPressEvent(event);
    }
    void focusOutEvent(QFocusEvent* event) override
    {
        QLineEdit::focusOutEvent(event);
        if (!closing)
            grid_.close_editor(true);
    }

private:
    THexGrid& grid_;
    Cell cell_;
};

THexGrid::THexGrid(buffer::HexGridModel& model, QWidget* parent)
    : QAbstractScrollArea(parent), model_(model), layout_(measure(default_font()))
{
    setFont(default_font());
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setFocusProxy(this);
    // paintEvent covers every pixel it is asked for: Qt need not fill the
    // background underneath first.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QScrollBar* bar = verticalScrollBar();
    bar->setTracking(true);
    connect(bar, &QScrollBar::sliderMoved, this, &THexGrid::thumb_dragged);
    connect(bar, &QScrollBar::sliderReleased, this, &THexGrid::thumb_released);
    FontChanged();
    refresh();
    // Only a binding without a stream disables the grid.
    setEnabled(true);
}

THexGrid::~THexGrid()
{
    // Gone before the grid is: an unfinished edit is dropped, and the editor's
    // loss of focus while Qt takes the children down must not call back into us.
    if (editor_ != nullptr) {
        editor_->closing = true;
        delete editor_;
    }
}

QFont THexGrid::default_font()
{
    QFont f = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    f.setStyleHint(QFont::TypeWriter);
    f.setPixelSize(11);
    f.setBold(true);
    // Fully hinted glyphs sit on whole pixels: the raster engine then skips
    // working out sub-pixel positions for every glyph of every repaint.
    f.setHintingPreference(QFont::PreferFullHinting);
    return f;
}

void THexGrid::SetStream(core::MemoryStream* stream)
{
    close_editor(false);
    model_.SetStream(stream);
    refresh();
}

void THexGrid::refresh()
{
    layout_.set_row_count(model_.row_count());
    setEnabled(model_.bound());
    const std::int32_t last_row = layout_.row_count() - 1;
    current_.row = std::min(current_.row, last_row);
    anchor_.row = std::min(anchor_.row, last_row);
    update_scroll_bars();
    viewport()->update();
}

HexGridLayout::Scroll THexGrid::scroll() const
{
    return {.top_row = verticalScrollBar()->value(), .left = horizontalScrollBar()->value()};
}

QRect THexGrid::selection() const
{
    return QRect(QPoint(std::min(current_.column, anchor_.column), std::min(current_.row, anchor_.row)),
                 QPoint(std::max(current_.column, anchor_.column), std::max(current_.row, anchor_.row)));
}

QLineEdit* THexGrid::InplaceEditor() const
{
    return editor_;
}

QLabel* THexGrid::hint_window() const
{
    return hint_ != nullptr && hint_->isVisible() ? hint_ : nullptr;
}

void THexGrid::FontChanged()
{
    layout_.set_font(measure(font()));
    if (editor_ != nullptr)
        editor_->setFont(font());
    update_scroll_bars();
    place_editor();
    viewport()->update();
}

void THexGrid::place_editor()
{
    if (editor_ != nullptr)
        editor_->setGeometry(layout_.cell_rect(editor_->cell(), scroll()));
}

void THexGrid::scrollContentsBy(int, int)
{
    place_editor();
    viewport()->update();
}

void THexGrid::update_scroll_bars()
{
    const QSize view = viewport()->size();
    QScrollBar* v = verticalScrollBar();
    v->setRange(0, layout_.thumb_maximum(view.height()));
    v->setPageStep(layout_.whole_rows(view.height()));
    v->setSingleStep(1);
    QScrollBar* h = horizontalScrollBar();
    h->setRange(0, layout_.horizontal_maximum(view.width()));
    h->setPageStep(std::max(view.width() - layout_.column_width(HexGridLayout::address_column), 1));
    h->setSingleStep(layout_.font().char_width);
}

void THexGrid::ensure_visible(Cell cell)
{
    const int height = viewport()->height();
    QScrollBar* v = verticalScrollBar();
    const int rows = layout_.whole_rows(height);
    if (cell.row < v->value())
        v->setValue(cell.row);
    else if (cell.row >= v->value() + rows)
        v->setValue(cell.row - rows + 1);

    QScrollBar* h = horizontalScrollBar();
    const int fixed = layout_.column_width(HexGridLayout::address_column);
    const int left = layout_.column_left(cell.column) - fixed;
    const int right = left + layout_.column_width(cell.column);
    const int room = viewport()->width() - fixed;
    if (left < h->value())
        h->setValue(left);
    else if (right > h->value() + room)
        h->setValue(std::min(left, right - room));
}

void THexGrid::centre_row(std::int32_t row)
{
    QScrollBar* v = verticalScrollBar();
    const int rows = layout_.whole_rows(viewport()->height());
    v->setValue(std::clamp(row - rows / 2, v->minimum(), v->maximum()));
}

Cell THexGrid::end_cell() const
{
    const auto size = static_cast<std::int64_t>(model_.stream_size());
    std::int64_t last = std::max<std::int64_t>(size - 1, 0);
    if (end_position_)
        last = std::clamp<std::int64_t>(end_position_(), 0, last);
    return {.row = static_cast<std::int32_t>(last / HexGridLayout::bytes_per_row),
            .column = static_cast<int>(last % HexGridLayout::bytes_per_row) +
                      HexGridLayout::first_byte_column};
}

void THexGrid::go_to_end() { set_current_cell(end_cell(), false); }

void THexGrid::advance_after_typing(Cell typed)
{
    Cell next = typed;
    if (++next.column > HexGridLayout::last_byte_column) {
        next.column = HexGridLayout::first_byte_column;
        ++next.row;
    }
    if (next.row < layout_.row_count() && may_edit(next))
        set_current_cell(next, false);
}

void THexGrid::set_current_cell(Cell cell, bool extend_selection)
{
    cell.row = std::clamp(cell.row, 0, layout_.row_count() - 1);
    cell.column
        = std::clamp(cell.column, HexGridLayout::first_byte_column, HexGridLayout::text_column);
    if (editor_ != nullptr && editor_->cell() != cell)
        close_editor(true);
    current_ = cell;
    if (!extend_selection)
        anchor_ = cell;
    ensure_visible(cell);
    viewport()->update();
}

GotoResult THexGrid::GotoAddress(std::int32_t address)
{
    if (!model_.bound())
        return GotoResult::NoStream;
    const auto target = model_.goto_cell(address);
    if (!target)
        return GotoResult::OutsideImage;
    const Cell cell{.row = target->row, .column = target->column};
    if (address == last_goto_ && current_ == cell)
        return GotoResult::AlreadyThere;
    last_goto_ = address;
    // No editing and no range during the move: the selection collapses onto the target.
    close_editor(true);
    set_current_cell(cell, false);
    // In the middle of the view, with what comes before and after it in sight.
    centre_row(cell.row);
    return GotoResult::Moved;
}

void THexGrid::escape()
{
    if (on_escape_)
        on_escape_();
}

bool THexGrid::may_edit(Cell cell) const
{
    return model_.bound() && model_.view() != nullptr && cell.column >= HexGridLayout::first_byte_column
        && cell.column <= HexGridLayout::last_byte_column
        && HexGridLayout::position_of(cell) < static_cast<std::int64_t>(model_.stream_size());
}

void THexGrid::open_editor(const QString& first_key)
{
    if (editor_ != nullptr || !may_edit(current_))
        return;
    anchor_ = current_;
    editor_ = new CellEditor(*this, current_);
    place_editor();
    if (first_key.isEmpty()) {
        editor_->setText(byte_text(model_.view()->Lookup(HexGridLayout::position_of(current_), 1).data[0]));
        editor_->selectAll();
    }
    editor_->show();
    editor_->setFocus(Qt::OtherFocusReason);
    if (!first_key.isEmpty()) {
        QKeyEvent key(QEvent::KeyPress, 0, Qt::NoModifier, first_key);
        QCoreApplication::sendEvent(editor_, &key);
    }
}

void THexGrid::commit_editor()
{
    if (editor_ == nullptr || !editor_->isModified())
        return;
    // One digit typed and the cell left: the byte takes it as its low digit,
    // and the cell shows so, rather than the digit vanishing unseen.
    const QString text = editor_->text();
    if (text.isEmpty() || text.size() > 2)
        return;
    bool ok = false;
    const unsigned value = text.toUInt(&ok, 16);
    model_.put_view_byte(HexGridLayout::position_of(editor_->cell()),
        static_cast<std::uint8_t>(ok ? value : 0));
}

void THexGrid::close_editor(bool commit)
{
    if (editor_ == nullptr || editor_->closing)
        return;
    editor_->closing = true;
    if (commit)
        commit_editor();
    CellEditor* gone = editor_;
    editor_ = nullptr;
    const bool had_focus = gone->hasFocus();
    gone->hide();
    gone->deleteLater();
    if (had_focus)
        setFocus(Qt::OtherFocusReason);
    viewport()->update();
}

bool THexGrid::navigate(QKeyEvent* event)
{
    const bool extend = (event->modifiers() & Qt::ShiftModifier) != 0;
    const bool ctrl = (event->modifiers() & Qt::ControlModifier) != 0;
    const int page = layout_.whole_rows(viewport()->height());
    Cell c = current_;
    switch (event->key()) {
    case Qt::Key_Left: --c.column; break;
    case Qt::Key_Right: ++c.column; break;
    case Qt::Key_Up: --c.row; break;
    case Qt::Key_Down: ++c.row; break;
    case Qt::Key_PageUp: c.row -= page; break;
    case Qt::Key_PageDown: c.row += page; break;
    case Qt::Key_Home:
        c.column = HexGridLayout::first_byte_column;
        if (ctrl)
            c.row = 0;
        break;
    case Qt::Key_End:
        c.column = HexGridLayout::text_column;
        if (ctrl)
            c = end_cell();
        break;
    default: return false;
    }
    set_current_cell(c, extend);
    return true;
}

void THexGrid::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        escape();
        return;
    }
    if (navigate(event))
        return;
    switch (event->key()) {
    case Qt::Key_F2:
    case Qt::Key_Return:
    case Qt::Key_Enter: open_editor({}); return;
    default: break;
    }
    if (is_hex_key(event->text()) && (event->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier)) == 0) {
        open_editor(event->text());
        return;
    }
    QAbstractScrollArea::keyPressEvent(event);
}

void THexGrid::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    setFocus(Qt::MouseFocusReason);
    const auto cell = layout_.cell_at(event->position().toPoint(), scroll());
    if (cell && cell->column != HexGridLayout::address_column)
        set_current_cell(*cell, (event->modifiers() & Qt::ShiftModifier) != 0);
}

void THexGrid::mouseMoveEvent(QMouseEvent* event)
{
    if ((event->buttons() & Qt::LeftButton) == 0)
        return;
    const auto cell = layout_.cell_at(event->position().toPoint(), scroll());
    if (cell && cell->column != HexGridLayout::address_column && *cell != current_)
        set_current_cell(*cell, true);
}

void THexGrid::mouseReleaseEvent(QMouseEvent* event)
{
    // The selection was made while the button was down.
    event->accept();
}

void THexGrid::mouseDoubleClickEvent(QMouseEvent* event)
{
    const auto cell = layout_.cell_at(event->position().toPoint(), scroll());
    if (event->button() == Qt::LeftButton && cell && *cell == current_)
        open_editor({});
}

bool THexGrid::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip && !ShowHint)
        return true;
    return QAbstractScrollArea::event(event);
}

bool THexGrid::viewportEvent(QEvent* event)
{
    if (event->type() == QEvent::ToolTip && !ShowHint)
        return true;
    return QAbstractScrollArea::viewportEvent(event);
}

void THexGrid::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    update_scroll_bars();
    place_editor();
}

void THexGrid::changeEvent(QEvent* event)
{
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        FontChanged();
}

void THexGrid::thumb_dragged(int position)
{
    if (!ShowHexHint)
        return;
    if (ShowHint) {
        SavedShowHint = true;
        ShowHint = false;
    }
    if (hint_ == nullptr) {
        hint_ = new QLabel(this, Qt::ToolTip);
        hint_->setTextFormat(Qt::PlainText);
        hint_->setForegroundRole(QPalette::ToolTipText);
        hint_->setBackgroundRole(QPalette::ToolTipBase);
        hint_->setAutoFillBackground(true);
        hint_->setMargin(2);
        hint_->setFrameStyle(QFrame::Box | QFrame::Plain);
    }
    const std::int32_t top = layout_.top_row_for_thumb(position, viewport()->height());
    hint_->setText(HexGridLayout::scroll_hint_text(Hexhint, top));
    hint_->setMaximumWidth(200);
    hint_->adjustSize();
    // Inside the window, left of the scroll bar and level with the thumb.
    const QScrollBar* bar = verticalScrollBar();
    const int span = std::max(bar->maximum(), 1);
    const QWidget* view = viewport();
    const int y = static_cast<int>(
        std::int64_t{std::max(view->height() - hint_->height(), 0)} * std::clamp(position, 0, span) / span);
    hint_->move(view->mapToGlobal(QPoint(std::max(view->width() - hint_->width() - 2, 0), y)));
    hint_->show();
}

void THexGrid::thumb_released()
{
    if (!ShowHexHint)
        return;
    if (hint_ != nullptr)
        hint_->hide();
    if (SavedShowHint)
        ShowHint = true;
}

void THexGrid::paintEvent(QPaintEvent* event)
{
    const QRect area = event->rect();
    const qreal ratio = viewport()->devicePixelRatioF();
    const QSize device = (QSizeF(viewport()->size()) * ratio).toSize();
    if (frame_.size() != device || frame_.devicePixelRatio() != ratio) {
        frame_ = QImage(device, QImage::Format_RGB32);
        frame_.setDevicePixelRatio(ratio);
    }
    glyphs_.set_font(font(), layout_.font().char_width, layout_.row_height(),
                     QFontMetrics(font()).ascent() + 1, ratio);

    const QPalette& pal = palette();
    const HexGridLayout::Scroll sc = scroll();
    const int fixed = layout_.column_width(HexGridLayout::address_column);
    const int height = viewport()->height();
    FrameWriter out(frame_, ratio);
    out.set_clip(area);
    out.fill(area, pal.color(QPalette::Base).rgb());
    out.fill(QRect(0, 0, fixed, height), pal.color(QPalette::Button).rgb());

    const std::int32_t first = std::max(sc.top_row + area.top() / layout_.row_height(), 0);
    const std::int32_t last = std::min<std::int32_t>(
        sc.top_row + area.bottom() / layout_.row_height(), layout_.row_count() - 1);
    std::optional<QRect> focus;
    if (model_.bound()) {
        const RowColours colours{
            .address = &glyphs_.tiles({pal.color(QPalette::ButtonText).rgb(),
                                       pal.color(QPalette::Button).rgb()}),
            .plain = &glyphs_.tiles({pal.color(QPalette::Text).rgb(), pal.color(QPalette::Base).rgb()}),
            .highlighted = &glyphs_.tiles({pal.color(QPalette::HighlightedText).rgb(),
                                           pal.color(QPalette::Highlight).rgb()}),
            .highlight = pal.color(QPalette::Highlight).rgb()};
        for (std::int32_t row = first; row <= last; ++row)
            paint_row(out, area, row, sc, colours);
        if (hasFocus() && current_.row >= first && current_.row <= last)
            focus = layout_.cell_rect(current_, sc) & QRect(fixed, 0, viewport()->width() - fixed, height);
    }

    QPainter painter(viewport());
    painter.drawImage(QRectF(area), frame_,
                      QRectF(QPointF(area.topLeft()) * ratio, QSizeF(area.size()) * ratio));
    if (focus && !focus->isEmpty()) {
        painter.setPen(QPen(pal.color(QPalette::Text), 1, Qt::DotLine));
        painter.drawRect(focus->adjusted(0, 0, -1, -1));
    }
    painter.setPen(pal.color(QPalette::Dark));
    painter.drawLine(fixed - 1, 0, fixed - 1, height);
}

void THexGrid::paint_row(FrameWriter& out, QRect area, std::int32_t row, HexGridLayout::Scroll sc,
                         const RowColours& colours)
{
    const int fixed = layout_.column_width(HexGridLayout::address_column);
    const int char_width = layout_.font().char_width;
    const int tile_width = glyphs_.tile_width();
    const int tile_height = glyphs_.tile_height();
    // Upper-case hex digits, most significant first, as address_text and
    // byte_text write them, without formatting a string for every cell.
    const auto put_hex = [&](const QImage& tiles, QPoint at, std::uint32_t value, int digits) {
        for (int i = 0; i < digits; ++i) {
            const std::uint32_t nibble = (value >> (4 * (digits - 1 - i))) & 0xF;
            out.glyph(tiles, tile_width, tile_height,
                      static_cast<std::uint8_t>("0123456789ABCDEF"[nibble]),
                      QPoint(at.x() + i * char_width, at.y()));
        }
    };

    const QRect address = layout_.cell_rect({row, HexGridLayout::address_column}, sc);
    out.set_clip(address & area);
    put_hex(*colours.address, QPoint(address.left() + HexGridLayout::address_indent, address.top()),
            static_cast<std::uint32_t>(std::int64_t{row} * HexGridLayout::bytes_per_row), 8);

    // One lookup for the whole row: bytes and text come from the same refill.
    const auto span = model_.view()->Lookup(std::int64_t{row} * HexGridLayout::bytes_per_row,
                                            HexGridLayout::bytes_per_row);
    const QRect selected = selection();
    const QRect scrolling(fixed, address.top(), viewport()->width() - fixed, address.height());
    out.set_clip(scrolling & area);
    for (int c = HexGridLayout::first_byte_column; c <= HexGridLayout::text_column; ++c) {
        const QRect r = layout_.cell_rect({row, c}, sc);
        if (!r.intersects(scrolling))
            continue;
        const bool is_selected = selected.contains(c, row);
        if (is_selected)
            out.fill(r, colours.highlight);
        const QImage& tiles = is_selected ? *colours.highlighted : *colours.plain;
        if (c <= HexGridLayout::last_byte_column) {
            const auto i = static_cast<std::size_t>(c - 1);
            if (i < span.count)
                put_hex(tiles, r.topLeft(), span.data[i], 2);
        } else {
            // Every byte as the font's own glyph for that Latin-1 code, control
            // codes included: nothing is replaced by a stand-in character.
            for (std::size_t i = 0; i < span.count; ++i)
                out.glyph(tiles, tile_width, tile_height, span.data[i],
                          QPoint(r.left() + static_cast<int>(i) * char_width, r.top()));
        }
    }
}

}  // namespace brennix::ui
