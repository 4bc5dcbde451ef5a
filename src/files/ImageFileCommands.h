#pragma once

#include <functional>
#include <optional>
#include <string>

#include "buffer/ImageBuffer.h"
#include "core/AppState.h"
#include "core/OperationState.h"
#include "core/UserHost.h"
#include "files/BinaryFile.h"
#include "files/ImageFormat.h"

namespace brennix::files {

// The desktop's "Laden", "Speichern", "Speichern als ..." and "Löschen":
// the name the user picks decides the format. A binary file (".BIN", or a
// name that names no format) goes through BinaryFile and its rules
// unchanged. An Intel HEX or S-record file goes through the image-file
// facade ImageFile: loaded with file address 0 at the offset (a byte that
// would land outside the image refuses the whole file), saved as the
// chip-sized block that the binary save takes, with its first byte at file
// address 0. No Qt: the desktop's window only holds it.
class ImageFileCommands {
public:
    ImageFileCommands(core::AppState& state, core::UserHost& host,
                      core::OperationState& operation, buffer::ImageBuffer& image,
                      DialogDirectory& directory, std::function<bool()> require_type);
    ImageFileCommands(const ImageFileCommands&) = delete;
    ImageFileCommands& operator=(const ImageFileCommands&) = delete;

    void load_command();
    // The load for a file chosen elsewhere (dropped on the window): the
    // command's rules without its dialog.
    void load_file(const std::string& path);
    // True when the chosen file was written.
    bool save_command(SaveMode mode);
    void delete_command();

private:
    void load_records(const std::string& path, ImageFormat format);
    bool save_records(const std::string& path, ImageFormat format);

    core::AppState& state_;
    core::UserHost& host_;
    buffer::ImageBuffer& image_;
    DialogDirectory& directory_;
    // Holds the type check and the binary rules the commands share.
    BinaryFile binary_;
};

}  // namespace brennix::files
