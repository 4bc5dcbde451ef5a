/*
 * Turns what a user types for a chip or a programming mode into a row number or a mode index.
 * Input and table texts both pass through squeeze before they are compared, so case, blanks and
 * tabs drop out on each side. find_type tries exact matches over the whole table first and only
 * then collects partial ones, while find_mode takes a single digit or a full caption.
 */
#include "cli/TypeNames.h"

#include <cctype>

#include "devices/DeviceTable.h"
#include "ops/ProgrammingModes.h"

namespace brennix::cli {

namespace {

std::string squeeze(std::string_view s)
{
    std::string out;
    for (char c : s)
        if (c != ' ' && c != '\t')
            out += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

// "27C256" -> "27256": the CMOS parts are programmed like the NMOS rows.
std::string without_cmos_c(std::string s)
{
    // The size test leaves a bare "27C" alone; cut to "27" it would match every part number
    // containing those digits.
    if (s.size() > 3 && s.starts_with("27C"))
        s.erase(2, 1);
    return s;
}

}  // namespace

std::string_view part_number(std::uint8_t type)
{
    std::string_view name = devices::device_row(type).name;
    // Rows read "<size> <part> <voltage or EEPROM>", and the size may itself
    // hold a blank ("1  MB  29EE080 EEPROM"): the part is the word before the last.
    auto last_end = name.find_last_not_of(' ');
    if (last_end == std::string_view::npos)
        return {};
    // In "1  MB  29EE080 EEPROM" last_end is 20, last_start 14, end 13 and start finally 7, which
    // gives "29EE080".
    auto last_start = name.find_last_of(' ', last_end);
    if (last_start == std::string_view::npos)
        return {};
    auto end = name.find_last_not_of(' ', last_start);
    if (end == std::string_view::npos)
        return {};
    auto start = name.find_last_of(' ', end);
    start = start == std::string_view::npos ? 0 : start + 1;
    return name.substr(start, end + 1 - start);
}

TypeLookup find_type(std::string_view name)
{
    TypeLookup result;
    std::string query = squeeze(name);
    if (query.empty())
        return result;
    std::string plain = without_cmos_c(query);
    for (std::uint8_t t = 1; t <= devices::type_count; ++t) {
        std::string part = squeeze(part_number(t));
        if (query == squeeze(devices::device_row(t).name) || query == part || plain == part) {
            result.type = t;
            result.candidates = {t};
            return result;
        }
    }
    // Partial hits leave type at 0 even when there is just one, so a fragment never selects a chip
    // by itself.
    for (std::uint8_t t = 1; t <= devices::type_count; ++t) {
        std::string part = squeeze(part_number(t));
        if (part.find(query) != std::string::npos || part.find(plain) != std::string::npos)
            result.candidates.push_back(t);
    }
    return result;
}

int find_mode(std::string_view name)
{
    std::string query = squeeze(name);
    // "03" is no digit here and is compared with the captions.
    if (query.size() == 1 && query[0] >= '0' && query[0] < '0' + ops::mode_count)
        return query[0] - '0';
    for (std::size_t m = 0; m < ops::programming_modes.size(); ++m)
        if (query == squeeze(ops::programming_modes[m].caption))
            return static_cast<int>(m);
    return -1;
}

}  // namespace brennix::cli
