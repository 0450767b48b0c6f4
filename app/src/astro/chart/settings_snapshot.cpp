/*
 * Reads a configuration or a theme once into flat tables, so that later lookups are array accesses
 * by object number, aspect index and chart type. of() returns the snapshot kept with the record's
 * data as long as fits() accepts it, and otherwise has the constructor build another. The
 * configuration's constructor works in stages that depend on each other: visibilities and factor
 * values come first, then the luminary bodies, the table of near aspects and the set of shown
 * luminaries, which are derived from them.
 */
#include "astro/chart/settings_snapshot.h"

#include <algorithm>
#include <cmath>

#include "astro/chart/aspect.h"
#include "astro/chart/chart_view_options.h"
#include "astro/chart/factor.h"
#include "astro/chart/house_system.h"
#include "astro/chart/place.h"
#include "astro/settings/horoscope_settings.h"

namespace {
// The tables by chart type are filled by looping over this list. A type left out would keep the
// initial false and 0, and so show nothing and find no aspects.
constexpr TChartType chartTypes[] = {TChartType::natal, TChartType::transit, TChartType::solar};
}  // namespace

// --- configuration --------------------------------------------------------------------------------------

std::shared_ptr<const TConfigurationSnapshot> TConfigurationSnapshot::of(const THoroscopeConfiguration& configuration) {
  return configuration.data().derived<TConfigurationSnapshot>(
      [&] { return std::make_shared<const TConfigurationSnapshot>(configuration); },
      [&](const TConfigurationSnapshot& kept) { return kept.fits(configuration); });
}

// The registry version is taken before the lists: if the registry changes in between, the older
// number stays recorded and fits() refuses the snapshot at the next use.
TConfigurationSnapshot::TConfigurationSnapshot(const THoroscopeConfiguration& configuration)
    : m_isDefault(configuration.isDefault()),
      m_registryVersion(TObject::registryVersion()),
      m_factors(TFactor::instances().values()),
      m_aspects(::aspects().values()),
      m_luminaries(TLuminary::instances().values()),
      m_signs(TSign::instances().values()),
      m_houses(THouse::instances().values()),
      m_axisPoints(TAxisPoint::instances().values()) {
  const TChartViewOptions& options = chartViewOptions();
  m_houseSystem = &options.getHouseSystem(configuration);
  m_orbLevel = options.getOrbLevel(configuration);
  m_orbCalculation = options.getOrbCalculationType(configuration);
  m_alignment = options.getChartAlignment(configuration);
  // The tables by aspect have maxAspects entries and the near masks one bit per index, so an
  // aspect beyond that would be written out of bounds.
  Q_ASSERT(m_aspects.size() <= maxAspects);
  for (qsizetype k = 0; k < m_aspects.size(); ++k) {
    // The angles are stored by list position but read by TAspect::index(), so the two must agree.
    Q_ASSERT(m_aspects[k]->index() == k);
    m_aspectAngles[size_t(k)] = m_aspects[k]->angle();
  }

  const int count = TObject::objectCount();
  m_visibility.resize(size_t(count));
  // -1 marks an object that is no factor; factorValues() asserts that it is never asked for one.
  m_factorSlot.assign(size_t(count), -1);
  for (const TObject* object : TObject::allInstances()) {
    // An object without one of these interfaces keeps false in that table, so asking for it is
    // harmless and answers "not visible".
    TVisibility& visible = m_visibility[size_t(object->objectNumber())];
    for (TChartType type : chartTypes) {
      if (const auto* chart = dynamic_cast<const TVisibleInChartConfigurable*>(object))
        visible.chart[type] = chart->getVisibleInChart(configuration, type);
      if (const auto* list = dynamic_cast<const TVisibleInAspectListConfigurable*>(object))
        visible.aspectList[type] = list->getVisibleInAspectList(configuration, type);
      if (const auto* grid = dynamic_cast<const TVisibleInAspectGridConfigurable*>(object))
        visible.aspectGrid[type] = grid->getVisibleInAspectGrid(configuration, type);
      if (const auto* positions = dynamic_cast<const TVisibleInPositionListConfigurable*>(object))
        visible.positionList[type] = positions->getVisibleInPositionList(configuration, type);
    }
  }

  // Before the values are read: the aspects' tables are sized by the factors' orbs.
  std::array<TAspectValues, TChartType::count> largestOrbs;
  // Starting below any orb keeps the true maximum even if it is negative. Without factors the
  // value stays -INFINITY, and the aspect is then near no degree.
  for (TAspectValues& orbs : largestOrbs) orbs.fill(-INFINITY);
  m_factorValues.reserve(size_t(m_factors.size()));
  for (const TFactor* factor : m_factors) {
    // Taken before the entry is appended, so the current size is the new entry's index: the first
    // factor gets slot 0.
    m_factorSlot[size_t(factor->objectNumber())] = int(m_factorValues.size());
    TFactorValues& values = m_factorValues.emplace_back();
    for (TChartType type : chartTypes) {
      for (const TAspect* aspect : m_aspects) {
        const int k = aspect->index();
        values.aspectInChart[type][k] = factor->getAspectVisibleInChart(configuration, type, *aspect);
        values.aspectInGrid[type][k] = factor->getAspectVisibleInAspectGrid(configuration, type, *aspect);
        // As the aspects multiply them, so that the same orbs come out.
        values.levelledOrbs[type][k] = factor->getOrb(configuration, type, *aspect) * m_orbLevel;
        largestOrbs[type][k] = std::max(largestOrbs[type][k], values.levelledOrbs[type][k]);
      }
    }
    for (TPlaceType placeType : {TPlaceType::sign, TPlaceType::house})
      values.weights[placeType] = factor->getWeight(configuration, placeType);
    // Other factors keep the body -1, by which isLuminary() tells them apart.
    if (const auto* luminary = dynamic_cast<const TLuminary*>(factor))
      values.heavenlyBody = luminary->getHeavenlyBody(configuration);
  }

  m_luminaryBodies.reserve(size_t(m_luminaries.size()));
  // Looks the body up through the factor slots, so it has to follow the loop above, and each
  // luminary must be among the factors too.
  for (const TLuminary* luminary : m_luminaries) m_luminaryBodies.push_back(heavenlyBody(*luminary));

  // An aspect is near a whole degree d when its orb window (angle - orb, angle + orb) meets [d - 1, d + 2]: a
  // distance in [d, d + 1) then passes the exact test only for aspects near d.
  for (TChartType type : chartTypes) {
    // 180 is included because an exact opposition truncates to index 180, hence 181 entries.
    for (int degree = 0; degree <= 180; ++degree) {
      quint32 near = 0;
      for (const TAspect* aspect : m_aspects) {
        const double orb = largestOrbs[type][aspect->index()];
        // With angle 90 and largest orb 5, the bit is set for degrees 84 to 95: 83 fails as 85 <
        // 85 is false, 96 as 95 < 95 is false.
        if (degree - 1 < aspect->angle() + orb && aspect->angle() - orb < degree + 2) near |= 1u << aspect->index();
      }
      m_aspectsNear[type][size_t(degree)] = near;
    }
  }

  // A luminary is computed when something shows it: a weight, a chart, a list or the grid of any chart type,
  // or the position list, which names the house each house's ruler stands in.
  for (const TLuminary* luminary : TLuminary::instances()) {
    // Needs the finished visibility and factor tables. One weight other than 0 is enough, even if
    // the luminary is hidden everywhere.
    const TVisibility& visible = visibility(*luminary);
    bool used = weight(*luminary, TPlaceType::sign) != 0 || weight(*luminary, TPlaceType::house) != 0;
    for (TChartType type : chartTypes)
      used = used || visible.chart[type] || visible.aspectList[type] || visible.aspectGrid[type] ||
             visible.positionList[type];
    if (used) m_shown.insert(luminary);
  }
  for (const THouse* house : THouse::instances()) m_shown.insert(&house->ruler());
}

// Compares only what can differ while the record's data stays the same; the values themselves are
// not compared, as changed data drops the snapshot anyway.
bool TConfigurationSnapshot::fits(const THoroscopeConfiguration& configuration) const {
  return configuration.isDefault() == m_isDefault && TObject::registryVersion() == m_registryVersion;
}

// --- theme ------------------------------------------------------------------------------------------------

std::shared_ptr<const TThemeSnapshot> TThemeSnapshot::of(const THoroscopeTheme& theme) {
  return theme.data().derived<TThemeSnapshot>([&] { return std::make_shared<const TThemeSnapshot>(theme); },
                                              [&](const TThemeSnapshot& kept) { return kept.fits(theme); });
}

// The default and light flags are kept beside the values because fits() must recognise the theme
// state under which the colours were read.
TThemeSnapshot::TThemeSnapshot(const THoroscopeTheme& theme)
    : m_isDefault(theme.isDefault()), m_isLight(theme.isLight()), m_registryVersion(TObject::registryVersion()) {
  m_looks.resize(size_t(TObject::objectCount()));
  for (const TObject* object : TObject::allInstances()) {
    TObjectLook& look = m_looks[size_t(object->objectNumber())];
    if (const auto* symbolic = dynamic_cast<const TSymbolicObject*>(object)) {
      look.color = symbolic->getColor(theme);
      // Copied, so the snapshot does not point into the object's own list. When the theme chooses
      // no symbol the optional stays empty and symbol() answers nullptr.
      if (const TSymbolSource* symbol = symbolic->findSymbolSource(theme)) look.symbol = *symbol;
    }
    // Tested apart from the symbolic cast, since an object may have both a symbol and a
    // background. One without a background keeps an invalid QColor.
    if (const auto* background = dynamic_cast<const TBackgroundColorConfigurable*>(object))
      look.backgroundColor = background->getBackgroundColor(theme);
  }
  // The alignment offset stays at its initial 360 and the surface colour invalid, until the caller
  // sets them in its own copy.
  const TChartViewOptions& options = chartViewOptions();
  m_viewOptions.houseNumbersVisible = options.getHouseNumbersVisible(theme);
  m_viewOptions.axesVisible = options.getAxesVisible(theme);
  m_viewOptions.innerCircleVisible = options.getInnerCircleVisible(theme);
  m_viewOptions.retrogradationVisible = options.getRetrogradationVisible(theme);
  m_viewOptions.planetPositionsVisible = options.getPlanetPositionsVisible(theme);
  m_viewOptions.signCircleColor = options.getSignCircleColor(theme);
  m_viewOptions.planetCircleColor = options.getPlanetCircleColor(theme);
  m_viewOptions.aspectCircleColor = options.getAspectCircleColor(theme);
  m_viewOptions.innerCircleColor = options.getInnerCircleColor(theme);
  m_viewOptions.lineColor = options.getLineColor(theme);
}

// A snapshot taken under a light theme is refused for a dark one even when default flag and
// registry version agree.
bool TThemeSnapshot::fits(const THoroscopeTheme& theme) const {
  return theme.isDefault() == m_isDefault && theme.isLight() == m_isLight &&
         TObject::registryVersion() == m_registryVersion;
}
