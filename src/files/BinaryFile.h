#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "buffer/ImageBuffer.h"
#include "core/AppState.h"
#include "core/OperationState.h"
#include "core/UserHost.h"

namespace brennix::files {

inline constexpr std::string_view proposed_file_name = "NONAME.BIN";
inline constexpr std::string_view binary_filter =
    "Binärdateien (*.BIN)|*.BIN|Alle Dateien (*.*)|*.*";
inline constexpr std::string_view load_title = "Binärdaten in den Speicher laden.";

enum class SaveMode : std::uint8_t { Save = 0, Delete = 1, SaveAs = 2 };

constexpr std::string_view save_title(SaveMode mode)
{
    switch (mode) {
    case SaveMode::Save: return "Binärdaten speichern";
    case SaveMode::Delete: return "Binärdaten löschen";
    case SaveMode::SaveAs: return "Binärdaten speichern als";
    }
    return {};
}

// $HOME, or the password database's home of the user, or "/".
std::string home_directory();

// Where the file dialogs open: the user's home folder at first, then the
// folder of the file chosen last. The window keeps one for all file commands.
class DialogDirectory {
public:
    DialogDirectory() : dir_(home_directory()) {}
    explicit DialogDirectory(std::string start) : dir_(std::move(start)) {}

    const std::string& get() const { return dir_; }
    void remember(std::string_view chosen_file);

private:
    std::string dir_;
};

// What the file commands' open and save dialogs are asked for: the title,
// "NONAME.BIN", the binary filter and the folder the user was in last.
core::FileDialogRequest file_dialog_request(std::string_view title, const DialogDirectory& directory);
// What the save commands write: the chip's size of the image from the offset,
// or from address 0 when the chip does not fit there.
std::span<const std::uint8_t> chip_block(const core::AppState& state);
// Whether the chip fits at the offset; the refusal box, naming both ranges, when not.
bool chip_fits(core::UserHost& host, const core::AppState& state);
// "Datei schon vorhanden !" with the file's name; true when the user says Yes.
bool confirm_overwrite(core::UserHost& host, const std::string& path);
// "Die Datei ist nicht vorhanden !!!" with the file's name.
void say_missing(core::UserHost& host, const std::string& path);

// Opens a new temporary file from a mkstemp template (the X's are replaced)
// and answers its descriptor, or -1 with errno set.
using TempFileOpener = std::function<int(std::string& path_template)>;

// The descriptor a path names when it is one this process has open:
// /dev/stdin, /dev/stdout, /dev/stderr, /dev/fd/N, /proc/self/fd/N.
// nullopt for every other path and for a descriptor that is not open.
std::optional<int> own_descriptor(std::string_view path);

// Writes data to path so that the file there is either the old one or the
// whole new one: a temporary file in the same folder, flushed to disk, then
// renamed over the target. The target's permissions are kept. A path naming
// one of our own descriptors, a device or a pipe is written into as it is,
// at its position. When the folder refuses the temporary file but the file
// itself may be written, it is overwritten in place (truncated, written,
// flushed) and *in_place, when given, is set: that save is not atomic.
std::error_code write_file_replacing(const std::string& path, const std::uint8_t* data,
                                     std::size_t size, const TempFileOpener& open_temp,
                                     bool* in_place = nullptr);

// The binary image file commands of the "&Datei" menu and the toolbar.
class BinaryFile {
public:
    // require_type: the device type check of the save commands, with its
    // refusal box; true when a type is selected.
    BinaryFile(core::AppState& state, core::UserHost& host, core::OperationState& operation,
               buffer::ImageBuffer& image, DialogDirectory& directory,
               std::function<bool()> require_type);

    // A path given is one the user has already picked in a dialog of the
    // caller's: it stands for this command's own dialog.
    using Chosen = std::optional<std::string>;

    // "Laden" and the toolbar's "Datei öffnen": the number of bytes loaded.
    // A file that does not fit at the offset is refused with a box.
    std::size_t load_command(const Chosen& chosen = std::nullopt);
    // "Speichern" and the toolbar's "Datei speichern" (Save), "Speichern als ..."
    // (SaveAs): true when the file was written. A chip that does not fit at
    // the offset is refused with a box before the dialog.
    bool save_command(SaveMode mode, const Chosen& chosen = std::nullopt);
    // "Löschen" in "&Datei".
    void delete_command();

    // The open dialog and the read into the load buffer: the number of bytes
    // read, or -1 when nothing was read.
    int load_file(const Chosen& chosen = std::nullopt);
    // The save dialog, then the save buffer written (Save, SaveAs) or the
    // chosen file deleted; true when that was done.
    bool save_file(SaveMode mode, const Chosen& chosen = std::nullopt);

    void set_temp_file_opener(TempFileOpener opener) { open_temp_ = std::move(opener); }

private:
    void show_failure(std::string_view what, const std::string& path, std::error_code reason);

    core::AppState& state_;
    core::UserHost& host_;
    core::OperationState& operation_;
    buffer::ImageBuffer& image_;
    DialogDirectory& directory_;
    std::function<bool()> require_type_;
    TempFileOpener open_temp_;
    std::vector<std::uint8_t> load_buffer_;
    std::vector<std::uint8_t> save_buffer_;
};

}  // namespace brennix::files
