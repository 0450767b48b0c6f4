#include "astro/format/position_format.h"

#include "astro/format/position_format.strings.h"

#include <cmath>
#include <cstdlib>
#include <stdexcept>

namespace {
QString twoDigits(long long value) { return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0')); }
}  // namespace

QString formatPlanetPosition(std::optional<double> longitude, TPlanetPositionOptions options) {
  // Spelled with escapes: "??'" would read as a trigraph to older compilers.
  if (!longitude || !std::isfinite(*longitude)) return QStringLiteral("\?\?° \?\?' \?\?\"");
  const double value = *longitude;
  double withinSign = std::fmod(value, 30.0);
  if (withinSign < 0) withinSign += 30.0;
  const double m = (value - std::floor(value)) * 60.0;
  const double minutes = std::floor(m);
  const double seconds = std::floor((m - minutes) * 60.0);
  QString text = twoDigits((long long)std::floor(withinSign)) + QStringLiteral("° ") +
                 twoDigits((long long)minutes) + QLatin1Char('\'');
  if (options.showSeconds) text += QLatin1Char(' ') + twoDigits((long long)seconds) + QLatin1Char('"');
  if (options.isRetrograde) text += QStringLiteral(" R");
  return text;
}

TDmsParts coordinateToDms(double value) {
  const double a = std::fabs(value);
  TDmsParts parts;
  // No coordinate is beyond 180° (nor no number): nothing of it is cast into the fields.
  if (!(a <= 180)) return parts;
  parts.degrees = int(std::floor(a));
  const double m = (a - parts.degrees) * 60.0;
  parts.minutes = int(std::floor(m));
  parts.seconds = int(std::round((m - parts.minutes) * 60.0));
  if (parts.seconds == 60) {
    parts.seconds = 0;
    ++parts.minutes;
  }
  if (parts.minutes == 60) {
    parts.minutes = 0;
    ++parts.degrees;
  }
  return parts;
}

QString latLngDecimalToDMS(std::optional<double> value, bool isLatitude, const QLocale& locale) {
  if (!value || !(std::fabs(*value) <= (isLatitude ? 90 : 180))) return {};
  const TDmsParts parts = coordinateToDms(*value);
  const bool negative = *value < 0;
  const TTranslatable label = isLatitude ? (negative ? TPositionFormatStrings::latitude_short_south
                                                     : TPositionFormatStrings::latitude_short_north)
                                         : (negative ? TPositionFormatStrings::longitude_short_west
                                                     : TPositionFormatStrings::longitude_short_east);
  return twoDigits(parts.degrees) + QStringLiteral("° ") + twoDigits(parts.minutes) + QStringLiteral("' ") +
         twoDigits(parts.seconds) + QStringLiteral("\" ") + label.trLocale(locale);
}

double dmsToLatLngDecimal(int degrees, bool isPositive, int minutes, int seconds) {
  if (minutes < 0 || minutes > 59 || seconds < 0 || seconds > 59)
    throw std::invalid_argument("Minutes and seconds must be between 0 and 59");
  const double result = std::abs(degrees) + minutes / 60.0 + seconds / 3600.0;
  return isPositive ? result : -result;
}
