/*
 * Puts the program's questions to the user in Qt dialogs and forwards its display updates to the
 * window's surface. Message boxes, input boxes and file dialogs follow the same order: a stop
 * signal answers at once, then an answerer if one is set, and only after that does a real dialog
 * wait for the user. Text arrives as UTF-8 and is converted on its way to Qt, with display_text
 * also evening out the line breaks. Display calls made while surface_ is null are dropped, so the
 * host can be used before a window is attached.
 */
#include "ui/QtUserHost.h"

#include "core/Translate.h"
#include "ui/QtText.h"
#include "ui/dialogs/QtFileDialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QStringList>

#include <cstdio>

namespace brennix::ui {

namespace {

// A kind outside the enumerators gives a box without an icon rather than a failure.
QMessageBox::Icon icon_of(core::BoxKind kind)
{
    switch (kind) {
    case core::BoxKind::Warning: return QMessageBox::Warning;
    case core::BoxKind::Error: return QMessageBox::Critical;
    case core::BoxKind::Information: return QMessageBox::Information;
    case core::BoxKind::Confirmation: return QMessageBox::Question;
    }
    return QMessageBox::NoIcon;
}

// One button of a message box. The text is the untranslated source string; message_box looks up
// the translation when it creates the button.
struct ButtonText {
    core::Answer answer;
    const char* text;
    QMessageBox::ButtonRole role;
};

// The order of the list matters: message_box makes the first entry the default button, so Enter
// answers Yes in a YesNo box.
std::vector<ButtonText> buttons_of(core::Buttons buttons)
{
    constexpr ButtonText ok{core::Answer::Ok, "OK", QMessageBox::AcceptRole};
    constexpr ButtonText cancel{core::Answer::Cancel, core::tr_mark("Abbrechen"), QMessageBox::RejectRole};
    constexpr ButtonText yes{core::Answer::Yes, core::tr_mark("&Ja"), QMessageBox::YesRole};
    constexpr ButtonText no{core::Answer::No, core::tr_mark("&Nein"), QMessageBox::NoRole};
    switch (buttons) {
    case core::Buttons::Ok: return {ok};
    case core::Buttons::OkCancel: return {ok, cancel};
    case core::Buttons::YesNo: return {yes, no};
    case core::Buttons::YesNoCancel: return {yes, no, cancel};
    }
    return {ok};
}

// Closing a box by its title bar or Escape: the answer that goes on least.
core::Answer escape_answer(core::Buttons buttons)
{
    switch (buttons) {
    // With a single button there is no more cautious answer to give.
    case core::Buttons::Ok: return core::Answer::Ok;
    case core::Buttons::OkCancel: return core::Answer::Cancel;
    case core::Buttons::YesNo: return core::Answer::No;
    case core::Buttons::YesNoCancel: return core::Answer::Cancel;
    }
    return core::Answer::Cancel;
}

}  // namespace

QString QtUserHost::display_text(std::string_view text)
{
    QString s = q(text);
    // The pairs must go before the lone '\r'. For "a\r\nb", replacing '\r' first would give
    // "a\n\nb", which shows an empty line between the two.
    s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    s.replace(QStringLiteral("\n\r"), QStringLiteral("\n"));
    s.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return s;
}

core::Answer QtUserHost::message_box(core::BoxKind kind, std::string_view caption,
                                     std::string_view text, core::Buttons buttons)
{
    // Converted before the branches, so the terminal, an answerer and the real box get the same
    // line breaks.
    const QString shown = display_text(text);
    // After a stop signal the window is on its way out: a box would hold
    // the close until somebody came to press it. Its text goes to the
    // terminal that sent the signal, and it takes the answer that goes on least.
    if (stopping()) {
        std::fprintf(stderr, "brennix: %s\n", shown.toStdString().c_str());
        return escape_answer(buttons);
    }
    if (box_answerer)
        return box_answerer(Box{.kind = kind,
                                .caption = std::string(caption),
                                .text = shown.toStdString(),
                                .buttons = buttons});
    // Created without standard buttons, since the loop below adds its own with the program's
    // captions.
    QMessageBox box(icon_of(kind), q(caption), shown, QMessageBox::NoButton, parent_);
    // A file name is shown as it is written, never read as markup.
    box.setTextFormat(Qt::PlainText);
    // Links each button to its answer. The pointers belong to the box and are valid only as long
    // as it lives.
    std::vector<std::pair<QAbstractButton*, core::Answer>> answers;
    for (const ButtonText& b : buttons_of(buttons)) {
        QPushButton* button = box.addButton(q(core::tr(b.text)), b.role);
        answers.emplace_back(button, b.answer);
        if (answers.size() == 1)
            box.setDefaultButton(button);
    }
    // The return value of exec is not used: for buttons added by hand it does not name a standard
    // button, so the clicked button is compared instead.
    box.exec();
    for (const auto& [button, answer] : answers)
        if (box.clickedButton() == button)
            return answer;
    // Reached when none of the added buttons counts as the clicked one.
    return escape_answer(buttons);
}

std::optional<std::string> QtUserHost::input_box(std::string_view caption, std::string_view prompt,
                                                 std::string_view default_text)
{
    // No value means cancelled or stopping. Confirming an empty field is different: it returns an
    // empty string.
    if (stopping())
        return std::nullopt;
    if (input_answerer)
        return input_answerer(Input{.caption = std::string(caption),
                                    .prompt = std::string(prompt),
                                    .default_text = std::string(default_text)});
    QInputDialog dialog(parent_);
    dialog.setWindowTitle(q(caption));
    dialog.setLabelText(display_text(prompt));
    // The prompt's label is reached through the dialog's children so that the prompt, like the
    // text of a message box, is not read as markup.
    for (QLabel* label : dialog.findChildren<QLabel*>())
        label->setTextFormat(Qt::PlainText);
    dialog.setTextValue(q(default_text));
    dialog.setOkButtonText(QStringLiteral("OK"));
    dialog.setCancelButtonText(q(core::tr("Abbrechen")));
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.textValue().toStdString();
}

// Shared by opening and saving, which differ only in `save`. A stop signal looks to the caller
// like a cancelled dialog, so no file is chosen.
std::optional<std::string> QtUserHost::file_dialog(const core::FileDialogRequest& request, bool save)
{
    if (stopping())
        return std::nullopt;
    if (file_answerer)
        return file_answerer(request, save);
    return run_file_dialog(request, save ? FileDialogKind::Save : FileDialogKind::Open, parent_);
}

std::optional<std::string> QtUserHost::open_file_dialog(const core::FileDialogRequest& request)
{
    return file_dialog(request, false);
}

std::optional<std::string> QtUserHost::save_file_dialog(const core::FileDialogRequest& request)
{
    return file_dialog(request, true);
}

void QtUserHost::set_status_panel(int panel, std::string_view text)
{
    if (surface_ != nullptr)
        surface_->show_panel(panel, q(text));
}

void QtUserHost::set_gauge(int progress)
{
    if (surface_ != nullptr)
        surface_->show_gauge(progress);
}

void QtUserHost::set_offset_figure(std::string_view text)
{
    if (surface_ != nullptr)
        surface_->show_offset(q(text));
}

void QtUserHost::beep(core::Sound sound)
{
    // Recorded before the beep and without regard to surface_, because QApplication::beep makes
    // the same sound whatever was asked for.
    sounds_.push_back(sound);
    QApplication::beep();
}

void QtUserHost::repaint_image()
{
    if (surface_ != nullptr)
        surface_->repaint_grid();
}

void QtUserHost::set_command_enabled(std::string_view command, bool enabled)
{
    if (surface_ != nullptr)
        surface_->enable_command(command, enabled);
}

void QtUserHost::process_events()
{
    // The surface is told first, so it can get ready before handlers run.
    if (surface_ != nullptr)
        surface_->before_events();
    // This includes user input, so a click or key press can run other commands before the call
    // returns. A caller in the middle of an operation must expect the shared state to have
    // changed.
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

}  // namespace brennix::ui
