/*
 * Turns Intel HEX text into blocks of bytes at 32-bit addresses, and such blocks back into text.
 * The reader decodes one line at a time into a reused buffer, checks its length and then its
 * checksum, and acts on the type only after that. Address records change a base that later data
 * records add to their 16-bit offset, so the meaning of a line depends on those before it. A
 * result comes out only at the end record. Both write functions drive one Writer, which collects
 * the text and remembers the upper address half last announced; finish comes last.
 */
#include "files/IntelHex.h"

#include <algorithm>
#include <array>
#include <optional>
#include <stdexcept>

#include "core/Translate.h"
namespace brennix::files {

namespace {

enum class RecordType : std::uint8_t {
    Data = 0x00,
    EndOfFile = 0x01,
    ExtendedSegmentAddress = 0x02,
    StartSegmentAddress = 0x03,
    ExtendedLinearAddress = 0x04,
    StartLinearAddress = 0x05,
};

// The codes run from 00 to 05 without a gap, so one comparison decides. A larger code must not be
// cast: it would match no case of the reader's switch, and the record would be skipped in silence.
std::optional<RecordType> record_type(std::uint8_t code)
{
    if (code > static_cast<std::uint8_t>(RecordType::StartLinearAddress))
        return std::nullopt;
    return static_cast<RecordType>(code);
}

// Length, address (2), type and checksum around the data bytes.
constexpr std::size_t frame_bytes = 5;
// The length byte goes up to 255, so a record has at most 260 bytes.
constexpr std::size_t max_record_bytes = 255 + frame_bytes;
constexpr std::uint64_t segment_size = 0x10000;

[[noreturn]] void throw_bad_length(std::size_t line, std::uint8_t type)
{
    std::string code;
    detail::append_hex_byte(code, type);
    const std::string text = core::tr("Falsche Länge für Satztyp {1}.", {code});
    throw FormatError(FormatErrorKind::BadRecordLength, line, text);
}

// The length is cut to one byte, so data must hold at most 255 bytes; the Writer's record size
// sees to that.
void append_record(std::string& out, RecordType type, std::uint16_t address,
                   std::span<const std::uint8_t> data, std::string_view line_end)
{
    const auto code = static_cast<std::uint8_t>(type);
    unsigned sum = static_cast<unsigned>(data.size()) + (address >> 8) + (address & 0xFF) + code;
    out += ':';
    detail::append_hex_byte(out, static_cast<std::uint8_t>(data.size()));
    detail::append_hex_byte(out, static_cast<std::uint8_t>(address >> 8));
    detail::append_hex_byte(out, static_cast<std::uint8_t>(address));
    detail::append_hex_byte(out, code);
    for (std::uint8_t b : data) {
        detail::append_hex_byte(out, b);
        sum += b;
    }
    // The negated sum brings all bytes of the record to zero modulo 256. The end record sums to
    // 01, so its checksum is FF and the line reads :00000001FF.
    detail::append_hex_byte(out, static_cast<std::uint8_t>(-sum));
    out += line_end;
}

class Writer {
public:
    explicit Writer(const IntelHexWriteOptions& options)
        : record_size_(options.record_size), line_end_(line_end_text(options.line_end))
    {
        // With zero, reserve would divide by zero and block would never advance; more than 255
        // does not fit the length byte.
        if (record_size_ < 1 || record_size_ > 255)
            throw std::invalid_argument("Intel HEX record size must be 1 to 255");
    }

    void reserve(std::uint64_t byte_count)
    {
        // The two extra records stand for a partly filled one and the end record: 100 bytes at 16
        // per record give 6 + 2 = 8. Address and start records are not counted; the string then
        // simply grows.
        const std::uint64_t records = byte_count / record_size_ + 2;
        out_.reserve(records * (1 + 2 * frame_bytes + line_end_.size()) + 2 * byte_count);
    }

    void block(std::uint64_t address, std::span<const std::uint8_t> bytes)
    {
        // The first test keeps the subtraction from wrapping below zero, and subtracting avoids a
        // sum that could overflow. An address equal to the limit passes only with no bytes.
        if (address > ImageData::address_space || bytes.size() > ImageData::address_space - address)
            throw std::invalid_argument("Intel HEX data beyond the 32-bit address space");
        while (!bytes.empty()) {
            const auto upper = static_cast<std::uint16_t>(address >> 16);
            // Blocks may come in any order: going back to a lower 64 KB range announces its upper
            // half again, 0000 included.
            if (upper != upper_) {
                const std::array<std::uint8_t, 2> value{static_cast<std::uint8_t>(upper >> 8),
                                                        static_cast<std::uint8_t>(upper)};
                append_record(out_, RecordType::ExtendedLinearAddress, 0, value, line_end_);
                upper_ = upper;
            }
            // A record stops at the 64 KB boundary, because its address field cannot count past
            // FFFF. For 16 bytes at 1FFF8 room is 8: eight bytes go out at FFF8, then the upper
            // half becomes 0002 and the other eight follow at 0000. Room is at least 1, so the
            // loop always advances.
            const std::uint64_t room = segment_size - (address & 0xFFFF);
            const auto n = static_cast<std::size_t>(std::min<std::uint64_t>({record_size_, room, bytes.size()}));
            append_record(out_, RecordType::Data, static_cast<std::uint16_t>(address), bytes.first(n), line_end_);
            bytes = bytes.subspan(n);
            address += n;
        }
    }

    void start(const ImageData::StartAddress& start)
    {
        // A segmented start goes out as the CS and IP it came with, since many such pairs give the
        // same linear address.
        const std::uint32_t value = start.segmented.value_or(start.linear);
        const std::array<std::uint8_t, 4> bytes{
            static_cast<std::uint8_t>(value >> 24), static_cast<std::uint8_t>(value >> 16),
            static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value)};
        append_record(out_,
                      start.segmented ? RecordType::StartSegmentAddress : RecordType::StartLinearAddress,
                      0, bytes, line_end_);
    }

    std::string finish()
    {
        append_record(out_, RecordType::EndOfFile, 0, {}, line_end_);
        // The text is moved out, so the Writer is finished with after this call.
        return std::move(out_);
    }

private:
    std::size_t record_size_;
    std::string_view line_end_;
    // A reader starts with the upper address bits at zero.
    std::uint16_t upper_ = 0;
    std::string out_;
};

}  // namespace

ImageData read_intel_hex(std::string_view text)
{
    ImageData data;
    detail::LineReader reader(text);
    // Reused for each line: bytes past the current record may be left from an earlier one.
    std::array<std::uint8_t, max_record_bytes> record{};
    std::uint64_t base = 0;
    // Under segment addressing the 16-bit offset wraps within its 64 KB
    // segment; under linear addressing the bytes run on.
    bool segmented = false;

    while (auto line = reader.next()) {
        if (line->body.front() != ':')
            detail::throw_bad_character(*line, 0);
        const std::size_t digits = detail::decode_hex(*line, 1, record);
        // Without two digits there is no whole length byte, and record[0] would say nothing about
        // this line.
        if (digits < 2)
            throw FormatError(FormatErrorKind::ShortRecord, line->number, core::tr("Datensatz zu kurz."));
        const std::size_t length = record[0];
        // Must come before the sum and the payload, which trust the length byte: from here on that
        // many bytes have been decoded from this line.
        detail::check_digit_count(*line, digits, length + frame_bytes);

        unsigned sum = 0;
        for (std::size_t i = 0; i < length + frame_bytes; ++i)
            sum += record[i];
        // The checksum is part of the sum, so a sound record gives zero in the low byte: 01 + FF =
        // 100 for the end record.
        if ((sum & 0xFF) != 0)
            throw FormatError(FormatErrorKind::BadChecksum, line->number, core::tr("Prüfsumme falsch."));

        const std::uint64_t offset = static_cast<std::uint64_t>(record[1]) << 8 | record[2];
        const std::uint8_t code = record[3];
        const std::span<const std::uint8_t> payload(record.data() + 4, length);
        // Call only once the length is known to be 2; the payload may be shorter or empty before
        // that.
        const auto value16 = [&] { return static_cast<std::uint64_t>(payload[0]) << 8 | payload[1]; };
        auto type = record_type(code);
        if (!type) {
            std::string shown;
            detail::append_hex_byte(shown, code);
            const std::string message = core::tr("Unbekannter Satztyp {1}.", {shown});
            throw FormatError(FormatErrorKind::BadRecordType, line->number, message);
        }
        switch (*type) {
        case RecordType::Data:
            // With offset FFF8 and 16 bytes, first is 8: eight bytes land at base + FFF8 and eight
            // wrap to base. The base is at most FFFF0 here, so the 32-bit limit is out of reach.
            if (segmented && offset + length > segment_size) {
                const auto first = static_cast<std::size_t>(segment_size - offset);
                data.add(base + offset, payload.first(first), line->number);
                data.add(base, payload.subspan(first), line->number);
            } else {
                // Base FFFF0000 with a high offset can run past 32 bits. Testing here gives a
                // refusal with the line number instead of the std::invalid_argument that add
                // throws.
                if (base + offset + length > ImageData::address_space)
                    throw FormatError(FormatErrorKind::OutsideImage, line->number,
                                      core::tr("Adresse {1} liegt außerhalb des Speichers.",
                                               {address_text(static_cast<std::int64_t>(ImageData::address_space))}));
                data.add(base + offset, payload, line->number);
            }
            break;
        case RecordType::EndOfFile:
            if (length != 0)
                throw_bad_length(line->number, code);
            detail::check_nothing_after_end(reader);
            // Overlaps can be judged only now that all blocks are in, as records may come in any
            // address order.
            data.check_overlaps();
            return data;
        case RecordType::ExtendedSegmentAddress:
            if (length != 2)
                throw_bad_length(line->number, code);
            // The value counts 16-byte paragraphs: 1000 gives base 10000. It replaces the former
            // base and switches wrapping on.
            base = value16() << 4;
            segmented = true;
            break;
        case RecordType::ExtendedLinearAddress:
            if (length != 2)
                throw_bad_length(line->number, code);
            // The value is the upper address half: 0800 gives base 08000000.
            base = value16() << 16;
            segmented = false;
            break;
        case RecordType::StartSegmentAddress:
        case RecordType::StartLinearAddress: {
            if (length != 4)
                throw_bad_length(line->number, code);
            const auto value = static_cast<std::uint32_t>(payload[0]) << 24 |
                               static_cast<std::uint32_t>(payload[1]) << 16 |
                               static_cast<std::uint32_t>(payload[2]) << 8 | payload[3];
            if (*type == RecordType::StartLinearAddress)
                data.set_start_address(ImageData::StartAddress{.linear = value, .segmented = std::nullopt});
            else
                data.set_start_address(ImageData::StartAddress{
                    .linear = (value >> 16) * 16 + (value & 0xFFFF), .segmented = value});
            break;
        }
        }
    }
    // Reached when the lines run out before an end record, which includes an empty text.
    detail::throw_missing_end(reader);
}

std::string write_intel_hex(std::span<const std::uint8_t> bytes, std::uint32_t address,
                            const IntelHexWriteOptions& options)
{
    Writer writer(options);
    writer.reserve(bytes.size());
    writer.block(address, bytes);
    return writer.finish();
}

std::string write_intel_hex(const ImageData& data, const IntelHexWriteOptions& options)
{
    Writer writer(options);
    writer.reserve(data.byte_count());
    // Blocks are written in the order data holds them, neither sorted nor joined, so each one
    // begins a new record.
    for (std::size_t i = 0; i < data.block_count(); ++i) {
        const auto b = data.block(i);
        writer.block(b.address, b.bytes);
    }
    // Must precede finish: the reader refuses records after the end record.
    if (data.start_address())
        writer.start(*data.start_address());
    return writer.finish();
}

}  // namespace brennix::files
