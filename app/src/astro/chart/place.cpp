/*
 * Creates the twelve signs and twelve houses on first use and finds the one that holds a given
 * longitude. Each accessor builds its object once through TObject::create, and the constructor
 * derives the classification from the number alone. Two tables of accessors, in zodiac and house
 * order, turn an index into an object for the ensure methods and the look-ups. A look-up reduces
 * the longitude into [0, 360), then divides by 30 for a sign or walks the chart's cusps for a
 * house. An index of -1 means no answer and becomes nullptr.
 */
#include "astro/chart/place.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "astro/chart/chart_data.h"
#include "astro/chart/factor.h"
#include "astro/chart/fundamental_type.h"
#include "astro/chart/place.strings.h"
#include "astro/settings/settings_data.h"

namespace {

// The classification of place n (1 to 12), read in the order that fixes the registry's class order.
struct Classification {
  const TModality* modality;
  const TElement* element;
  const TQuadrant* quadrant;
  const TPolarity* polarity;
};

// Modality repeats every three places, element every four and polarity every two, while a quadrant
// spans three places in a row. For number 8, i is 7: 7 % 3 = 1 gives fixed, 7 % 4 = 3 gives water,
// 7 / 3 = 2 gives quadrant3, and the odd index gives feminine.
Classification classify(int number) {
  using ModalityRef = const TModality& (*)();
  using ElementRef = const TElement& (*)();
  using QuadrantRef = const TQuadrant& (*)();
  static constexpr ModalityRef modalityCycle[] = {&TModality::cardinal, &TModality::fixed, &TModality::mutable_};
  static constexpr ElementRef elementCycle[] = {&TElement::fire, &TElement::earth, &TElement::air, &TElement::water};
  static constexpr QuadrantRef quadrantOrder[] = {&TQuadrant::quadrant1, &TQuadrant::quadrant2, &TQuadrant::quadrant3,
                                                  &TQuadrant::quadrant4};
  const int i = number - 1;
  Classification c{};
  c.modality = &modalityCycle[i % 3]();
  c.element = &elementCycle[i % 4]();
  c.quadrant = &quadrantOrder[i / 3]();
  c.polarity = i % 2 == 0 ? &TPolarity::masculine() : &TPolarity::feminine();
  return c;
}

QList<TSymbolSource> signSymbols(const QString& id) { return {TSymbolSource::asset(QStringLiteral("signs"), id)}; }

// The list position is the variant number a theme chooses by, so the order must stay: for house 4,
// variant 0 is the house4 picture, 1 the text "4" and 2 the text "IV".
QList<TSymbolSource> houseSymbols(int number) {
  static const char* const roman[] = {"I", "II", "III", "IV", "V", "VI", "VII", "VIII", "IX", "X", "XI", "XII"};
  return {TSymbolSource::asset(QStringLiteral("houses"), QStringLiteral("house") + QString::number(number)),
          TSymbolSource::text(QString::number(number)), TSymbolSource::text(QString::fromLatin1(roman[number - 1]))};
}

}  // namespace

// The number must be 1 to 12. Nothing checks it here, and 13 would read quadrantOrder[4], past its
// end.
TPlace::TPlace(const QString& id, TTranslatable name, QList<TSymbolSource> symbols, int number, RulerReference ruler)
    : TSymbolicObject(id, std::move(name), std::move(symbols)), m_ruler(ruler), m_number(number) {
  const Classification c = classify(number);
  m_modality = c.modality;
  m_element = c.element;
  m_quadrant = c.quadrant;
  m_polarity = c.polarity;
}

// The function-local static makes the first call create and register the object and later calls
// return the same one. The ruler is passed as a function address and not called, so building a
// sign does not build a planet.
#define T_SIGN(id, number, ruler)                                                                          \
  const TSign& TSign::id() {                                                                               \
    static const TSign& object = create<TSign>(QStringLiteral(#id), TPlaceStrings::id,                     \
                                               signSymbols(QStringLiteral(#id)), number, &TPlanet::ruler); \
    return object;                                                                                         \
  }

T_SIGN(aries, 1, mars)
T_SIGN(taurus, 2, venus)
T_SIGN(gemini, 3, mercury)
T_SIGN(cancer, 4, moon)
T_SIGN(leo, 5, sun)
T_SIGN(virgo, 6, mercury)
T_SIGN(libra, 7, venus)
T_SIGN(scorpio, 8, pluto)
T_SIGN(sagittarius, 9, jupiter)
T_SIGN(capricorn, 10, saturn)
T_SIGN(aquarius, 11, uranus)
T_SIGN(pisces, 12, neptune)

// House n carries the ruler and classification of sign n.
#define T_HOUSE(number, ruler)                                                                                  \
  const THouse& THouse::house##number() {                                                                       \
    static const THouse& object = create<THouse>(QStringLiteral("house" #number), TPlaceStrings::house##number, \
                                                 houseSymbols(number), number, &TPlanet::ruler);                \
    return object;                                                                                              \
  }

T_HOUSE(1, mars)
T_HOUSE(2, venus)
T_HOUSE(3, mercury)
T_HOUSE(4, moon)
T_HOUSE(5, sun)
T_HOUSE(6, mercury)
T_HOUSE(7, venus)
T_HOUSE(8, pluto)
T_HOUSE(9, jupiter)
T_HOUSE(10, saturn)
T_HOUSE(11, uranus)
T_HOUSE(12, neptune)

namespace {
using SignRef = const TSign& (*)();
using HouseRef = const THouse& (*)();
// Entry i must be the sign with number i + 1, because indexByPosition yields number - 1. The table
// holds function addresses, so it creates no object by itself.
constexpr SignRef signOrder[] = {&TSign::aries,       &TSign::taurus,    &TSign::gemini,   &TSign::cancer,
                                 &TSign::leo,         &TSign::virgo,     &TSign::libra,    &TSign::scorpio,
                                 &TSign::sagittarius, &TSign::capricorn, &TSign::aquarius, &TSign::pisces};
constexpr HouseRef houseOrder[] = {&THouse::house1, &THouse::house2,  &THouse::house3,  &THouse::house4,
                                   &THouse::house5, &THouse::house6,  &THouse::house7,  &THouse::house8,
                                   &THouse::house9, &THouse::house10, &THouse::house11, &THouse::house12};
}  // namespace

// Calling an accessor is what registers its sign, so the signs enter the registry in zodiac order
// unless one was asked for earlier.
void TSign::ensureObjectsInitialized() {
  for (SignRef sign : signOrder) sign();
}

void THouse::ensureObjectsInitialized() {
  for (HouseRef house : houseOrder) house();
}

// fmod keeps the sign of its argument, hence the shift: -30 stays -30 and becomes 330, while 750
// becomes 30. A value that is not a number comes back unchanged.
double normalizedLongitude(double longitude) {
  double reduced = std::fmod(longitude, 360.0);
  if (reduced < 0) reduced += 360.0;
  // A tiny negative value rounds up to exactly 360 when shifted.
  return reduced >= 360.0 ? 0.0 : reduced;
}

// For start 350 and end 20, both 355 and 10 lie inside and 20 does not. Equal bounds cover the
// whole circle.
bool isInInterval(double position, double start, double end) {
  if (end <= start) return position >= start || position < end;
  return start <= position && position < end;
}

const TSign* TSign::getByPosition(std::optional<double> longitude) {
  const int index = indexByPosition(longitude);
  return index < 0 ? nullptr : &signOrder[index]();
}

int TSign::indexByPosition(std::optional<double> longitude) {
  if (!longitude) return -1;
  const double reduced = normalizedLongitude(*longitude);
  // An infinite longitude also becomes not-a-number in fmod, and converting that to int would be
  // undefined behavior.
  if (std::isnan(reduced)) return -1;
  return int(reduced / 30.0);
}

const THouse& THouse::getByNumber(int number) {
  if (number < 1 || number > 12) throw std::out_of_range("No house has the number " + std::to_string(number));
  return houseOrder[number - 1]();
}

// The number of this house is already the index of the next one, and 12 % 12 = 0 leads back to
// house1.
const THouse& THouse::getNextHouse() const { return houseOrder[number() % 12](); }

std::optional<double> THouse::getPosition(const TChartData& chart) const { return chart.houses.value(this); }

const TSign* THouse::getSign(const TChartData& chart) const { return TSign::getByPosition(getPosition(chart)); }

THouseCusps houseCuspsOf(const TChartData& chart) {
  THouseCusps cusps;
  for (const auto& [house, cusp] : chart.houses) cusps[size_t(house->number() - 1)] = cusp;
  return cusps;
}

const THouse* THouse::getByPosition(std::optional<double> longitude, const TChartData& chart) {
  if (!longitude || !chart.hasHouses()) return nullptr;
  // The cusps in one pass over the chart's houses, instead of a search for each house and the next.
  return getByPosition(longitude, houseCuspsOf(chart));
}

const THouse* THouse::getByPosition(std::optional<double> longitude, const THouseCusps& cusps) {
  const int index = indexByPosition(longitude, cusps);
  return index < 0 ? nullptr : &houseOrder[index]();
}

int THouse::indexByPosition(std::optional<double> longitude, const THouseCusps& cusps) {
  // A chart without houses has no cusp.
  if (!longitude || std::none_of(cusps.begin(), cusps.end(), [](const auto& cusp) { return cusp.has_value(); }))
    return -1;
  const double reduced = normalizedLongitude(*longitude);
  // House i + 1 runs from its own cusp to the following one, with house 12 closed by cusp 1. A
  // house lacking either cusp is skipped, and the first match in house order wins.
  for (size_t i = 0; i < 12; ++i) {
    const std::optional<double>& start = cusps[i];
    const std::optional<double>& end = cusps[(i + 1) % 12];
    if (start && end && isInInterval(reduced, *start, *end)) return int(i);
  }
  throw std::runtime_error("No house found for position " + TSettingValue::textOf(reduced).toStdString());
}
