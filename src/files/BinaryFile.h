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
#include "core/Translate.h"
#include "core/UserHost.h"
#include "files/FileAccess.h"
#include "files/FileSystemCalls.h"

namespace brennix::files {

inline constexpr std::string_view proposed_file_name = "NONAME.BIN";
inline constexpr std::string_view binary_filter =
    core::tr_mark("Binärdateien (*.BIN)|*.BIN|Alle Dateien (*.*)|*.*");
inline constexpr std::string_view load_title = core::tr_mark("Binärdaten in den Speicher laden.");

enum class SaveMode : std::uint8_t { Save = 0, Delete = 1, SaveAs = 2 };

constexpr std::string_view save_title(SaveMode mode)
{
    switch (mode) {
    case SaveMode::Save: return core::tr_mark("Binärdaten speichern");
    case SaveMode::Delete: return core::tr_mark("Binärdaten löschen");
    case SaveMode::SaveAs: return core::tr_mark("Binärdaten speichern als");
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

// The binary image file commands of the "&Datei" menu and the toolbar.
class BinaryFile {
public:
    // require_type: the device type check of the save commands, with its
    // refusal box; true when a type is selected.
    BinaryFile(core::AppState& state, core::UserHost& host, core::OperationState& operation,
               buffer::ImageBuffer& image, DialogDirectory& directory,
               std::function<bool()> require_type);
    BinaryFile(const BinaryFile&) = delete;
    BinaryFile& operator=(const BinaryFile&) = delete;

    // A path given is one the user has already picked in a dialog of the
    // caller's: it stands for this command's own dialog.
    using Chosen = std::optional<std::string>;

    // Whether a load may change the image now.
    bool may_load() const;
    // The save commands' checks before a name is asked for: a type chosen
    // (its refusal box when not), no operation running, the chip fitting at
    // the offset (a box naming both ranges when not).
    bool may_save();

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

    // The system calls the saves make; a test hands in its own.
    void set_file_calls(FileSystemCalls& calls) { calls_ = &calls; }

private:
    void show_failure(std::string_view what, const std::string& path, std::error_code reason);

    core::AppState& state_;
    core::UserHost& host_;
    core::OperationState& operation_;
    buffer::ImageBuffer& image_;
    DialogDirectory& directory_;
    std::function<bool()> require_type_;
    LinuxFileSystemCalls own_calls_;
    FileSystemCalls* calls_ = &own_calls_;
    std::vector<std::uint8_t> load_buffer_;
    std::vector<std::uint8_t> save_buffer_;
};

}  // namespace brennix::files
