/*
 * Checks a hex text field in the three ways it can change: leaving it, typing into it, and
 * assigning its value from code. A conversion reads the text into Hexvalue and writes it back in
 * upper case, padded with zeros to max_length digits. Text and value stay independent until a
 * conversion runs, so the order of assignment and conversion decides which one wins.
 */
#include "buffer/HexEntry.h"

#include <gtest/gtest.h>

#include <array>

namespace brennix::buffer {
namespace {

TEST(HexEntry, LeavingTheFieldReadsAndNormalisesTheText)
{
    struct Case {
        const char* typed;
        int max_length;
        std::int32_t value;
        const char* shown;
    };
    constexpr std::array cases{
        Case{"1a", 8, 26, "0000001A"},
        Case{"", 8, 0, "00000000"},
        Case{"ffffffff", 8, -1, "FFFFFFFF"},
        Case{"80000000", 8, INT32_MIN, "80000000"},
        Case{"1:", 8, 0x1A, "0000001A"},      // pasted: ':' counts as A
        Case{" 7", 8, 7, "00000007"},         // below '0' counts 0
        Case{"G1", 8, 1, "00000001"},         // above 'F' counts 0
        Case{"123456789", 8, 0x23456789, "23456789"},  // only the last eight count
        Case{"aa", 2, 0xAA, "AA"},
        Case{"123", 2, 0x123, "123"},         // more digits than the width: all are written
    };
    for (const auto& c : cases) {
        HexEntry e{.text = c.typed, .max_length = c.max_length};
        e.focus_lost();
        EXPECT_EQ(e.Hexvalue, c.value) << c.typed;
        EXPECT_EQ(e.text, c.shown) << c.typed;
    }
}

TEST(HexEntry, OnlyHexDigitsAndBackspaceCanBeTyped)
{
    HexEntry e{.text = "", .max_length = 2};
    for (char c : {'g', '.', ',', ' ', '\r', '\x1b', '$'})
        EXPECT_FALSE(e.type(c)) << int(c);
    EXPECT_EQ(e.text, "");
    EXPECT_TRUE(e.type('f'));
    EXPECT_TRUE(e.type('0'));
    EXPECT_FALSE(e.type('1')) << "the fill value takes two digits";
    EXPECT_EQ(e.text, "f0");
    EXPECT_TRUE(e.type('\b'));
    EXPECT_EQ(e.text, "f");
}

TEST(HexEntry, AssignedValueLastsOnlyUntilTheNextConversion)
{
    HexEntry e{.text = "12"};
    e.Hexvalue = 0x100;
    EXPECT_EQ(e.text, "12");
    // With false nothing is converted, so the assigned 0x100 survives. With true the old text "12"
    // is read again and replaces it by 0x12, so code that assigns Hexvalue must use it before
    // then.
    e.set_NumRETURN(false);
    EXPECT_EQ(e.Hexvalue, 0x100);
    e.set_NumRETURN(true);
    EXPECT_EQ(e.Hexvalue, 0x12);
    EXPECT_EQ(e.text, "00000012");
}

}  // namespace
}  // namespace brennix::buffer
