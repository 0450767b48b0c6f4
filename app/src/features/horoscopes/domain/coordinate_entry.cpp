/*
 * Checks typed degrees, minutes and seconds, returning a translatable message for the first
 * problem and std::nullopt for valid input. The field checks share one range helper; validateWhole
 * then compares the three numbers together, since each can be in range while their sum is not.
 */
#include "features/horoscopes/domain/coordinate_entry.h"

#include "features/horoscopes/domain/horoscopes.strings.h"
#include "core/locale/general.strings.h"

namespace {

std::optional<TTranslatable> coordinateEntryRange(const QString& text, int highest) {
  if (text.isEmpty()) return TTranslatable(TValidatorStrings::field_required);
  bool ok = false;
  const int value = text.toInt(&ok);
  if (!ok) return asTranslatable(QStringLiteral("Invalid number"));
  // Both ends are allowed. "-5" parses as a number and so gets the range message, whereas "5.5"
  // has already failed as invalid.
  if (value < 0 || value > highest) {
    return TTranslatable(THoroscopesStrings::x_to_y).applyArgs({{QStringLiteral("x"), QStringLiteral("0")},
                                                               {QStringLiteral("y"), QString::number(highest)}});
  }
  return std::nullopt;
}

}  // namespace

std::optional<TTranslatable> TCoordinateEntry::validateDegrees(const QString& text, bool isLatitude) {
  return coordinateEntryRange(text, isLatitude ? 90 : 180);
}

std::optional<TTranslatable> TCoordinateEntry::validateMinutesSeconds(const QString& text) {
  return coordinateEntryRange(text, 59);
}

std::optional<TTranslatable> TCoordinateEntry::validateWhole(int degrees, int minutes, int seconds, bool isLatitude) {
  const int highest = isLatitude ? 90 : 180;
  // Whole seconds keep the comparison exact: 90° 0' 0" gives 324000 and passes, 90° 0' 1" gives
  // 324001 and fails.
  if (degrees * 3600 + minutes * 60 + seconds <= highest * 3600) return std::nullopt;
  return TTranslatable(isLatitude ? THoroscopesStrings::latitude_beyond_90 : THoroscopesStrings::longitude_beyond_180);
}
