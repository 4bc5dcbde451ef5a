/*
 * Checks the chip table through its row numbers: names, sizes, last addresses and control
 * patterns.
 */
#include <gtest/gtest.h>

#include "devices/DeviceTable.h"

using namespace brennix::devices;

TEST(DeviceTable, EveryChipRowHasANameASizeAndTheLedOnWhileReading)
{
    // Rows count from 1; number 0 has no chip and is covered by the -1 in LastAddresses. The 8-bit
    // counter ends the loop only while type_count is below 255.
    for (std::uint8_t t = 1; t <= type_count; ++t) {
        const auto& row = device_row(t);
        SCOPED_TRACE(row.name);
        EXPECT_FALSE(row.name.empty());
        EXPECT_GT(row.size_kb, 0);
        // Bit 1 of the low control byte lights the LED; every read pattern has it.
        EXPECT_TRUE(row.read_ctl[1] & 0x02);
    }
}

TEST(DeviceTable, NamesKeepTheirSpacing)
{
    // The runs of spaces differ from row to row and are compared exactly, so tidying them up fails
    // here.
    EXPECT_EQ(device_row(27).name, "1  MB  29EE080 EEPROM");
    EXPECT_EQ(device_row(21).name, "32kB   28C256   EEPROM");
    EXPECT_EQ(device_row(22).name, "64kB    28C512  EEPROM");
    EXPECT_EQ(device_row(20).name, "8kB    28C64   EEPROM");
}

TEST(DeviceTable, LastAddresses)
{
    EXPECT_EQ(chip_last_address(0), -1);
    // Size minus one: 2 KB gives 0x7FF, 1 MB gives 0xFFFFF.
    EXPECT_EQ(chip_last_address(1), 0x7FF);
    EXPECT_EQ(chip_last_address(16), 0xFFFFF);
    EXPECT_EQ(chip_last_address(27), 0xFFFFF);
    EXPECT_EQ(chip_size(10), 0x10000u);
}

TEST(DeviceTable, FlashRowsDifferFromEepromRowsOnlyInTheIdlePair)
{
    for (std::uint8_t t = 24; t <= 27; ++t) {
        const auto& flash = device_row(t);
        const auto& eeprom = device_row(20);
        EXPECT_EQ(flash.read_ctl, eeprom.read_ctl);
        EXPECT_EQ(flash.program_ctl, eeprom.program_ctl);
        EXPECT_EQ(flash.verify_ctl, eeprom.verify_ctl);
        EXPECT_EQ(flash.idle_ctl[0], 0x82);
        EXPECT_EQ(eeprom.idle_ctl[0], 0x83);
    }
}
