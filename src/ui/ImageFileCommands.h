#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "buffer/ImageBuffer.h"
#include "core/AppState.h"
#include "core/OperationState.h"
#include "core/UserHost.h"
#include "files/BinaryFile.h"
#include "files/ImageFormat.h"

namespace brennix::ui {

// The desktop's "Laden", "Speichern", "Speichern als ..." and "Löschen":
// the name the user picks decides the format. A binary file (".BIN", or a
// name that names no format) goes through files::BinaryFile and its rules
// unchanged. An Intel HEX or S-record file goes through the image-file
// facade: loaded with file address 0 at the offset (a byte that would land
// outside the image refuses the whole file), saved as the chip-sized block
// that the binary save takes, with its first byte at file address 0.
class ImageFileCommands {
public:
    ImageFileCommands(core::AppState& state, core::UserHost& host,
                      core::OperationState& operation, buffer::ImageBuffer& image,
                      files::DialogDirectory& directory, std::function<bool()> require_type);
    ImageFileCommands(const ImageFileCommands&) = delete;
    ImageFileCommands& operator=(const ImageFileCommands&) = delete;

    void load_command();
    void save_command(files::SaveMode mode);
    void delete_command();

private:
    // Passes everything on to the window's host, except that it answers
    // the next file dialog with the path the user has already chosen.
    class ChosenPath : public core::UserHost {
    public:
        explicit ChosenPath(core::UserHost& host) : host_(host) {}
        void preset(std::string path) { path_ = std::move(path); }
        // A path the binary command did not ask for must not answer a later dialog.
        void forget() { path_.reset(); }

        core::Answer message_box(core::BoxKind kind, std::string_view caption,
                                 std::string_view text, core::Buttons buttons) override
        {
            return host_.message_box(kind, caption, text, buttons);
        }
        using core::UserHost::message_box;
        std::optional<std::string> input_box(std::string_view caption, std::string_view prompt,
                                             std::string_view default_text) override
        {
            return host_.input_box(caption, prompt, default_text);
        }
        std::optional<std::string> open_file_dialog(const core::FileDialogRequest& r) override
        {
            return path_ ? std::exchange(path_, std::nullopt) : host_.open_file_dialog(r);
        }
        std::optional<std::string> save_file_dialog(const core::FileDialogRequest& r) override
        {
            return path_ ? std::exchange(path_, std::nullopt) : host_.save_file_dialog(r);
        }
        void set_status_panel(int panel, std::string_view text) override
        {
            host_.set_status_panel(panel, text);
        }
        void set_gauge(int progress) override { host_.set_gauge(progress); }
        void set_offset_figure(std::string_view text) override { host_.set_offset_figure(text); }
        void beep(core::Sound sound) override { host_.beep(sound); }
        void repaint_image() override { host_.repaint_image(); }
        void set_command_enabled(std::string_view command, bool enabled) override
        {
            host_.set_command_enabled(command, enabled);
        }
        void process_events() override { host_.process_events(); }

    private:
        core::UserHost& host_;
        std::optional<std::string> path_;
    };

    core::FileDialogRequest dialog_request(std::string_view title) const;
    void load_records(const std::string& path, files::ImageFormat format);
    void save_records(const std::string& path, files::ImageFormat format);

    core::AppState& state_;
    core::UserHost& host_;
    core::OperationState& operation_;
    buffer::ImageBuffer& image_;
    files::DialogDirectory& directory_;
    std::function<bool()> require_type_;
    ChosenPath chosen_;
    files::BinaryFile binary_;
};

}  // namespace brennix::ui
