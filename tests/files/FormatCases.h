#pragma once

// The table rows and helpers the Intel HEX and S-record tests share.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "core/MemoryStream.h"
#include "files/ImageFormat.h"

namespace brennix::files::test {

using Segments = std::vector<ImageData::Segment>;
inline constexpr std::size_t image_size = core::MemoryStream::image_size;

// Every aligned 256-byte block holds each byte value once, in an order that
// differs from block to block, so a byte that lands one block off shows.
inline std::uint8_t pattern(std::size_t a)
{
    return static_cast<std::uint8_t>((a & 0xFF) ^ ((a >> 8) * 0x35) ^ ((a >> 16) * 0x9D));
}

// A file the reader takes, and what it must make of it.
struct Accepted {
    const char* name;
    std::string text;
    Segments segments;
};

inline void PrintTo(const Accepted& c, std::ostream* os) { *os << c.name; }

// A file the reader refuses, with the kind, line and message it must give.
struct Refused {
    const char* name;
    std::string text;
    FormatErrorKind kind;
    std::size_t line;
    std::string message;
};

inline void PrintTo(const Refused& c, std::ostream* os) { *os << c.name; }

template <typename Read>
void expect_refused(Read read, const Refused& c)
{
    try {
        read(c.text);
        ADD_FAILURE() << "accepted";
    } catch (const FormatError& e) {
        EXPECT_EQ(e.kind(), c.kind);
        EXPECT_EQ(e.line(), c.line);
        EXPECT_EQ(std::string(e.what()), c.message);
    }
}

}  // namespace brennix::files::test
