/*
 * Sends the four control pairs of device types 1 to 27 through the link at address 0 and checks
 * what appears on the simulated board's registers, supply, LED and socket pins. The expected side
 * comes from literal rows and a small model of the board's routing, while the pairs actually sent
 * come from the device table. A changed table entry therefore shows up as a wrong register or pin
 * level instead of changing both sides alike.
 */
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "LinkRig.h"
#include "devices/DeviceTable.h"

using namespace brennix;
using namespace brennix::link::testing;

namespace {

using Pair = std::array<std::uint8_t, 2>;

// Per chip type: whether pin 26 carries A13, and the (high, low) control
// pairs for read, idle, program and verify.
struct RowPairs {
    // Puts 0x40 into the expected IC4 byte; where it is false, as for type 1, bit 6 stays clear
    // and pin 26 is expected at 5 V.
    bool a13;
    Pair read, idle, program, verify;
};

// Position is the key: type t is read from index t - 1, so rows must stay in type order. Type 0
// has no row.
constexpr std::array<RowPairs, 27> rows{{
    {false, {0x00, 0x02}, {0x02, 0x82}, {0x03, 0x8A}, {0x00, 0x8A}},  // 1 2716
    {false, {0x00, 0x02}, {0x01, 0x82}, {0x04, 0x82}, {0x00, 0x82}},  // 2 2732
    {false, {0x00, 0x02}, {0x01, 0x42}, {0x04, 0x42}, {0x00, 0x42}},  // 3 2732A
    {true, {0x80, 0x02}, {0x82, 0x52}, {0x02, 0x52}, {0x80, 0x52}},   // 4 2764
    {true, {0x80, 0x02}, {0x82, 0x32}, {0x02, 0x32}, {0x80, 0x32}},   // 5 2764A
    {true, {0x80, 0x02}, {0x82, 0x52}, {0x02, 0x52}, {0x80, 0x52}},   // 6 27128
    {true, {0x80, 0x02}, {0x82, 0x22}, {0x02, 0x32}, {0x80, 0x22}},   // 7 27128A
    {true, {0x00, 0x02}, {0x03, 0x32}, {0x02, 0x32}, {0x01, 0x32}},   // 8 27256
    {true, {0x00, 0x03}, {0x03, 0x52}, {0x02, 0x52}, {0x01, 0x52}},   // 9 27256A
    {true, {0x00, 0x02}, {0x01, 0x22}, {0x04, 0x22}, {0x00, 0x22}},   // 10 27512
    {true, {0x00, 0x02}, {0x42, 0x22}, {0x46, 0x22}, {0x00, 0x02}},   // 11 27513
    {true, {0x02, 0x02}, {0x43, 0x22}, {0x46, 0x22}, {0x02, 0x02}},   // 12 27011
    {true, {0x80, 0x02}, {0x82, 0x32}, {0x02, 0x32}, {0x80, 0x32}},   // 13 271001
    {true, {0x80, 0x02}, {0x82, 0x22}, {0x02, 0x32}, {0x80, 0x32}},   // 14 272001
    {true, {0x00, 0x02}, {0x03, 0x22}, {0x02, 0x32}, {0x01, 0x32}},   // 15 274001
    {true, {0x00, 0x02}, {0x03, 0x22}, {0x06, 0x22}, {0x00, 0x02}},   // 16 278001
    {false, {0x10, 0x02}, {0x13, 0x02}, {0x02, 0x02}, {0x10, 0x02}},  // 17 2804
    {false, {0x00, 0x0A}, {0x04, 0x0B}, {0x02, 0x02}, {0x00, 0x0A}},  // 18 2816
    {true, {0x80, 0x02}, {0x83, 0x03}, {0x02, 0x02}, {0x80, 0x02}},   // 19 2864
    {true, {0x80, 0x02}, {0x83, 0x02}, {0x02, 0x02}, {0x80, 0x02}},   // 20 28C64
    {true, {0x80, 0x02}, {0x83, 0x02}, {0x02, 0x02}, {0x80, 0x02}},   // 21 28C256
    {true, {0x80, 0x02}, {0x83, 0x02}, {0x02, 0x02}, {0x80, 0x02}},   // 22 28C512
    {true, {0x80, 0x02}, {0x83, 0x02}, {0x02, 0x02}, {0x80, 0x02}},   // 23 28F001
    {true, {0x80, 0x02}, {0x82, 0x02}, {0x02, 0x02}, {0x80, 0x02}},   // 24 29EE010
    {true, {0x80, 0x02}, {0x82, 0x02}, {0x02, 0x02}, {0x80, 0x02}},   // 25 29EE020
    {true, {0x80, 0x02}, {0x82, 0x02}, {0x02, 0x02}, {0x80, 0x02}},   // 26 29EE040
    {true, {0x80, 0x02}, {0x82, 0x02}, {0x02, 0x02}, {0x80, 0x02}},   // 27 29EE080
}};

bool bit(std::uint8_t v, int n) { return (v >> n) & 1; }

// The level IC5 selects: with several, the lowest reference wins.
float selected_vpp(std::uint8_t low)
{
    // The order of these tests decides the result: 0x52 has only bit 6 of the four and gives 21 V,
    // but with bit 5 also set it would give 12.5 V.
    if (bit(low, 5))
        return 12.5f;
    if (bit(low, 2))
        return 15.0f;
    if (bit(low, 6))
        return 21.0f;
    if (bit(low, 7))
        return 25.0f;
    return 5.0f;
}

struct Expected {
    std::uint8_t ic4, ic5;
    // Pin number and expected volts.
    std::array<std::pair<int, float>, 8> pins;
};

// At address 0 the control word is the pair itself, with pin 26 switched to
// A13 (IC4 bit 6 set, so 0 V) on 28- and 32-pin rows; the types without a
// low control byte in their word get IC5 at 0.
Expected at_address_zero(std::uint8_t t, const RowPairs& r, const Pair& p)
{
    // Types 15, 16 and 25 to 27 fall outside, so their expected IC5 is 0 whatever the row's low
    // byte says: 5 V selected and the LED dark.
    const bool low_used = t <= 14 || (t >= 17 && t <= 24);
    const auto h = static_cast<std::uint8_t>((r.a13 ? 0x40 : 0x00) | p[0]);
    const std::uint8_t l = low_used ? p[1] : 0x00;
    const float vpp = selected_vpp(l);
    const auto logic = [](bool b) { return b ? 5.0f : 0.0f; };
    // A set route bit puts the selected voltage on pin 1, 22 or 23 in place of its logic level.
    // Type 4 programming, {0x02, 0x52}, becomes IC4 0x42 and IC5 0x52: bit 4 of IC5 puts 21 V on
    // pin 1, pin 22 is at 5 V, and pins 20 and 27 are at 0 V.
    return {h, l,
            {{{1, bit(l, 4) ? vpp : logic(bit(l, 0))},
              {2, logic(bit(h, 5))},
              {20, logic(bit(h, 0))},
              {21, logic(bit(h, 3))},
              {22, bit(h, 2) ? vpp : logic(bit(h, 1))},
              {23, bit(l, 3) ? vpp : logic(bit(h, 4))},
              {26, logic(!bit(h, 6))},
              {27, logic(bit(h, 7))}}}};
}

}  // namespace

TEST(RowPins, EachTypesControlPairsPutTheirLevelsAndRoutesOnTheSocket)
{
    for (std::uint8_t t = 1; t <= 27; ++t) {
        const RowPairs& want = rows[t - 1];
        const auto& row = devices::device_row(t);
        // In each entry the expected pair comes first and the device table's pair second; only the
        // second is sent.
        const std::pair<const char*, std::pair<Pair, Pair>> ops[] = {
            {"read", {want.read, row.read_ctl}},
            {"idle", {want.idle, row.idle_ctl}},
            {"program", {want.program, row.program_ctl}},
            {"verify", {want.verify, row.verify_ctl}},
        };
        for (const auto& [op, pairs] : ops) {
            SCOPED_TRACE(::testing::Message() << "type " << int(t) << " " << op);
            // A fresh rig with an empty socket for each operation, so no latched level carries
            // over from the one before.
            LinkRig rig{""};
            // Must be set before the control word is sent, since the word is composed according to
            // the type.
            rig.state.type_index = t;
            rig.link.set_control(0, pairs.second[0], pairs.second[1]);
            const Expected e = at_address_zero(t, want, pairs.first);
            EXPECT_EQ(rig.board.outputs(sim::ShiftRegister::ic4), e.ic4);
            EXPECT_EQ(rig.board.outputs(sim::ShiftRegister::ic5), e.ic5);
            EXPECT_EQ(rig.board.programming_voltage(), selected_vpp(e.ic5));
            EXPECT_EQ(rig.board.led(), bit(e.ic5, 1));
            for (const auto& [pin, volts] : e.pins)
                EXPECT_EQ(rig.board.pin_volts(pin), volts) << "pin " << pin;
        }
    }
}
