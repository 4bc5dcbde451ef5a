#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace brennix::testkit {

// A compiled message catalogue as msgfmt lays it out (little endian): magic,
// revision, count, the offsets of the two tables of (length, offset) pairs,
// no hash table, then the texts, each ended by a zero byte. The pairs are
// written in the order given; msgfmt sorts them, a reader must not care.
inline std::string mo_file(const std::vector<std::pair<std::string, std::string>>& entries)
{
    std::string out;
    auto word = [&out](std::uint32_t v) {
        for (int b = 0; b < 4; ++b)
            out += static_cast<char>((v >> (8 * b)) & 0xff);
    };
    const auto n = static_cast<std::uint32_t>(entries.size());
    const std::uint32_t originals = 28;
    const std::uint32_t translations = originals + 8 * n;
    std::uint32_t text_at = translations + 8 * n;
    word(0x950412de);
    word(0);
    word(n);
    word(originals);
    word(translations);
    word(0);
    word(text_at);
    std::string texts;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> keys, values;
    for (const auto& [key, value] : entries) {
        keys.emplace_back(static_cast<std::uint32_t>(key.size()), text_at + static_cast<std::uint32_t>(texts.size()));
        texts += key + '\0';
    }
    for (const auto& [key, value] : entries) {
        values.emplace_back(static_cast<std::uint32_t>(value.size()), text_at + static_cast<std::uint32_t>(texts.size()));
        texts += value + '\0';
    }
    for (const auto& [length, offset] : keys) {
        word(length);
        word(offset);
    }
    for (const auto& [length, offset] : values) {
        word(length);
        word(offset);
    }
    return out + texts;
}

}  // namespace brennix::testkit
