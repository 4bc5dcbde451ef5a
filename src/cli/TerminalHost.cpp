#include "cli/TerminalHost.h"

#include "core/Translate.h"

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

namespace {

// What counts as going on at a "weiter/abbrechen" prompt: Enter alone, or a
// plain yes. Anything else, a typo included, stops before the chip is touched.
bool goes_on(std::string_view answer)
{
    while (!answer.empty() && (answer.back() == '\n' || answer.back() == '\r' ||
                               answer.back() == ' ' || answer.back() == '\t'))
        answer.remove_suffix(1);
    while (!answer.empty() && (answer.front() == ' ' || answer.front() == '\t'))
        answer.remove_prefix(1);
    return answer.empty() || answer == "j" || answer == "J" || answer == "ja" || answer == "Ja" ||
           answer == "y" || answer == "Y" || answer == "yes" || answer == "weiter";
}

bool says_yes(std::string_view answer)
{
    return !answer.empty() && (answer[0] == 'j' || answer[0] == 'J' || answer[0] == 'y' ||
                               answer[0] == 'Y');
}

}  // namespace

bool TerminalHost::ask(Prompt prompt)
{
    switch (prompt) {
    case Prompt::GoOn: std::fputs(core::tr(" [Enter = weiter, n = abbrechen] ").c_str(), settings_.out); break;
    case Prompt::Acknowledge: std::fputs(" [Enter] ", settings_.out); break;
    case Prompt::YesNo: std::fputs(core::tr(" [j = ja, Enter = nein] ").c_str(), settings_.out); break;
    }
    std::fflush(settings_.out);
    char line[256];
    // A signal ends the wait (no SA_RESTART): fgets fails, and so does the
    // prompt. One that comes before the read starts finds at_prompt raised
    // and puts standard input at its end, or is seen right here.
    if (settings_.at_prompt)
        settings_.at_prompt->store(true);
    const bool answered =
        !stop_requested() && std::fgets(line, sizeof line, settings_.in) != nullptr;
    if (settings_.at_prompt)
        settings_.at_prompt->store(false);
    if (!answered || stop_requested()) {
        // No one to answer: the safe answer, and the next message on a line of its own.
        std::fputc('\n', settings_.out);
        return prompt == Prompt::Acknowledge && !stop_requested();
    }
    switch (prompt) {
    case Prompt::GoOn: return goes_on(line);
    case Prompt::Acknowledge: return true;
    case Prompt::YesNo: return says_yes(line);
    }
    return false;
}

core::Answer TerminalHost::message_box(core::BoxKind kind, std::string_view caption,
                                       std::string_view text, core::Buttons buttons)
{
    end_progress_line();
    std::fprintf(settings_.out, "%.*s: %s", static_cast<int>(caption.size()), caption.data(),
                 plain_text(text).c_str());
    // After a stop signal nothing waits for an answer, and every question gets
    // the answer that does nothing.
    const bool quiet = settings_.assume_yes || stop_requested();
    if (quiet)
        std::fputc('\n', settings_.out);
    switch (buttons) {
    case core::Buttons::Ok:
        if (kind == core::BoxKind::Information && !quiet) {
            ask(Prompt::Acknowledge);
        } else if (!quiet) {
            std::fputc('\n', settings_.out);
        }
        return core::Answer::Ok;
    case core::Buttons::OkCancel:
        if (stop_requested())
            return core::Answer::Cancel;
        return settings_.assume_yes || ask(Prompt::GoOn) ? core::Answer::Ok : core::Answer::Cancel;
    case core::Buttons::YesNo:
    case core::Buttons::YesNoCancel:
        if (stop_requested())
            return buttons == core::Buttons::YesNo ? core::Answer::No : core::Answer::Cancel;
        if (settings_.assume_yes)
            return core::Answer::Yes;
        return ask(Prompt::YesNo) ? core::Answer::Yes : core::Answer::No;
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

// The command line names its files; nothing below it asks for one.
std::optional<std::string> TerminalHost::open_file_dialog(const core::FileDialogRequest&)
{
    return std::nullopt;
}

std::optional<std::string> TerminalHost::save_file_dialog(const core::FileDialogRequest&)
{
    return std::nullopt;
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
        char seconds[32];
        std::snprintf(seconds, sizeof seconds, "%4.0f", left);
        std::fprintf(settings_.out, "\r[%-25.*s] %3d%%  %s", filled, "#########################", progress,
                     core::tr("noch {1} s", {seconds}).c_str());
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
