// What a chart is cast for: a wall-clock reading in its zone at a place, and whether the time of day and the
// place are known. The horoscope form makes it, the horoscope keeps it, the chart calculator reads it.
#pragma once

#include <QLocale>
#include <QString>
#include <optional>

#include "astro/dates/astro_date.h"
#include "core/locale/localization.h"

struct TChartInput {
  // The wall clock at the place; a universal reading when the zone is empty.
  TAstroDateTime dateTime;
  // An IANA id or a fixed offset "UTC +HH:MM".
  QString timezone;
  // Degrees, north and east positive; read only when the place is known.
  double latitude = 0;
  double longitude = 0;
  bool timeUnknown = false;
  bool locationUnknown = false;

  bool operator==(const TChartInput&) const = default;
};

// The longitude whose mean time the chart keeps before standard time: none when the place is unknown.
std::optional<double> chartLongitude(const TChartInput& input);

// The offset the chart is cast with, as every screen shows it ("LMT +00:40", "LMT +00:50:03", "UTC +05:30"),
// so that no screen shows another. Throws like getTimeZoneLocation for an unknown zone.
QString chartOffsetText(const TChartInput& input);

// The chart's moment with that offset: date and time, or the time of day alone, then two blanks and the
// offset; no offset without a zone or for a zone that cannot be resolved.
QString chartDateTimeText(const TChartInput& input, const QLocale& locale = TLocalization::current());
QString chartTimeText(const TChartInput& input, const QLocale& locale = TLocalization::current());
