#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace brennix::cli {

// A device type as a user names it: the row name with its spacing, or the
// plain part number ("2764", "28C64"); 27Cxxx CMOS names stand for their
// 27xxx rows. Case and blanks do not matter.
struct TypeLookup {
    std::uint8_t type = 0;               // 0: not found or not unique
    std::vector<std::uint8_t> candidates;  // for the message when type is 0
};
TypeLookup find_type(std::string_view name);

// The part number inside a device row's name ("2764" for row 4).
std::string_view part_number(std::uint8_t type);

// A programming mode by its number (0-6) or its caption ("Quick", "1 ms/ 4x");
// -1 when none.
int find_mode(std::string_view name);

}  // namespace brennix::cli
