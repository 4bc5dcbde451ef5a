/*
 * Checks the plain rules of chip work: whether an image can still be programmed over a chip's
 * bytes, how one total prints as three checksums, how the two error texts are laid out, and which
 * typed numbers are accepted. The tests call free functions with literal input and need no board
 * or host, so rows are independent and can be added freely.
 */
#include <gtest/gtest.h>

#include "ops/ChecksumReport.h"
#include "ops/ChipProgrammer.h"
#include "ops/ChipScan.h"

using namespace brennix::ops;

TEST(BitTest, ABytePassesWhenEveryOneOfTheImageIsStillOneOnTheChip)
{
    struct Case {
        std::uint8_t chip, image;
        bool passes;
    };
    // A row passes when image & ~chip is zero. 0x30 fits into 0xF0, but 0x10 over 0x0F needs bit
    // 4, which is already zero on the chip.
    const Case cases[] = {
        {0xF0, 0x30, true}, {0x0F, 0x10, false}, {0xFF, 0x00, true}, {0xFF, 0xA5, true},
        {0xFF, 0xFF, true}, {0x00, 0x00, true},  {0x00, 0x01, false}, {0x00, 0x80, false},
        {0x7F, 0x80, false}, {0xA5, 0xA5, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << std::hex << int(c.chip) << " " << int(c.image));
        EXPECT_EQ(bits_programmable(c.chip, c.image), c.passes);
    }
}

TEST(ChecksumText, ThreeSumsCutFromOneTotal)
{
    // Each sum is the low part of the same total: 2048 * 0xFF is 0x7F800, so 16 bits show F800 and
    // 8 bits show 00.
    const std::pair<std::uint32_t, const char*> cases[] = {
        {2048u * 0xFF, "CRC:  8-Bit: 00 16-Bit: F800 32-Bit: 0007F800"},
        {0x100000u * 0xFF, "CRC:  8-Bit: 00 16-Bit: 0000 32-Bit: 0FF00000"},
        {1, "CRC:  8-Bit: 01 16-Bit: 0001 32-Bit: 00000001"},
        {0xFFFFFFFF, "CRC:  8-Bit: FF 16-Bit: FFFF 32-Bit: FFFFFFFF"},
    };
    for (auto [total, text] : cases)
        EXPECT_EQ(checksum_text(total), text);
}

TEST(ErrorTexts, CompareShowsTheChipByteAndVerifyBothBytes)
{
    EXPECT_EQ(compare_error_text(0x123, 0x0A), "EPROMFEHLER AN ADR. 000123\rEE-, EPROMDATEN         : 0A");
    EXPECT_EQ(verify_error_text(0xFFFFF, 0xFE, 0x3C),
              "EPROMFEHLER AN ADR. 0FFFFF\r\nEE-, EPROMDATEN         : $FE\r\n"
              "IM SPEICHER                   : $3C");
}

TEST(ParseNumber, DecimalAsTypedAndDollarOrZeroXHex)
{
    // The range ends at 32 bits although the result has 64.
    const std::pair<const char*, std::optional<std::int64_t>> cases[] = {
        {"0", 0},          {"291", 291},        {"  42 ", 42},     {"-1", -1},
        {"$1F", 0x1F},     {"0x123", 0x123},    {"4294967295", 4294967295LL},
        {"", std::nullopt}, {"  ", std::nullopt}, {"12a", std::nullopt}, {"a", std::nullopt},
        {"0x", std::nullopt}, {"4294967296", std::nullopt}, {"1 2", std::nullopt},
        {"--1", std::nullopt},
    };
    for (auto [text, value] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(parse_number(text), value);
    }
}
