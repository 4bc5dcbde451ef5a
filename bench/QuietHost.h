#pragma once

#include <benchmark/benchmark.h>

#include <optional>
#include <string>

#include "core/UserHost.h"

namespace brennix::bench {

// A user who is never in the way: every box gets its first button, input
// boxes are cancelled, file dialogs answer with one fixed file (if any).
class QuietHost final : public core::UserHost {
public:
    explicit QuietHost(std::optional<std::string> file = std::nullopt) : file_(std::move(file)) {}

    core::Answer message_box(core::BoxKind, std::string_view, std::string_view,
                             core::Buttons buttons) override
    {
        return core::first_button(buttons);
    }
    using core::UserHost::message_box;
    std::optional<std::string> input_box(std::string_view, std::string_view,
                                         std::string_view) override
    {
        return std::nullopt;
    }
    std::optional<std::string> open_file_dialog(const core::FileDialogRequest&) override
    {
        return file_;
    }
    std::optional<std::string> save_file_dialog(const core::FileDialogRequest&) override
    {
        return file_;
    }
    void set_status_panel(int, std::string_view) override {}
    void set_gauge(int) override {}
    void set_offset_figure(std::string_view) override {}
    void beep(core::Sound) override {}
    void repaint_image() override {}
    void set_command_enabled(std::string_view, bool) override {}
    // What the window does meanwhile must not be optimised away around it.
    void process_events() override { benchmark::ClobberMemory(); }

private:
    std::optional<std::string> file_;
};

}  // namespace brennix::bench
