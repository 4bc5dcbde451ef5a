#pragma once

#include <QAbstractScrollArea>
#include <QFont>
#include <QImage>
#include <QString>

#include <array>
#include <cstdint>
#include <functional>

#include "buffer/HexGridModel.h"
#include "core/MemoryStream.h"
#include "ui/hexgrid/GlyphAtlas.h"
#include "ui/hexgrid/HexGridLayout.h"

class QLabel;
class QLineEdit;

namespace brennix::ui {

enum class GotoResult {
    Moved,
    AlreadyThere,  // the same address again, and the cell is still current
    OutsideImage,  // negative, or at or beyond the stream's end: nothing moved
    NoStream,
};

class CellEditor;

// The hex dump of the image: address column, 16 byte cells and the text
// column per row. It paints only the rows in view, reading them through the
// model's view cache at every paint, and writes an edited byte straight to the
// stream. Offset, byte access and range operations belong to the model.
class THexGrid : public QAbstractScrollArea {
    Q_OBJECT

public:
    explicit THexGrid(buffer::HexGridModel& model, QWidget* parent = nullptr);
    ~THexGrid() override;

    // A monospaced system font, bold, 11 pixels: the nearest to the window's Courier.
    static QFont default_font();

    // Binds the model (a null stream keeps the one already bound) and rebuilds the view.
    void SetStream(core::MemoryStream* stream);
    // Brings rows, scroll range and enabled state up to the model after it
    // changed underneath (a binding, a clear, a load) and repaints.
    void refresh();

    GotoResult GotoAddress(std::int32_t address);
    std::int32_t LastGoto() const { return last_goto_; }

    QString Hexhint = QStringLiteral("Line");
    bool ShowHexHint = false;
    // Tool tips are shown only while this is on; a thumb drag turns it off.
    bool ShowHint = false;
    bool SavedShowHint = false;

    // Called for the Escape key, in the grid and in its cell editor.
    void set_escape_handler(std::function<void()> handler) { on_escape_ = std::move(handler); }
    // The image position "Ende" and Ctrl+End go to; without one, the image's last byte.
    void set_end_position(std::function<std::int64_t()> end) { end_position_ = std::move(end); }
    // "Ende": the byte cell of that position.
    void go_to_end();

    buffer::HexGridModel& model() { return model_; }
    const HexGridLayout& layout() const { return layout_; }
    HexGridLayout::Scroll scroll() const;
    Cell current_cell() const { return current_; }
    // The selected cells: current cell and anchor span them.
    QRect selection() const;
    void set_current_cell(Cell cell, bool extend_selection = false);
    // The in-place editor while a cell is being edited, else null.
    QLineEdit* InplaceEditor() const;
    // The scroll hint's window while it is shown, else null.
    QLabel* hint_window() const;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    friend class CellEditor;

    void FontChanged();
    void place_editor();
    void update_scroll_bars();
    void ensure_visible(Cell cell);
    void centre_row(std::int32_t row);
    Cell end_cell() const;
    // After a byte typed in full: the next byte, on the next row after a row's last.
    void advance_after_typing(Cell typed);
    bool navigate(QKeyEvent* event);
    void escape();

    bool may_edit(Cell cell) const;
    void open_editor(const QString& first_key);
    // Stores the editor's text when it holds exactly two digits the user typed.
    void commit_editor();
    void close_editor(bool commit);

    void thumb_dragged(int position);
    void thumb_released();

    struct RowColours {
        const QImage* address;
        const QImage* plain;
        const QImage* highlighted;
        QRgb highlight;
    };
    void paint_row(FrameWriter& out, QRect area, std::int32_t row, HexGridLayout::Scroll scroll,
                   const RowColours& colours);

    buffer::HexGridModel& model_;
    HexGridLayout layout_;
    // The frame a paint composes before one copy to the screen, kept between
    // paints, and the finished glyph cells it is composed from.
    QImage frame_;
    GlyphAtlas glyphs_;
    Cell current_{.row = 0, .column = HexGridLayout::first_byte_column};
    Cell anchor_ = current_;
    std::int32_t last_goto_ = 0;
    CellEditor* editor_ = nullptr;
    QLabel* hint_ = nullptr;
    std::function<void()> on_escape_;
    std::function<std::int64_t()> end_position_;
};

}  // namespace brennix::ui
