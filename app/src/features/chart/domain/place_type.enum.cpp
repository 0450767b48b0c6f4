/*
 * Gives a place type its id and translated name; the ids are indexed by enum value, so their order
 * matters.
 */
#include "features/chart/domain/place_type.enum.h"

#include <array>

#include "features/chart/domain/chart.strings.h"

const QString& TPlaceType::id() const {
  static const std::array<QString, count> ids{QStringLiteral("sign"), QStringLiteral("house")};
  return ids[m_value];
}

TTranslatable TPlaceType::name() const {
  return m_value == sign ? TTranslatable(TChartStrings::in_sign) : TTranslatable(TChartStrings::in_house);
}
