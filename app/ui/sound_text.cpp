/*
 * Formats decibel values and equaliser band centres as short labels.
 */
#include "app/ui/sound_text.h"

#include <cmath>

namespace quorvane {

QString db(double value) {
    const double tenths = std::round(value * 10.0);
    if (tenths == 0.0) return QStringLiteral("0");
    const QString sign = tenths > 0 ? QStringLiteral("+") : QString();
    // -20 is -200 tenths, which is whole, so it prints as "-20".
    if (std::fmod(tenths, 10.0) == 0.0) return sign + QString::number(tenths / 10.0, 'f', 0);
    return sign + QString::number(tenths / 10.0, 'f', 1);
}

QString bandLabel(int index) {
    // at() throws for an index outside 0–9.
    const int hertz = kBandCentres.at(static_cast<std::size_t>(index));
    if (hertz < 1000) return QString::number(hertz);
    return QString::number(hertz / 1000) + QLatin1Char('k');
}

}  // namespace quorvane
