#pragma once

#include <QWidget>

namespace brennix::ui {

// Progress of the running operation as a pie filling clockwise from twelve
// o'clock, with the figure in its middle.
class PieGauge : public QWidget {
    Q_OBJECT

public:
    explicit PieGauge(QWidget* parent = nullptr);

    // 0 to 100; more shows as a full pie, less than 0 as an empty one.
    void setProgress(int progress);
    int progress() const { return progress_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int progress_ = 0;
};

}  // namespace brennix::ui
