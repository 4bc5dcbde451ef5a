#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "core/MemoryStream.h"
#include "core/UserHost.h"

namespace brennix::buffer {

// The grid's read cache: a window of the stream that painting fetches from.
// Once the stream has been written through the grid the window is stale and
// every lookup refills it, so the view never shows old bytes.
class ViewCache {
public:
    static constexpr std::uint16_t Capacity = 0x7FFF;

    explicit ViewCache(const core::MemoryStream& stream);

    struct Span {
        const std::uint8_t* data = nullptr;
        std::size_t count = 0;  // 0: no byte available
    };
    // Up to count bytes from stream position `position` on.
    Span Lookup(std::int64_t position, std::size_t count);

    bool Changed = false;

private:
    void refill(std::size_t position);

    const core::MemoryStream& stream_;
    std::vector<std::uint8_t> data_;
    std::size_t held_ = 0;
    std::size_t start_ = 0;
};

// Cell of the grid for an image address: row address / 16, column address % 16 + 1.
struct GridCell {
    std::int32_t row;
    std::int32_t column;
};

// The data side of the hex grid: the bound stream, the user's Offset, the
// byte access of the chip operations and the range operations with their busy
// flags. The widget that paints it sits on top and reads through view().
class HexGridModel {
public:
    static constexpr std::int32_t unbound_rows = 100;
    static constexpr int fill_words_per_pump = 64;
    static constexpr int copy_bytes_per_pump = 256;

    explicit HexGridModel(core::UserHost& host) : host_(host) {}

    // A null stream keeps the one already bound; every call makes a fresh,
    // clean view cache.
    void SetStream(core::MemoryStream* stream);
    bool bound() const { return stream_ != nullptr && stream_->exists(); }
    std::int32_t row_count() const;

    // Byte access at Offset + address; the caller keeps that inside the image.
    std::uint8_t GetByte(std::int32_t address) const;
    void SetByte(std::int32_t address, std::uint8_t value);

    bool ClearAll();
    bool FillRange(std::int32_t start, std::int32_t end, std::uint8_t value);
    bool MoveRange(std::int32_t start, std::int32_t end, std::int32_t dest);
    bool CopyRange(std::int32_t start, std::int32_t end, std::int32_t dest);

    bool fill_busy() const { return fill_busy_; }
    bool move_busy() const { return move_busy_; }
    bool copy_busy() const { return copy_busy_; }
    bool any_busy() const { return fill_busy_ || move_busy_ || copy_busy_; }

    // The view's own coordinates: stream positions from 0, without Offset.
    std::size_t stream_size() const { return bound() ? stream_->bytes.size() : 0; }
    // A byte the user typed into a cell; false (nothing stored) outside the stream.
    bool put_view_byte(std::int64_t position, std::uint8_t value);

    // The cell GotoAddress moves to; none for addresses outside the stream.
    std::optional<GridCell> goto_cell(std::int32_t address) const;

    // Null while no stream is bound.
    ViewCache* view() { return view_ ? &*view_ : nullptr; }
    bool view_stale() const { return view_ && view_->Changed; }

    std::int32_t Offset = 0;

private:
    bool transfer(std::int32_t start, std::int32_t end, std::int32_t dest, bool clear_source,
                  bool& busy);
    bool inside(std::int64_t first, std::int64_t last) const;
    void mark_stale();

    core::UserHost& host_;
    core::MemoryStream* stream_ = nullptr;
    std::optional<ViewCache> view_;
    bool fill_busy_ = false;
    bool move_busy_ = false;
    bool copy_busy_ = false;
};

}  // namespace brennix::buffer
