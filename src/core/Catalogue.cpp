/*
 * Loads compiled message catalogues and answers lookups from a hash map of views into their bytes.
 * add_file reads a file whole and hands it to add_bytes, which stores the bytes, walks both string
 * tables through MoReader and merges the pairs only once every entry has proved readable. The map
 * owns no text, so a stored file has to stay in files_ as long as entries_ refers to it.
 */
#include "core/Catalogue.h"

#include <fstream>
#include <iterator>
#include <optional>

namespace brennix::core {

namespace {

constexpr std::uint32_t magic = 0x950412de;
constexpr std::uint32_t magic_swapped = 0xde120495;

// Holds only a view of the bytes. header() must have succeeded before the other methods mean
// anything, as it sets the byte order, the count and both table positions.
class MoReader {
public:
    explicit MoReader(std::string_view bytes) : bytes_(bytes) {}

    bool header()
    {
        // Read without swapping, because this very word decides whether the later ones need it.
        const auto m = word(0, false);
        if (!m)
            return false;
        if (*m == magic_swapped)
            swapped_ = true;
        else if (*m != magic)
            return false;
        count_ = word(8).value_or(0);
        const auto originals = word(12);
        const auto translations = word(16);
        if (!originals || !translations)
            return false;
        originals_ = *originals;
        translations_ = *translations;
        // Each entry takes 16 bytes of the two tables: a count beyond the
        // file is a broken file, not a reason to read that far.
        return count_ <= bytes_.size() / 16;
    }

    std::uint32_t count() const { return count_; }
    std::optional<std::string_view> original(std::uint32_t i) const { return text(originals_, i); }
    std::optional<std::string_view> translation(std::uint32_t i) const { return text(translations_, i); }

private:
    std::optional<std::uint32_t> word(std::size_t at, bool swap = true) const
    {
        // Testing `at` first keeps the unsigned subtraction from wrapping round.
        if (at > bytes_.size() || bytes_.size() - at < 4)
            return std::nullopt;
        std::uint32_t v = 0;
        // Builds the value as little-endian whatever the host. A big-endian count of 1 (00 00 00
        // 01) gives 0x01000000 here, and the swap below turns it into 1.
        for (int b = 0; b < 4; ++b)
            v |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes_[at + b])) << (8 * b);
        if (swap && swapped_)
            v = (v >> 24) | ((v >> 8) & 0xff00) | ((v << 8) & 0xff0000) | (v << 24);
        return v;
    }

    std::optional<std::string_view> text(std::size_t table, std::uint32_t i) const
    {
        // An entry is a length word, then an offset word: entry 3 of a table at 28 has them at 52
        // and 56.
        const std::size_t at = table + std::size_t{i} * 8;
        const auto length = word(at);
        const auto offset = word(at + 4);
        if (!length || !offset || *offset > bytes_.size() || bytes_.size() - *offset < *length)
            return std::nullopt;
        return bytes_.substr(*offset, *length);
    }

    std::string_view bytes_;
    bool swapped_ = false;
    std::uint32_t count_ = 0;
    std::uint32_t originals_ = 0;
    std::uint32_t translations_ = 0;
};

}  // namespace

bool Catalogue::add_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return in.good() || in.eof() ? add_bytes(std::move(bytes)) : false;
}

bool Catalogue::add_bytes(std::string bytes)
{
    // Stored before parsing, so that the views point into the kept string and not into the
    // parameter.
    files_.push_back(std::move(bytes));
    const std::string_view view = files_.back();
    MoReader reader(view);
    std::vector<std::pair<std::string_view, std::string_view>> found;
    bool ok = reader.header();
    for (std::uint32_t i = 0; ok && i < reader.count(); ++i) {
        const auto key = reader.original(i);
        const auto value = reader.translation(i);
        ok = key && value;
        // The empty key holds the catalogue's header, no text of ours; an
        // empty translation is one not made yet.
        if (ok && !key->empty() && !value->empty())
            found.emplace_back(*key, *value);
    }
    // Nothing has reached entries_ yet, so dropping the bytes leaves no view behind.
    if (!ok) {
        files_.pop_back();
        return false;
    }
    entries_.reserve(entries_.size() + found.size());
    // For a key already present, the later file's translation wins.
    for (const auto& [key, value] : found)
        entries_.insert_or_assign(key, value);
    return true;
}

// On a miss the result is the caller's own view and lives only as long as that text.
std::string_view Catalogue::find(std::string_view german) const
{
    const auto it = entries_.find(german);
    return it == entries_.end() ? german : it->second;
}

bool Catalogue::contains(std::string_view german) const { return entries_.contains(german); }

}  // namespace brennix::core
