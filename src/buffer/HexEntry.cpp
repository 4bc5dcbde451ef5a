/*
 * Turns hexadecimal text into a 32-bit number and back for an entry field. Typed characters pass a
 * key filter and a length limit, while text placed in the field directly meets neither until
 * ConvertText. That call reads the text leniently, stores the number and writes the text anew from
 * it.
 */
#include "buffer/HexEntry.h"

#include <algorithm>
#include <array>
#include <cstdio>

namespace brennix::buffer {

namespace {

constexpr std::string_view digits = "0123456789ABCDEF";

constexpr char upper(char c)
{
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// Pasted characters that are no digit count as the first digit whose code is
// not below theirs, so ':' to '@' count as A and anything above 'F' as 0.
constexpr unsigned digit_value(char c)
{
    // Compared as unsigned: a char such as 0xC4 may be negative and would otherwise pass for a low
    // code.
    const auto code = static_cast<unsigned char>(upper(c));
    for (std::size_t i = 0; i < digits.size(); ++i)
        if (static_cast<unsigned char>(digits[i]) >= code)
            return static_cast<unsigned>(i);
    return 0;
}

// Eight digits of four bits fill the 32 bits exactly: "123456789" loses its first digit and gives
// 0x23456789. Empty text gives 0.
constexpr std::uint32_t text_bits(std::string_view text)
{
    if (text.size() > 8)
        text.remove_prefix(text.size() - 8);
    std::uint32_t v = 0;
    for (char c : text)
        v = v * 16 + digit_value(c);
    return v;
}

static_assert(digit_value('0') == 0 && digit_value('9') == 9 && digit_value('f') == 15);
static_assert(digit_value(' ') == 0 && digit_value(':') == 10 && digit_value('@') == 10);
static_assert(digit_value('G') == 0 && digit_value('\xC4') == 0);
static_assert(text_bits("1:") == 0x1A && text_bits("FFFFFFFF") == 0xFFFFFFFFu);

}  // namespace

std::int32_t hex_text_value(std::string_view text)
{
    return static_cast<std::int32_t>(text_bits(text));
}

std::string hex_figure(std::int32_t value, int min_digits)
{
    std::array<char, 32> out{};
    // The width pads but never cuts: 0x1A with 6 gives "00001A", 0x123 with 2 gives "123".
    std::snprintf(out.data(), out.size(), "%0*X", std::clamp(min_digits, 0, 24),
                  static_cast<unsigned>(value));
    return out.data();
}

void HexEntry::ConvertText()
{
    Hexvalue = hex_text_value(text);
    text = hex_figure(Hexvalue, max_length);
}

bool HexEntry::type(char c)
{
    if (!passes_key(c))
        return false;
    // Backspace comes before the length test, so a full field can still be shortened.
    if (c == '\b') {
        if (!text.empty())
            text.pop_back();
        return true;
    }
    if (static_cast<int>(text.size()) >= max_length)
        return false;
    text.push_back(c);
    return true;
}

bool HexEntry::passes_key(char c)
{
    return c == '\b' || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

}  // namespace brennix::buffer
