#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace brennix::files {

// The kinds of image file the program reads and writes.
enum class ImageFormat { Binary, IntelHex, SRecord };

// The format a file's name asks for: .bin means raw binary, .hex and its
// kin Intel HEX, .s19 and its kin S-record; nullopt when the name says
// nothing (no extension or one we do not know).
std::optional<ImageFormat> format_from_extension(std::string_view path);
// The extensions of `format` a file dialog offers, in lower case, from the
// table format_from_extension reads.
std::vector<std::string_view> dialog_extensions(ImageFormat format);

// The text format a file's first non-blank characters look like: ':' is
// Intel HEX, 'S' and a digit S-record; nullopt for neither. Only reading the
// whole text as records of it decides.
std::optional<ImageFormat> text_format_by_start(std::string_view content);

// The text format whose record the first non-blank line is, complete and
// well formed (digits, length, checksum, type): a file that starts so is
// meant as records, and a damaged record further on refuses it rather than
// letting its text pass for an image. nullopt for anything else, which a
// raw image that merely starts with ':' or "S1" is.
std::optional<ImageFormat> text_format_by_first_record(std::string_view content);

// The format a file's content is: Intel HEX or S-record only when the whole
// text reads as records of that format, binary otherwise. A raw image may
// well start with ':' or "S1"; it must not be refused as a broken text file.
ImageFormat format_from_content(std::string_view content);

// Load: an explicit choice wins, then the extension, then the content.
ImageFormat format_for_load(std::string_view path, std::string_view content,
                            std::optional<ImageFormat> chosen = std::nullopt);

// Save: an explicit choice wins, then the extension; binary otherwise.
ImageFormat format_for_save(std::string_view path,
                            std::optional<ImageFormat> chosen = std::nullopt);

// The names a command-line option takes ("bin", "hex", "srec" and a few
// aliases), case-insensitive; nullopt for anything else.
std::optional<ImageFormat> format_from_name(std::string_view name);
// The main name of each format, as format_from_name takes it.
std::string_view format_name(ImageFormat format);

enum class LineEnd { Lf, CrLf };

std::string_view line_end_text(LineEnd line_end);

// Why a text image file was refused. Every kind comes with the line number
// and a German message "Zeile N: ...", as the user sees it.
enum class FormatErrorKind {
    BadCharacter,     // a character that has no place in a record
    ShortRecord,      // fewer hex digits than the record's length byte asks for
    LongRecord,       // more hex digits than that
    BadChecksum,
    BadRecordType,    // a record type the format does not have
    BadRecordLength,  // a known record type with the wrong number of bytes
    CountMismatch,    // an S-record count record that does not match
    MissingEnd,       // the text ends without an end record
    DataAfterEnd,     // records after the end record
    Overlap,          // two records set the same address
    OutsideImage,     // data that would land outside the image
};

class FormatError : public std::runtime_error {
public:
    FormatError(FormatErrorKind kind, std::size_t line, std::string_view text);

    FormatErrorKind kind() const { return kind_; }
    std::size_t line() const { return line_; }

private:
    FormatErrorKind kind_;
    std::size_t line_;
};

// Upper-case hex of at least six digits, as the program shows addresses;
// negative values with a minus sign.
std::string address_text(std::int64_t address);

// What a text image file holds: blocks of bytes at file addresses, each with
// the line it came from, so that a refusal can name the line. Addresses stay
// within the 32-bit space that the formats can express.
class ImageData {
public:
    static constexpr std::uint64_t address_space = 0x1'0000'0000;

    struct Block {
        std::uint64_t address;
        std::span<const std::uint8_t> bytes;
        std::size_t line;
    };
    // A run of consecutive addresses, for comparing what two files set.
    struct Segment {
        std::uint64_t address;
        std::vector<std::uint8_t> bytes;
        bool operator==(const Segment&) const = default;
    };

    // Where a processor starts running the program, as the file says it.
    struct StartAddress {
        std::uint32_t linear;
        // CS << 16 | IP, when an Intel HEX 03 record gave it as a segment
        // and an offset (linear is then CS * 16 + IP).
        std::optional<std::uint32_t> segmented;
        bool operator==(const StartAddress&) const = default;
    };
    const std::optional<StartAddress>& start_address() const { return start_; }
    void set_start_address(std::optional<StartAddress> start) { start_ = start; }

    // What the reader let through but the user should hear of, each with
    // its line ("Zeile N: ...").
    const std::vector<std::string>& warnings() const { return warnings_; }
    void add_warning(std::string text) { warnings_.push_back(std::move(text)); }

    // Empty blocks are dropped. Throws std::invalid_argument for bytes past
    // the 32-bit address space.
    void add(std::uint64_t address, std::span<const std::uint8_t> bytes, std::size_t line);

    std::size_t block_count() const { return entries_.size(); }
    Block block(std::size_t index) const;
    std::uint64_t byte_count() const { return bytes_.size(); }
    bool empty() const { return entries_.empty(); }

    // The bytes in address order, adjacent blocks joined.
    std::vector<Segment> segments() const;

    // Refuses (FormatError Overlap, at the later of the two lines) when two
    // blocks share an address.
    void check_overlaps() const;

    // Refuses (FormatError OutsideImage, at the first such line of the file)
    // when a byte at file address + offset falls outside 0 .. image_size - 1.
    void check_placement(std::size_t image_size, std::int32_t offset) const;

    // Writes every byte at its file address + offset; bytes the file does not
    // set keep their values. Checks first, so a refusal leaves the image as
    // it was.
    void place(std::span<std::uint8_t> image, std::int32_t offset) const;

private:
    struct Entry {
        std::uint64_t address;
        std::size_t start;   // into bytes_
        std::size_t length;
        std::size_t line;
    };
    std::vector<Entry> entries_;
    std::vector<std::uint8_t> bytes_;
    std::vector<std::string> warnings_;
    std::optional<StartAddress> start_;
};

// The line handling both text formats share. Not for use outside them.
namespace detail {

struct TextLine {
    std::string_view body;   // without leading and trailing blanks
    std::size_t number;      // from 1
    std::size_t column;      // of body[0], from 1
};

// Hands out the non-blank lines of a text; a line ends at LF, CR or CR LF.
class LineReader {
public:
    explicit LineReader(std::string_view text) : text_(text) {}

    std::optional<TextLine> next();
    // The number the line after the last one read would have.
    std::size_t next_number() const { return number_ + 1; }

private:
    std::string_view text_;
    std::size_t pos_ = 0;
    std::size_t number_ = 0;
};

// Decodes the hex digits of line.body from index `from` into out; answers
// the number of digits (bytes beyond out's size are counted, not stored).
// Throws BadCharacter at the first character that is not a hex digit.
std::size_t decode_hex(const TextLine& line, std::size_t from, std::span<std::uint8_t> out);

[[noreturn]] void throw_bad_character(const TextLine& line, std::size_t index);

// Checks that the digit count matches a record whose length field asks for
// `expected` bytes: ShortRecord or LongRecord otherwise.
void check_digit_count(const TextLine& line, std::size_t digits, std::size_t expected_bytes);

// After the end record only blank lines and DOS end-of-file marks (Ctrl+Z)
// may follow: a record there would be data the reader silently dropped.
void check_nothing_after_end(LineReader& reader);

[[noreturn]] void throw_missing_end(const LineReader& reader);

// "Zeile N: text", as the refusals read.
std::string line_message(std::size_t line, std::string_view text);

void append_hex_byte(std::string& out, std::uint8_t value);

}  // namespace detail

}  // namespace brennix::files
