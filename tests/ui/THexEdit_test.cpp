/*
 * Drives the hexadecimal entry field with simulated keys and checks its text, its integer value
 * and its key signal. Most checks are rows of one table: a row types, pastes, perhaps assigns a
 * value, ends the entry in one of four ways and then compares text and value. Converting text to a
 * value is a separate event from typing, so the rows differ mainly in what triggers it. Losing the
 * focus is one trigger, which is why a window must be active before keys are sent. The last test
 * checks the order of conversion and button click in a dialog.
 */
#include "ui/hexgrid/THexEdit.h"

#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <array>
#include <optional>

namespace brennix::ui {
namespace {

// The field and a second one to move the focus to, in one active window.
struct EntryWindow {
    QWidget window;
    THexEdit* field = new THexEdit(&window);
    QLineEdit* other = new QLineEdit(&window);

    EntryWindow()
    {
        auto* box = new QVBoxLayout(&window);
        box->addWidget(field);
        box->addWidget(other);
    }
    void show()
    {
        window.show();
        window.activateWindow();
        // ASSERT_TRUE returns from the function it stands in and so needs one returning void,
        // which a constructor is not. Focus can be relied on only once the window is active, so
        // the wait comes before setFocus().
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        field->setFocus();
        ASSERT_TRUE(field->hasFocus());
    }
};

enum class Ending { None, FocusLoss, Return, NumRETURN };

struct EntryCase {
    const char* what;
    const char* typed;
    const char* pasted;  // after the typed keys, with Ctrl+V
    Ending ending;
    const char* text;
    // Signed 32 bits: eight digits with the top bit set come out negative, so ffffffff is -1.
    std::int32_t Hexvalue;
    int maxlength = 8;
    std::optional<std::int32_t> assigned = std::nullopt;  // Hexvalue set before the ending
};

TEST(THexEdit, KeysPastingAndConversion)
{
    // Keys are filtered, pasted text is not, yet the length limit holds for both. A pasted
    // character counts by its distance from '0': the colon is 0x3A, 0x3A - 0x30 = 10, so "1:"
    // becomes 0x1A. Results outside 0 to 15 count 0.
    const std::array cases{
        EntryCase{"typed and left", "1a", "", Ending::FocusLoss, "0000001A", 26},
        EntryCase{"empty and left", "", "", Ending::FocusLoss, "00000000", 0},
        EntryCase{"all ones", "ffffffff", "", Ending::FocusLoss, "FFFFFFFF", -1},
        EntryCase{"lower case stays until converted", "1a", "", Ending::None, "1a", 0},
        EntryCase{"other characters are not typed", "g., ", "", Ending::None, "", 0},
        EntryCase{"digits between refused keys", "1g.2, 3x", "", Ending::None, "123", 0},
        EntryCase{"backspace", "12\b3", "", Ending::FocusLoss, "00000013", 0x13},
        EntryCase{"no ninth digit", "123456789", "", Ending::FocusLoss, "12345678", 0x12345678},
        EntryCase{"pasted colon counts A", "", "1:", Ending::FocusLoss, "0000001A", 0x1A},
        EntryCase{"pasted letters above F count 0", "", "xyz", Ending::FocusLoss, "00000000", 0},
        EntryCase{"pasted below 0 counts 0", "", "1 2", Ending::FocusLoss, "00000102", 0x102},
        EntryCase{"pasted lower case", "1", "ff", Ending::FocusLoss, "000001FF", 0x1FF},
        EntryCase{"pasted, cut at the length", "", "123456789", Ending::FocusLoss, "12345678",
            0x12345678},
        EntryCase{"Return converts", "1a", "", Ending::Return, "0000001A", 26},
        EntryCase{"NumRETURN converts", "ab", "", Ending::NumRETURN, "000000AB", 0xAB},
        EntryCase{"two-digit field", "7f", "", Ending::FocusLoss, "7F", 0x7F, 2},
        EntryCase{"two-digit field takes two", "1ff", "", Ending::FocusLoss, "1F", 0x1F, 2},
        EntryCase{"assigned value gives way to the text", "", "", Ending::FocusLoss, "00000000", 0, 8,
            0x100},
        EntryCase{"assigned value leaves the text", "2b", "", Ending::None, "2b", 0x100, 8, 0x100},
    };
    for (const auto& c : cases) {
        // A new window per row, so no text, value or length limit carries over from the row
        // before.
        EntryWindow w;
        w.show();
        w.field->setMaxlength(c.maxlength);
        QTest::keyClicks(w.field, QString::fromLatin1(c.typed));
        if (*c.pasted != '\0') {
            QApplication::clipboard()->setText(QString::fromLatin1(c.pasted));
            QTest::keyClick(w.field, Qt::Key_V, Qt::ControlModifier);
        }
        // Assigning leaves the text alone. With Ending::None 0x100 therefore stands beside "2b",
        // while a focus loss converts the empty text and replaces 0x100 by 0.
        if (c.assigned)
            w.field->setHexvalue(*c.assigned);
        switch (c.ending) {
        case Ending::None: break;
        case Ending::FocusLoss: w.other->setFocus(); break;
        case Ending::Return: QTest::keyClick(w.field, Qt::Key_Return); break;
        // Setting the property is itself the trigger; it reads false again afterwards, as the last
        // check of the loop expects.
        case Ending::NumRETURN: w.field->setNumRETURN(true); break;
        }
        EXPECT_EQ(w.field->text(), QString::fromLatin1(c.text)) << c.what;
        EXPECT_EQ(w.field->Hexvalue(), c.Hexvalue) << c.what;
        EXPECT_FALSE(w.field->NumRETURN()) << c.what;
    }
}

TEST(THexEdit, CommaPeriodAndTheKeypadPointNeverReachKeyDown)
{
    EntryWindow w;
    w.show();
    QSignalSpy keys(w.field, &THexEdit::keyDown);
    QTest::keyClick(w.field, Qt::Key_Comma);
    QTest::keyClick(w.field, Qt::Key_Period);
    QTest::keyClick(w.field, Qt::Key_Period, Qt::KeypadModifier);
    QTest::keyClick(w.field, Qt::Key_Comma, Qt::KeypadModifier);
    EXPECT_EQ(keys.count(), 0);
    EXPECT_EQ(w.field->text(), QString());
    // These two keys also prove that the spy is connected, so the count of 0 above means
    // something. G is signalled although the field does not accept it as a digit.
    QTest::keyClick(w.field, Qt::Key_5);
    QTest::keyClick(w.field, Qt::Key_G);
    ASSERT_EQ(keys.count(), 2) << "other keys pass, digits or not";
    EXPECT_EQ(keys.at(0).at(0).toInt(), int{Qt::Key_5});
    EXPECT_EQ(keys.at(1).at(0).toInt(), int{Qt::Key_G});
}

TEST(THexEdit, ReturnConvertsBeforeTheDialogsDefaultButtonReadsTheValue)
{
    QDialog dialog;
    auto* field = new THexEdit(&dialog);
    auto* ok = new QPushButton(QStringLiteral("&OK"), &dialog);
    auto* box = new QVBoxLayout(&dialog);
    box->addWidget(field);
    box->addWidget(ok);
    ok->setDefault(true);
    // Empty until the button is clicked, which tells a click that read 0 from no click at all.
    std::optional<std::int32_t> read;
    QObject::connect(ok, &QPushButton::clicked, [&] { read = field->Hexvalue(); });
    dialog.show();
    dialog.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    field->setFocus();
    QTest::keyClicks(field, QStringLiteral("c0de"));
    QTest::keyClick(field, Qt::Key_Return);
    ASSERT_TRUE(read) << "Return reaches the default button";
    EXPECT_EQ(*read, 0xC0DE);
    EXPECT_EQ(field->text(), QStringLiteral("0000C0DE"));
}

}  // namespace
}  // namespace brennix::ui
