#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QRect>

#include <cstdint>
#include <deque>

namespace brennix::ui {

// Every Latin-1 code of one monospaced font as a finished cell of pixels, one
// set per pair of text and background colour. The grid copies these into its
// frame instead of asking the raster engine to lay out and blend glyphs at
// every repaint: a full view is some 2,500 glyphs.
class GlyphAtlas {
public:
    struct Colours {
        QRgb text;
        QRgb background;
        friend bool operator==(const Colours&, const Colours&) = default;
    };

    // Tiles of width x height logical pixels, the glyph's baseline at
    // baseline; device pixels follow the ratio. Drops tiles made for another font.
    void set_font(const QFont& font, int width, int height, int baseline, qreal device_ratio);

    // The tiles of one colour pair, made at the first use.
    const QImage& tiles(Colours colours);

    int tile_width() const { return device_width_; }
    int tile_height() const { return device_height_; }

private:
    struct Set {
        Colours colours;
        QImage image;  // 256 tiles side by side, each in a slot twice as wide
    };
    QImage render(Colours colours) const;

    QFont font_;
    int width_ = 0;
    int height_ = 0;
    int baseline_ = 0;
    qreal ratio_ = 1.0;
    int device_width_ = 0;
    int device_height_ = 0;
    // A deque: references handed out stay valid while later sets are added.
    std::deque<Set> sets_;
};

// Writes into a frame of device pixels with logical coordinates, every write
// clipped to the frame and to one clip rectangle.
class FrameWriter {
public:
    FrameWriter(QImage& frame, qreal device_ratio)
        : frame_(frame), bits_(frame.bits()), stride_(frame.bytesPerLine()), ratio_(device_ratio)
    {
    }

    void set_clip(QRect logical);
    void fill(QRect logical, QRgb colour);
    // One tile of the set (a code's cell) with its top left corner at a logical point.
    void glyph(const QImage& tiles, int tile_width, int tile_height, std::uint8_t code, QPoint at);

private:
    QRect device(QRect logical) const;

    QImage& frame_;
    // Taken once: every write of a paint goes to the same pixels.
    uchar* bits_;
    qsizetype stride_;
    qreal ratio_;
    QRect clip_;
};

}  // namespace brennix::ui
