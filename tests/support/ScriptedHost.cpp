/*
 * Plays the user for code that talks to a core::UserHost. Questions are recorded first and then
 * answered from queues the test fills beforehand; output such as panel texts, gauge steps and
 * sounds is stored for the test to check. Each question takes the front entry of its queue, so
 * answers must be queued in the order they will be asked for. Open and save dialogs share one
 * queue.
 */
#include "support/ScriptedHost.h"

#include <gtest/gtest.h>

namespace brennix::testkit {

core::Answer ScriptedHost::message_box(core::BoxKind kind, std::string_view caption,
                                       std::string_view text, core::Buttons buttons)
{
    boxes.push_back({kind, std::string(caption), std::string(text), buttons});
    // Runs before the answer queue is looked at, so the hook can still push the answer for this
    // very box.
    if (on_box)
        on_box(boxes.back());
    if (!box_answers.empty()) {
        core::Answer a = box_answers.front();
        box_answers.pop_front();
        return a;
    }
    return core::first_button(buttons);
}

std::optional<std::string> ScriptedHost::input_box(std::string_view caption, std::string_view,
                                                   std::string_view)
{
    inputs_asked.emplace_back(caption);
    // A queued nullopt is a scripted cancel and passes; only an empty queue fails the test.
    // ADD_FAILURE does not stop it, so the caller goes on as after a cancel.
    if (input_answers.empty()) {
        ADD_FAILURE() << "unscripted input box: " << caption;
        return std::nullopt;
    }
    auto a = input_answers.front();
    input_answers.pop_front();
    return a;
}

std::optional<std::string> ScriptedHost::next_file(const core::FileDialogRequest& request)
{
    dialogs.push_back(request);
    if (file_answers.empty()) {
        ADD_FAILURE() << "unscripted file dialog: " << request.title;
        return std::nullopt;
    }
    auto a = file_answers.front();
    file_answers.pop_front();
    return a;
}

std::optional<std::string> ScriptedHost::open_file_dialog(const core::FileDialogRequest& request)
{
    return next_file(request);
}

std::optional<std::string> ScriptedHost::save_file_dialog(const core::FileDialogRequest& request)
{
    return next_file(request);
}

void ScriptedHost::set_status_panel(int panel, std::string_view text)
{
    panels[panel] = std::string(text);
    // The map keeps just the latest text of a panel, the history every write in order, repeats
    // included.
    panel_history.emplace_back(panel, std::string(text));
}

void ScriptedHost::set_gauge(int progress) { gauge_history.push_back(progress); }

void ScriptedHost::set_offset_figure(std::string_view text) { offset_figure = std::string(text); }

void ScriptedHost::beep(core::Sound sound) { sounds.push_back(sound); }

void ScriptedHost::repaint_image() { ++repaints; }

void ScriptedHost::set_command_enabled(std::string_view command, bool enabled)
{
    commands[std::string(command)] = enabled;
}

void ScriptedHost::process_events()
{
    ++events_processed;
    if (on_process_events)
        on_process_events();
}

std::string ScriptedHost::panel(int index) const
{
    auto it = panels.find(index);
    // A panel never written reads the same as one set to an empty text.
    return it == panels.end() ? std::string() : it->second;
}

std::vector<std::string> ScriptedHost::box_texts() const
{
    std::vector<std::string> texts;
    for (const auto& b : boxes)
        texts.push_back(b.text);
    return texts;
}

}  // namespace brennix::testkit
