/*
 * Checks how the catalog finds a chip by name, builds it blank, wires its package to the socket
 * and fills it from bytes or files. make_chip is the common entry and returns null for a name it
 * cannot match. The device table serves as the reference for size, family and package, so a change
 * on either side shows up here.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "devices/DeviceTable.h"
#include "sim/Chip.h"
#include "sim/ChipCatalog.h"

using namespace brennix::sim;
namespace dev = brennix::devices;

TEST(ChipCatalog, FindsChipsByPartNumberRowNameAndAlias)
{
    struct Case {
        std::string_view name;
        std::string_view part;  // empty: unknown
    };
    // Letter case is ignored and outer blanks are trimmed, but blanks inside a row name count: the
    // 2764 row is found with its full spacing and not with single spaces.
    const std::vector<Case> cases{
        {"2764", "2764"},        {"2732A", "2732A"},    {"28C64", "28C64"},
        {"29EE010", "29EE010"},  {"271001", "271001"},  {"28c256", "28C256"},
        {"8kB     2764    21.0V", "2764"},              {"8KB     2764    21.0v", "2764"},
        {"1  MB  29EE080 EEPROM", "29EE080"},           {"  27512 ", "27512"},
        {"27C256", "27256"},     {"27c64", "2764"},     {"27C010", "271001"},
        {"27C1001", "271001"},   {"27C080", "278001"},
        {"8kB 2764 21.0V", ""},  {"2765", ""},          {"27C", ""},
        {"", ""},                {"Kein Typ ausgewählt. ", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name));
        const auto chip = make_chip(c.name);
        if (c.part.empty()) {
            EXPECT_EQ(chip, nullptr);
        } else {
            ASSERT_NE(chip, nullptr);
            EXPECT_EQ(chip->part(), c.part);
        }
    }
}

TEST(ChipCatalog, EveryDeviceRowHasABlankChipOfItsSizeAndFamily)
{
    for (std::uint8_t t = 1; t <= dev::type_count; ++t) {
        const auto& row = dev::device_row(t);
        SCOPED_TRACE(std::string(row.name));
        const auto chip = make_chip(row.name);
        ASSERT_NE(chip, nullptr);
        EXPECT_NE(row.name.find(chip->part()), std::string_view::npos);
        // The 2804 holds 512 bytes; its row reads 2 KB, which wraps four times.
        const std::size_t size = t == 17 ? 512u : dev::chip_size(t);
        EXPECT_EQ(chip->contents().size(), size);
        EXPECT_TRUE(std::all_of(chip->contents().begin(), chip->contents().end(),
                                [](std::uint8_t b) { return b == 0xFF; }));
        // The ranges depend on the order of the table: types 1 to 16 are UV EPROMs, 17 to 23
        // EEPROMs, the rest flash. Moving a row breaks them.
        const ChipFamily family = t <= 16 ? ChipFamily::uv_eprom
                                : t <= 23 ? ChipFamily::eeprom
                                          : ChipFamily::flash;
        EXPECT_EQ(chip->family(), family);
        // Rows without pin 26 as A13 are the 24-pin parts.
        EXPECT_EQ(chip->package_pins() == 24, row.a13_address == 0);
        EXPECT_EQ(chip->package_pins() == 32, (t >= 13 && t <= 16) || t >= 22);
    }
    // A part added to the catalog without a table row makes the counts differ.
    EXPECT_EQ(known_parts().size(), dev::type_count);
}

TEST(ChipCatalog, ThirtyTwoPinAdapterWiring)
{
    // Package pins 4-28 move up by two onto socket pins 2-26; Vpp, /PGM-/WE and
    // Vcc have their own wires; A16, A15, A14 and A17 have no board line.
    const std::vector<std::pair<int, int>> wiring{
        {1, 1}, {2, 0}, {3, 0}, {4, 2}, {12, 10}, {16, 14}, {22, 20}, {24, 22},
        {28, 26}, {29, 0}, {30, 0}, {31, 27}, {32, 28}};
    // Socket pin 0 stands for a package pin that reaches no socket contact.
    for (const auto& [package, socket] : wiring)
        EXPECT_EQ(socket_pin(32, static_cast<std::size_t>(package)), socket) << package;
    // A 24-pin part sits at the lower end of the 28-pin socket, so its pin n meets socket pin n +
    // 2.
    EXPECT_EQ(socket_pin(24, 1), 3);
    EXPECT_EQ(socket_pin(24, 24), 26);
    EXPECT_EQ(socket_pin(28, 27), 27);
}

TEST(ChipCatalog, ContentsFromBytesAndFiles)
{
    auto chip = make_chip("2716");
    const std::vector<std::uint8_t> head{0x12, 0x34, 0x56};
    chip->load(head);
    EXPECT_EQ(chip->contents()[0], 0x12);
    EXPECT_EQ(chip->contents()[2], 0x56);
    EXPECT_EQ(chip->contents()[3], 0xFF);
    // 0x801 is one byte more than a 2716 holds: too much data throws, while the short load above
    // leaves the rest at FF.
    EXPECT_THROW(chip->load(std::vector<std::uint8_t>(0x801, 0)), std::invalid_argument);

    const auto dir = std::filesystem::path(BRENNIX_BINARY_DIR) / "sim-test-files";
    std::filesystem::create_directories(dir);
    const auto file = dir / "image.bin";
    std::vector<std::uint8_t> image(0x800);
    for (std::size_t i = 0; i < image.size(); ++i)
        image[i] = static_cast<std::uint8_t>(i ^ 0x5A);
    {
        // The inner block closes the stream, so the bytes are written out before load_file reads
        // them.
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
    }
    auto other = make_chip("27C16");
    other->load_file(file);
    EXPECT_TRUE(std::equal(image.begin(), image.end(), other->contents().begin()));

    const auto copy = dir / "copy.bin";
    other->save_file(copy);
    EXPECT_EQ(std::filesystem::file_size(copy), 0x800u);
    // This chip still holds the three bytes loaded first; the file replaces them, so byte 0 goes
    // from 12 to 5A.
    chip->load_file(copy);
    EXPECT_TRUE(std::equal(image.begin(), image.end(), chip->contents().begin()));

    EXPECT_THROW(chip->load_file(dir / "missing.bin"), std::runtime_error);
}
