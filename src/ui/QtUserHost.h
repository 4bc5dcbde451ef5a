#pragma once

#include <QString>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/UserHost.h"

class QWidget;

namespace brennix::ui {

// What the host draws on: the main window's panels, gauge, offset figure,
// grid and commands. The host itself only knows Qt's dialogs.
class HostSurface {
public:
    virtual ~HostSurface() = default;
    virtual void show_panel(int panel, const QString& text) = 0;
    virtual void show_gauge(int progress) = 0;
    virtual void show_offset(const QString& text) = 0;
    virtual void repaint_grid() = 0;
    virtual void enable_command(std::string_view name, bool enabled) = 0;
    // A running operation is about to let the window handle its messages.
    virtual void before_events() = 0;
};

// The user host of the desktop program: Qt's modal boxes with the German
// captions and buttons, input boxes, file dialogs, and the window's panels.
// A box that an answerer is set for is not shown: the answerer gets what
// the box would have shown and answers for the user, so that a test (or a
// scripted demonstration) never waits on a modal loop.
class QtUserHost final : public core::UserHost {
public:
    struct Box {
        core::BoxKind kind;
        std::string caption;
        std::string text;  // line breaks as '\n'
        core::Buttons buttons;
    };
    struct Input {
        std::string caption;
        std::string prompt;
        std::string default_text;
    };

    std::function<core::Answer(const Box&)> box_answerer;
    std::function<std::optional<std::string>(const Input&)> input_answerer;
    std::function<std::optional<std::string>(const core::FileDialogRequest&, bool save)>
        file_answerer;

    // True once a stop signal has come: no box, input box or file dialog
    // waits for the user any more.
    std::function<bool()> stop_signalled;

    void set_surface(HostSurface* surface) { surface_ = surface; }
    void set_dialog_parent(QWidget* parent) { parent_ = parent; }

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

    // The sounds asked for, in order; the desktop cannot tell them apart.
    const std::vector<core::Sound>& sounds() const { return sounds_; }

    // The program's texts mark line breaks with '\r'.
    static QString display_text(std::string_view text);

private:
    bool stopping() const { return stop_signalled && stop_signalled(); }
    std::optional<std::string> file_dialog(const core::FileDialogRequest& request, bool save);

    HostSurface* surface_ = nullptr;
    QWidget* parent_ = nullptr;
    std::vector<core::Sound> sounds_;
};

}  // namespace brennix::ui
