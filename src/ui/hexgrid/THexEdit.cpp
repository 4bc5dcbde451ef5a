#include "ui/hexgrid/THexEdit.h"

#include <QKeyEvent>

namespace brennix::ui {

namespace {

// The field's text as the conversion reads it. A character beyond Latin-1 is
// above "F", and every code above "F" counts 0, as 0xFF does.
std::string latin1_text(const QString& text)
{
    std::string out;
    out.reserve(static_cast<std::size_t>(text.size()));
    for (const QChar c : text)
        out.push_back(static_cast<char>(c.unicode() <= 0xFF ? c.unicode() : 0xFF));
    return out;
}

bool is_separator_key(int key)
{
    // The keypad's decimal point arrives as one of these two, with the keypad modifier.
    return key == Qt::Key_Comma || key == Qt::Key_Period;
}

}  // namespace

THexEdit::THexEdit(QWidget* parent) : QLineEdit(parent)
{
    QLineEdit::setMaxLength(entry_.max_length);
}

void THexEdit::setNumRETURN(bool convert)
{
    if (convert)
        ConvertText();
}

void THexEdit::setMaxlength(int digits)
{
    entry_.max_length = digits;
    QLineEdit::setMaxLength(digits);
}

void THexEdit::ConvertText()
{
    entry_.text = latin1_text(text());
    entry_.ConvertText();
    setText(QString::fromLatin1(entry_.text));
}

void THexEdit::keyPressEvent(QKeyEvent* event)
{
    if (is_separator_key(event->key())) {
        event->accept();
        return;
    }
    emit keyDown(event->key());

    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Return converts, so a dialog's default button reads the value shown.
        ConvertText();
        QLineEdit::keyPressEvent(event);
        return;
    case Qt::Key_Escape: event->ignore(); return;
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Insert: QLineEdit::keyPressEvent(event); return;
    default: break;
    }
    // Pasting and the other standard editing commands stay: pasted text is
    // read by the digit rule at the next conversion.
    for (const auto command : {QKeySequence::Paste, QKeySequence::Copy, QKeySequence::Cut,
             QKeySequence::SelectAll, QKeySequence::Undo, QKeySequence::Redo}) {
        if (event->matches(command)) {
            QLineEdit::keyPressEvent(event);
            return;
        }
    }
    const QString typed = event->text();
    if (typed.size() == 1 && typed[0].unicode() < 0x80
        && buffer::HexEntry::passes_key(static_cast<char>(typed[0].unicode()))
        && (event->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier)) == 0) {
        QLineEdit::keyPressEvent(event);
        return;
    }
    if (typed.isEmpty()) {
        QLineEdit::keyPressEvent(event);
        return;
    }
    event->accept();
}

void THexEdit::focusOutEvent(QFocusEvent* event)
{
    ConvertText();
    QLineEdit::focusOutEvent(event);
}

}  // namespace brennix::ui
