/*
 * Builds the logs page with its two tables and fills them from the board's event log. build_logs
 * has to run first: it creates events_ and pulses_, which the refresh methods use without a null
 * check. Those methods are made to be called repeatedly: they compare the log's length with the
 * count kept from the last update (events_shown_, pulses_seen_) and return early when it is
 * unchanged. The event table appends at the bottom, while the pulse table rewrites its rows with
 * the newest on top. clear_log empties the log itself and then calls refresh().
 */
#include "ui/simdesk/SimBoardWindow.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QStringList>
#include <QLabel>
#include <QListWidget>

#include <algorithm>
#include <chrono>

#include "core/Hex.h"
#include "core/Translate.h"
#include "ui/QtText.h"
#include "ui/simdesk/BoardTexts.h"
#include "ui/simdesk/SocketDrawing.h"

// The logs page: what the board suffered and its last programming pulses.

namespace brennix::ui {

namespace {

// Columns as wide as their longest figure, the text column taking the
// rest: measured once, so that a refresh never walks the rows to size them.
void fit_columns(QTreeWidget& tree, const QStringList& widest)
{
    const QFontMetrics fm(tree.font());
    // The header labels must be set before this runs: the titles are read below, and a section
    // must exist before it can be sized.
    QHeaderView* header = tree.header();
    // A tree's header stretches its last section by default, which would take spare width away
    // from the text column.
    header->setStretchLastSection(false);
    for (int c = 0; c < widest.size(); ++c) {
        // An empty sample marks the column that stretches. The others are fixed at the wider of
        // sample and title plus 16 pixels: a sample of 40 pixels under a title of 55 gives 71.
        if (widest[c].isEmpty()) {
            header->setSectionResizeMode(c, QHeaderView::Stretch);
            continue;
        }
        header->setSectionResizeMode(c, QHeaderView::Fixed);
        const QString title = tree.headerItem()->text(c);
        header->resizeSection(c, std::max(fm.horizontalAdvance(widest[c]),
                                          fm.horizontalAdvance(title)) + 16);
    }
}

}  // namespace

QWidget* SimBoardWindow::build_logs()
{
    auto* logs = new QWidget(this);
    auto* column = new QVBoxLayout(logs);
    column->setContentsMargins(0, 0, 0, 0);

    auto* event_box = new QGroupBox(q(core::tr("Hardware-Ereignisse")), logs);
    auto* event_column = new QVBoxLayout(event_box);
    events_ = new QTreeWidget(event_box);
    events_->setObjectName(QStringLiteral("SimEvents"));
    events_->setRootIsDecorated(false);
    // Lets Qt apply one row's height to the whole table instead of measuring row by row; it
    // requires rows of equal height.
    events_->setUniformRowHeights(true);
    events_->setHeaderLabels({q(core::tr("Zeit")), q(core::tr("Ereignis")),
                              q(core::tr("Adresse")), QStringLiteral("Pin"),
                              q(core::tr("Spannung"))});
    // One sample per column, in the order of the labels above. A change to a column's text format
    // needs its sample changed too, as the widths are not measured again.
    fit_columns(*events_, {board_time(std::chrono::seconds(9999)), QString(), QStringLiteral("000000"),
                           QStringLiteral("Pin"), SocketDrawing::volts_note(25.0)});
    event_column->addWidget(events_, 1);
    auto* clear = new QPushButton(q(core::tr("Liste &leeren")), event_box);
    clear->setObjectName(QStringLiteral("SimClearLog"));
    clear->setToolTip(q(core::tr("Ereignisse und Impulse vergessen")));
    connect(clear, &QPushButton::clicked, this, &SimBoardWindow::clear_log);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(clear);
    event_column->addLayout(row);
    column->addWidget(event_box, 1);

    auto* pulse_box = new QGroupBox(q(core::tr("Letzte Programmierimpulse")), logs);
    auto* pulse_column = new QVBoxLayout(pulse_box);
    pulses_ = new QTreeWidget(pulse_box);
    pulses_->setObjectName(QStringLiteral("SimPulses"));
    pulses_->setRootIsDecorated(false);
    pulses_->setUniformRowHeights(true);
    pulses_->setHeaderLabels({q(core::tr("Beginn")), q(core::tr("Art")),
                              q(core::tr("Adresse")), q(core::tr("Daten")),
                              q(core::tr("Länge")), q(core::tr("Spannung"))});
    fit_columns(*pulses_, {board_time(std::chrono::seconds(9999)), QString(), QStringLiteral("000000"),
                           QStringLiteral("FF"), milliseconds_text(999.0),
                           SocketDrawing::volts_note(25.0)});
    pulse_column->addWidget(pulses_, 1);
    column->addWidget(pulse_box, 1);
    return logs;
}

void SimBoardWindow::refresh_events()
{
    const auto events = board_.events().events();
    // A log shorter than the count already shown has been emptied since, so the old rows go and
    // counting restarts at 0. This also keeps the unsigned subtractions below from wrapping.
    if (events.size() < events_shown_) {
        events_->clear();
        events_shown_ = 0;
    }
    if (events.size() == events_shown_)
        return;
    QList<QTreeWidgetItem*> items;
    // Only new events get rows, and no more than events_listed of them. With a limit of 100, 30
    // events shown and 250 logged, 220 are new, so first is 250 - 100 = 150.
    const std::size_t first =
        events.size() - std::min(events.size() - events_shown_, events_listed);
    for (std::size_t i = first; i < events.size(); ++i) {
        const sim::HardwareEvent& e = events[i];
        auto* item = new QTreeWidgetItem(QStringList{
            board_time(e.at), event_text(e.kind), address_text(e.address),
            e.pin == 0 ? QString() : QString::number(e.pin),
            e.volts > 0 ? SocketDrawing::volts_note(e.volts) : QString()});
        // The text column takes what the figures leave and may cut its text.
        item->setToolTip(1, item->text(1));
        items << item;
    }
    // The new rows alone fill the list, so the old ones can go at once instead of one by one in
    // the loop below.
    if (events.size() - events_shown_ >= events_listed)
        events_->clear();
    events_->addTopLevelItems(items);
    events_shown_ = events.size();
    // A chip burnt at the wrong voltage suffers at every byte; the list
    // keeps the newest, the board's log keeps them all.
    while (static_cast<std::size_t>(events_->topLevelItemCount()) > events_listed)
        delete events_->takeTopLevelItem(0);
    events_->scrollToBottom();
}

void SimBoardWindow::refresh_pulses()
{
    const auto pulses = board_.events().pulses();
    if (pulses.size() == pulses_seen_)
        return;
    // The count kept is the whole log's, not the number of rows, so new pulses are still noticed
    // once the table is full.
    pulses_seen_ = pulses.size();
    const std::size_t n = std::min(pulses.size(), pulses_shown);
    // Newest first; the rows are reused, so a refresh during a long
    // programming run only sets texts.
    while (static_cast<std::size_t>(pulses_->topLevelItemCount()) > n)
        delete pulses_->takeTopLevelItem(pulses_->topLevelItemCount() - 1);
    while (static_cast<std::size_t>(pulses_->topLevelItemCount()) < n)
        pulses_->addTopLevelItem(new QTreeWidgetItem);
    for (std::size_t i = 0; i < n; ++i) {
        // Row 0 takes the last entry. With 12 pulses and 5 rows, rows 0 to 4 show entries 11 down
        // to 7, so a new pulse shifts the content of every row.
        const sim::ProgrammingPulse& p = pulses[pulses.size() - 1 - i];
        QTreeWidgetItem* item = pulses_->topLevelItem(static_cast<int>(i));
        item->setText(0, board_time(p.start));
        item->setText(1, pulse_text(p.kind));
        item->setToolTip(1, item->text(1));
        item->setText(2, address_text(p.address));
        item->setText(3, q(core::hex_text(p.data, 2)));
        item->setText(4, milliseconds_text(p.length_ms()));
        item->setText(5, SocketDrawing::volts_note(p.volts));
    }
}

void SimBoardWindow::clear_log()
{
    // The log has to be emptied before the refresh, which would otherwise find the old counts and
    // keep the rows.
    board_.events().clear();
    refresh();
}

}  // namespace brennix::ui
