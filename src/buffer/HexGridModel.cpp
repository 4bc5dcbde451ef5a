#include "buffer/HexGridModel.h"

#include <algorithm>
#include <cstring>

namespace brennix::buffer {

ViewCache::ViewCache(const core::MemoryStream& stream) : stream_(stream), data_(Capacity)
{
    refill(0);
}

void ViewCache::refill(std::size_t position)
{
    const std::size_t size = stream_.bytes.size();
    held_ = position < size ? std::min<std::size_t>(Capacity, size - position) : 0;
    std::copy_n(stream_.bytes.begin() + static_cast<std::ptrdiff_t>(std::min(position, size)),
        held_, data_.begin());
    start_ = position;
}

ViewCache::Span ViewCache::Lookup(std::int64_t position, std::size_t count)
{
    const auto size = static_cast<std::int64_t>(stream_.bytes.size());
    if (count > Capacity / 2 || position < 0 || position >= size)
        return {};
    const auto pos = static_cast<std::size_t>(position);
    if (Changed || pos < start_ || pos + count > start_ + held_) {
        refill(pos);
        return {data_.data(), std::min(count, held_)};
    }
    return {data_.data() + (pos - start_), count};
}

void HexGridModel::SetStream(core::MemoryStream* stream)
{
    if (stream != nullptr)
        stream_ = stream;
    view_.reset();
    if (stream_ != nullptr) {
        view_.emplace(*stream_);
        host_.repaint_image();
    }
}

std::int32_t HexGridModel::row_count() const
{
    if (!bound())
        return unbound_rows;
    return static_cast<std::int32_t>((stream_->bytes.size() + 15) / 16);
}

bool HexGridModel::inside(std::int64_t first, std::int64_t last) const
{
    return first >= 0 && last >= first && last < static_cast<std::int64_t>(stream_->bytes.size());
}

std::uint8_t HexGridModel::GetByte(std::int32_t address) const
{
    const std::int64_t a = std::int64_t{Offset} + address;
    if (!bound() || !inside(a, a))
        return 0;
    return stream_->bytes[static_cast<std::size_t>(a)];
}

void HexGridModel::SetByte(std::int32_t address, std::uint8_t value)
{
    const std::int64_t a = std::int64_t{Offset} + address;
    if (!bound() || !inside(a, a))
        return;
    // Every write makes the cached view stale; marking only some addresses
    // would let the grid show old bytes.
    mark_stale();
    stream_->bytes[static_cast<std::size_t>(a)] = value;
}

bool HexGridModel::put_view_byte(std::int64_t position, std::uint8_t value)
{
    if (!bound() || !inside(position, position))
        return false;
    mark_stale();
    stream_->bytes[static_cast<std::size_t>(position)] = value;
    return true;
}

void HexGridModel::mark_stale()
{
    if (view_)
        view_->Changed = true;
}

std::optional<GridCell> HexGridModel::goto_cell(std::int32_t address) const
{
    if (!bound() || address < 0 || static_cast<std::size_t>(address) >= stream_->bytes.size())
        return std::nullopt;
    return GridCell{.row = address / 16, .column = address % 16 + 1};
}

bool HexGridModel::ClearAll()
{
    const std::int32_t saved = Offset;
    Offset = 0;
    const bool done
        = FillRange(0, static_cast<std::int32_t>(core::MemoryStream::image_size - 1), 0);
    host_.repaint_image();
    Offset = saved;
    return done;
}

namespace {

// Lets the window run. Whatever it throws ends up as a failed range operation,
// never as an exception out of the grid.
bool pump(core::UserHost& host)
{
    try {
        host.process_events();
        return true;
    } catch (...) {
        return false;
    }
}

// The window may close while it runs, and the image goes with it.
bool still_there(const core::MemoryStream& s, std::int64_t end_exclusive)
{
    return static_cast<std::int64_t>(s.bytes.size()) >= end_exclusive;
}

}  // namespace

bool HexGridModel::FillRange(std::int32_t start, std::int32_t end, std::uint8_t value)
{
    const std::int64_t first = std::int64_t{Offset} + start;
    const std::int64_t stop = std::int64_t{Offset} + end + 1;
    if (!bound() || start > end || fill_busy_ || !inside(first, stop - 1))
        return false;
    core::MemoryStream& s = *stream_;
    fill_busy_ = true;
    bool result = true;

    std::int64_t a = first;
    for (; a < stop && a % 4 != 0; ++a)
        s.bytes[static_cast<std::size_t>(a)] = value;
    const std::int64_t words_end = a + (stop - a) / 4 * 4;
    constexpr std::int64_t block_bytes = fill_words_per_pump * 4;
    while (a < words_end) {
        // A block of aligned words, each holding the value four times. The
        // full block has a fixed size so that it compiles to plain vector
        // stores; a string instruction's start-up would cost more than the block.
        const std::int64_t n = std::min(words_end - a, block_bytes);
        if (n == block_bytes)
            std::memset(s.bytes.data() + a, value, block_bytes);
        else
            std::memset(s.bytes.data() + a, value, static_cast<std::size_t>(n));
        a += n;
        if (n == block_bytes) {
            const bool ok = pump(host_);
            if (!still_there(s, stop)) {
                fill_busy_ = false;
                return false;
            }
            if (!ok) {
                fill_busy_ = false;
                result = false;
                a = words_end;
            }
        }
    }
    for (; a < stop; ++a)
        s.bytes[static_cast<std::size_t>(a)] = value;

    // Stale even after a failed pump: the bytes written so far are in the image.
    mark_stale();
    fill_busy_ = false;
    host_.repaint_image();
    return result;
}

bool HexGridModel::MoveRange(std::int32_t start, std::int32_t end, std::int32_t dest)
{
    return transfer(start, end, dest, true, move_busy_);
}

bool HexGridModel::CopyRange(std::int32_t start, std::int32_t end, std::int32_t dest)
{
    return transfer(start, end, dest, false, copy_busy_);
}

bool HexGridModel::transfer(std::int32_t start, std::int32_t end, std::int32_t dest,
                            bool clear_source, bool& busy)
{
    const std::int64_t n = std::int64_t{end} - start;  // last index
    const std::int64_t src = std::int64_t{Offset} + start;
    const std::int64_t dst = std::int64_t{Offset} + dest;
    if (!bound() || start > end || dest < end || busy || !inside(src, src + n) ||
        !inside(dst, dst + n))
        return false;
    core::MemoryStream& s = *stream_;
    busy = true;
    bool result = true;

    // The destination may begin on the source's last byte; that byte is then
    // overwritten first, so keep the value it has to move.
    const bool shares_last = dst == src + n;
    const std::uint8_t last = s.bytes[static_cast<std::size_t>(src + n)];

    for (std::int64_t i = 0; i <= n; i += copy_bytes_per_pump) {
        const std::int64_t len = std::min<std::int64_t>(copy_bytes_per_pump, n + 1 - i);
        std::memmove(
            s.bytes.data() + dst + i, s.bytes.data() + src + i, static_cast<std::size_t>(len));
        if (shares_last && i + len > n)
            s.bytes[static_cast<std::size_t>(dst + n)] = last;
        if (clear_source) {
            // Only source bytes that are not part of the destination.
            const std::int64_t zero_end = std::min(src + i + len, dst);
            if (zero_end > src + i)
                std::memset(
                    s.bytes.data() + src + i, 0, static_cast<std::size_t>(zero_end - src - i));
        }
        if (len == copy_bytes_per_pump) {
            const bool ok = pump(host_);
            if (!still_there(s, std::max(src, dst) + n + 1)) {
                busy = false;
                return false;
            }
            if (!ok) {
                busy = false;
                result = false;
            }
        }
    }

    mark_stale();
    busy = false;
    host_.repaint_image();
    return result;
}

}  // namespace brennix::buffer
