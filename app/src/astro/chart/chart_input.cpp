/*
 * Formats the date, time and offset of a chart input, passing on its longitude so that local mean
 * time can follow the place.
 */
#include "astro/chart/chart_input.h"

#include <cmath>

#include "astro/dates/date_time.extension.h"
#include "astro/timezone/timezone.h"

// Yields nothing for an unknown place or a NaN or infinite longitude, whereas 0 counts as a real
// longitude.
std::optional<double> chartLongitude(const TChartInput& input) {
  if (input.locationUnknown || !std::isfinite(input.longitude)) return std::nullopt;
  return input.longitude;
}

QString chartOffsetText(const TChartInput& input) {
  return getBirthOffsetString(input.timezone, input.dateTime, chartLongitude(input));
}

QString chartDateTimeText(const TChartInput& input, const QLocale& locale) {
  return TDateTimeExtension::toDateTimeString(input.dateTime, input.timezone, locale, chartLongitude(input));
}

QString chartTimeText(const TChartInput& input, const QLocale& locale) {
  return TDateTimeExtension::toTimeString(input.dateTime, input.timezone, locale, chartLongitude(input));
}
