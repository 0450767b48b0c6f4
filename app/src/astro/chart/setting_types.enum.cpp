/*
 * Translates three setting enumerations to their stored ids and back, and to the chart object or
 * translatable name that belongs to a value. An id table lists its texts in the order of the
 * enumerators, so id() indexes it directly and get() turns a found position back into a value.
 * Reordering either side alone would give stored settings another meaning.
 */
#include "astro/chart/setting_types.enum.h"

#include <array>

#include "astro/chart/factor.h"
#include "astro/chart/place.h"
#include "astro/settings/orbs_settings.strings.h"
#include "astro/settings/position_calculation_settings.strings.h"

namespace {
// Linear search with exact, case-sensitive comparison; -1 tells the get() methods to fall back to
// their default.
template <size_t N>
int indexOf(const std::array<QString, N>& ids, const QString& id) {
  for (size_t i = 0; i < N; ++i)
    if (ids[i] == id) return int(i);
  return -1;
}

// Built on first use and then kept, so id() can hand out references into it.
const std::array<QString, 3>& alignmentIds() {
  static const std::array<QString, 3> ids{QStringLiteral("ac"), QStringLiteral("mc"), QStringLiteral("aries")};
  return ids;
}
const std::array<QString, 3>& orbCalculationIds() {
  static const std::array<QString, 3> ids{QStringLiteral("lower_value"), QStringLiteral("mean_value"),
                                          QStringLiteral("higher_value")};
  return ids;
}
// "mean_value" is also an orb rule's id, but stands first here and second there: it gives 0 here,
// 1 there.
const std::array<QString, 3>& positionCalculationIds() {
  static const std::array<QString, 3> ids{QStringLiteral("mean_value"), QStringLiteral("true_value"),
                                          QStringLiteral("interpolated_value")};
  return ids;
}
}  // namespace

const QString& TChartAlignment::id() const { return alignmentIds()[m_value]; }

const TObject& TChartAlignment::getObject() const {
  switch (m_value) {
    case ac:
      return TAxisPoint::ascendant();
    case mc:
      return TAxisPoint::midheaven();
    case aries:
      return TSign::aries();
  }
  // Reached only by a value outside the enumeration; a reference must be returned even then.
  return TAxisPoint::ascendant();
}

TChartAlignment TChartAlignment::get(const QString& id) {
  const int i = indexOf(alignmentIds(), id);
  return i < 0 ? ac : Value(i);
}

const QString& TOrbCalculationType::id() const { return orbCalculationIds()[m_value]; }

TTranslatable TOrbCalculationType::name() const {
  switch (m_value) {
    case lowerValue:
      return TOrbsSettingsStrings::orb_calculation_lower_value;
    case meanValue:
      return TOrbsSettingsStrings::orb_calculation_mean_value;
    case higherValue:
      return TOrbsSettingsStrings::orb_calculation_higher_value;
  }
  return {};
}

// "higher_value" is found at 2 and becomes higherValue; an empty or unknown text gives -1 and so
// meanValue.
TOrbCalculationType TOrbCalculationType::get(const QString& id) {
  const int i = indexOf(orbCalculationIds(), id);
  return i < 0 ? meanValue : Value(i);
}

const QString& TPositionCalculationType::id() const { return positionCalculationIds()[m_value]; }

TTranslatable TPositionCalculationType::name() const {
  switch (m_value) {
    case meanValue:
      return TPositionCalculationSettingsStrings::position_calculation_mean_value;
    case trueValue:
      return TPositionCalculationSettingsStrings::position_calculation_true_value;
    case interpolatedValue:
      return TPositionCalculationSettingsStrings::position_calculation_interpolated_value;
  }
  return {};
}

TPositionCalculationType TPositionCalculationType::get(const QString& id) {
  const int i = indexOf(positionCalculationIds(), id);
  return i < 0 ? meanValue : Value(i);
}
