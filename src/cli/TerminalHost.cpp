#include "cli/TerminalHost.h"

namespace brennix::cli {

TerminalHost::TerminalHost(Settings settings) : settings_(settings) {}

std::string TerminalHost::plain_text(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\r' || c == '\n') {
            // "\r\n", and the port component's "\n\r", are one line break.
            const char other = c == '\r' ? '\n' : '\r';
            if (i + 1 < text.size() && text[i + 1] == other)
                ++i;
            out += '\n';
        } else {
            out += c;
        }
    }
    while (!out.empty() && out.back() == '\n')
        out.pop_back();
    return out;
}

void TerminalHost::end_progress_line()
{
    if (progress_line_open_) {
        std::fputc('\n', settings_.out);
        progress_line_open_ = false;
    }
}

bool TerminalHost::wait_for_enter(bool default_yes)
{
    if (settings_.assume_yes)
        return default_yes;
    std::fputs(default_yes ? " [Enter = weiter, n = abbrechen] " : " [j = ja, Enter = nein] ",
               settings_.out);
    std::fflush(settings_.out);
    char line[256];
    if (!std::fgets(line, sizeof line, settings_.in)) {
        // No one to answer: the safe answer, and the next message on a line of its own.
        std::fputc('\n', settings_.out);
        return false;
    }
    char c = line[0];
    if (default_yes)
        return !(c == 'n' || c == 'N');
    return c == 'j' || c == 'J' || c == 'y' || c == 'Y';
}

core::Answer TerminalHost::message_box(core::BoxKind kind, std::string_view caption,
                                       std::string_view text, core::Buttons buttons)
{
    end_progress_line();
    std::fprintf(settings_.out, "%.*s: %s", static_cast<int>(caption.size()), caption.data(),
                 plain_text(text).c_str());
    switch (buttons) {
    case core::Buttons::Ok:
        // Information boxes with OK only are the prompts to insert or remove the chip.
        if (kind == core::BoxKind::Information && !settings_.assume_yes) {
            wait_for_enter(true);
            return core::Answer::Ok;
        }
        std::fputc('\n', settings_.out);
        return core::Answer::Ok;
    case core::Buttons::OkCancel:
        if (settings_.assume_yes) {
            std::fputc('\n', settings_.out);
            return core::Answer::Ok;
        }
        return wait_for_enter(true) ? core::Answer::Ok : core::Answer::Cancel;
    case core::Buttons::YesNo:
    case core::Buttons::YesNoCancel:
        if (settings_.assume_yes) {
            std::fputc('\n', settings_.out);
            return core::Answer::Yes;
        }
        return wait_for_enter(false) ? core::Answer::Yes : core::Answer::No;
    }
    return core::Answer::Ok;
}

std::optional<std::string> TerminalHost::input_box(std::string_view, std::string_view,
                                                   std::string_view)
{
    if (next_input_ < inputs_.size())
        return inputs_[next_input_++];
    return std::nullopt;
}

std::optional<std::string> TerminalHost::open_file_dialog(const core::FileDialogRequest&)
{
    return file_answer_;
}

std::optional<std::string> TerminalHost::save_file_dialog(const core::FileDialogRequest&)
{
    return file_answer_;
}

void TerminalHost::set_status_panel(int panel, std::string_view text)
{
    if (panel != 2 || text == last_status_)
        return;
    last_status_ = std::string(text);
    end_progress_line();
    std::fprintf(settings_.out, "%s\n", last_status_.c_str());
}

void TerminalHost::set_gauge(int progress)
{
    if (progress > 100)
        progress = 100;
    if (progress <= 0) {
        // The operation returns the gauge to 0 when it ends.
        end_progress_line();
        last_progress_ = -1;
        return;
    }
    if (progress == last_progress_)
        return;
    if (last_progress_ < 0)
        progress_start_ = std::chrono::steady_clock::now();
    last_progress_ = progress;
    if (settings_.progress_is_terminal) {
        auto elapsed = std::chrono::steady_clock::now() - progress_start_;
        double secs = std::chrono::duration<double>(elapsed).count();
        double left = progress > 0 ? secs * (100 - progress) / progress : 0;
        int filled = progress / 4;
        std::fprintf(settings_.out, "\r[%-25.*s] %3d%%  noch %4.0f s", filled,
                     "#########################", progress, left);
        std::fflush(settings_.out);
        progress_line_open_ = true;
    } else if (progress % 25 == 0) {
        std::fprintf(settings_.out, "%d%%\n", progress);
    }
}

void TerminalHost::process_events()
{
    if (interrupted && interrupted() && on_interrupt)
        on_interrupt();
}

}  // namespace brennix::cli
