#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/UserHost.h"

namespace brennix::cli {

// The user host of the command-line front end: boxes become lines on standard
// error, prompts wait for Enter on standard input unless --yes answers them,
// the gauge becomes a progress bar (a terminal) or a few plain lines (a pipe
// or a log), and process_events is where Ctrl+C turns into an abort.
class TerminalHost final : public core::UserHost {
public:
    struct Settings {
        bool assume_yes = false;      // --yes
        bool progress_is_terminal = false;
        std::FILE* out = stderr;
        std::FILE* in = stdin;
        std::atomic<bool>* at_prompt = nullptr;
    };

    explicit TerminalHost(Settings settings);

    // Answers whether a signal asked the program to stop (Ctrl+C, SIGTERM, a
    // closed terminal). Once it did, no prompt waits any longer.
    std::function<bool()> interrupted;
    // Called when the user asked to stop, at a prompt or from process_events,
    // so the operation can wind down.
    std::function<void()> on_interrupt;

    core::Answer message_box(core::BoxKind kind, std::string_view caption, std::string_view text,
                             core::Buttons buttons) override;
    using core::UserHost::message_box;
    std::optional<std::string> input_box(std::string_view caption, std::string_view prompt,
                                         std::string_view default_text) override;
    std::optional<std::string> open_file_dialog(const core::FileDialogRequest& request) override;
    std::optional<std::string> save_file_dialog(const core::FileDialogRequest& request) override;
    void set_status_panel(int panel, std::string_view text) override;
    void set_gauge(int progress) override;
    void set_offset_figure(std::string_view) override {}
    void beep(core::Sound) override {}
    void repaint_image() override {}
    void set_command_enabled(std::string_view, bool) override {}
    void process_events() override;

    // Answers for input boxes, in order (the single-byte command's address and value).
    void queue_input(std::string answer) { inputs_.push_back(std::move(answer)); }

    const std::string& last_status() const { return last_status_; }

    // "\r" marks a line break inside the program's texts.
    static std::string plain_text(std::string_view text);

private:
    enum class Prompt : std::uint8_t {
        GoOn,        // Enter goes on, anything else stops
        Acknowledge, // Enter alone; nothing to decide
        YesNo,       // "j" is yes, anything else no
    };
    // Answers whether the user went on (or said yes).
    bool ask(Prompt prompt);
    bool stop_requested() const { return interrupted && interrupted(); }
    void end_progress_line();

    Settings settings_;
    std::vector<std::string> inputs_;
    std::size_t next_input_ = 0;
    std::string last_status_;
    int last_progress_ = -1;
    bool progress_line_open_ = false;
    std::chrono::steady_clock::time_point progress_start_{};
};

}  // namespace brennix::cli
