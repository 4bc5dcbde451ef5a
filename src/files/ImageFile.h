#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <unistd.h>

#include "files/FileSystemCalls.h"
#include "files/ImageFormat.h"

namespace brennix::files {

// Loading, saving and converting image files of the three formats, for every
// program that has an image: no terminal, no dialogs. A refusal is an
// ImageFileError whose text names the file and says why, in German;
// warnings come back with the result for the caller to show.
class ImageFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A file of no named format whose first line is a record, refused for a
// damaged record further on: it may still be meant as raw bytes, which the
// caller can offer to read it as.
class DamagedRecordsError : public ImageFileError {
public:
    using ImageFileError::ImageFileError;
};

// The path that stands for standard input (load) or standard output (save).
inline constexpr std::string_view standard_stream_path = "-";

// How much of a file is read at most: a binary image one byte more than the
// 1 MB image (that byte tells the file is too long), a text file a generous
// bound over the few MB that a 1 MB image takes as records.
inline constexpr std::uint64_t binary_read_limit = 0x100000;
inline constexpr std::uint64_t text_read_limit = 64 * 0x100000;

// Where "-" reads and writes; a program whose standard streams are
// elsewhere (a test, a window) names its own.
// `stop`, when given, ends a read or open that a signal interrupted once it
// is set (the refusal then says "durch ein Signal unterbrochen").
struct StandardStreams {
    int in = STDIN_FILENO;
    int out = STDOUT_FILENO;
    const std::atomic<bool>* stop = nullptr;
};

// The name a message uses for a path: "-" is "Standardeingabe" or
// "Standardausgabe".
std::string display_name(std::string_view path, bool output = false);

// Lowest and one past the highest address a file sets.
struct AddressRange {
    std::uint64_t first = 0;
    std::uint64_t end = 0;
    bool empty() const { return end <= first; }
};

// Where a file's bytes go in the image: file address `base` lands at image
// address `offset`. `window`, when given, is the number of bytes from
// `offset` that may be set (the chip); a byte elsewhere refuses the file
// before anything is written. Binary files have no file addresses of their
// own, so they take no base.
struct Placement {
    std::int32_t offset = 0;
    std::optional<std::uint32_t> base;
    std::optional<std::size_t> window;
};

// A file read and checked, not yet placed anywhere.
class ImageFile {
public:
    // Reads path ("-": standard input) in `format`, or in the format its
    // extension names, or the text format whose record its first line is
    // (DamagedRecordsError when a later record is damaged); binary
    // otherwise. FIFOs, sockets and devices other than the standard
    // streams and /dev/null are refused unopened.
    static ImageFile read(const std::string& path, std::optional<ImageFormat> format = std::nullopt,
                          const StandardStreams& streams = {});

    const std::string& path() const { return path_; }
    ImageFormat format() const { return format_; }
    // Every byte at its file address; a binary file is one block from 0.
    const ImageData& data() const { return data_; }
    AddressRange file_range() const;
    const std::vector<std::string>& warnings() const { return warnings_; }

    // Writes every byte at its image address after checking that all of them
    // land inside the image and the window; bytes the file does not set keep
    // their values. Answers the image addresses set.
    AddressRange place(std::span<std::uint8_t> image, const Placement& placement) const;

private:
    ImageFile(std::string path, ImageFormat format, ImageData data);

    std::string path_;
    ImageFormat format_;
    ImageData data_;
    std::vector<std::string> warnings_;
};

struct SaveResult {
    ImageFormat format;
    std::vector<std::string> warnings;
};

// Empty when a save to path ("-" too) could go ahead, the German reason
// otherwise; asked before a long read of a chip.
std::string unwritable_reason(const std::string& path, const StandardStreams& streams = {});

// The bytes a save of byte_count bytes to path takes in the format it
// would be written in (records cost the same for any value of the bytes).
std::uint64_t saved_size(const std::string& path, std::optional<ImageFormat> format,
                         std::size_t byte_count);

// Empty when the file system of path has room for a save of `size` bytes
// (or does not say, or path is a stream), the German reason otherwise.
std::string room_shortage(const std::string& path, std::uint64_t size, FileSystemCalls& calls);

// Room for a save taken ahead of a long read of a chip: an unnamed file of
// the save's size in the target's folder holds the blocks until release(),
// just before the save takes them; a killed program leaves nothing behind.
// Where the folder has no unnamed files, takes no new file (a save in
// place) or cannot reserve, the free space the file system reports is
// checked instead (room_shortage).
class SaveRoom {
public:
    SaveRoom(const std::string& path, std::uint64_t size, FileSystemCalls& calls);
    ~SaveRoom() { release(); }
    SaveRoom(const SaveRoom&) = delete;
    SaveRoom& operator=(const SaveRoom&) = delete;

    // Empty when the save will find its room, the German reason otherwise.
    const std::string& shortage() const { return shortage_; }
    void release();

private:
    FileSystemCalls& calls_;
    int fd_ = -1;
    std::string shortage_;
};

// Whether writing `output` would overwrite the file `input` names, through
// links of any kind ("-" is the standard stream of each side). Only an
// existing plain file can be both.
bool same_file(const std::string& output, const std::string& input,
               const StandardStreams& streams = {});

// Writes bytes to path ("-": standard output) in `format`, or the one its
// extension names, binary otherwise; in the text formats the first byte has
// file address `address`. The old file stays whole when the save fails.
SaveResult save_image_file(const std::string& path, std::optional<ImageFormat> format,
                           std::span<const std::uint8_t> bytes, std::uint32_t address = 0,
                           const StandardStreams& streams = {});

struct ConvertResult {
    ImageFormat input_format;
    ImageFormat output_format;
    AddressRange range;          // the addresses written, after the move
    std::uint64_t byte_count;    // the bytes the file sets (binary output: with the gaps)
    std::vector<std::string> warnings;
};

// One file into another. Text output keeps the blocks and gaps of the input
// across the whole 32-bit space, and its start address (Intel HEX 03 or 05,
// the address of an S-record's end record), which stays where it is: it is
// the processor's, not a data address; binary output starts at the lowest address
// and fills gaps with 0xFF, and refuses data spanning more than 1 MB.
// Addresses move by offset - base (a binary input takes no base).
ConvertResult convert_image_file(const std::string& input, const std::string& output,
                                 std::optional<ImageFormat> output_format, std::int32_t offset,
                                 std::optional<std::uint32_t> base,
                                 const StandardStreams& streams = {});

}  // namespace brennix::files
