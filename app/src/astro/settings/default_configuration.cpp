/*
 * Builds the built-in configuration record by writing explicit visibilities, chart options, orbs
 * and weights into it through the registered objects. Visibility is set broadly per kind of factor
 * first and then corrected for single ones, so the order of those calls matters. Orbs and weights
 * come from tables that group factors by id and are written out factor by factor. One shared
 * instance is kept for readers, while the builder returns a fresh copy.
 */
#include "astro/settings/default_configuration.h"

#include <array>

#include "astro/chart/aspect.h"
#include "astro/chart/chart_view_options.h"
#include "astro/chart/factor.h"
#include "astro/chart/house_system.h"
#include "core/locale/general.strings.h"

namespace {

// Orbs in the order conjunction, opposition, trine, square, sextile, quincunx, semi_square, sesqui_square,
// semi_sextile, quintile, bi_quintile.
using OrbRow = std::array<double, 11>;

// Gives the aspect for each column of an OrbRow: entry i here belongs to value i there. Both lists
// must keep the same order and length, since the orb loop indexes them with one counter.
const TAspectList& orbTableAspects() {
  static const TAspectList list{
      &TMajorAspect::conjunction(), &TMajorAspect::opposition(),    &TMajorAspect::trine(),
      &TMajorAspect::square(),      &TMajorAspect::sextile(),       &TMinorAspect::quincunx(),
      &TMinorAspect::semi_square(), &TMinorAspect::sesqui_square(), &TMinorAspect::semi_sextile(),
      &TMinorAspect::quintile(),    &TMinorAspect::bi_quintile()};
  return list;
}

// Factors that share the same orbs, with one row for each chart type. A factor's id should stand
// in one group only, because the search stops at the first match.
struct OrbGroup {
  QStringList factorIds;
  OrbRow natal;
  OrbRow transit;
};

// clang-format off
const QList<OrbGroup>& orbGroups() {
  // Example: the sun's trine is the third column, so it gets an orb of 8 in the natal row and 1.5
  // in the transit row.
  static const QList<OrbGroup> groups{
      {{"sun", "moon"},
       {10, 10, 8, 8, 6, 2.5, 2, 2, 1.5, 1.5, 1.5},       {2, 2, 1.5, 1.5, 1, 1, 0.5, 0.5, 0.5, 0.5, 0.5}},
      {{"mercury", "venus", "mars"},
       {8, 8, 7, 7, 5, 2, 1.5, 1.5, 1, 1, 1},             {1.5, 1.5, 1, 1, 1, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5}},
      {{"jupiter", "saturn"},
       {8, 8, 7, 7, 5, 2, 1.5, 1.5, 1, 1, 1},             {1, 1, 1, 1, 1, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5}},
      {{"uranus", "neptune", "pluto"},
       {6, 6, 5, 5, 4, 1.5, 1, 1, 1, 1, 1},               {1, 1, 1, 1, 1, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5}},
      {{"chiron"},
       {4, 4, 4, 4, 3, 1, 1, 1, 1, 1, 1},                 {1, 1, 1, 1, 1, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5}},
      {{"ceres", "pallas", "juno", "vesta", "northNode", "southNode"},
       {3, 3, 3, 3, 2, 1, 1, 1, 1, 1, 1},                 {1, 1, 1, 1, 1, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5}},
      {{"pholus"},
       {2, 2, 2, 2, 1.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5},   {1, 1, 1, 1, 0.5, 0, 0, 0, 0, 0, 0}},
      {{"lilith", "priapus"},
       {3, 3, 2, 2, 1.5, 1, 1, 1, 1, 1, 1},               {1, 1, 1, 1, 0.5, 0.5, 0, 0, 0, 0, 0}},
      {{"ascendant", "midheaven", "descendant", "immumcoeli"},
       {8, 8, 6, 6, 4, 2, 1.5, 1.5, 1.5, 1.5, 1.5},       {2, 2, 1, 1, 1, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5}},
  };
  return groups;
}

// Weights in sign and house; factors not named weigh 0 in both.
const QList<std::pair<QStringList, std::pair<double, double>>>& weightGroups() {
  static const QList<std::pair<QStringList, std::pair<double, double>>> groups{
      {{"sun", "moon"}, {12, 12}},
      {{"mercury", "venus", "mars", "jupiter", "saturn"}, {8, 8}},
      {{"uranus", "neptune", "pluto"}, {4, 4}},
      {{"ascendant"}, {10, 0}},
      {{"midheaven"}, {4, 0}},
  };
  return groups;
}
// clang-format on

const OrbGroup& orbGroupOf(const TFactor& factor) {
  for (const OrbGroup& group : orbGroups())
    if (group.factorIds.contains(factor.id())) return group;
  // Reaching this is undefined behaviour, not an error that can be caught. A factor that enters
  // the orb order below must therefore also be named in one of the groups.
  Q_UNREACHABLE();
}

// Returns the sign weight first and the house weight second: the ascendant gives 10 and 0, while
// chiron is in no group and falls through to 0 and 0.
std::pair<double, double> weightsOf(const TFactor& factor) {
  for (const auto& [ids, weights] : weightGroups())
    if (ids.contains(factor.id())) return weights;
  return {0, 0};
}

// Turns a map of one kind of factor into a list of base pointers in the map's own order, so that
// lists of different kinds can be joined. The pointers still refer to the registered objects;
// nothing is copied.
template <class T>
QList<const TFactor*> factorsOf(const TObjectMap<T>& map) {
  QList<const TFactor*> list;
  for (const T* object : map) list.append(object);
  return list;
}

// Turns the conjunction back on in the chart, the aspect list and the aspect grid. Call it after
// the step that hides all aspects of the factor, or that step would hide the conjunction again.
void setConjunctionVisible(THoroscopeConfiguration& record, const TFactor& factor, TChartType chartType) {
  const TAspect& conjunction = TMajorAspect::conjunction();
  factor.setAspectVisibleInChart(record, chartType, conjunction, true);
  factor.setAspectVisibleInAspectList(record, chartType, conjunction, true);
  factor.setAspectVisibleInAspectGrid(record, chartType, conjunction, true);
}

}  // namespace

THoroscopeConfiguration getDefaultHoroscopeConfiguration() {
  // Has to come before the first look at an instances() map, since the loops below write settings
  // only for objects found there.
  TObject::ensureObjectsInitialized();
  // The id is what makes the record count as the default one. The name is the English text
  // whatever the current language, so the record does not vary with it.
  THoroscopeConfiguration record(QString::fromUtf16(defaultConfigurationId),
                                 TTranslatable(TGeneralStrings::app_name).en());
  const TAspectList allAspects = TAspect::instances().values();

  for (const TPlanet* planet : TPlanet::instances()) {
    planet->setAllVisible(record, true);
    planet->setAspectsAllVisible(record, allAspects, true);
  }
  for (const TAsteroid* asteroid : TAsteroid::instances()) {
    asteroid->setAllVisible(record, false);
    asteroid->setAspectsAllVisible(record, allAspects, false);
    setConjunctionVisible(record, *asteroid, TChartType::natal);
  }
  // Exception to the loop above, which hid all asteroids: chiron is shown in the natal chart and
  // stays hidden for transits.
  TAsteroid::chiron().setAllVisibleForType(record, TChartType::natal, true);
  for (const TSensitivePoint* point : TSensitivePoint::instances()) {
    point->setAllVisible(record, false);
    point->setAspectsAllVisible(record, allAspects, false);
    setConjunctionVisible(record, *point, TChartType::natal);
    setConjunctionVisible(record, *point, TChartType::transit);
  }
  // Must follow the loop over the sensitive points, which has just hidden this one as well.
  TSensitivePoint::northNode().setAllVisible(record, true);
  for (const TAxisPoint* point : TAxisPoint::instances()) {
    point->setAllVisibleForType(record, TChartType::natal, true);
    point->setAllVisibleForType(record, TChartType::transit, false);
    point->setAspectsAllVisible(record, allAspects, false);
    setConjunctionVisible(record, *point, TChartType::natal);
  }
  for (const TMajorAspect* aspect : TMajorAspect::instances()) aspect->setAllVisible(record, true);
  for (const TMinorAspect* aspect : TMinorAspect::instances()) aspect->setAllVisible(record, false);

  const TChartViewOptions& chart = chartViewOptions();
  chart.setChartAlignment(record, TChartAlignment::ac);
  chart.setHouseSystem(record, TTimeHouseSystem::placidus());
  TSensitivePoint::northNode().setPositionCalculationType(record, TPositionCalculationType::trueValue);
  TSensitivePoint::southNode().setPositionCalculationType(record, TPositionCalculationType::trueValue);
  TSensitivePoint::lilith().setPositionCalculationType(record, TPositionCalculationType::meanValue);
  chart.setOrbCalculationType(record, TOrbCalculationType::meanValue);
  chart.setOrbLevel(record, 1.0);

  // This order decides the order in which the orb settings are written. The asteroids are listed
  // by hand, so a new one gets no orbs until it is added here; the other kinds follow their maps.
  QList<const TFactor*> orbOrder = factorsOf(TPlanet::instances());
  orbOrder += {&TAsteroid::chiron(), &TAsteroid::vesta(),  &TAsteroid::juno(),
               &TAsteroid::ceres(),  &TAsteroid::pallas(), &TAsteroid::pholus()};
  orbOrder += factorsOf(TSensitivePoint::instances());
  orbOrder += factorsOf(TAxisPoint::instances());
  for (TChartType chartType : {TChartType::natal, TChartType::transit}) {
    for (const TFactor* factor : orbOrder) {
      const OrbGroup& group = orbGroupOf(*factor);
      const OrbRow& row = chartType == TChartType::natal ? group.natal : group.transit;
      // Writes 11 orbs per factor and chart type, 22 per factor in all. A value of 0 is written
      // too, so the setting exists explicitly.
      for (int i = 0; i < int(row.size()); ++i) factor->setOrb(record, chartType, *orbTableAspects()[i], row[i]);
    }
  }

  QList<const TFactor*> weightOrder = factorsOf(TPlanet::instances()) + factorsOf(TAsteroid::instances()) +
                                      factorsOf(TAxisPoint::instances()) + factorsOf(TSensitivePoint::instances());
  for (const TFactor* factor : weightOrder) {
    const auto [sign, house] = weightsOf(*factor);
    // Also stores the zeros of factors without a weight group, so that a lookup in this record
    // finds a value for them.
    factor->setWeights(record, {{TPlaceType::sign, sign}, {TPlaceType::house, house}});
  }
  return record;
}

const THoroscopeConfiguration& defaultHoroscopeConfiguration() {
  // The language runs this initialiser once, even with several threads. The builder must not call
  // this function itself, because re-entering a static's initialisation is undefined behaviour.
  static const THoroscopeConfiguration record = getDefaultHoroscopeConfiguration();
  return record;
}
