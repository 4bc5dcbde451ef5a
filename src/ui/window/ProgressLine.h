#pragma once

#include <QLabel>

#include <chrono>
#include <cstdint>

namespace brennix::ui {

// Beside the gauge while a chip operation runs: the address reached and the
// time left, estimated from the pace of the bytes so far; after an abort,
// how far it got. Fed at every step of the gauge, about a hundred times a
// run, so it costs the run nothing.
class ProgressLine final : public QLabel {
public:
    using Clock = std::chrono::steady_clock;

    explicit ProgressLine(QWidget* parent = nullptr);

    // `address` of the last one `last`, at time `now`.
    void reached(std::int32_t address, std::int32_t last, Clock::time_point now = Clock::now());
    // The run is over: an abort leaves where it stopped, the end clears the line.
    void finished(bool aborted);

private:
    bool running_ = false;
    Clock::time_point start_{};
    std::int32_t address_ = 0;
    std::int32_t last_ = 0;
};

// "1:05" for 65 s; hours as "1:02:03".
QString minutes_text(std::chrono::seconds left);

}  // namespace brennix::ui
