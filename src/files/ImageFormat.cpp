#include "files/ImageFormat.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <numeric>

#include "core/Translate.h"
#include "files/IntelHex.h"
#include "files/SRecord.h"

namespace brennix::files {

namespace {

struct NamedFormat {
    std::string_view name;
    ImageFormat format;
    bool offered = true;  // by the file dialogs
};

constexpr std::array extension_table{
    NamedFormat{.name = "bin", .format = ImageFormat::Binary},
    NamedFormat{.name = "hex", .format = ImageFormat::IntelHex},
    NamedFormat{.name = "ihx", .format = ImageFormat::IntelHex},
    NamedFormat{.name = "ihex", .format = ImageFormat::IntelHex},
    NamedFormat{.name = "s19", .format = ImageFormat::SRecord},
    NamedFormat{.name = "s28", .format = ImageFormat::SRecord},
    NamedFormat{.name = "s37", .format = ImageFormat::SRecord},
    NamedFormat{.name = "srec", .format = ImageFormat::SRecord},
    NamedFormat{.name = "mot", .format = ImageFormat::SRecord},
    // Read as S-record when named so, but not offered: assembler sources end so too.
    NamedFormat{.name = "s", .format = ImageFormat::SRecord, .offered = false},
};

// The first row of each format is its main name.
constexpr std::array option_table{
    NamedFormat{.name = "bin", .format = ImageFormat::Binary},
    NamedFormat{.name = "binary", .format = ImageFormat::Binary},
    NamedFormat{.name = "hex", .format = ImageFormat::IntelHex},
    NamedFormat{.name = "ihex", .format = ImageFormat::IntelHex},
    NamedFormat{.name = "intelhex", .format = ImageFormat::IntelHex},
    NamedFormat{.name = "srec", .format = ImageFormat::SRecord},
    NamedFormat{.name = "s19", .format = ImageFormat::SRecord},
    NamedFormat{.name = "mot", .format = ImageFormat::SRecord},
};

constexpr bool names_are_lower_case(std::span<const NamedFormat> table)
{
    for (const auto& row : table)
        for (char c : row.name)
            if (c >= 'A' && c <= 'Z')
                return false;
    return true;
}
static_assert(names_are_lower_case(extension_table) && names_are_lower_case(option_table),
              "names are matched after folding to lower case");

// Folds ASCII letters only and leaves other bytes as they are, so the result does not depend on
// the locale.
constexpr char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool equal_folded(std::string_view a, std::string_view b)
{
    // The sizes must be compared first: std::equal gets no end for b and would read past it if b
    // were shorter.
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return lower(x) == lower(y); });
}

std::optional<ImageFormat> look_up(std::span<const NamedFormat> table, std::string_view name)
{
    for (const auto& row : table)
        if (equal_folded(row.name, name))
            return row.format;
    return std::nullopt;
}

constexpr bool is_blank(char c) { return c == ' ' || c == '\t'; }

constexpr std::array<std::int8_t, 256> make_nibble_table()
{
    std::array<std::int8_t, 256> t{};
    // Zero is a valid digit value, so every entry must be set to -1 before the digits are filled
    // in.
    for (auto& v : t)
        v = -1;
    for (int i = 0; i < 10; ++i)
        t['0' + i] = static_cast<std::int8_t>(i);
    for (int i = 0; i < 6; ++i) {
        t['A' + i] = static_cast<std::int8_t>(10 + i);
        t['a' + i] = static_cast<std::int8_t>(10 + i);
    }
    return t;
}
// Indexed by a byte value; callers cast to unsigned char first, because a plain char may be
// negative.
constexpr auto nibble_table = make_nibble_table();
static_assert(nibble_table['f'] == 15 && nibble_table['F'] == 15 && nibble_table['g'] == -1);

constexpr std::string_view hex_digits = "0123456789ABCDEF";

}  // namespace

// The name after the last dot decides, in either case: "rom.old.HEX" is Intel HEX. No dot, nothing
// after the dot, or an unknown extension gives nullopt.
std::optional<ImageFormat> format_from_extension(std::string_view path)
{
    auto slash = path.find_last_of('/');
    // The directory part goes first, so that the dot in "a.hex/rom" is not taken for an extension.
    std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    auto dot = name.find_last_of('.');
    // ".hex" alone is a hidden file's name, not an extension.
    if (dot == std::string_view::npos || dot == 0)
        return std::nullopt;
    return look_up(extension_table, name.substr(dot + 1));
}

std::vector<std::string_view> dialog_extensions(ImageFormat format)
{
    std::vector<std::string_view> names;
    for (const auto& row : extension_table)
        if (row.format == format && row.offered)
            names.push_back(row.name);
    return names;
}

// Only a guess from the first characters that are not white space: ':' or a capital 'S' followed
// by a digit. A binary image can begin the same way, so format_from_content confirms the guess by
// reading everything.
std::optional<ImageFormat> text_format_by_start(std::string_view content)
{
    const auto first = content.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos)
        return std::nullopt;
    if (content[first] == ':')
        return ImageFormat::IntelHex;
    if (content[first] == 'S' && first + 1 < content.size() && content[first + 1] >= '0' &&
        content[first + 1] <= '9')
        return ImageFormat::SRecord;
    return std::nullopt;
}

std::optional<ImageFormat> text_format_by_first_record(std::string_view content)
{
    const auto format = text_format_by_start(content);
    if (!format)
        return std::nullopt;
    detail::LineReader reader(content);
    const auto line = reader.next();
    if (!line)
        return std::nullopt;
    // The line alone, read as a whole file: what is refused then is either
    // the record itself or only that a file of one record is unfinished.
    try {
        switch (*format) {
        case ImageFormat::IntelHex: read_intel_hex(line->body); break;
        case ImageFormat::SRecord: read_srecord(line->body); break;
        case ImageFormat::Binary: break;
        }
    } catch (const FormatError& e) {
        switch (e.kind()) {
        case FormatErrorKind::BadCharacter:
        case FormatErrorKind::ShortRecord:
        case FormatErrorKind::LongRecord:
        case FormatErrorKind::BadChecksum:
        case FormatErrorKind::BadRecordType:
        case FormatErrorKind::BadRecordLength: return std::nullopt;
        case FormatErrorKind::CountMismatch:
        case FormatErrorKind::MissingEnd:
        case FormatErrorKind::DataAfterEnd:
        case FormatErrorKind::Overlap:
        case FormatErrorKind::OutsideImage: break;
        }
    }
    return format;
}

ImageFormat format_from_content(std::string_view content)
{
    try {
        switch (text_format_by_start(content).value_or(ImageFormat::Binary)) {
        // The records read are thrown away here; what counts is that the whole content passes
        // without a FormatError.
        case ImageFormat::IntelHex: read_intel_hex(content); return ImageFormat::IntelHex;
        case ImageFormat::SRecord: read_srecord(content); return ImageFormat::SRecord;
        case ImageFormat::Binary: break;
        }
    } catch (const FormatError&) {
        // Not records throughout: the bytes are an image.
    }
    return ImageFormat::Binary;
}

// An explicit choice beats the extension, and the extension beats the content: records in a file
// called "x.bin" load as plain bytes unless a format is chosen.
ImageFormat format_for_load(std::string_view path, std::string_view content,
                            std::optional<ImageFormat> chosen)
{
    if (chosen)
        return *chosen;
    if (auto by_name = format_from_extension(path))
        return *by_name;
    return format_from_content(content);
}

// There is no content to look at when saving, so an unknown extension ends in binary.
ImageFormat format_for_save(std::string_view path, std::optional<ImageFormat> chosen)
{
    if (chosen)
        return *chosen;
    return format_from_extension(path).value_or(ImageFormat::Binary);
}

std::optional<ImageFormat> format_from_name(std::string_view name)
{
    return look_up(option_table, name);
}

// Takes the first row with this format, so the order of option_table decides the name given.
std::string_view format_name(ImageFormat format)
{
    for (const auto& row : option_table)
        if (row.format == format)
            return row.name;
    return {};
}

std::string_view line_end_text(LineEnd line_end)
{
    switch (line_end) {
    case LineEnd::Lf: return "\n";
    case LineEnd::CrLf: return "\r\n";
    }
    return "\n";
}

// The message gets its "Zeile N: " prefix here, so callers pass the bare text without a line
// number.
FormatError::FormatError(FormatErrorKind kind, std::size_t line, std::string_view text)
    : std::runtime_error(detail::line_message(line, text)), kind_(kind), line_(line)
{
}

// Upper-case hex with at least six digits, the minus sign not counted: 0x1F gives "00001F", -16
// gives "-000010", and larger addresses simply grow longer.
std::string address_text(std::int64_t address)
{
    std::string digits;
    auto magnitude = static_cast<std::uint64_t>(address < 0 ? -address : address);
    // The body runs once even for zero, which would otherwise yield no digit of its own.
    do {
        digits.insert(digits.begin(), hex_digits[magnitude & 0xF]);
        magnitude >>= 4;
    } while (magnitude != 0);
    if (digits.size() < 6)
        digits.insert(0, 6 - digits.size(), '0');
    return address < 0 ? "-" + digits : digits;
}

// ---- ImageData

void ImageData::add(std::uint64_t address, std::span<const std::uint8_t> bytes, std::size_t line)
{
    // Empty blocks leave no entry, so the code below can count on every entry having at least one
    // byte. Their address is not checked either.
    if (bytes.empty())
        return;
    // The first test keeps the subtraction in the second from wrapping. A block may end exactly at
    // the end of the space: 16 bytes at 0xFFFFFFF0 pass, 17 throw.
    if (address > address_space || bytes.size() > address_space - address)
        throw std::invalid_argument("image data beyond the 32-bit address space");
    // The start is kept as an index and not a pointer, because bytes_ may move when it grows.
    entries_.push_back(Entry{.address = address, .start = bytes_.size(), .length = bytes.size(), .line = line});
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
}

// The bytes are a view into bytes_, so a later add may leave it dangling. An index out of range
// throws std::out_of_range.
ImageData::Block ImageData::block(std::size_t index) const
{
    const Entry& e = entries_.at(index);
    return Block{.address = e.address,
                 .bytes = std::span<const std::uint8_t>(bytes_).subspan(e.start, e.length),
                 .line = e.line};
}

namespace {

// Indices of the entries in address order; files are nearly always written
// in ascending order, so the sort is skipped then.
template <class Entries>
std::vector<std::size_t> address_order(const Entries& entries)
{
    std::vector<std::size_t> order(entries.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    bool sorted = std::is_sorted(entries.begin(), entries.end(),
                                 [](const auto& a, const auto& b) { return a.address < b.address; });
    // A stable sort keeps blocks with the same address in the order they were added, as the
    // unsorted path does.
    if (!sorted)
        std::stable_sort(order.begin(), order.end(),
                         [&](std::size_t a, std::size_t b) { return entries[a].address < entries[b].address; });
    return order;
}

}  // namespace

// Copies the blocks in address order and joins those that touch: 16 bytes at 0x100 and 16 at 0x110
// become one segment of 32 bytes at 0x100, whichever was added first.
std::vector<ImageData::Segment> ImageData::segments() const
{
    std::vector<Segment> out;
    for (std::size_t i : address_order(entries_)) {
        const Entry& e = entries_[i];
        auto first = bytes_.begin() + static_cast<std::ptrdiff_t>(e.start);
        auto last = first + static_cast<std::ptrdiff_t>(e.length);
        // Only an exact fit is joined. A gap starts a new segment, and so does an overlap, which
        // check_overlaps has to find beforehand.
        if (!out.empty() && out.back().address + out.back().bytes.size() == e.address)
            out.back().bytes.insert(out.back().bytes.end(), first, last);
        else
            out.push_back(Segment{.address = e.address, .bytes = {first, last}});
    }
    return out;
}

void ImageData::check_overlaps() const
{
    // Sorted by start, any two overlapping blocks imply an overlapping pair
    // of neighbours, so one pass over neighbours finds an overlap if any.
    auto order = address_order(entries_);
    for (std::size_t k = 1; k < order.size(); ++k) {
        const Entry& a = entries_[order[k - 1]];
        const Entry& b = entries_[order[k]];
        if (b.address < a.address + a.length) {
            const Entry& later = a.line > b.line ? a : b;
            const Entry& earlier = a.line > b.line ? b : a;
            const std::string text = core::tr("Adresse {1} ist schon in Zeile {2} belegt.",
                                              {address_text(static_cast<std::int64_t>(b.address)),
                                               std::to_string(earlier.line)});
            throw FormatError(FormatErrorKind::Overlap, later.line, text);
        }
    }
}

void ImageData::check_placement(std::size_t image_size, std::int32_t offset) const
{
    const auto limit = static_cast<std::int64_t>(image_size);
    for (const Entry& e : entries_) {
        std::int64_t first = static_cast<std::int64_t>(e.address) + offset;
        std::int64_t end = first + static_cast<std::int64_t>(e.length);
        if (first >= 0 && end <= limit)
            continue;
        std::int64_t outside = first < 0 ? first : std::max(first, limit);
        throw FormatError(FormatErrorKind::OutsideImage, e.line,
                          core::tr("Adresse {1} liegt außerhalb des Speichers.", {address_text(outside)}));
    }
}

void ImageData::place(std::span<std::uint8_t> image, std::int32_t offset) const
{
    // All entries are checked before the first copy, so a refused placement leaves the image
    // untouched. Where entries overlap, the one added last wins.
    check_placement(image.size(), offset);
    for (const Entry& e : entries_)
        std::memcpy(image.data() + static_cast<std::int64_t>(e.address) + offset, bytes_.data() + e.start,
                    e.length);
}

// ---- shared line handling

namespace detail {

// Returns the next line that is not blank, trimmed of spaces and tabs, or nullopt at the end. LF,
// CRLF and a lone CR each end a line.
std::optional<TextLine> LineReader::next()
{
    while (pos_ < text_.size()) {
        std::size_t start = pos_;
        std::size_t end = start;
        while (end < text_.size() && text_[end] != '\n' && text_[end] != '\r')
            ++end;
        pos_ = end;
        if (pos_ < text_.size() && text_[pos_] == '\r')
            ++pos_;
        // Takes the LF of a CRLF together with its CR, so that the pair counts as one line.
        if (pos_ < text_.size() && text_[pos_] == '\n' && (pos_ == end || text_[end] == '\r'))
            ++pos_;
        // Counted before the blank test, so skipped lines still keep the numbers in messages in
        // step with the file.
        ++number_;

        std::size_t first = start;
        while (first < end && is_blank(text_[first]))
            ++first;
        std::size_t last = end;
        while (last > first && is_blank(text_[last - 1]))
            --last;
        // The column is that of the first body character, counted from 1: after two leading spaces
        // it is 3.
        if (first < last)
            return TextLine{.body = text_.substr(first, last - first), .number = number_,
                            .column = first - start + 1};
    }
    return std::nullopt;
}

void throw_bad_character(const TextLine& line, std::size_t index)
{
    auto c = static_cast<unsigned char>(line.body[index]);
    std::string shown;
    if (c > 0x20 && c < 0x7F) {
        shown += '\'';
        shown += static_cast<char>(c);
        shown += '\'';
    } else {
        shown += "(Code ";
        shown += hex_digits[c >> 4];
        shown += hex_digits[c & 0xF];
        shown += ')';
    }
    const std::string text =
        core::tr("Ungültiges Zeichen {1} in Spalte {2}.", {shown, std::to_string(line.column + index)});
    throw FormatError(FormatErrorKind::BadCharacter, line.number, text);
}

// Decodes the digit pairs from index `from`, which must not exceed the body's length, and returns
// the number of digits found, not of bytes stored. Bytes beyond out are dropped but still checked,
// so a bad character is reported ahead of a wrong length.
std::size_t decode_hex(const TextLine& line, std::size_t from, std::span<std::uint8_t> out)
{
    const std::string_view body = line.body;
    std::size_t digits = body.size() - from;
    std::size_t stored = 0;
    std::size_t i = from;
    for (; i + 1 < body.size(); i += 2) {
        int hi = nibble_table[static_cast<unsigned char>(body[i])];
        int lo = nibble_table[static_cast<unsigned char>(body[i + 1])];
        // An invalid digit is -1, and its sign bit survives the OR. Testing hi first reports the
        // leftmost bad character.
        if ((hi | lo) < 0)
            throw_bad_character(line, hi < 0 ? i : i + 1);
        if (stored < out.size())
            out[stored++] = static_cast<std::uint8_t>(hi << 4 | lo);
    }
    // With an odd number of digits the last one has no partner; it is checked and counted but not
    // stored.
    if (i < body.size() && nibble_table[static_cast<unsigned char>(body[i])] < 0)
        throw_bad_character(line, i);
    return digits;
}

void check_digit_count(const TextLine& line, std::size_t digits, std::size_t expected_bytes)
{
    if (digits < 2 * expected_bytes)
        throw FormatError(FormatErrorKind::ShortRecord, line.number, core::tr("Datensatz zu kurz."));
    if (digits > 2 * expected_bytes)
        throw FormatError(FormatErrorKind::LongRecord, line.number, core::tr("Datensatz zu lang."));
}

void check_nothing_after_end(LineReader& reader)
{
    while (auto line = reader.next()) {
        if (line->body.find_first_not_of('\x1A') != std::string_view::npos)
            throw FormatError(FormatErrorKind::DataAfterEnd, line->number, core::tr("Daten nach dem Ende-Datensatz."));
    }
}

void throw_missing_end(const LineReader& reader)
{
    throw FormatError(FormatErrorKind::MissingEnd, reader.next_number(), core::tr("Ende-Datensatz fehlt."));
}

std::string line_message(std::size_t line, std::string_view text)
{
    return core::tr("Zeile {1}: {2}", {std::to_string(line), text});
}

// Always two digits, upper case: 0x0A becomes "0A".
void append_hex_byte(std::string& out, std::uint8_t value)
{
    out += hex_digits[value >> 4];
    out += hex_digits[value & 0xF];
}

}  // namespace detail

}  // namespace brennix::files
