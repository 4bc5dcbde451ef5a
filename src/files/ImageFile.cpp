/*
 * Reads raw, Intel HEX and S-Record files into address blocks, places those blocks in a memory
 * image, and saves or converts them. Reading goes from Input through read_into, which bounds the
 * length, to parse_text. Saving encodes the whole output in memory first and then hands it to
 * write_out, the one way to the file system for finished data. Refusals are thrown with the file's
 * display name in front, while warnings travel back in the results. The questions asked before a
 * save, unwritable_reason, room_shortage and SaveRoom, answer with a text instead, and an empty
 * one means no obstacle was found.
 */
#include "files/ImageFile.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "core/ErrorText.h"
#include "core/Translate.h"
#include "files/FileAccess.h"
#include "files/FileSystemCalls.h"
#include "files/IntelHex.h"
#include "files/SRecord.h"

namespace brennix::files {

namespace {

namespace fs = std::filesystem;

// The widest span convert_image_file puts into a binary file, 1048576 bytes. ImageFile::place does
// not use it and measures against the image it is given.
constexpr std::size_t image_size = 0x100000;

[[noreturn]] void refuse(const std::string& name, std::string_view why)
{
    throw ImageFileError(name + ": " + std::string(why));
}

// Takes an errno value, which the caller must have saved before another call can change it.
[[noreturn]] void refuse_unreadable(const std::string& name, int error)
{
    refuse(name, core::tr("kann nicht gelesen werden ({1}).", {core::error_text(error)}));
}

// The end is exclusive but the text names the last address, so 0x8000 and 0x9000 are shown as
// 0x8000 to 0x8FFF. The range must not be empty: an end of 0 would wrap around.
std::string hex_range(std::uint64_t first, std::uint64_t end)
{
    return core::tr("{1} bis {2}", {address_text(static_cast<std::int64_t>(first)),
                                    address_text(static_cast<std::int64_t>(end - 1))});
}

// The first non-blank character makes a text format possible; the records
// themselves decide later.
std::uint64_t read_limit(ImageFormat format)
{
    switch (format) {
    case ImageFormat::Binary: return binary_read_limit;
    case ImageFormat::IntelHex:
    case ImageFormat::SRecord: return text_read_limit;
    }
    return binary_read_limit;
}

[[noreturn]] void refuse_too_long(const std::string& name, std::optional<std::uint64_t> size,
                                  ImageFormat format)
{
    const std::uint64_t limit = read_limit(format);
    // Pipes and devices have no size: reading stopped at the limit.
    const std::string bytes = size ? core::tr("{1} Bytes", {std::to_string(*size)})
                                   : core::tr("mehr als {1} Bytes", {std::to_string(limit)});
    // The limit is named separately only when the size is known; otherwise the "mehr als" text
    // already contains it.
    std::string why = format != ImageFormat::Binary
                          ? size ? core::tr("zu groß für eine Bilddatei ({1}, höchstens {2}).",
                                            {bytes, std::to_string(limit)})
                                 : core::tr("zu groß für eine Bilddatei ({1}).", {bytes})
                          : core::tr("länger als der 1-MB-Speicher ({1}).", {bytes});
    refuse(name, why);
}

// Appends up to `limit` more bytes; false when the descriptor has more.
bool read_into(int fd, std::string& content, std::uint64_t limit, const std::string& name,
               const std::atomic<bool>* stop)
{
    // One byte past the limit tells a file that is too long from one that
    // just fits, also for pipes and devices that have no size.
    const std::uint64_t want = limit + 1;
    // The limit counts what content already holds, so a second call with a higher limit carries on
    // where the first one stopped and loses nothing.
    while (content.size() < want) {
        // A stop that came before the read would not interrupt it.
        if (stop && stop->load())
            refuse_unreadable(name, EINTR);
        // As much as was reserved for a file of known size, else 64 KB at a
        // time: every byte of room is cleared before the read fills it.
        const std::uint64_t chunk = content.capacity() > content.size()
                                        ? content.capacity() - content.size()
                                        : std::uint64_t{1} << 16;
        // Never 0 inside the loop, because a read of 0 bytes would look like the end of the file.
        // The cap of 1 MB per read also lets a stop be noticed between the pieces of a long file.
        const std::size_t room = static_cast<std::size_t>(
            std::min<std::uint64_t>({want - content.size(), chunk, std::uint64_t{1} << 20}));
        const std::size_t at = content.size();
        content.resize(at + room);
        const ssize_t n = ::read(fd, content.data() + at, room);
        if (n < 0) {
            const int error = errno;
            // Takes back the cleared bytes that the failed read did not fill, so that a retry
            // appends at the right place.
            content.resize(at);
            // A signal alone only repeats the read; with the stop flag set, the interruption ends
            // it as an error.
            if (error == EINTR && !(stop && stop->load()))
                continue;
            refuse_unreadable(name, error);
        }
        content.resize(at + static_cast<std::size_t>(n));
        // A pipe may give fewer bytes than asked for, so a short read is no end; only 0 bytes is.
        if (n == 0)
            return true;
    }
    // The loop is left only with more than limit bytes in hand, so this answers false. A file of
    // exactly limit bytes returns true above, when the read for the one extra byte finds the end.
    return content.size() <= limit;
}

// The descriptor an image is read from. A path is opened here and closed by the destructor, while
// standard input belongs to the caller and stays open. Copying is forbidden because two copies
// would close the same descriptor twice.
class Input {
public:
    Input(const std::string& path, const StandardStreams& streams, const std::string& name)
    {
        if (path == standard_stream_path) {
            fd_ = streams.in;
            return;
        }
        std::error_code refused;
        fd_ = open_for_reading(path, refused, streams.stop);
        if (fd_ < 0)
            refuse(name, core::tr("kann nicht gelesen werden ({1}).", {failure_text(refused)}));
        // Set only after the open succeeded; for a standard stream it stays false.
        owned_ = true;
    }
    Input(const Input&) = delete;
    Input& operator=(const Input&) = delete;
    ~Input()
    {
        if (owned_)
            ::close(fd_);
    }
    int fd() const { return fd_; }
    // The size of a regular file; pipes and devices have none.
    std::optional<std::uint64_t> size() const
    {
        // Asks the open descriptor and not the path, so the answer belongs to the file being read
        // even if the path has since been given to another one.
        struct stat st {};
        if (::fstat(fd_, &st) == 0 && S_ISREG(st.st_mode))
            return static_cast<std::uint64_t>(st.st_size);
        return std::nullopt;
    }

private:
    int fd_ = -1;
    bool owned_ = false;
};

ImageData parse_text(ImageFormat format, std::string_view content)
{
    switch (format) {
    case ImageFormat::IntelHex: return read_intel_hex(content);
    case ImageFormat::SRecord: return read_srecord(content);
    case ImageFormat::Binary: break;
    }
    ImageData data;
    data.add(0, {reinterpret_cast<const std::uint8_t*>(content.data()), content.size()}, 0);
    return data;
}

AddressRange range_of(const ImageData& data)
{
    // Starts inside out so that the first block sets both ends. Blocks at 0x100 to 0x110 and 0x200
    // to 0x208 give 0x100 to 0x208, the gap included. Without blocks the inverted start value must
    // not get out, hence the empty range at the end.
    AddressRange r{.first = ImageData::address_space, .end = 0};
    for (std::size_t i = 0; i < data.block_count(); ++i) {
        const auto b = data.block(i);
        r.first = std::min(r.first, b.address);
        r.end = std::max(r.end, b.address + b.bytes.size());
    }
    return data.empty() ? AddressRange{} : r;
}

// Where a save goes: "-" is the caller's standard output, written through
// its descriptor like the shell's own redirections.
std::string target_path(const std::string& path, const StandardStreams& streams)
{
    // write_file_replacing knows such a path as one of the process's own descriptors and writes at
    // its position instead of replacing a file.
    return path == standard_stream_path ? "/proc/self/fd/" + std::to_string(streams.out) : path;
}

// Answers the warnings of a save that succeeded and throws for one that failed. A write in place
// counts as success, but the caller has to pass on that it was not atomic.
std::vector<std::string> write_out(const std::string& path, std::span<const std::uint8_t> bytes,
                                   const StandardStreams& streams)
{
    const std::string name = display_name(path, true);
    SaveWay way;
    if (std::error_code ec = write_file_replacing(target_path(path, streams), bytes.data(),
                                                  bytes.size(), &way))
        refuse(name, way.old_damaged
                         ? core::tr("kann nicht geschrieben werden ({1}); die alte Datei ist beschädigt.",
                                    {failure_text(ec)})
                         : core::tr("kann nicht geschrieben werden ({1}).", {failure_text(ec)}));
    if (way.in_place)
        return {core::tr("{1}: direkt überschrieben, der Ordner nimmt keine Zwischendatei an "
                         "(nicht atomar gespeichert).",
                         {name})};
    return {};
}

std::string encode(ImageFormat format, const ImageData& data)
{
    switch (format) {
    case ImageFormat::IntelHex: return write_intel_hex(data);
    case ImageFormat::SRecord: return write_srecord(data);
    // Binary output is no text and is laid out by convert_image_file itself, which calls this for
    // the two record formats only.
    case ImageFormat::Binary: break;
    }
    return {};
}

}  // namespace

std::string display_name(std::string_view path, bool output)
{
    if (path == standard_stream_path)
        return output ? core::tr("Standardausgabe") : core::tr("Standardeingabe");
    return std::string(path);
}

ImageFile::ImageFile(std::string path, ImageFormat format, ImageData data)
    : path_(std::move(path)), format_(format), data_(std::move(data))
{
    // Reads the members, since the parameters of the same content have been moved from by now.
    for (const auto& w : data_.warnings())
        warnings_.push_back(display_name(path_) + ": " + w);
}

// The format comes from the caller, else from the extension, else from the first record of the
// content; standard input has no extension to go by. A format settled before reading is binding,
// and content that does not fit it is refused, not tried as another one.
ImageFile ImageFile::read(const std::string& path, std::optional<ImageFormat> format,
                          const StandardStreams& streams)
{
    const std::string name = display_name(path);
    if (!format && path != standard_stream_path)
        format = format_from_extension(path);

    Input input(path, streams, name);
    const auto size = input.size();
    // A file too long for any format it may be is refused unread.
    if (size && *size > read_limit(format.value_or(ImageFormat::IntelHex)))
        refuse_too_long(name, size, format.value_or(ImageFormat::IntelHex));

    std::string content;
    // The extra byte leaves room for the last read, the one that finds the end, so the string does
    // not have to grow for it.
    if (size)
        content.reserve(static_cast<std::size_t>(*size) + 1);
    if (format) {
        if (!read_into(input.fd(), content, read_limit(*format), name, streams.stop))
            refuse_too_long(name, size, *format);
    } else {
        // Undecided: binary unless the first line is a record, and only a
        // text may be longer than the image.
        const bool whole = read_into(input.fd(), content, binary_read_limit, name, streams.stop);
        if (!whole && !text_format_by_first_record(content))
            refuse_too_long(name, size, ImageFormat::Binary);
        // Continues in the same string up to the text limit; the bytes read so far are kept, as a
        // pipe could not give them a second time.
        if (!whole && !read_into(input.fd(), content, text_read_limit, name, streams.stop))
            refuse_too_long(name, size, ImageFormat::IntelHex);
    }

    // Looks at the content only when the format is still open. Records that turn out damaged then
    // raise DamagedRecordsError, whereas a format known beforehand fails through refuse below.
    if (const auto text = format ? std::nullopt : text_format_by_first_record(content)) {
        try {
            return ImageFile(path, *text, parse_text(*text, content));
        } catch (const FormatError& e) {
            throw DamagedRecordsError(*text == ImageFormat::IntelHex
                                          ? core::tr("{1}: beginnt wie eine Intel-HEX-Datei, {2}", {name, e.what()})
                                          : core::tr("{1}: beginnt wie eine S-Record-Datei, {2}", {name, e.what()}));
        }
    }
    // Still open here means that no record was recognised, so the content is taken as raw bytes.
    const ImageFormat chosen = format.value_or(ImageFormat::Binary);
    try {
        return ImageFile(path, chosen, parse_text(chosen, content));
    } catch (const FormatError& e) {
        refuse(name, e.what());
    }
}

AddressRange ImageFile::file_range() const { return range_of(data_); }

// Works in two passes: all blocks are checked before the first byte is copied, so a refusal leaves
// the image untouched. The answered range is in image offsets, whereas file_range speaks in file
// addresses.
AddressRange ImageFile::place(std::span<std::uint8_t> image, const Placement& placement) const
{
    const std::string name = display_name(path_);
    if (placement.base && format_ == ImageFormat::Binary)
        refuse(name, core::tr("eine Binärdatei hat keine Dateiadressen; eine Basisadresse gilt nur für "
                              "HEX- und S-Record-Dateien."));
    const std::int64_t base = placement.base.value_or(0);
    // Signed, since a base above the offset moves data down. With base 0x8000 and offset 0x2000
    // the shift is -0x6000, and a block at file address 0x8100 lands at 0x2100. A window of 0x1000
    // then allows 0x2000 up to, but not including, 0x3000.
    const std::int64_t shift = placement.offset - base;
    const std::int64_t lowest = placement.window ? placement.offset : 0;
    const std::int64_t limit =
        placement.window ? placement.offset + static_cast<std::int64_t>(*placement.window)
                         : static_cast<std::int64_t>(image.size());

    for (std::size_t i = 0; i < data_.block_count(); ++i) {
        const auto b = data_.block(i);
        const std::int64_t first = static_cast<std::int64_t>(b.address) + shift;
        const std::int64_t end = first + static_cast<std::int64_t>(b.bytes.size());
        // The ends are exclusive, so a block that ends exactly at the limit still fits. The image
        // size is compared as well because a window may reach beyond it.
        if (first >= lowest && end <= limit && end <= static_cast<std::int64_t>(image.size()))
            continue;
        const AddressRange file = file_range();
        if (placement.window) {
            // The window is named in file addresses, as the user sees them in the file: base
            // 0x8000 with a window of 0x1000 reads 0x8000 to 0x8FFF.
            const auto chip_first = static_cast<std::uint64_t>(base);
            refuse(name, core::tr("Daten an Adresse {1} passen nicht in den Baustein (Adresse {2}).",
                                  {hex_range(file.first, file.end),
                                   hex_range(chip_first, chip_first + *placement.window)}));
        }
        if (format_ == ImageFormat::Binary)
            refuse(name, core::tr("passt ab Offset {1} nicht in den 1-MB-Speicher.",
                                  {address_text(placement.offset)}));
        // The file address of the first byte that has no place.
        const std::int64_t outside = (first < lowest ? first : std::max(first, limit)) - shift;
        // With no shift and an image of 0x100000 bytes, a block of 0x20 bytes at 0xFFFF0 is
        // reported at 0x100000, where it crosses the limit. A block that begins too low is
        // reported at its own start.
        refuse(name, detail::line_message(b.line, core::tr("Adresse {1} liegt außerhalb des Speichers.",
                                                           {address_text(outside)})));
    }

    AddressRange set{.first = image.size(), .end = 0};
    for (std::size_t i = 0; i < data_.block_count(); ++i) {
        const auto b = data_.block(i);
        const auto at = static_cast<std::size_t>(static_cast<std::int64_t>(b.address) + shift);
        std::memcpy(image.data() + at, b.bytes.data(), b.bytes.size());
        set.first = std::min<std::uint64_t>(set.first, at);
        set.end = std::max<std::uint64_t>(set.end, at + b.bytes.size());
    }
    return data_.empty() ? AddressRange{} : set;
}

// Foretells why a save would fail, without opening or changing anything; an empty text means no
// reason was seen. The answer holds for this moment only, so the save still has to handle its own
// errors.
std::string unwritable_reason(const std::string& path, const StandardStreams& streams)
{
    std::optional<int> fd = path == standard_stream_path ? std::optional<int>(streams.out)
                                                         : own_descriptor(path);
    if (fd) {
        // An open descriptor is judged by the mode it was opened with, not by file permissions. A
        // read-only one gets EBADF, the error a write to it would give.
        const int flags = ::fcntl(*fd, F_GETFL);
        if (flags < 0 || (flags & O_ACCMODE) == O_RDONLY)
            return core::error_text(EBADF);
        return {};
    }
    struct stat st {};
    // stat follows symbolic links, so the checks below concern the file a link names.
    const bool exists = ::stat(path.c_str(), &st) == 0;
    if (exists && S_ISDIR(st.st_mode))
        return core::error_text(EISDIR);
    if (std::error_code refused = exists ? node_refusal(st) : std::error_code{})
        return failure_text(refused);
    if (exists && ::access(path.c_str(), W_OK) != 0)
        return core::error_text(errno);
    // /dev/null is written into, and a writable file can be overwritten in
    // place: neither needs the folder.
    if (exists)
        return {};
    fs::path folder = fs::path(path).parent_path();
    // A bare file name has no parent path; its folder is the current one.
    if (folder.empty())
        folder = ".";
    std::error_code ec;
    if (!fs::is_directory(folder, ec))
        return core::error_text(ENOENT);
    if (::access(folder.c_str(), W_OK) != 0)
        return core::error_text(errno);
    return {};
}

// The record formats are really encoded, with zeros at address 0, and the length is taken from the
// result. A binary file is as long as its data, so no buffer is filled for it.
std::uint64_t saved_size(const std::string& path, std::optional<ImageFormat> format,
                         std::size_t byte_count)
{
    const ImageFormat chosen = path == standard_stream_path ? format.value_or(ImageFormat::Binary)
                                                            : format_for_save(path, format);
    const std::vector<std::uint8_t> zeros(chosen == ImageFormat::Binary ? 0 : byte_count);
    switch (chosen) {
    case ImageFormat::Binary: return byte_count;
    case ImageFormat::IntelHex: return write_intel_hex(zeros, 0).size();
    case ImageFormat::SRecord: return write_srecord(zeros, 0).size();
    }
    return byte_count;
}

namespace {

std::string no_room(int error, std::uint64_t needed, std::optional<std::uint64_t> free)
{
    std::string why = core::error_text(error);
    if (free)
        why += core::tr(": {1} Bytes nötig, {2} frei", {std::to_string(needed), std::to_string(*free)});
    return why;
}

// Where a save of path writes: the file after its links and its folder;
// nullopt for a stream or a node that is written into as it is.
struct SaveSite {
    fs::path folder;
    // Empty when stat found nothing at the target, so that the save would create a new file.
    std::optional<struct stat> old;
};

std::optional<SaveSite> save_site(const std::string& path)
{
    if (path == standard_stream_path || own_descriptor(path))
        return std::nullopt;
    fs::path target = path;
    std::error_code ec;
    // The new file is made in the folder of the file a link names, so that folder's room counts,
    // which may be on another file system than the link.
    if (fs::is_symlink(target, ec))
        target = fs::weakly_canonical(target, ec);
    SaveSite site;
    if (struct stat old {}; ::stat(target.c_str(), &old) == 0) {
        // Devices and other special nodes take no new file beside them, so there is no folder to
        // measure.
        if (!S_ISREG(old.st_mode))
            return std::nullopt;
        site.old = old;
    }
    site.folder = target.parent_path();
    if (site.folder.empty())
        site.folder = ".";
    return site;
}

}  // namespace

// An estimate from the free space the file system reports; nothing is reserved. An empty text
// means enough room, a target that is not measured, or a system that does not say.
std::string room_shortage(const std::string& path, std::uint64_t size, FileSystemCalls& calls)
{
    const auto site = save_site(path);
    if (!site)
        return {};
    // A new file stands beside the old one until it replaces it; only a
    // file written in place reuses its own room.
    std::uint64_t needed = size;
    // Without write access to the folder the old file is overwritten, and only its growth needs
    // room: 1000 bytes over an old 400 need 600, over an old 1500 none.
    if (site->old && ::access(site->folder.c_str(), W_OK) != 0)
        needed = size > static_cast<std::uint64_t>(site->old->st_size)
                     ? size - static_cast<std::uint64_t>(site->old->st_size)
                     : 0;
    const auto free = calls.free_space(site->folder.string());
    if (!free || *free >= needed)
        return {};
    return no_room(ENOSPC, needed, free);
}

// Tests the room by taking it: an unnamed file of the full size is reserved in the target's folder
// and held open. Where that cannot be tried, the estimate of room_shortage decides.
SaveRoom::SaveRoom(const std::string& path, std::uint64_t size, FileSystemCalls& calls)
    : calls_(calls)
{
    const auto site = save_site(path);
    if (!site)
        return;
    // A file that will be overwritten in place gets no trial file, as its folder would not accept
    // one.
    if (!site->old || ::access(site->folder.c_str(), W_OK) == 0) {
        const int fd = calls.open_unnamed(site->folder.string(), 0600);
        if (fd >= 0) {
            // Returns the error number itself, so errno is not looked at here.
            const int refused = calls.allocate(fd, size);
            if (refused == 0) {
                fd_ = fd;
                return;
            }
            // Closed before the free space is asked for, so that blocks of a half-made reservation
            // are not counted as used in the message.
            calls.close(fd);
            // Only a full disk or an exhausted quota proves a shortage. Other errors, such as a
            // file system that cannot reserve, say nothing about the room and lead to the estimate
            // below.
            if (refused == ENOSPC || refused == EDQUOT) {
                shortage_ = no_room(refused, size, calls.free_space(site->folder.string()));
                return;
            }
        }
    }
    shortage_ = room_shortage(path, size, calls);
}

// The unnamed file vanishes with its last descriptor and its blocks become free. While it is held,
// the real save would need the same room a second time. The reset to -1 makes a second call do
// nothing.
void SaveRoom::release()
{
    if (fd_ >= 0)
        calls_.close(fd_);
    fd_ = -1;
}

// Compares device and inode, so links and different spellings of a path are recognised, as is a
// shell redirection of both streams to one file. An output that does not exist yet is never the
// same, and neither is a terminal serving as both streams.
bool same_file(const std::string& output, const std::string& input, const StandardStreams& streams)
{
    auto look = [](const std::string& path, int stream, struct stat& st) {
        return path == standard_stream_path ? ::fstat(stream, &st) == 0
                                            : ::stat(path.c_str(), &st) == 0;
    };
    struct stat out {};
    struct stat in {};
    return look(output, streams.out, out) && look(input, streams.in, in) && S_ISREG(out.st_mode) &&
           S_ISREG(in.st_mode) && out.st_dev == in.st_dev && out.st_ino == in.st_ino;
}

// The address goes into the records of the text formats; a binary file has no place for it, so it
// is ignored there.
SaveResult save_image_file(const std::string& path, std::optional<ImageFormat> format,
                           std::span<const std::uint8_t> bytes, std::uint32_t address,
                           const StandardStreams& streams)
{
    const ImageFormat chosen = path == standard_stream_path
                                   ? format.value_or(ImageFormat::Binary)
                                   : format_for_save(path, format);
    // Declared outside the switch because bytes is pointed into it below and must stay valid until
    // write_out returns.
    std::string text;
    switch (chosen) {
    case ImageFormat::Binary: break;
    case ImageFormat::IntelHex: text = write_intel_hex(bytes, address); break;
    case ImageFormat::SRecord: text = write_srecord(bytes, address); break;
    }
    if (chosen != ImageFormat::Binary)
        bytes = {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
    return {.format = chosen, .warnings = write_out(path, bytes, streams)};
}

// The input is read whole and closed before anything is written, and the checks here and the
// encoding come before the write. A conversion refused by them therefore leaves the output as it
// was.
ConvertResult convert_image_file(const std::string& input, const std::string& output,
                                 std::optional<ImageFormat> output_format, std::int32_t offset,
                                 std::optional<std::uint32_t> base,
                                 const StandardStreams& streams)
{
    const ImageFile file = ImageFile::read(input, std::nullopt, streams);
    const std::string name = display_name(input);
    if (base && file.format() == ImageFormat::Binary)
        refuse(name, core::tr("eine Binärdatei hat keine Dateiadressen; eine Basisadresse gilt nur für "
                              "HEX- und S-Record-Dateien."));
    // Everything below may rely on at least one byte of data, so the range has a real first and
    // last address.
    if (file.data().empty())
        refuse(name, core::tr("enthält keine Daten."));

    // Computed in 64 bits, as an unsigned 32-bit base could not be subtracted in 32 bits without
    // wrapping. Offset 0 and base 0x8000 move a block from 0x8010 to 0x10.
    const std::int64_t shift = static_cast<std::int64_t>(offset) - base.value_or(0);
    ImageData moved;
    for (std::size_t i = 0; i < file.data().block_count(); ++i) {
        const auto b = file.data().block(i);
        const std::int64_t first = static_cast<std::int64_t>(b.address) + shift;
        const std::int64_t end = first + static_cast<std::int64_t>(b.bytes.size());
        // The end may equal the size of the address space, since it lies one past the last byte.
        if (first < 0 || end > static_cast<std::int64_t>(ImageData::address_space))
            refuse(name, detail::line_message(
                             b.line, core::tr("Adresse {1} liegt außerhalb des 32-Bit-Adressraums.",
                                              {address_text(first < 0 ? first : end - 1)})));
        // The line goes along with the block, so later messages can still point into the input
        // file.
        moved.add(static_cast<std::uint64_t>(first), b.bytes, b.line);
    }
    moved.set_start_address(file.data().start_address());

    ConvertResult result{.input_format = file.format(),
                         .output_format = output == standard_stream_path
                                              ? output_format.value_or(ImageFormat::Binary)
                                              : format_for_save(output, output_format),
                         .range = range_of(moved),
                         .byte_count = moved.byte_count(),
                         .warnings = file.warnings()};
    std::vector<std::string> written;
    switch (result.output_format) {
    case ImageFormat::Binary: {
        const std::uint64_t span = result.range.end - result.range.first;
        // Checked before the buffer is made, since a few records lying far apart would otherwise
        // demand memory for the whole gap.
        if (span > image_size)
            refuse(name, core::tr("Daten an Adresse {1} umfassen mehr als 1 MB und passen in keine Binärdatei.",
                                  {hex_range(result.range.first, result.range.end)}));
        // Gaps read as erased cells, as a chip has them.
        std::vector<std::uint8_t> bytes(static_cast<std::size_t>(span), 0xFF);
        // The file begins at the lowest address, not at 0. Blocks at 0x8000 and 0x8020 of 0x10
        // bytes each give 0x30 bytes, with 0xFF from 0x10 to 0x1F.
        for (std::size_t i = 0; i < moved.block_count(); ++i) {
            const auto b = moved.block(i);
            std::memcpy(bytes.data() + (b.address - result.range.first), b.bytes.data(),
                        b.bytes.size());
        }
        // The filled gaps are part of a binary file and are counted; for the text formats the
        // count stays that of the data alone.
        result.byte_count = span;
        if (const auto& start = moved.start_address())
            result.warnings.push_back(
                core::tr("{1}: die Startadresse {2} hat in einer Binärdatei keinen Platz und fällt weg.",
                         {name, address_text(start->linear)}));
        written = write_out(output, bytes, streams);
        break;
    }
    case ImageFormat::IntelHex:
    case ImageFormat::SRecord: {
        const std::string text = encode(result.output_format, moved);
        written = write_out(output,
                            {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()},
                            streams);
        break;
    }
    }
    // Warnings about reading come first, then the dropped start address, then those of the write.
    result.warnings.insert(result.warnings.end(), written.begin(), written.end());
    return result;
}

}  // namespace brennix::files
