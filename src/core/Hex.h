#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace brennix::core {

// Upper-case hexadecimal with at least `digits` digits, as messages show
// addresses ("0378", "001FFF").
inline std::string hex_text(std::uint32_t value, int digits)
{
    char text[16];
    std::snprintf(text, sizeof text, "%0*X", digits, static_cast<unsigned>(value));
    return text;
}

// The value of one hexadecimal digit of either case, -1 for anything else.
constexpr int hex_digit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

static_assert(hex_digit('7') == 7 && hex_digit('b') == 11 && hex_digit('F') == 15 && hex_digit('g') == -1);

}  // namespace brennix::core
