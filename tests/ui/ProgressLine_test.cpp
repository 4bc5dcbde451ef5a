/*
 * Checks the progress text first on a bare ProgressLine and then during a read in a window. The
 * bare line is handed invented clock values, so the remaining time is exact and nothing has to
 * wait. In the window the pace is real, so a timer samples the text and only its form and rising
 * addresses are checked.
 */
#include <QLabel>
#include <QTimer>
#include <QToolButton>

#include <regex>

#include "WindowWorld.h"
#include "ui/window/ProgressLine.h"

namespace brennix::ui::test {
namespace {

using namespace std::chrono_literals;

// The time left is the time so far scaled by the bytes still to go.
TEST(ProgressLine, AddressAndTimeLeftFromThePaceSoFar)
{
    struct Case {
        std::int32_t address;
        std::int32_t last;
        std::chrono::milliseconds after;
        const char* text;
    };
    // Addresses count from 0, so $3FFF means 0x4000 bytes done and 0xC000 to go, three times as
    // many: 10 s so far leaves 30 s. In the third row 255 times 60 s gives 4:15:00.
    const std::vector<Case> cases = {
        {0x3FFF, 0xFFFF, 10s, "Adresse $03FFF von $0FFFF, noch 0:30"},
        {0x7FFF, 0xFFFF, 100s, "Adresse $07FFF von $0FFFF, noch 1:40"},
        {0x0FFF, 0xFFFFF, 60s, "Adresse $00FFF von $FFFFF, noch 4:15:00"},
        {0x1FFF, 0x1FFF, 3s, "Adresse $01FFF von $01FFF, noch 0:00"},
        // Too few bytes yet to tell a pace.
        {0x10, 0xFFFF, 1s, "Adresse $00010 von $0FFFF, noch --:--"},
    };
    for (const Case& c : cases) {
        ProgressLine line;
        const auto t0 = ProgressLine::Clock::now();
        // The first call supplies the starting time from which the second one measures.
        line.reached(0, c.last, t0);
        line.reached(c.address, c.last, t0 + c.after);
        EXPECT_EQ(line.text().toStdString(), c.text);
    }
    ProgressLine line;
    const auto t0 = ProgressLine::Clock::now();
    line.reached(0, 0x1FFF, t0);
    line.reached(0x0CCD, 0x1FFF, t0 + 1s);
    line.finished(true);
    EXPECT_EQ(line.text().toStdString(), "Abbruch bei $00CCD von $01FFF (40 %)");
    // A later run that finishes normally clears the text the abort left behind.
    line.reached(0x1FFF, 0x1FFF, t0 + 2s);
    line.finished(false);
    EXPECT_EQ(line.text().toStdString(), "");
}

// A read of a 2764 in the window: while it runs the line beside the gauge
// counts up through the chip's addresses; an Escape stops it and the line
// says where.
TEST(ProgressLine, ARunShowsItsAddressesAndAnAbortWhereItStopped)
{
    for (const bool abort : {false, true}) {
        WindowWorld w("2764", pattern(0x2000));
        w.show();
        w.window->run(Command::Type, 4);
        std::vector<std::string> seen;
        QTimer watch;
        // With interval 0 the timer fires whenever the read lets events through inside press.
        watch.setInterval(0);
        QObject::connect(&watch, &QTimer::timeout, [&] {
            if (!w.window->operation().busy())
                return;
            const std::string t = w.window->progress_line().text().toStdString();
            // Repeated samples are stored once; a repeated address would fail the strict rise
            // checked below.
            if (!t.empty() && (seen.empty() || seen.back() != t))
                seen.push_back(t);
            if (abort && seen.size() == 3)
                QTest::keyClick(w.window->tool_button("SpeedButton6"), Qt::Key_Escape);
        });
        watch.start();
        w.press(Qt::Key_F2);
        watch.stop();
        // Also makes sure that the Escape, sent at the third text, was reached.
        ASSERT_GE(seen.size(), 3u) << abort;
        const std::regex running(R"(Adresse \$0([0-9A-F]{4}) von \$01FFF, noch (\d+:\d\d|--:--))");
        // Below zero, so a first address of 0 counts as a rise.
        long previous = -1;
        for (const std::string& t : seen) {
            std::smatch m;
            ASSERT_TRUE(std::regex_match(t, m, running)) << t;
            const long address = std::stol(m[1].str(), nullptr, 16);
            EXPECT_GT(address, previous) << t;
            previous = address;
        }
        const std::string after = w.window->progress_line().text().toStdString();
        if (abort) {
            std::smatch m;
            ASSERT_TRUE(std::regex_match(after, m, std::regex(R"(Abbruch bei \$0([0-9A-F]{4}) von \$01FFF \((\d+) %\))")))
                << after;
            // The read may move on between the last sample and the stop, so the address may be
            // higher but must fall short of the end.
            EXPECT_GE(std::stol(m[1].str(), nullptr, 16), previous);
            EXPECT_LT(std::stol(m[1].str(), nullptr, 16), 0x1FFF);
            EXPECT_EQ(w.panel(2), "EPROM, EEPROM ... ABBRUCH DURCH DEN ANWENDER.");
        } else {
            EXPECT_EQ(after, "");
            EXPECT_EQ(w.panel(2), "EPROM, EEPROM ... GELESEN.");
        }
    }
}

}  // namespace
}  // namespace brennix::ui::test
