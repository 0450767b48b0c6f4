/*
 * Stores a choice of luminaries as bits of one 64-bit number, bit i standing for place i in
 * TLuminary::instances(). That place is looked up again on each insert() and contains(), so a set
 * keeps its meaning only while the registration order stays the same.
 */
#include "astro/chart/luminary_set.h"

#include "astro/chart/factor.h"
#include "astro/chart/settings_snapshot.h"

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
  // Shifting a 64-bit value by 64 is undefined, so a full set is written directly. With 3
  // luminaries, (1 << 3) - 1 = 7 sets bits 0 to 2.
  return fromBits(count >= 64 ? ~quint64(0) : (quint64(1) << count) - 1);
}

void TLuminarySet::insert(const TLuminary* luminary) {
  const qsizetype index = luminaryIndexOf(luminary);
  // An unregistered luminary has index -1 and is left out silently.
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
  return TConfigurationSnapshot::of(configuration)->shownLuminaries();
}
