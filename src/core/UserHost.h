#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/Translate.h"

namespace brennix::core {

// The four kinds of modal message box, each with its caption (German, the key
// of its translation).
enum class BoxKind { Warning, Error, Information, Confirmation };

enum class Buttons { Ok, OkCancel, YesNo, YesNoCancel };

enum class Answer { Ok, Cancel, Yes, No };

// The system beep values the program uses.
enum class Sound : std::uint32_t {
    Error = 0x8001,
    Information = 0x40,
};

constexpr std::string_view box_caption(BoxKind kind)
{
    switch (kind) {
    case BoxKind::Warning: return tr_mark("Warnung");
    case BoxKind::Error: return tr_mark("Fehler");
    case BoxKind::Information: return tr_mark("Information");
    case BoxKind::Confirmation: return tr_mark("Bestätigung");
    }
    return {};
}

// The answer of a box whose first button is taken: OK or Yes.
constexpr Answer first_button(Buttons buttons)
{
    switch (buttons) {
    case Buttons::Ok:
    case Buttons::OkCancel: return Answer::Ok;
    case Buttons::YesNo:
    case Buttons::YesNoCancel: return Answer::Yes;
    }
    return Answer::Ok;
}

// What an open or save dialog is asked to show. The answer is the chosen path.
struct FileDialogRequest {
    std::string title;
    std::string file_name{};   // proposed name
    std::string filter;      // "Binärdatei (*.BIN)|*.BIN" style: caption|patterns pairs
    std::string directory{};   // where the dialog opens
    bool prompt_create = false;
    bool prompt_overwrite = false;
    std::string accept_label{};  // the accept button's caption; empty: the dialog kind's own
};

// Everything below the window talks to the user through this, never through a
// toolkit. Texts mark line breaks with '\r'; a host shows them as new lines.
class UserHost {
public:
    virtual ~UserHost() = default;

    virtual Answer message_box(BoxKind kind, std::string_view caption, std::string_view text,
                               Buttons buttons) = 0;
    Answer message_box(BoxKind kind, std::string_view text, Buttons buttons = Buttons::Ok)
    {
        return message_box(kind, tr(box_caption(kind)), text, buttons);
    }

    // nullopt when the user cancels.
    virtual std::optional<std::string> input_box(std::string_view caption, std::string_view prompt,
                                                 std::string_view default_text) = 0;
    virtual std::optional<std::string> open_file_dialog(const FileDialogRequest& request) = 0;
    virtual std::optional<std::string> save_file_dialog(const FileDialogRequest& request) = 0;

    // Status bar panels 0 (type), 1 (mode), 2 (operation status), 3 (clock).
    virtual void set_status_panel(int panel, std::string_view text) = 0;
    // Progress of the running operation; values above 100 show as 100.
    virtual void set_gauge(int progress) = 0;
    // The image's offset as shown next to the toolbar.
    virtual void set_offset_figure(std::string_view text) = 0;
    virtual void beep(Sound sound) = 0;
    virtual void repaint_image() = 0;
    // Commands by their menu or button name, e.g. "Optionen1", "SpeedButton4".
    virtual void set_command_enabled(std::string_view command, bool enabled) = 0;
    // The one place where a running operation lets the user interface run.
    virtual void process_events() = 0;
};

}  // namespace brennix::core
