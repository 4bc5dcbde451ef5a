#pragma once

#include <QString>
#include <QWidget>

#include <array>
#include <cstdint>
#include <optional>

#include "ops/TestWizard.h"

namespace brennix::ui {

// The programmer's 28-pin socket as seen from above, notch at the top, with
// the pin names beside it. Each pin can carry a short note inside the socket
// body (a level to expect or one measured) and a mark that points the user
// at it; the drawing itself knows nothing of the board or of the wizard.
class SocketDrawing : public QWidget {
    Q_OBJECT

public:
    static constexpr int pin_count = ops::socket_pin_count;

    enum class Mark : std::uint8_t {
        none,
        measure,    // "measure here": the pin the user should put the probe on
        reference,  // where the meter's other lead goes: "von GND"
    };

    explicit SocketDrawing(QWidget* parent = nullptr);

    // Pins outside 1 to 28 are ignored; an empty note removes it.
    void set_note(int pin, const QString& note);
    QString note(int pin) const;
    void clear_notes();
    void set_mark(int pin, Mark mark);
    Mark mark(int pin) const;
    void clear_marks();

    static QString pin_name(int pin);
    // "5,0 V", "12,5 V": a level as the German texts write it.
    static QString volts_note(double volts);

    // Where the pin's leg ends outside the body: the probe's spot.
    QRect pin_rect(int pin) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    struct Geometry {
        int pitch;
        int name_width;
        int number_width;
        int note_width;
        int leg;
        int gap;
        int body_width;
        int body_height;
        int width;
        int height;
    };
    // The size the fonts and notes ask for, kept until a font or a wider note changes it.
    Geometry measure() const;
    void remeasure();
    int note_width(const QString& note) const;
    Geometry fitted() const;
    QFont name_font() const;
    QFont small_font() const;
    // The body's rectangle and a pin's row, for the size the widget has now.
    QRect body_rect(const Geometry& g) const;
    int row_centre(const Geometry& g, int row) const;
    QRect leg_rect(const Geometry& g, const QRect& body, int pin) const;
    static bool left_side(int pin) { return pin <= pin_count / 2; }
    static int row_of(int pin) { return left_side(pin) ? pin - 1 : pin_count - pin; }
    static bool valid(int pin) { return pin >= 1 && pin <= pin_count; }

    std::array<QString, pin_count + 1> notes_{};
    std::array<Mark, pin_count + 1> marks_{};
    mutable std::optional<Geometry> measured_;
};

}  // namespace brennix::ui
