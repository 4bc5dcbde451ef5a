/*
 * Checks the drawn 28-pin socket from three sides: where its pins lie, what it stores for a pin,
 * and what it paints. Each test builds a socket of its own, so nothing carries over between them.
 * The tests that need geometry first resize the widget to its size hint, since the pin rectangles
 * and the grabbed picture are then taken at that size.
 */
#include <QImage>

#include <gtest/gtest.h>

#include "ui/simdesk/SocketDrawing.h"

namespace brennix::ui::test {

// Pin 1 at the top left, 14 at the bottom left, 15 opposite it and 28
// opposite pin 1, each row one pitch below the last.
TEST(SocketDrawing, PinsRunDownTheLeftAndUpTheRight)
{
    SocketDrawing socket;
    socket.resize(socket.sizeHint());
    for (int pin = 1; pin <= 14; ++pin) {
        SCOPED_TRACE(pin);
        const QRect left = socket.pin_rect(pin);
        // The numbers of two facing pins add up to 29, so pin 5 is compared with pin 24.
        const QRect right = socket.pin_rect(29 - pin);
        EXPECT_EQ(left.center().y(), right.center().y());
        EXPECT_LT(left.right(), right.left());
        if (pin > 1) {
            EXPECT_GT(left.top(), socket.pin_rect(pin - 1).bottom());
        }
    }
    EXPECT_TRUE(socket.rect().contains(socket.pin_rect(1)));
    EXPECT_TRUE(socket.rect().contains(socket.pin_rect(15)));
    // 0 and 29 are the nearest numbers outside 1 to 28; they give a null rectangle.
    EXPECT_TRUE(socket.pin_rect(0).isNull());
    EXPECT_TRUE(socket.pin_rect(29).isNull());
    EXPECT_EQ(SocketDrawing::pin_name(1), "Vpp,A15");
    EXPECT_EQ(SocketDrawing::pin_name(28), "+5Volt");
}

TEST(SocketDrawing, NotesAndMarksArePerPinAndClearApart)
{
    SocketDrawing socket;
    socket.set_note(22, SocketDrawing::volts_note(12.5));
    socket.set_note(1, SocketDrawing::volts_note(5.0));
    socket.set_note(14, SocketDrawing::volts_note(0.0));
    socket.set_mark(22, SocketDrawing::Mark::measure);
    // Pins that do not exist: both calls have to return without upsetting the pins checked below.
    socket.set_note(0, "x");
    socket.set_mark(29, SocketDrawing::Mark::measure);
    EXPECT_EQ(socket.note(22), "12,5 V");
    EXPECT_EQ(socket.note(1), "5,0 V");
    EXPECT_EQ(socket.note(14), "0,0 V");
    EXPECT_EQ(socket.mark(22), SocketDrawing::Mark::measure);
    EXPECT_EQ(socket.mark(1), SocketDrawing::Mark::none);
    socket.clear_marks();
    EXPECT_EQ(socket.mark(22), SocketDrawing::Mark::none);
    EXPECT_EQ(socket.note(22), "12,5 V") << "the notes stay";
    // A fresh mark, because the earlier one is gone; without it clear_notes() would have no mark
    // to spare.
    socket.set_mark(3, SocketDrawing::Mark::measure);
    socket.clear_notes();
    EXPECT_TRUE(socket.note(1).isEmpty());
    EXPECT_EQ(socket.mark(3), SocketDrawing::Mark::measure) << "the marks stay";
}

// A marked pin is painted apart from the others, on its leg and its name.
TEST(SocketDrawing, AMarkedPinShowsOnThePicture)
{
    SocketDrawing socket;
    socket.resize(socket.sizeHint());
    const QImage plain = socket.grab().toImage();
    socket.set_mark(23, SocketDrawing::Mark::measure);
    const QImage marked = socket.grab().toImage();
    const QPoint leg = socket.pin_rect(23).center();
    EXPECT_NE(marked.pixel(leg), plain.pixel(leg));
    // Pin 24 is next to pin 23, so an unchanged pixel there shows that the mark keeps to its own
    // leg.
    EXPECT_EQ(marked.pixel(socket.pin_rect(24).center()), plain.pixel(socket.pin_rect(24).center()));
    EXPECT_EQ(plain.pixel(socket.pin_rect(24).center()), plain.pixel(socket.pin_rect(23).center()))
        << "unmarked legs all look alike";
}

}  // namespace brennix::ui::test
