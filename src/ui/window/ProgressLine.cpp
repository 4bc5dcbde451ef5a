/*
 * Turns the addresses a running operation reaches into a line of text with an estimate of the time
 * left. The first call of reached starts the clock, and later calls scale the time elapsed since
 * then by the bytes still to go. The latest address and end are kept for the abort text, and
 * finished closes the run so that the next call starts afresh.
 */
#include "ui/window/ProgressLine.h"

#include <algorithm>
#include <string>

#include "core/Hex.h"
#include "core/Translate.h"
#include "ui/QtText.h"

namespace brennix::ui {

namespace {

std::string address_text(std::int32_t a)
{
    return "$" + core::hex_text(static_cast<std::uint32_t>(a), 5);
}

// Below this share of the bytes the pace says little yet.
constexpr std::int32_t min_bytes_for_estimate = 64;

}  // namespace

QString minutes_text(std::chrono::seconds left)
{
    const auto s = std::max<std::int64_t>(0, left.count());
    if (s >= 3600)
        return QStringLiteral("%1:%2:%3")
            .arg(s / 3600)
            .arg(s / 60 % 60, 2, 10, QLatin1Char('0'))
            .arg(s % 60, 2, 10, QLatin1Char('0'));
    return QStringLiteral("%1:%2").arg(s / 60).arg(s % 60, 2, 10, QLatin1Char('0'));
}

ProgressLine::ProgressLine(QWidget* parent) : QLabel(parent)
{
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
}

void ProgressLine::reached(std::int32_t address, std::int32_t last, Clock::time_point now)
{
    if (!running_) {
        running_ = true;
        start_ = now;
    }
    address_ = address;
    last_ = last;
    // Addresses count from 0, so at address 0 one byte is done.
    const std::int64_t done = static_cast<std::int64_t>(address) + 1;
    QString left = QStringLiteral("--:--");
    if (done >= min_bytes_for_estimate && last >= address) {
        const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(now - start_);
        // Address 99 of 299 after 5000 ms: 5000 * 200 / 100 = 10000 ms, shown as 0:10.
        const auto rest = elapsed * (static_cast<std::int64_t>(last) - address) / done;
        left = minutes_text(std::chrono::duration_cast<std::chrono::seconds>(rest + std::chrono::milliseconds(500)));
    }
    setText(q(core::tr("Adresse {1} von {2}, noch {3}",
                       {address_text(address), address_text(last), left.toStdString()})));
}

void ProgressLine::finished(bool aborted)
{
    // An abort before the first reached has no position to tell, so the line is just cleared.
    if (running_ && aborted) {
        const int percent = last_ > 0 ? static_cast<int>(100LL * address_ / last_) : 0;
        setText(q(core::tr("Abbruch bei {1} von {2} ({3} %)",
                           {address_text(address_), address_text(last_), std::to_string(percent)})));
    } else {
        clear();
    }
    running_ = false;
}

}  // namespace brennix::ui
