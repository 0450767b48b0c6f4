// What a chart reads of a configuration and of a theme, read once per state of the record: the chart
// calculation, the aspects, the weights and the drawing records look their values up here by object number
// instead of asking the settings for every body, pair and record. A snapshot is immutable and kept with the
// record's data until the data changes, so every copy of the record (the list's pool workers take copies)
// shares one, and a changed record makes a new one on its next use.
#pragma once

#include <QColor>
#include <QList>
#include <array>
#include <memory>
#include <optional>
#include <vector>

#include "astro/chart/aspect.h"
#include "astro/chart/chart_type.enum.h"
#include "astro/chart/factor.h"
#include "astro/chart/luminary_set.h"
#include "astro/chart/place_type.enum.h"
#include "astro/chart/render_data.h"
#include "astro/chart/setting_types.enum.h"

class THouse;
class THouseSystem;
class TSign;
class TSymbolicObject;
class THoroscopeConfiguration;
class THoroscopeTheme;

class TConfigurationSnapshot {
 public:
  // Room for every aspect, by TAspect::index().
  static constexpr int maxAspects = 16;
  using TAspectValues = std::array<double, maxAspects>;

  // The snapshot of the record as it is now.
  static std::shared_ptr<const TConfigurationSnapshot> of(const THoroscopeConfiguration& configuration);
  // Reads every value (prefer of(), which reads them once per state of the record).
  explicit TConfigurationSnapshot(const THoroscopeConfiguration& configuration);

  const THouseSystem& houseSystem() const { return *m_houseSystem; }
  double orbLevel() const { return m_orbLevel; }
  TOrbCalculationType orbCalculation() const { return m_orbCalculation; }
  TChartAlignment alignment() const { return m_alignment; }
  // As shownLuminaries() answers it.
  const TLuminarySet& shownLuminaries() const { return m_shown; }
  // The ephemeris body the luminary computes.
  int heavenlyBody(const TLuminary& luminary) const { return factorValues(luminary).heavenlyBody; }
  // The same by the luminary's place in luminaries(), from a table of its own: the chart calculation reads
  // no luminary's object for it.
  int heavenlyBodyAt(qsizetype luminaryIndex) const { return m_luminaryBodies[size_t(luminaryIndex)]; }
  bool isLuminary(const TFactor& factor) const { return factorValues(factor).heavenlyBody >= 0; }

  // The factors and the aspects in registration order.
  const QList<const TFactor*>& factors() const { return m_factors; }
  const QList<const TAspect*>& aspects() const { return m_aspects; }
  // The registry's luminaries, signs, houses and axis points as their instances() list them, taken with the
  // snapshot (which is made again when the registry changes): a chart asks for them without the registry's lock.
  const QList<const TLuminary*>& luminaries() const { return m_luminaries; }
  const QList<const TSign*>& signs() const { return m_signs; }
  const QList<const THouse*>& houses() const { return m_houses; }
  const QList<const TAxisPoint*>& axisPoints() const { return m_axisPoints; }
  // The exact angle of the aspect at that index, read here rather than from the aspect's object in the
  // aspect search's inner loop.
  double aspectAngle(int index) const { return m_aspectAngles[size_t(index)]; }

  // Of a factor or an aspect, as their getters answer.
  bool visibleInChart(const TObject& object, TChartType type) const { return visibility(object).chart[type]; }
  bool visibleInAspectList(const TObject& object, TChartType type) const {
    return visibility(object).aspectList[type];
  }
  bool visibleInAspectGrid(const TObject& object, TChartType type) const {
    return visibility(object).aspectGrid[type];
  }

  // Of a factor, as its getters answer.
  bool aspectVisibleInChart(const TFactor& factor, TChartType type, const TAspect& aspect) const {
    return factorValues(factor).aspectInChart[type][aspect.index()];
  }
  bool aspectVisibleInAspectGrid(const TFactor& factor, TChartType type, const TAspect& aspect) const {
    return factorValues(factor).aspectInGrid[type][aspect.index()];
  }
  double weight(const TFactor& factor, TPlaceType placeType) const { return factorValues(factor).weights[placeType]; }
  // The factor's orb of each aspect under the chart type, times the orb level.
  const TAspectValues& levelledOrbs(const TFactor& factor, TChartType type) const {
    return factorValues(factor).levelledOrbs[type];
  }
  // The aspects (bits by index) that two factors this many degrees apart (0 to 180) may form under the chart
  // type: those whose angle lies within the largest levelled orb any factor has for them, with a degree to
  // spare. Every aspect for a distance outside 0 to 180.
  quint32 aspectsNear(TChartType type, double distance) const {
    if (!(distance >= 0 && distance <= 180)) return ~0u;
    return m_aspectsNear[type][size_t(distance)];
  }

  bool fits(const THoroscopeConfiguration& configuration) const;

 private:
  struct TVisibility {
    std::array<bool, TChartType::count> chart{};
    std::array<bool, TChartType::count> aspectList{};
    std::array<bool, TChartType::count> aspectGrid{};
    std::array<bool, TChartType::count> positionList{};
  };
  struct TFactorValues {
    std::array<std::array<bool, maxAspects>, TChartType::count> aspectInChart{};
    std::array<std::array<bool, maxAspects>, TChartType::count> aspectInGrid{};
    std::array<TAspectValues, TChartType::count> levelledOrbs{};
    std::array<double, TPlaceType::count> weights{};
    int heavenlyBody = -1;
  };

  const TVisibility& visibility(const TObject& object) const {
    Q_ASSERT(object.objectNumber() >= 0 && size_t(object.objectNumber()) < m_visibility.size());
    return m_visibility[size_t(object.objectNumber())];
  }
  const TFactorValues& factorValues(const TFactor& factor) const {
    Q_ASSERT(factor.objectNumber() >= 0 && size_t(factor.objectNumber()) < m_factorSlot.size());
    const int slot = m_factorSlot[size_t(factor.objectNumber())];
    Q_ASSERT(slot >= 0);
    return m_factorValues[size_t(slot)];
  }

  bool m_isDefault = false;
  int m_registryVersion = 0;
  const THouseSystem* m_houseSystem = nullptr;
  double m_orbLevel = 1;
  TOrbCalculationType m_orbCalculation = TOrbCalculationType::meanValue;
  TChartAlignment m_alignment = TChartAlignment::ac;
  TLuminarySet m_shown;
  QList<const TFactor*> m_factors;
  QList<const TAspect*> m_aspects;
  QList<const TLuminary*> m_luminaries;
  QList<const TSign*> m_signs;
  QList<const THouse*> m_houses;
  QList<const TAxisPoint*> m_axisPoints;
  std::vector<int> m_luminaryBodies;
  TAspectValues m_aspectAngles{};
  // By object number.
  std::vector<TVisibility> m_visibility;
  std::vector<int> m_factorSlot;
  std::vector<TFactorValues> m_factorValues;
  // By chart type and whole degree of distance.
  std::array<std::array<quint32, 181>, TChartType::count> m_aspectsNear{};
};

class TThemeSnapshot {
 public:
  static std::shared_ptr<const TThemeSnapshot> of(const THoroscopeTheme& theme);
  explicit TThemeSnapshot(const THoroscopeTheme& theme);

  bool isLight() const { return m_isLight; }
  const QColor& color(const TSymbolicObject& object) const { return look(object).color; }
  // Of a sign or a house.
  const QColor& backgroundColor(const TObject& place) const { return look(place).backgroundColor; }
  // The theme's symbol variant of the object, or nullptr. A copy kept beside the colours: a chart's records
  // read it for every object, and the objects' own lists lie all over the heap.
  const TSymbolSource* symbol(const TSymbolicObject& object) const {
    const std::optional<TSymbolSource>& symbol = look(object).symbol;
    return symbol ? &*symbol : nullptr;
  }
  // The switches and colours of the wheel; the alignment and the surface colour are left to the caller.
  const TChartViewOptionsRenderData& viewOptions() const { return m_viewOptions; }

  bool fits(const THoroscopeTheme& theme) const;

 private:
  struct TObjectLook {
    QColor color;
    QColor backgroundColor;
    std::optional<TSymbolSource> symbol;
  };
  const TObjectLook& look(const TObject& object) const {
    Q_ASSERT(object.objectNumber() >= 0 && size_t(object.objectNumber()) < m_looks.size());
    return m_looks[size_t(object.objectNumber())];
  }

  bool m_isDefault = false;
  bool m_isLight = true;
  int m_registryVersion = 0;
  std::vector<TObjectLook> m_looks;  // by object number
  TChartViewOptionsRenderData m_viewOptions;
};
