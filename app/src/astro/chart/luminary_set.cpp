#include "astro/chart/luminary_set.h"

#include "astro/chart/chart_type.enum.h"
#include "astro/chart/factor.h"
#include "astro/chart/place.h"
#include "astro/chart/place_type.enum.h"

namespace {
qsizetype luminaryIndexOf(const TLuminary* luminary) {
  const TObjectMap<TLuminary> registered = TLuminary::instances();
  const qsizetype index = registered.values().indexOf(luminary);
  Q_ASSERT(index < 64);
  return index;
}
}  // namespace

TLuminarySet::TLuminarySet(std::initializer_list<const TLuminary*> luminaries) {
  for (const TLuminary* luminary : luminaries) insert(luminary);
}

TLuminarySet::TLuminarySet(const QList<const TLuminary*>& luminaries) {
  for (const TLuminary* luminary : luminaries) insert(luminary);
}

TLuminarySet TLuminarySet::all() {
  const qsizetype count = TLuminary::instances().size();
  return fromBits(count >= 64 ? ~quint64(0) : (quint64(1) << count) - 1);
}

void TLuminarySet::insert(const TLuminary* luminary) {
  const qsizetype index = luminaryIndexOf(luminary);
  if (index >= 0 && index < 64) m_bits |= quint64(1) << index;
}

bool TLuminarySet::contains(const TLuminary* luminary) const { return containsIndex(luminaryIndexOf(luminary)); }

QList<const TLuminary*> TLuminarySet::values() const {
  QList<const TLuminary*> result;
  const TObjectMap<TLuminary> registered = TLuminary::instances();
  for (qsizetype i = 0; i < registered.size(); ++i)
    if (containsIndex(i)) result.append(registered.at(i));
  return result;
}

TLuminarySet shownLuminaries(const THoroscopeConfiguration& configuration) {
  TLuminarySet shown;
  for (const TLuminary* luminary : TLuminary::instances()) {
    bool used = luminary->getWeight(configuration, TPlaceType::sign) != 0 ||
                luminary->getWeight(configuration, TPlaceType::house) != 0;
    for (TChartType type : {TChartType::natal, TChartType::transit, TChartType::solar}) {
      if (used) break;
      used = luminary->getVisibleInChart(configuration, type) || luminary->getVisibleInAspectList(configuration, type) ||
             luminary->getVisibleInAspectGrid(configuration, type) ||
             luminary->getVisibleInPositionList(configuration, type);
    }
    if (used) shown.insert(luminary);
  }
  // The position list names the house each house's ruler stands in.
  for (const THouse* house : THouse::instances()) shown.insert(&house->ruler());
  return shown;
}
