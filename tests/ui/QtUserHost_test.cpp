/*
 * Checks that QtUserHost shows message and input boxes with German captions and plain text, and
 * turns the user's action into the right answer. message_box and input_box block in an event loop
 * of their own, so a test that shows a box queues a zero timer first. The timer finds the box as
 * the active modal widget, records what it shows and then clicks a button or closes it. Locals
 * captured by reference are still alive then, because the timer runs inside the blocking call.
 */
#include <QApplication>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include "ui/QtUserHost.h"

namespace brennix::ui::test {
namespace {

// Filled by the timer while the box is open and compared after message_box has returned.
struct ShownBox {
    std::string title;
    std::string text;
    std::vector<std::string> buttons;
};

TEST(QtUserHost, BoxesHaveTheGermanCaptionsButtonsAndAnswers)
{
    // press must equal the button's whole text, including the &, because the button is found by
    // comparing texts. The order within shown_buttons does not matter, as both lists are sorted
    // before the comparison.
    struct Case {
        core::BoxKind kind;
        core::Buttons buttons;
        const char* press;
        core::Answer answer;
        const char* title;
        std::vector<std::string> shown_buttons;
    };
    const std::vector<Case> cases = {
        {core::BoxKind::Information, core::Buttons::Ok, "OK", core::Answer::Ok, "Information",
         {"OK"}},
        {core::BoxKind::Error, core::Buttons::YesNo, "&Nein", core::Answer::No, "Fehler",
         {"&Ja", "&Nein"}},
        {core::BoxKind::Warning, core::Buttons::OkCancel, "Abbrechen", core::Answer::Cancel,
         "Warnung", {"OK", "Abbrechen"}},
        {core::BoxKind::Confirmation, core::Buttons::YesNoCancel, "&Ja", core::Answer::Yes,
         "Bestätigung", {"&Ja", "&Nein", "Abbrechen"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        QtUserHost host;
        ShownBox shown;
        QTimer::singleShot(0, [&shown, press = c.press] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            shown.title = box->windowTitle().toStdString();
            shown.text = box->text().toStdString();
            QAbstractButton* chosen = nullptr;
            // The loop records every button before one is clicked, because the click closes the
            // box.
            for (QAbstractButton* b : box->buttons()) {
                shown.buttons.push_back(b->text().toStdString());
                if (b->text() == QString::fromUtf8(press))
                    chosen = b;
            }
            ASSERT_NE(chosen, nullptr);
            // Clicking the real button puts the way from button to core::Answer under test;
            // closing the box directly would bypass it.
            chosen->click();
        });
        // The host's texts separate lines by "\r", which the box must show as "\n".
        EXPECT_EQ(host.message_box(c.kind, "ERSTE ZEILE\rZWEITE ZEILE", c.buttons), c.answer);
        EXPECT_EQ(shown.title, c.title);
        EXPECT_EQ(shown.text, "ERSTE ZEILE\nZWEITE ZEILE");
        std::sort(shown.buttons.begin(), shown.buttons.end());
        auto expected = c.shown_buttons;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(shown.buttons, expected);
    }
}

// A file name may hold what looks like markup: every box and prompt shows
// the characters as they are.
TEST(QtUserHost, MarkupInATextIsShownAsItsCharacters)
{
    QtUserHost host;
    QString text;
    // Starts at a value other than the expected one, so PlainText can only have come from the box.
    Qt::TextFormat format = Qt::AutoText;
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        text = box->text();
        format = box->textFormat();
        box->accept();
    });
    // With automatic detection Qt could take this text for rich text, hiding the tags and showing
    // &amp; as a bare &.
    host.message_box(core::BoxKind::Error, "/tmp/<b>x</b>.bin: nicht lesbar\r<i>&amp;</i>",
                     core::Buttons::Ok);
    EXPECT_EQ(text.toStdString(), "/tmp/<b>x</b>.bin: nicht lesbar\n<i>&amp;</i>");
    EXPECT_EQ(format, Qt::PlainText);

    std::vector<std::pair<std::string, Qt::TextFormat>> labels;
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        // Collects every label in the dialog, so the comparison below also fails if there is a
        // second one.
        for (const QLabel* label : dialog->findChildren<QLabel*>())
            labels.emplace_back(label->text().toStdString(), label->textFormat());
        dialog->reject();
    });
    host.input_box("Einzelbyte", "<b>x</b>", "0");
    EXPECT_EQ(labels, (std::vector<std::pair<std::string, Qt::TextFormat>>{{"<b>x</b>", Qt::PlainText}}));
}

TEST(QtUserHost, ClosingABoxByEscapeGoesOnLeast)
{
    QtUserHost host;
    QTimer::singleShot(0, [] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        // Closes the box with no button clicked, so the answer must come from the host's own
        // choice: No where Yes and No are offered.
        box->reject();
    });
    EXPECT_EQ(host.message_box(core::BoxKind::Error, "x", core::Buttons::YesNo), core::Answer::No);
}

TEST(QtUserHost, AnAnswererAnswersInsteadOfTheBoxAndSeesWhatItWouldShow)
{
    QtUserHost host;
    std::vector<QtUserHost::Box> seen;
    // The answerer gets the box after translation: the caption is already "Warnung" and "A\rB" has
    // become "A\nB". Its return value becomes message_box's answer.
    host.box_answerer = [&](const QtUserHost::Box& b) {
        seen.push_back(b);
        return core::Answer::Cancel;
    };
    EXPECT_EQ(host.message_box(core::BoxKind::Warning, "A\rB", core::Buttons::OkCancel),
              core::Answer::Cancel);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].caption, "Warnung");
    EXPECT_EQ(seen[0].text, "A\nB");
    EXPECT_EQ(seen[0].buttons, core::Buttons::OkCancel);
    // No box may be left open beside the answerer.
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST(QtUserHost, InputBoxTakesTheTextAndCancelIsNoAnswer)
{
    QtUserHost host;
    std::string prompt;
    QTimer::singleShot(0, [&prompt] {
        auto* dialog = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        prompt = dialog->labelText().toStdString();
        // Replaces the preset "0", so the answer below proves that the edited text is returned and
        // not the default.
        dialog->setTextValue(QStringLiteral("1234"));
        dialog->accept();
    });
    EXPECT_EQ(host.input_box("Einzelbyte", "Adresse", "0"), std::optional<std::string>("1234"));
    EXPECT_EQ(prompt, "Adresse");
    QTimer::singleShot(0, [] {
        auto* dialog = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        dialog->reject();
    });
    // A cancel is nullopt, which a caller can tell from the preset "0" and from an empty entry.
    EXPECT_EQ(host.input_box("Einzelbyte", "Adresse", "0"), std::nullopt);
}

}  // namespace
}  // namespace brennix::ui::test
