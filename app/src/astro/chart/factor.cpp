/*
 * Answers where each factor of a chart stands: its longitude, sign, house, state and aspects. The
 * factors are created once behind static accessors and hold no chart data; each query takes the
 * chart as an argument and reads longitudes, movements and house cusps from it. Sign and place
 * lookups start from the virtual getPosition, which luminaries serve from chart.planets and axis
 * points from the Ascendant or Midheaven. Factors, signs, houses and states are compared by
 * address, so the accessors must keep returning the same object. A luminary absent from the chart
 * makes getPosition throw, so isValid has to come first.
 */
#include "astro/chart/factor.h"

#include <cmath>
#include <stdexcept>

#include "core/errors/general_error.strings.h"
#include "astro/chart/aspect_data.h"
#include "astro/chart/chart_data.h"
#include "astro/chart/factor.strings.h"
#include "astro/chart/place.h"
#include "astro/chart/state.h"
#include "core/utils/logger.h"

namespace {
// Builds one symbol per folder, in the order given, all under the same family.
QList<TSymbolSource> assets(const char* family, std::initializer_list<const char*> folders) {
  QList<TSymbolSource> symbols;
  for (const char* folder : folders)
    symbols.append(TSymbolSource::asset(QString::fromLatin1(family), QString::fromLatin1(folder)));
  return symbols;
}
}  // namespace

// --- TFactor ----------------------------------------------------------------------------------------------

bool TFactor::isValid(const TChartData& chart) const { return chart.hasHouses(); }

// A plain factor, such as an axis point, is in no state; luminaries and planets override this.
bool TFactor::isInState(const TState&, const TChartData&) const { return false; }

// The isValid test must stay ahead of getPosition, which throws for a luminary the chart does not
// hold.
const TSign* TFactor::getSign(const TChartData& chart) const {
  if (!isValid(chart)) return nullptr;
  return TSign::getByPosition(getPosition(chart));
}

// Movements are keyed by luminary, so an axis point fails the cast and ends in the exception, just
// like a luminary without an entry.
const TMovement& TFactor::getMovement(const TChartData& chart) const {
  const auto* luminary = dynamic_cast<const TLuminary*>(this);
  const TMovement* const* movement = luminary ? chart.movements.find(luminary) : nullptr;
  // find yields a pointer to the stored pointer, and either can be null: the first when there is
  // no entry, the second when the entry is empty.
  if (movement && *movement) return **movement;
  if (isLoggerInitialized()) logger().domain().e(QStringLiteral("Movement not found for factor: ") + toString());
  throw TTranslatableException(TGeneralErrorStrings::internal);
}

// Any place that is not a house is taken as a sign. A luminary must be in the chart here, since
// getPosition throws otherwise.
bool TFactor::isInPlace(const TPlace& place, const TChartData& chart) const {
  const auto* house = dynamic_cast<const THouse*>(&place);
  const bool isAxisPoint = dynamic_cast<const TAxisPoint*>(this) != nullptr;
  // This has to precede the getHouse shortcut below: without houses an axis point's getHouse falls
  // back to its own house, which would count as a match.
  if (!chart.hasHouses() && (house || isAxisPoint)) return false;
  // An axis point on a cusp opens that house even where the opposite point's longitude differs in its last bit.
  if (house && isAxisPoint) return getHouse(chart) == house;

  double start = 0;
  double end = 0;
  // A house reaches from its cusp to the next one. Across 0° the start is the larger number, for
  // example 350 and 20, and both go to isInInterval unchanged.
  if (house) {
    const auto cusp = house->getPosition(chart);
    const auto nextCusp = house->getNextHouse().getPosition(chart);
    if (!cusp || !nextCusp) return false;
    start = *cusp;
    end = *nextCusp;
  } else {
    // Signs are numbered from 1 in steps of 30°: number 5 covers 120 to 150, and number 12 ends at
    // 360, not 0.
    start = 30.0 * (place.number() - 1);
    end = start + 30.0;
  }
  const auto position = getPosition(chart);
  if (!position) return false;
  return isInInterval(*position, start, end);
}

// Aspect and factors are matched by address, and both orders are tried because an instance may
// list the pair either way round.
bool TFactor::hasAspectTo(const TAspect& aspect, const TFactor& other, const TAspectData& aspectData) const {
  for (const TAspectInstance& instance : aspectData.instances) {
    if (instance.aspect != &aspect) continue;
    if ((instance.factor1 == this && instance.factor2 == &other) ||
        (instance.factor1 == &other && instance.factor2 == this))
      return true;
  }
  return false;
}

// --- TLuminary --------------------------------------------------------------------------------------------

TLuminary::TLuminary(const QString& id, TTranslatable name, QList<TSymbolSource> symbols, TLuminaryBodies bodies)
    : TFactor(id, std::move(name), std::move(symbols)), m_bodies(bodies) {}

// Without a variant body the configuration is not consulted. Otherwise a missing variant falls
// back to the mean body: northNode (10, 11) gives 10 for interpolatedValue, while lilith (12, 13,
// 21) gives 21.
int TLuminary::getHeavenlyBody(const THoroscopeConfiguration& configuration) const {
  if (!m_bodies.trueHeavenlyBody && !m_bodies.interpolatedHeavenlyBody) return m_bodies.heavenlyBody;
  switch (getPositionCalculationType(configuration)) {
    case TPositionCalculationType::meanValue:
      return m_bodies.heavenlyBody;
    case TPositionCalculationType::trueValue:
      return m_bodies.trueHeavenlyBody.value_or(m_bodies.heavenlyBody);
    case TPositionCalculationType::interpolatedValue:
      return m_bodies.interpolatedHeavenlyBody.value_or(m_bodies.heavenlyBody);
  }
  // Reached only if the setting matches none of the cases above.
  return m_bodies.heavenlyBody;
}

// Absence is treated as a caller's error and throws, so the optional returned here always holds a
// value.
std::optional<double> TLuminary::getPosition(const TChartData& chart) const {
  const double* longitude = chart.planets.find(this);
  if (!longitude) throw std::logic_error(toString().toStdString() + " is not in the chart");
  // For an opposite point the map holds the longitude before the half turn: a stored 200 becomes
  // fmod(380, 360) = 20.
  return positionOf(*longitude);
}

// Validity and position come from `chart`; `houseChartData` only supplies the houses.
const THouse* TLuminary::getHouse(const TChartData& chart, const TChartData* houseChartData) const {
  if (!isValid(chart)) return nullptr;
  return THouse::getByPosition(getPosition(chart), houseChartData ? *houseChartData : chart);
}

bool TLuminary::isValid(const TChartData& chart) const { return chart.planets.contains(this); }

bool TLuminary::isInState(const TState& state, const TChartData& chart) const {
  // A luminary the ephemeris could not compute is in no state.
  if (!isValid(chart) || !dynamic_cast<const TMovement*>(&state)) return false;
  // Movements are shared objects, so address equality decides. A luminary in chart.planets also
  // needs an entry in chart.movements, or getMovement throws.
  return &state == &getMovement(chart);
}

// --- TPlanet ----------------------------------------------------------------------------------------------

TPlanet::TPlanet(const QString& id, TTranslatable name, QList<TSymbolSource> symbols, int body,
                 QList<std::pair<const TDignity*, const TSign*>> dignities)
    : TLuminary(id, std::move(name), std::move(symbols), TLuminaryBodies(body)), m_dignities(std::move(dignities)) {}

// A listed dignity holds when the planet's current sign is the one paired with it: the Sun in Leo
// is in domicile. For a planet not in the chart getSign gives null, which equals no listed sign.
// Everything else, movements included, goes on to TLuminary.
bool TPlanet::isInState(const TState& state, const TChartData& chart) const {
  if (const auto* dignity = dynamic_cast<const TDignity*>(&state)) {
    for (const auto& [d, sign] : m_dignities)
      if (d == dignity) return sign == getSign(chart);
  }
  return TLuminary::isInState(state, chart);
}

// Defines one accessor whose static is created on the first call. The `id` argument serves as
// method name, object id and name in TFactorStrings, so it must exist in both classes. The
// trailing arguments are the symbol folders, one or more.
#define T_PLANET(id, body, dom, det, exa, fal, ...)                                                               \
  const TPlanet& TPlanet::id() {                                                                                  \
    static const TPlanet& object =                                                                                \
        create<TPlanet>(QStringLiteral(#id), TFactorStrings::id, assets("planets", {__VA_ARGS__}), body,          \
                        QList<std::pair<const TDignity*, const TSign*>>{{&TDignity::domicile(), &TSign::dom()},   \
                                                                        {&TDignity::detriment(), &TSign::det()},  \
                                                                        {&TDignity::exaltation(), &TSign::exa()}, \
                                                                        {&TDignity::fall(), &TSign::fal()}});     \
    return object;                                                                                                \
  }

// clang-format off
T_PLANET(sun,     0, leo,         aquarius,    aries,     libra,     "sun")
T_PLANET(moon,    1, cancer,      capricorn,   taurus,    scorpio,   "moon_waxing")
T_PLANET(mercury, 2, gemini,      sagittarius, virgo,     pisces,    "mercury")
T_PLANET(venus,   3, taurus,      scorpio,     pisces,    virgo,     "venus")
T_PLANET(mars,    4, aries,       libra,       capricorn, cancer,    "mars")
T_PLANET(jupiter, 5, sagittarius, gemini,      cancer,    capricorn, "jupiter")
T_PLANET(saturn,  6, capricorn,   cancer,      libra,     aries,     "saturn")
T_PLANET(uranus,  7, aquarius,    leo,         scorpio,   taurus,    "uranus", "uranus_2")
T_PLANET(neptune, 8, pisces,      virgo,       cancer,    capricorn, "neptune", "neptune_2")
T_PLANET(pluto,   9, scorpio,     taurus,      leo,       aquarius,  "pluto", "pluto_2", "pluto_3", "pluto_4")
// clang-format on

#define T_LUMINARY(Class, id, name, family, folder, ...)                                                            \
  const Class& Class::id() {                                                                                        \
    static const Class& object = create<Class>(QStringLiteral(#id), TFactorStrings::name, assets(family, {folder}), \
                                               TLuminaryBodies{__VA_ARGS__});                                       \
    return object;                                                                                                  \
  }

T_LUMINARY(TAsteroid, chiron, chiron, "asteroids", "chiron", 15)
T_LUMINARY(TAsteroid, ceres, ceres, "asteroids", "ceres", 17)
T_LUMINARY(TAsteroid, pallas, pallas, "asteroids", "pallas", 18)
T_LUMINARY(TAsteroid, juno, juno, "asteroids", "juno", 19)
T_LUMINARY(TAsteroid, vesta, vesta, "asteroids", "vesta", 20)
T_LUMINARY(TAsteroid, pholus, pholus, "asteroids", "pholus", 16)
// Mean lunar node, true node; the south node stands opposite.
T_LUMINARY(TSensitivePoint, northNode, north_node, "sensitive_points", "north_node", 10, 11)
T_LUMINARY(TSensitivePoint, southNode, south_node, "sensitive_points", "south_node", 10, 11, std::nullopt, true)
// Mean, osculating and interpolated lunar apogee.
T_LUMINARY(TSensitivePoint, lilith, lilith, "sensitive_points", "lilith", 12, 13, 21)
// Interpolated lunar perigee only.
T_LUMINARY(TSensitivePoint, priapus, priapus, "sensitive_points", "priapus", 22)

// --- TAxisPoint -------------------------------------------------------------------------------------------

TAxisPoint::TAxisPoint(const QString& id, TTranslatable name, QList<TSymbolSource> symbols, QString label,
                       HouseReference house)
    : TFactor(id, std::move(name), std::move(symbols)), m_label(std::move(label)), m_house(house) {}

std::optional<double> TAxisPoint::getPosition(const TChartData& chart) const {
  if (!chart.hasHouses()) return std::nullopt;
  // Not the cusps of houses 1 and 10: under whole sign, the equal systems and others they lie elsewhere.
  const int number = house().number();
  // Houses 1 and 7 share the Ascendant axis, 10 and 4 the Midheaven axis.
  const std::optional<double> axis = number == 1 || number == 7 ? chart.ascendant : chart.midheaven;
  if (!axis) return std::nullopt;
  // The opposite point is half a turn on, wrapped into the circle: an Ascendant of 250 puts the
  // Descendant at fmod(430, 360) = 70.
  return number == 1 || number == 10 ? *axis : std::fmod(*axis + 180.0, 360.0);
}

// With another chart's houses only the longitude counts, as the cusp test further down concerns
// this chart's own cusps.
const THouse* TAxisPoint::getHouse(const TChartData& chart, const TChartData* houseChartData) const {
  if (houseChartData) return THouse::getByPosition(getPosition(chart), *houseChartData);
  if (!chart.hasHouses()) return &house();
  // On its own cusp (every quadrant system) it opens that house, whatever the last bit of the longitudes says.
  const std::optional<double> position = getPosition(chart);
  const std::optional<double> cusp = house().getPosition(chart);
  // The remainder gives the shortest signed distance round the circle, so a position of 0 and a
  // cusp of 359.9999999999 are 1e-10 apart rather than nearly 360. An Ascendant at 100 with its
  // cusp at 90, as under whole sign, is 10 away and gets looked up by longitude.
  if (position && cusp && std::abs(std::remainder(*position - *cusp, 360.0)) < 1e-9) return &house();
  return THouse::getByPosition(position, chart);
}

// The house is passed as a function, not called, so creating an axis point does not need the house
// object yet.
#define T_AXIS_POINT(id, label, folder, house)                                                       \
  const TAxisPoint& TAxisPoint::id() {                                                               \
    static const TAxisPoint& object =                                                                \
        create<TAxisPoint>(QStringLiteral(#id), TFactorStrings::id, assets("axis_points", {folder}), \
                           QStringLiteral(label), &THouse::house);                                   \
    return object;                                                                                   \
  }

T_AXIS_POINT(ascendant, "AC", "ac", house1)
T_AXIS_POINT(midheaven, "MC", "mc", house10)
T_AXIS_POINT(descendant, "DC", "dc", house7)
T_AXIS_POINT(immumcoeli, "IC", "ic", house4)

// --- families ---------------------------------------------------------------------------------------------

void TPlanet::ensureObjectsInitialized() {
  // The calls matter for their side effect, creating each object on first use. A new planet needs
  // a line here, or it exists only once something else calls its accessor. Creating a planet also
  // calls the TDignity and TSign accessors it refers to.
  sun();
  moon();
  mercury();
  venus();
  mars();
  jupiter();
  saturn();
  uranus();
  neptune();
  pluto();
}

void TAsteroid::ensureObjectsInitialized() {
  // As with the planets, every asteroid accessor has to be listed here.
  chiron();
  ceres();
  pallas();
  juno();
  vesta();
  pholus();
}

void TSensitivePoint::ensureObjectsInitialized() {
  // The two nodes are separate objects though they share body numbers 10 and 11.
  northNode();
  southNode();
  lilith();
  priapus();
}

void TAxisPoint::ensureObjectsInitialized() {
  ascendant();
  midheaven();
  descendant();
  immumcoeli();
}

// instances() is evaluated on the first call only, and that result serves the rest of the run. A
// planet registered afterwards would not show up, so the objects must exist before the first read.
// The three functions below work the same way.
const TObjectMap<TPlanet>& planets() {
  static const TObjectMap<TPlanet> all = TPlanet::instances();
  return all;
}

const TObjectMap<TAsteroid>& asteroids() {
  static const TObjectMap<TAsteroid> all = TAsteroid::instances();
  return all;
}

const TObjectMap<TSensitivePoint>& sensitivePoints() {
  static const TObjectMap<TSensitivePoint> all = TSensitivePoint::instances();
  return all;
}

const TObjectMap<TAxisPoint>& axisPoints() {
  static const TObjectMap<TAxisPoint> all = TAxisPoint::instances();
  return all;
}
