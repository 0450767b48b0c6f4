/*
 * Gives a place type its id and display name; the id array is indexed by enum value, sign 0, house
 * 1.
 */
#include "astro/chart/place_type.enum.h"

#include <array>

#include "astro/chart/chart.strings.h"

const QString& TPlaceType::id() const {
  static const std::array<QString, count> ids{QStringLiteral("sign"), QStringLiteral("house")};
  return ids[m_value];
}

TTranslatable TPlaceType::name() const {
  return m_value == sign ? TTranslatable(TChartStrings::in_sign) : TTranslatable(TChartStrings::in_house);
}
