// Which luminaries a chart is asked to hold: its readers name them, and only those are computed.
#pragma once

#include <QList>
#include <QtGlobal>
#include <bit>
#include <initializer_list>

class TLuminary;
class THoroscopeConfiguration;

// A set of luminaries by their place in the registration order (at most 64).
class TLuminarySet {
 public:
  TLuminarySet() = default;
  TLuminarySet(std::initializer_list<const TLuminary*> luminaries);
  explicit TLuminarySet(const QList<const TLuminary*>& luminaries);

  // Every registered luminary.
  static TLuminarySet all();

  void insert(const TLuminary* luminary);
  bool contains(const TLuminary* luminary) const;
  // The luminary at this place of TLuminary::instances().
  bool containsIndex(qsizetype index) const { return index >= 0 && index < 64 && (m_bits >> index) & 1; }
  bool containsAll(const TLuminarySet& other) const { return (other.m_bits & ~m_bits) == 0; }
  bool isEmpty() const { return m_bits == 0; }
  int size() const { return std::popcount(m_bits); }
  TLuminarySet united(const TLuminarySet& other) const { return fromBits(m_bits | other.m_bits); }
  TLuminarySet minus(const TLuminarySet& other) const { return fromBits(m_bits & ~other.m_bits); }
  // In registration order.
  QList<const TLuminary*> values() const;

  bool operator==(const TLuminarySet&) const = default;

 private:
  static TLuminarySet fromBits(quint64 bits) {
    TLuminarySet set;
    set.m_bits = bits;
    return set;
  }
  quint64 m_bits = 0;
};

// The luminaries a configuration shows somewhere: in a chart, the aspect list or grid or the position list of
// any chart type, with a weight in the weights, or as the ruler of a house in the position list.
TLuminarySet shownLuminaries(const THoroscopeConfiguration& configuration);
