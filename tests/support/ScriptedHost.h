#pragma once

#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/UserHost.h"

namespace brennix::testkit {

// A user who answers as the test says and remembers everything shown.
// Boxes without a scripted answer get their first button (OK or Yes);
// an unscripted input or file dialog fails the test and is cancelled.
class ScriptedHost : public core::UserHost {
public:
    struct Box {
        core::BoxKind kind;
        std::string caption;
        std::string text;
        core::Buttons buttons;
    };

    // Answers for the next boxes, input boxes and file dialogs, in order.
    std::deque<core::Answer> box_answers;
    std::deque<std::optional<std::string>> input_answers;
    std::deque<std::optional<std::string>> file_answers;
    // Runs inside every process_events call, e.g. to press Escape.
    std::function<void()> on_process_events;
    // Runs as each box is shown, before it is answered.
    std::function<void(const Box&)> on_box;

    // What was shown.
    std::vector<Box> boxes;
    std::vector<std::string> inputs_asked;       // captions of input boxes
    std::vector<core::FileDialogRequest> dialogs;
    std::map<int, std::string> panels;
    std::vector<std::pair<int, std::string>> panel_history;
    std::vector<int> gauge_history;
    std::vector<core::Sound> sounds;
    std::map<std::string, bool, std::less<>> commands;
    std::string offset_figure;
    int repaints = 0;
    int events_processed = 0;

    core::Answer message_box(core::BoxKind kind, std::string_view caption, std::string_view text,
                             core::Buttons buttons) override;
    using core::UserHost::message_box;
    std::optional<std::string> input_box(std::string_view caption, std::string_view prompt,
                                         std::string_view default_text) override;
    std::optional<std::string> open_file_dialog(const core::FileDialogRequest& request) override;
    std::optional<std::string> save_file_dialog(const core::FileDialogRequest& request) override;
    void set_status_panel(int panel, std::string_view text) override;
    void set_gauge(int progress) override;
    void set_offset_figure(std::string_view text) override;
    void beep(core::Sound sound) override;
    void repaint_image() override;
    void set_command_enabled(std::string_view command, bool enabled) override;
    void process_events() override;

    int gauge() const { return gauge_history.empty() ? 0 : gauge_history.back(); }
    std::string panel(int index) const;
    // Texts of all boxes shown so far.
    std::vector<std::string> box_texts() const;

private:
    std::optional<std::string> next_file(const core::FileDialogRequest& request);
};

}  // namespace brennix::testkit
