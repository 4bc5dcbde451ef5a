#pragma once

#include <QLineEdit>

#include <cstdint>

#include "buffer/HexEntry.h"

namespace brennix::ui {

// A single-line field for a hexadecimal number of up to maxlength digits.
// Only hexadecimal digits can be typed; whenever the field loses the focus
// (or NumRETURN is set, or Return is pressed) its text becomes Hexvalue and is
// rewritten upper case and zero-padded.
class THexEdit : public QLineEdit {
    Q_OBJECT
    Q_PROPERTY(bool NumRETURN READ NumRETURN WRITE setNumRETURN)
    Q_PROPERTY(qint32 Hexvalue READ Hexvalue WRITE setHexvalue)
    Q_PROPERTY(int maxlength READ maxlength WRITE setMaxlength)

public:
    explicit THexEdit(QWidget* parent = nullptr);

    // A trigger: true converts once; it always reads false.
    bool NumRETURN() const { return false; }
    void setNumRETURN(bool convert);

    // The value as of the last conversion; assigning leaves the text alone.
    std::int32_t Hexvalue() const { return entry_.Hexvalue; }
    void setHexvalue(std::int32_t value) { entry_.Hexvalue = value; }

    int maxlength() const { return entry_.max_length; }
    void setMaxlength(int digits);

    void ConvertText();

signals:
    // A key that reached the field's key-down handling. Comma, period and the
    // keypad's decimal point never do: they are taken out before.
    void keyDown(int key);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    buffer::HexEntry entry_;
};

}  // namespace brennix::ui
