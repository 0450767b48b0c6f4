/*
 * Turns the values of the stored filter sets into names and back. The sets with more than one
 * value have a table indexed by the value's number, so writing a name is a lookup and reading one
 * is a search for its index. The logic operator is the exception when reading, as it tests for a
 * single name.
 */
#include "features/filters/domain/filter_types.enum.h"

#include <array>
#include <stdexcept>

namespace {

// The position of the matching name becomes the value: "any_2_of_x" is found at index 2 of
// kWhatNames and gives value 2. E must be named by the caller, since no argument carries it.
template <class E, std::size_t N>
E filterEnumFromName(const std::array<const char*, N>& names, const QString& text, const char* what) {
  for (std::size_t i = 0; i < N; ++i) {
    if (text == QLatin1String(names[i])) return E(typename E::Value(i));
  }
  throw std::invalid_argument(std::string("Unknown ") + what + ": \"" + text.toStdString() + "\"");
}

constexpr std::array<const char*, TFilterIncludeType::count> kIncludeNames{"include", "exclude"};
constexpr std::array<const char*, TFilterLogicOperator::count> kOperatorNames{"and", "or"};
// requiredCount returns the value's own number from any_2_of_x on, so "any_3_of_x" must stay at
// index 3 both here and in the enumeration.
constexpr std::array<const char*, THoroscopeFilterWhatType::count> kWhatNames{
    "all_of_x", "any_of_x", "any_2_of_x", "any_3_of_x", "any_4_of_x", "any_5_of_x"};
constexpr std::array<const char*, THoroscopeFilterWhereType::count> kWhereNames{
    "any_of_x_places", "all_of_x_places", "any_of_x_states", "all_of_x_states", "any_of_x_aspects"};

}  // namespace

QString TFilterIncludeType::name() const { return QLatin1String(kIncludeNames[m_value]); }

TFilterIncludeType TFilterIncludeType::fromJson(const QString& text) {
  // These names are read but not written back: a filter read from "have" gets "include" from
  // name().
  if (text == QLatin1String("have")) return include;
  if (text == QLatin1String("have_not")) return exclude;
  return filterEnumFromName<TFilterIncludeType>(kIncludeNames, text, "filter include type");
}

QString TFilterLogicOperator::name() const { return QLatin1String(kOperatorNames[m_value]); }

TFilterLogicOperator TFilterLogicOperator::fromJson(const QString& text) {
  // The comparison is case-sensitive, so "OR" reads as and.
  return text == QLatin1String("or") ? or_ : and_;
}

QString THoroscopeFilterWhatType::name() const { return QLatin1String(kWhatNames[m_value]); }

THoroscopeFilterWhatType THoroscopeFilterWhatType::fromJson(const QString& text) {
  return filterEnumFromName<THoroscopeFilterWhatType>(kWhatNames, text, "filter what type");
}

QString THoroscopeFilterWhereType::name() const { return QLatin1String(kWhereNames[m_value]); }

THoroscopeFilterWhereType THoroscopeFilterWhereType::fromJson(const QString& text) {
  return filterEnumFromName<THoroscopeFilterWhereType>(kWhereNames, text, "filter where type");
}

QString THoroscopeFilterToType::name() const { return QStringLiteral("any_of_x"); }

QString toString(TFilterIncludeType value) { return QStringLiteral("TFilterIncludeType.") + value.name(); }
QString toString(TFilterLogicOperator value) { return QStringLiteral("TFilterLogicOperator.") + value.name(); }
QString toString(THoroscopeFilterWhatType value) { return QStringLiteral("THoroscopeFilterWhatType.") + value.name(); }
QString toString(THoroscopeFilterWhereType value) {
  return QStringLiteral("THoroscopeFilterWhereType.") + value.name();
}
QString toString(THoroscopeFilterToType value) { return QStringLiteral("THoroscopeFilterToType.") + value.name(); }
