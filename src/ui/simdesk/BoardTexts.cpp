/*
 * Turns what is read off the simulated board into the texts of its window. Figures with decimals
 * go through decimal_parts, so that the translated pattern sets the decimal mark and not the
 * number formatting. The texts for events, pulses and chip families come from switches that name
 * each handled value and fall through to an empty string for a value outside them.
 */
#include "ui/simdesk/BoardTexts.h"

#include <QStringList>

#include <string>

#include "core/Hex.h"
#include "core/Translate.h"
#include "ui/QtText.h"

namespace brennix::ui {

QString address_text(std::uint32_t address) { return q(core::hex_text(address, 6)); }

DecimalParts decimal_parts(double value, int places)
{
    // QString::number writes a '.' in every locale, so the search below can rely on it. It also
    // rounds: 2.34567 with 3 places becomes "2.346" and is cut into "2" and "346". With 0 places
    // there is no point, and the fraction stays empty.
    const std::string figure = QString::number(value, 'f', places).toStdString();
    const auto point = figure.find('.');
    if (point == std::string::npos)
        return {.whole = figure, .fraction = {}};
    return {.whole = figure.substr(0, point), .fraction = figure.substr(point + 1)};
}

QString board_time(core::Clock::Duration at)
{
    const auto [whole, fraction] = decimal_parts(std::chrono::duration<double>(at).count(), 6);
    return q(core::tr("{1},{2} s", {whole, fraction}));
}

QString milliseconds_text(double ms)
{
    const auto [whole, fraction] = decimal_parts(ms, 3);
    return q(core::tr("{1},{2} ms", {whole, fraction}));
}

QString event_text(sim::HardwareEventKind kind)
{
    switch (kind) {
    case sim::HardwareEventKind::bus_contention: return q(core::tr("Buskonflikt auf D0-D7"));
    case sim::HardwareEventKind::vpp_on_wrong_pin:
        return q(core::tr("Programmierspannung an falschem Pin"));
    case sim::HardwareEventKind::short_pulse: return q(core::tr("Impuls zu kurz"));
    case sim::HardwareEventKind::overvoltage_damage:
        return q(core::tr("Überspannung, Baustein beschädigt"));
    }
    return {};
}

QString pulse_text(sim::PulseKind kind)
{
    switch (kind) {
    case sim::PulseKind::program: return q(core::tr("Programmierimpuls"));
    case sim::PulseKind::write: return q(core::tr("Schreibzyklus"));
    case sim::PulseKind::chip_erase: return q(core::tr("Löschimpuls"));
    }
    return {};
}

QString family_text(sim::ChipFamily family)
{
    switch (family) {
    case sim::ChipFamily::uv_eprom: return QStringLiteral("UV-EPROM");
    case sim::ChipFamily::eeprom: return QStringLiteral("EEPROM");
    case sim::ChipFamily::flash: return QStringLiteral("Flash-EEPROM");
    }
    return {};
}

QString size_text(std::size_t bytes)
{
    // Whole units only, the remainder is dropped: 32768 gives "32 kB", 1536 gives "1 kB", and 512
    // stays in bytes.
    if (bytes >= 0x100000)
        return QStringLiteral("%1 MB").arg(bytes / 0x100000);
    if (bytes >= 1024)
        return QStringLiteral("%1 kB").arg(bytes / 1024);
    return q(core::tr("{1} Bytes", {std::to_string(bytes)}));
}

QString bits_text(std::uint8_t bits)
{
    QStringList list;
    // Lowest bit first: 0x05 gives "Bits 0, 2" and 0x80 gives "Bit 7".
    for (int b = 0; b < 8; ++b)
        if (bits & (1u << b))
            list << QString::number(b);
    return (list.size() == 1 ? QStringLiteral("Bit ") : QStringLiteral("Bits ")) +
           list.join(QStringLiteral(", "));
}

}  // namespace brennix::ui
