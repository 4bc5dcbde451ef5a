/*
 * Renders the 256 one-byte codes of a font once per colour pair into a one-row strip, then copies
 * single cells out of it straight into a frame's pixels. The cache holds the strips for the font
 * and geometry last set, and a strip is rendered when its colour pair is first asked for. The
 * writer takes a strip with its tile size and turns logical positions into device pixels. Its clip
 * starts empty, so nothing is drawn until a clip is set. Pixels are handled as 32-bit values
 * throughout, so the frame must use such a format.
 */
#include "ui/hexgrid/GlyphAtlas.h"

#include <QGlyphRun>
#include <QPainter>
#include <QRawFont>
#include <QString>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace brennix::ui {

namespace {

constexpr int codes = 256;
constexpr int slot = 2;  // a tile's slot in tiles: room for a glyph that overhangs its cell

int to_device(int logical, qreal ratio)
{
    return ratio == 1.0 ? logical : static_cast<int>(std::lround(logical * ratio));
}

}  // namespace

void GlyphAtlas::set_font(const QFont& font, int width, int height, int baseline, qreal device_ratio)
{
    if (font == font_ && width == width_ && height == height_ && baseline == baseline_
        && device_ratio == ratio_ && !sets_.empty())
        return;
    font_ = font;
    width_ = width;
    height_ = height;
    baseline_ = baseline;
    ratio_ = device_ratio;
    // Rounded up so that a tile covers its cell wherever the cell's edge rounds to: 9 logical
    // pixels at ratio 1.25 are 11.25, so the tile is 12 wide while cells start 11 or 12 apart.
    device_width_ = std::max(1, static_cast<int>(std::ceil(width * device_ratio)));
    device_height_ = std::max(1, static_cast<int>(std::ceil(height * device_ratio)));
    // Ends the life of every reference that tiles() has returned.
    sets_.clear();
}

const QImage& GlyphAtlas::tiles(Colours colours)
{
    for (const Set& set : sets_)
        if (set.colours == colours)
            return set.image;
    // A palette switches between a handful of colour groups; a set per pair
    // seen keeps switching focus from rebuilding them.
    sets_.push_back({colours, render(colours)});
    return sets_.back().image;
}

QImage GlyphAtlas::render(Colours colours) const
{
    QImage image(codes * slot * device_width_, device_height_, QImage::Format_RGB32);
    image.setDevicePixelRatio(ratio_);
    image.fill(colours.background);

    const QRawFont raw = QRawFont::fromFont(font_);
    // Code by code, so that control codes get the font's own glyph for that
    // code too, where text layout would drop or replace them.
    QString all(codes, QChar());
    for (int i = 0; i < codes; ++i)
        all[i] = QChar(static_cast<char16_t>(i));
    const QList<quint32> glyphs = raw.glyphIndexesForString(all);
    QList<QPointF> positions;
    positions.reserve(glyphs.size());
    // The painter works in logical units here, so the slot is divided by the ratio to start on a
    // whole device pixel: 24 / 1.25 = 19.2.
    const qreal pitch = static_cast<qreal>(slot * device_width_) / ratio_;
    for (qsizetype i = 0; i < glyphs.size(); ++i)
        positions.append(QPointF(static_cast<qreal>(i) * pitch, baseline_));

    QGlyphRun run;
    run.setRawFont(raw);
    run.setGlyphIndexes(glyphs);
    run.setPositions(positions);
    QPainter painter(&image);
    painter.setPen(QColor::fromRgb(colours.text));
    painter.drawGlyphRun(QPointF(0, 0), run);
    return image;
}

void FrameWriter::set_clip(QRect logical)
{
    clip_ = device(logical) & frame_.rect();
}

QRect FrameWriter::device(QRect logical) const
{
    const int left = to_device(logical.left(), ratio_);
    const int top = to_device(logical.top(), ratio_);
    // The far edge is rounded itself, not the width, so neighbours meet without gap or overlap: at
    // 1.25, 0 to 9 fills pixels 0 to 10 and 9 to 18 starts at 11.
    return {QPoint(left, top), QPoint(to_device(logical.left() + logical.width(), ratio_) - 1,
                                      to_device(logical.top() + logical.height(), ratio_) - 1)};
}

void FrameWriter::fill(QRect logical, QRgb colour)
{
    const QRect r = device(logical) & clip_;
    if (r.isEmpty())
        return;
    for (int y = r.top(); y <= r.bottom(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(bits_ + y * stride_);
        std::fill(line + r.left(), line + r.right() + 1, colour);
    }
}

void FrameWriter::glyph(const QImage& tiles, int tile_width, int tile_height, std::uint8_t code,
                        QPoint at)
{
    const QRect target(QPoint(to_device(at.x(), ratio_), to_device(at.y(), ratio_)),
                       QSize(tile_width, tile_height));
    const QRect r = target & clip_;
    if (r.isEmpty())
        return;
    const qsizetype tile_stride = tiles.bytesPerLine();
    // Skips the clipped rows and columns; with 12-pixel tiles code 65 starts at pixel 65 * 24 =
    // 1560. What overhangs into the slot's second half is not copied.
    const uchar* from = tiles.constBits() + (r.top() - target.top()) * tile_stride
        + (code * slot * tile_width + (r.left() - target.left())) * qsizetype{sizeof(QRgb)};
    uchar* to = bits_ + r.top() * stride_ + r.left() * qsizetype{sizeof(QRgb)};
    const auto bytes = static_cast<std::size_t>(r.width()) * sizeof(QRgb);
    for (int y = r.top(); y <= r.bottom(); ++y, from += tile_stride, to += stride_)
        std::memcpy(to, from, bytes);
}

}  // namespace brennix::ui
