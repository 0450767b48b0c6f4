// The checks of the degrees, minutes and seconds sheet, and the conversion between its fields and decimal
// degrees.
#pragma once

#include <QString>
#include <optional>

#include "core/locale/translatable.h"
#include "astro/format/position_format.h"

struct TCoordinateEntry {
  // Empty: required; not a whole number: "Invalid number"; outside 0..90 (latitude) or 0..180: the range.
  static std::optional<TTranslatable> validateDegrees(const QString& text, bool isLatitude);
  // Empty: required; not a whole number: "Invalid number"; outside 0..59: the range.
  static std::optional<TTranslatable> validateMinutesSeconds(const QString& text);
  // The three fields together: 90° 30' is no latitude, 180° 0' 1" no longitude.
  static std::optional<TTranslatable> validateWhole(int degrees, int minutes, int seconds, bool isLatitude);

  // The fields a sheet starts with (seconds that round to 60 carry) and the hemisphere (true for north or east).
  static TDmsParts startParts(std::optional<double> value) { return coordinateToDms(value.value_or(0)); }
  static bool startsPositive(std::optional<double> value) { return value.value_or(0) >= 0; }
};
