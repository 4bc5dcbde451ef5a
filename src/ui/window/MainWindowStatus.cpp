/*
 * Creates and feeds the widgets in which the main window reports its state: the status bar labels,
 * the pie gauge, the offset figure and the progress line. The build methods store the pointers
 * that the show methods later write through unchecked, so building has to come first. A gauge step
 * also drives the progress line, which takes its address from the state's address shadow, not from
 * the percentage.
 */
#include "ui/window/MainWindow.h"

#include <QFrame>
#include <QLabel>
#include <QStatusBar>
#include <QTime>

#include "core/Translate.h"
#include "ui/QtText.h"
#include "ui/window/PieGauge.h"
#include "ui/window/ProgressLine.h"
#include "ui/window/StatusPanels.h"

// The status bar: its four panels, the clock, the gauge and the progress line.

namespace brennix::ui {

QString MainWindow::panel_text(int panel) const
{
    if (panel < 0 || panel >= static_cast<int>(panels_.size()))
        return {};
    return panels_[static_cast<std::size_t>(panel)]->text();
}

// Under the offset figure, from the toolbar's last button to the gauge.
void MainWindow::build_progress_line(QWidget* strip)
{
    progress_ = new ProgressLine(strip);
    progress_->setObjectName(QStringLiteral("ProgressLine"));
    // The width runs to x = 716 whatever the left edge is: a last button at x = 400 gives left 457
    // and width 259.
    const int left = toolbar_buttons.back().x + 49 + 8;
    progress_->setGeometry(left, 34, 720 - 4 - left, 22);
}

QLabel& MainWindow::progress_line() { return *progress_; }

void MainWindow::show_progress()
{
    // While nothing runs, the line must not be fed: reached would start a new timing run and
    // overwrite the abort text left by finished.
    if (!op_.busy())
        return;
    const auto& a = state_.addr_shadow;
    // Lowest byte first: 0x34, 0x12, 0x01 give 0x011234.
    const std::int32_t address = a[0] | (a[1] << 8) | (a[2] << 16);
    progress_->reached(address, devices::chip_last_address(state_.type_index));
}

void MainWindow::build_status_bar()
{
    QStatusBar* bar = statusBar();
    bar->setSizeGripEnabled(false);
    bar->setFixedHeight(26);
    QFont bold = bar->font();
    bold.setBold(true);
    constexpr std::array<int, 4> widths = {165, 80, 450, 20};
    for (std::size_t i = 0; i < panels_.size(); ++i) {
        auto* label = new QLabel(q(core::tr(initial_panel_texts[i])), bar);
        label->setObjectName(QStringLiteral("Panel%1").arg(i));
        label->setFont(bold);
        label->setAlignment(Qt::AlignCenter);
        label->setTextFormat(Qt::PlainText);
        label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        // All panels but the last get a fixed width, so a changing text does not shift its
        // neighbours; the last one stretches over the rest.
        if (i + 1 < panels_.size()) {
            label->setFixedWidth(fitting_panel_width(*label, panel_texts(static_cast<int>(i)), widths[i]));
            bar->addWidget(label);
        } else {
            label->setMinimumWidth(fitting_panel_width(
                *label, {label->text(), QStringLiteral("00:00")}, widths[i]));
            bar->addWidget(label, 1);
        }
        panels_[i] = label;
    }
}

void MainWindow::update_clock()
{
    show_panel(3, QTime::currentTime().toString(QStringLiteral("HH:mm")));
}

void MainWindow::show_panel(int panel, const QString& text)
{
    if (panel >= 0 && panel < static_cast<int>(panels_.size()))
        panels_[static_cast<std::size_t>(panel)]->setText(text);
}

void MainWindow::show_gauge(int progress)
{
    gauge_->setProgress(progress);
    show_progress();
}

void MainWindow::show_offset(const QString& text)
{
    offset_label_->setText(text);
    offset_label_->adjustSize();
}

}  // namespace brennix::ui
