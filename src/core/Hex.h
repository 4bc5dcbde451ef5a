#pragma once

namespace brennix::core {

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
