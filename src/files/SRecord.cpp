/*
 * Converts between S-record text and blocks of bytes at 32-bit addresses. One table, indexed by
 * the digit after 'S', gives each record its role and address width, and both directions use it.
 * The reader checks length, checksum and minimum size before it splits a record into address and
 * payload, and counts data records to compare with a count record. The writer goes over the blocks
 * twice: first to find the address width that the whole file needs, then to emit header, data,
 * count and end record in that order.
 */
#include "files/SRecord.h"

#include <algorithm>
#include <array>
#include <stdexcept>

#include "core/Translate.h"
namespace brennix::files {

namespace {

// What a record does, whatever its address width, so that S1, S2 and S3 share one branch in the
// reader.
enum class Role { Header, Data, Reserved, Count, End };

struct RecordKind {
    Role role;
    std::uint8_t address_bytes;
};

// Indexed by the digit after 'S'.
constexpr std::array<RecordKind, 10> record_kinds{{
    {.role = Role::Header, .address_bytes = 2},
    {.role = Role::Data, .address_bytes = 2},
    {.role = Role::Data, .address_bytes = 3},
    {.role = Role::Data, .address_bytes = 4},
    {.role = Role::Reserved, .address_bytes = 0},
    {.role = Role::Count, .address_bytes = 2},
    {.role = Role::Count, .address_bytes = 3},
    {.role = Role::End, .address_bytes = 4},
    {.role = Role::End, .address_bytes = 3},
    {.role = Role::End, .address_bytes = 2},
}};
// The end record of each data record size: S1 ends with S9, S2 with S8, S3 with S7.
static_assert(record_kinds[1].address_bytes == record_kinds[9].address_bytes &&
              record_kinds[2].address_bytes == record_kinds[8].address_bytes &&
              record_kinds[3].address_bytes == record_kinds[7].address_bytes);

// The largest count field leaves room for a 32-bit address and the checksum.
constexpr std::size_t max_data_bytes = 255 - 4 - 1;

// Callers pass the untranslated text; it is looked up here and the type added, as in "Unbekannter
// Satztyp S4."
[[noreturn]] void throw_record_error(FormatErrorKind kind, std::size_t line, std::string_view what,
                                     char digit)
{
    std::string text = core::tr(what);
    text += " S";
    text += digit;
    text += '.';
    throw FormatError(kind, line, text);
}

void append_record(std::string& out, char digit, std::uint32_t address, std::size_t address_bytes,
                   std::span<const std::uint8_t> data, std::string_view line_end)
{
    // The count covers address, data and checksum but not itself. It is cut to one byte, so the
    // three together must stay within 255; the size limits in write ensure this.
    const auto count = static_cast<std::uint8_t>(address_bytes + data.size() + 1);
    unsigned sum = count;
    out += 'S';
    out += digit;
    detail::append_hex_byte(out, count);
    // High byte first. Testing before the decrement ends the loop at zero without using a wrapped
    // index. Address bits above address_bytes are dropped, so the caller must choose a sufficient
    // width.
    for (std::size_t i = address_bytes; i-- > 0;) {
        const auto b = static_cast<std::uint8_t>(address >> (8 * i));
        detail::append_hex_byte(out, b);
        sum += b;
    }
    for (std::uint8_t b : data) {
        detail::append_hex_byte(out, b);
        sum += b;
    }
    // The complement makes count, address, data and checksum add up to FF in the low byte. An end
    // record for address 0 sums to 03, so it reads S9030000FC.
    detail::append_hex_byte(out, static_cast<std::uint8_t>(~sum));
    out += line_end;
}

// Lets write treat an ImageData and a single run of bytes alike: data decides, and address and
// bytes count only when it is null. It owns nothing, so what it points to must outlive the call.
struct Blocks {
    const ImageData* data = nullptr;
    std::uint64_t address = 0;
    std::span<const std::uint8_t> bytes;

    std::size_t count() const { return data ? data->block_count() : 1; }
    ImageData::Block at(std::size_t i) const
    {
        return data ? data->block(i) : ImageData::Block{.address = address, .bytes = bytes, .line = 0};
    }
};

std::string write(const Blocks& blocks, const SRecordWriteOptions& options)
{
    // 250 bytes with a four-byte address and the checksum fill the count byte exactly: 4 + 250 + 1
    // = 255.
    if (options.record_size < 1 || options.record_size > max_data_bytes)
        throw std::invalid_argument("S-record size must be 1 to 250");
    // The header record has a two-byte address, which leaves two bytes more than a data record
    // with four.
    if (options.header.size() > max_data_bytes + 2)
        throw std::invalid_argument("S-record header longer than 252 bytes");

    const std::uint32_t start = blocks.data && blocks.data->start_address()
                                    ? blocks.data->start_address()->linear
                                    : 0;
    // The end record carries the start address in the same width as the data, so a start of 12000
    // forces S2 and S8 even when all data lies below 10000. In 64 bits, FFFFFFFF + 1 does not
    // wrap.
    std::uint64_t end = std::uint64_t{start} + 1;
    std::uint64_t byte_count = 0;
    for (std::size_t i = 0; i < blocks.count(); ++i) {
        const auto b = blocks.at(i);
        if (b.address > ImageData::address_space || b.bytes.size() > ImageData::address_space - b.address)
            throw std::invalid_argument("S-record data beyond the 32-bit address space");
        // An empty block writes no record, so its address must not widen the others.
        if (!b.bytes.empty())
            end = std::max(end, b.address + b.bytes.size());
        byte_count += b.bytes.size();
    }
    // end is one past the last address: data up to FFFF gives 10000 and still fits S1, one byte
    // more needs S2.
    const char data_digit = end <= 0x10000 ? '1' : end <= 0x1000000 ? '2' : '3';
    // Data and end digit add up to 10: S1 with S9, S2 with S8, S3 with S7.
    const char end_digit = static_cast<char>('0' + 10 - (data_digit - '0'));
    const std::size_t address_bytes = record_kinds[static_cast<std::size_t>(data_digit - '0')].address_bytes;
    const std::string_view line_end = line_end_text(options.line_end);

    std::string out;
    // One extra record for each block allows for a short last one; the three others are header,
    // count and end.
    const std::uint64_t records_estimate = byte_count / options.record_size + blocks.count() + 3;
    out.reserve(records_estimate * (4 + 2 * address_bytes + 2 + line_end.size()) + 2 * byte_count +
                2 * options.header.size());

    const auto* header = reinterpret_cast<const std::uint8_t*>(options.header.data());
    append_record(out, '0', 0, 2, {header, options.header.size()}, line_end);
    std::uint64_t records = 0;
    for (std::size_t i = 0; i < blocks.count(); ++i) {
        const auto b = blocks.at(i);
        auto address = b.address;
        // Each record carries its full address, so unlike Intel HEX no split at 64 KB is needed.
        for (auto rest = b.bytes; !rest.empty();) {
            const std::size_t n = std::min(options.record_size, rest.size());
            append_record(out, data_digit, static_cast<std::uint32_t>(address), address_bytes, rest.first(n),
                          line_end);
            rest = rest.subspan(n);
            address += n;
            ++records;
        }
    }
    // S5 holds 16 bits and S6 24: 70000 records (11170) need S6. Above FFFFFF no count record is
    // written. Header and end are not counted, which is also how the reader counts.
    if (records <= 0xFFFF)
        append_record(out, '5', static_cast<std::uint32_t>(records), 2, {}, line_end);
    else if (records <= 0xFFFFFF)
        append_record(out, '6', static_cast<std::uint32_t>(records), 3, {}, line_end);
    append_record(out, end_digit, start, address_bytes, {}, line_end);
    return out;
}

}  // namespace

ImageData read_srecord(std::string_view text)
{
    ImageData data;
    detail::LineReader reader(text);
    // Count, address, data and checksum: the count byte allows 255 after it.
    std::array<std::uint8_t, 256> record{};
    std::uint64_t data_records = 0;
    bool counted = false;

    while (auto line = reader.next()) {
        if (line->body.front() != 'S')
            detail::throw_bad_character(*line, 0);
        if (line->body.size() < 2)
            throw FormatError(FormatErrorKind::ShortRecord, line->number, core::tr("Datensatz zu kurz."));
        const char digit = line->body[1];
        if (digit < '0' || digit > '9')
            detail::throw_bad_character(*line, 1);
        const std::size_t digits = detail::decode_hex(*line, 2, record);
        // Without a whole count byte, record[0] would say nothing about this line.
        if (digits < 2)
            throw FormatError(FormatErrorKind::ShortRecord, line->number, core::tr("Datensatz zu kurz."));
        const std::size_t count = record[0];
        // The count byte does not count itself, hence the one more. Once this passes, record[0] to
        // record[count] come from this line.
        detail::check_digit_count(*line, digits, count + 1);

        unsigned sum = 0;
        for (std::size_t i = 0; i <= count; ++i)
            sum += record[i];
        if ((sum & 0xFF) != 0xFF)
            throw FormatError(FormatErrorKind::BadChecksum, line->number, core::tr("Prüfsumme falsch."));

        const RecordKind kind = record_kinds[static_cast<std::size_t>(digit - '0')];
        // Without room for address and checksum the payload length below would wrap to a huge
        // value. S4 is let through so that it is refused as an unknown type, not for its length.
        if (kind.role != Role::Reserved && count < kind.address_bytes + 1u)
            throw_record_error(FormatErrorKind::BadRecordLength, line->number, core::tr_mark("Falsche Länge für Satztyp"), digit);
        std::uint64_t address = 0;
        for (std::size_t i = 0; i < kind.address_bytes; ++i)
            address = address << 8 | record[1 + i];
        const std::span<const std::uint8_t> payload(record.data() + 1 + kind.address_bytes,
                                                    kind.role == Role::Reserved ? 0 : count - kind.address_bytes - 1);

        switch (kind.role) {
        case Role::Reserved:
            throw_record_error(FormatErrorKind::BadRecordType, line->number, core::tr_mark("Unbekannter Satztyp"), digit);
        // Header text is dropped once its length and checksum have passed, and the record does not
        // add to data_records.
        case Role::Header:
            break;
        case Role::Data:
            // Only S3 can get here: 32 bytes at FFFFFFF0 would end at 100000010. The refusal names
            // the line, which the std::invalid_argument from add would not.
            if (address + payload.size() > ImageData::address_space)
                throw FormatError(FormatErrorKind::OutsideImage, line->number,
                                  core::tr("Adresse {1} liegt außerhalb des Speichers.",
                                           {address_text(static_cast<std::int64_t>(ImageData::address_space))}));
            data.add(address, payload, line->number);
            // Counted even with an empty payload. Because add drops empty blocks, block_count()
            // could not stand in for this.
            ++data_records;
            break;
        case Role::Count:
            if (!payload.empty())
                throw_record_error(FormatErrorKind::BadRecordLength, line->number, core::tr_mark("Falsche Länge für Satztyp"),
                                   digit);
            // In a count record the address field holds the number of data records, compared with
            // those read so far.
            if (address != data_records)
                throw FormatError(FormatErrorKind::CountMismatch, line->number,
                                  core::tr("Satzzähler falsch ({1} angegeben, {2} Datensätze).",
                                           {std::to_string(address), std::to_string(data_records)}));
            counted = true;
            break;
        case Role::End:
            if (!payload.empty())
                throw_record_error(FormatErrorKind::BadRecordLength, line->number, core::tr_mark("Falsche Länge für Satztyp"),
                                   digit);
            detail::check_nothing_after_end(reader);
            data.check_overlaps();
            // Set for address 0 too, so a file with an end record always yields a start address;
            // without one it stays empty.
            data.set_start_address(ImageData::StartAddress{.linear = static_cast<std::uint32_t>(address),
                                                           .segmented = std::nullopt});
            return data;
        }
    }
    // Many tools end a file without S7/S8/S9. A file cut inside a record
    // fails its length or checksum above; one cut between records can only
    // be told by a count record, and the warning says which case this is.
    data.check_overlaps();
    // The warning names the line where the end record would have stood. An empty text also ends
    // here, with no blocks and this warning.
    data.add_warning(detail::line_message(
        reader.next_number(), counted ? core::tr("Ende-Datensatz fehlt; der Satzzähler ({1}) stimmt.",
                                                 {std::to_string(data_records)})
                                      : core::tr("Ende-Datensatz fehlt; ohne Satzzähler ist nicht "
                                                 "sicher, dass die Datei vollständig ist.")));
    return data;
}

std::string write_srecord(std::span<const std::uint8_t> bytes, std::uint32_t address,
                          const SRecordWriteOptions& options)
{
    // The null data selects the single run of bytes; with no ImageData the end record gets address
    // 0.
    return write(Blocks{.data = nullptr, .address = address, .bytes = bytes}, options);
}

std::string write_srecord(const ImageData& data, const SRecordWriteOptions& options)
{
    return write(Blocks{.data = &data, .address = 0, .bytes = {}}, options);
}

}  // namespace brennix::files
