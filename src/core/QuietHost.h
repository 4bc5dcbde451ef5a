#pragma once

#include <optional>
#include <string>
#include <utility>

#include "core/UserHost.h"

namespace brennix::core {

// A user who is never in the way, for programs that run the layers without
// anyone at the screen (benchmarks, screenshots): every box gets its first
// button, input boxes are cancelled, file dialogs answer with one fixed file
// (if any), and nothing is shown.
class QuietHost : public UserHost {
public:
    explicit QuietHost(std::optional<std::string> file = std::nullopt) : file_(std::move(file)) {}

    Answer message_box(BoxKind, std::string_view, std::string_view, Buttons buttons) override
    {
        return first_button(buttons);
    }
    using UserHost::message_box;
    std::optional<std::string> input_box(std::string_view, std::string_view,
                                         std::string_view) override
    {
        return std::nullopt;
    }
    std::optional<std::string> open_file_dialog(const FileDialogRequest&) override { return file_; }
    std::optional<std::string> save_file_dialog(const FileDialogRequest&) override { return file_; }
    void set_status_panel(int, std::string_view) override {}
    void set_gauge(int) override {}
    void set_offset_figure(std::string_view) override {}
    void beep(Sound) override {}
    void repaint_image() override {}
    void set_command_enabled(std::string_view, bool) override {}
    void process_events() override {}

private:
    std::optional<std::string> file_;
};

}  // namespace brennix::core
