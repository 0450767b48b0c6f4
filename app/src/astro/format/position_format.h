// Texts of zodiac positions and geographic coordinates, and the conversion of coordinates between decimal
// degrees and degrees, minutes and seconds.
#pragma once

#include "core/locale/localization.h"

#include <QLocale>
#include <QString>
#include <optional>

struct TPlanetPositionOptions {
  bool isRetrograde = false;
  bool showSeconds = true;
};

// The position within its 30° sign, truncated (never rounded into the next sign): 105.5 gives 15° 30' 00";
// " R" follows for a retrograde body. An absent longitude gives ??° ??' ??".
QString formatPlanetPosition(std::optional<double> longitude, TPlanetPositionOptions options = {});

struct TDmsParts {
  int degrees = 0;
  int minutes = 0;
  int seconds = 0;
  bool operator==(const TDmsParts&) const = default;
};

// Degrees, minutes and seconds of a coordinate's absolute value, the seconds rounded (halves away from zero);
// seconds that round to 60 carry into the minutes, and minutes into the degrees; a value beyond 180° or no
// number gives zeros. Every coordinate text of the system splits through this.
TDmsParts coordinateToDms(double value);

// "52° 31' 12\" N"; the empty text for an absent value or one off the globe (beyond ±90 or ±180).
QString latLngDecimalToDMS(std::optional<double> value, bool isLatitude,
                           const QLocale& locale = TLocalization::current());

// |degrees| + minutes / 60 + seconds / 3600, negative unless isPositive (north or east). Throws
// std::invalid_argument "Minutes and seconds must be between 0 and 59".
double dmsToLatLngDecimal(int degrees, bool isPositive, int minutes, int seconds);
