#include "astro/chart/render_data.calculator.h"

#include <functional>
#include <optional>
#include <vector>

#include "astro/chart/chart_paint_resources.h"
#include "astro/chart/aspect.h"
#include "astro/chart/aspect_data.h"
#include "astro/chart/chart.strings.h"
#include "astro/chart/chart_data.h"
#include "astro/chart/chart_view_options.h"
#include "astro/chart/factor.h"
#include "astro/chart/place.h"
#include "astro/chart/state.h"
#include "core/utils/async.h"

namespace {

// The symbol images of a chart's records. A picture the cache holds is taken at once, found by its source's
// number; anything else (a text glyph, an asset not loaded yet) waits for _getObjectImage and is put in its
// record once all have come. A chart whose pictures are cached thus makes one ready future and nothing else.
class TRenderSymbolImages {
 public:
  // Where a record's image lies in the finished records.
  using Place = std::function<TDynamicImage&(TRenderData&)>;

  TRenderSymbolImages(const TRenderDataCalculator& calculator, const TChartPaintResources& resources,
                      const THoroscopeTheme& theme)
      : m_calculator(calculator), m_resources(resources), m_theme(theme) {}

  // `place` is kept only when the picture must be waited for.
  template <class PlaceOf>
  TDynamicImage take(const TSymbolicObject& object, PlaceOf place) {
    const TSymbolSource* source = object.findSymbolSource(m_theme);
    if (!source) return {};
    if (const TDynamicImage* image = m_resources.findCachedSymbol(*source)) return *image;
    m_pending.append(m_calculator._getObjectImage(object));
    m_places.append(Place(std::move(place)));
    return {};
  }

  QFuture<TRenderData> finish(TRenderData records) && {
    if (m_pending.isEmpty()) return readyFuture(std::move(records));
    return QtFuture::whenAll(m_pending.begin(), m_pending.end())
        .then([records = std::move(records), places = std::move(m_places)](
                  const QList<QFuture<TDynamicImage>>& done) mutable {
          for (qsizetype i = 0; i < done.size(); ++i) places[i](records) = done[i].result();  // rethrows a failure
          return std::move(records);
        });
  }

 private:
  const TRenderDataCalculator& m_calculator;
  const TChartPaintResources& m_resources;
  const THoroscopeTheme& m_theme;
  QList<QFuture<TDynamicImage>> m_pending;
  QList<Place> m_places;
};

// One part of the records, once they are complete.
template <class Part>
QFuture<Part> renderPartOf(QFuture<TRenderData> records, Part TRenderData::*part) {
  if (records.isFinished()) return guarded<Part>([&] { return readyFuture(records.result().*part); });
  return records.then([part](const TRenderData& complete) { return complete.*part; });
}

// The visibility tests of aspect instances (TAspectInstance::isVisibleInChart and isVisibleInAspectGrid) with
// each setting read once per calculation: a chart has about a hundred instances of two dozen factors.
class TInstanceVisibility {
 public:
  enum class View { chart, aspectGrid };

  TInstanceVisibility(const THoroscopeConfiguration& configuration, View view, TChartType displayType)
      : m_configuration(configuration),
        m_view(view),
        m_displayType(displayType),
        m_factors(TFactor::instances().values()),
        m_factorVisible(size_t(m_factors.size()) * 2, unknown),
        m_aspectVisibleForFactor(size_t(m_factors.size() * aspects().size()) * 2, unknown),
        m_aspectVisible(size_t(aspects().size()), unknown) {}

  bool isVisible(const TAspectInstance& instance) {
    const qsizetype first = indexOf(instance.factor1, m_lastFirst);
    const qsizetype second = indexOf(instance.factor2, m_lastSecond);
    const int aspect = instance.aspect->index();
    return aspectVisibleForFactor(first, aspect, false) && aspectVisibleForFactor(second, aspect, true) &&
           factorVisible(first, false) && factorVisible(second, true) && aspectVisible(aspect);
  }

 private:
  static constexpr qint8 unknown = -1;

  // The instances come in the order of the search, factor by factor: each search starts where the last ended.
  qsizetype indexOf(const TFactor* factor, qsizetype& last) const {
    const qsizetype count = m_factors.size();
    for (qsizetype step = 0; step < count; ++step) {
      const qsizetype i = (last + step) % count;
      if (m_factors[i] == factor) return last = i;
    }
    return -1;
  }

  // Memoized: the first factor of an instance is read for the natal chart type, the second for the display's.
  bool factorVisible(qsizetype factor, bool forDisplay) {
    qint8& known = m_factorVisible[size_t(factor * 2 + forDisplay)];
    if (known == unknown) {
      const TFactor& f = *m_factors[factor];
      const TChartType type = forDisplay ? m_displayType : TChartType(TChartType::natal);
      known = m_view == View::chart ? f.getVisibleInChart(m_configuration, type)
                                    : f.getVisibleInAspectGrid(m_configuration, type);
    }
    return known;
  }

  bool aspectVisibleForFactor(qsizetype factor, int aspect, bool forDisplay) {
    qint8& known = m_aspectVisibleForFactor[size_t((factor * aspects().size() + aspect) * 2 + forDisplay)];
    if (known == unknown) {
      const TFactor& f = *m_factors[factor];
      const TAspect& a = *aspects().at(aspect);
      const TChartType type = forDisplay ? m_displayType : TChartType(TChartType::natal);
      known = m_view == View::chart ? f.getAspectVisibleInChart(m_configuration, type, a)
                                    : f.getAspectVisibleInAspectGrid(m_configuration, type, a);
    }
    return known;
  }

  bool aspectVisible(int aspect) {
    qint8& known = m_aspectVisible[size_t(aspect)];
    if (known == unknown) {
      const TAspect& a = *aspects().at(aspect);
      known = m_view == View::chart ? a.getVisibleInChart(m_configuration, m_displayType)
                                    : a.getVisibleInAspectGrid(m_configuration, m_displayType);
    }
    return known;
  }

  const THoroscopeConfiguration& m_configuration;
  View m_view;
  TChartType m_displayType;
  QList<const TFactor*> m_factors;
  qsizetype m_lastFirst = 0;
  qsizetype m_lastSecond = 0;
  std::vector<qint8> m_factorVisible;
  std::vector<qint8> m_aspectVisibleForFactor;
  std::vector<qint8> m_aspectVisible;
};

// Builds the records with the symbol images of one chart's calculation. The lists give where each record's
// image lies once the records are complete.
struct TRecordBuilder {
  const THoroscopeConfiguration& configuration;
  const THoroscopeTheme& theme;
  TRenderSymbolImages& images;

  using PlanetList = QList<TPlanetRenderData>& (*)(TRenderData&);
  using GridItems = QList<TAspectGridItemRenderData>& (*)(TRenderData&);

  QList<TPlanetRenderData> planets(const TChartData& chart, TChartType chartType, PlanetList list) const {
    QList<TPlanetRenderData> records;
    for (const TLuminary* luminary : TLuminary::instances()) {
      if (!luminary->isValid(chart) || !luminary->getVisibleInChart(configuration, chartType)) continue;
      TPlanetRenderData record;
      record.position = *luminary->getPosition(chart);
      record.isRetrograde = &luminary->getMovement(chart) == &TMovement::retrograde();
      record.color = luminary->getColor(theme);
      record.image = images.take(*luminary, [list, i = records.size()](TRenderData& data) -> TDynamicImage& {
        return list(data)[i].image;
      });
      records.append(std::move(record));
    }
    return records;
  }

  QList<THouseRenderData> houses(const TChartData& chart) const {
    QList<THouseRenderData> records;
    if (!chart.hasHouses()) return records;
    for (const THouse* house : THouse::instances()) {
      THouseRenderData record;
      record.cusp = house->getPosition(chart).value_or(0);
      record.nextCusp = house->getNextHouse().getPosition(chart).value_or(0);
      record.size = record.nextCusp - record.cusp;
      if (record.size < 0) record.size += 360;
      record.color = house->getColor(theme);
      record.backgroundColor = house->getBackgroundColor(theme);
      record.image = images.take(*house, [i = records.size()](TRenderData& data) -> TDynamicImage& {
        return data.houses[i].image;
      });
      records.append(std::move(record));
    }
    return records;
  }

  QList<TSignRenderData> signs() const {
    QList<TSignRenderData> records;
    for (const TSign* sign : TSign::instances()) {
      const double start = 30.0 * (sign->number() - 1);
      records.append({{start, start + 30},
                      sign->getColor(theme),
                      sign->getBackgroundColor(theme),
                      images.take(*sign, [i = records.size()](TRenderData& data) -> TDynamicImage& {
                        return data.signs[i].image;
                      })});
    }
    return records;
  }

  QList<TAxisRenderData> axes(const TChartData& chart) const {
    QList<TAxisRenderData> records;
    if (!chart.hasHouses()) return records;
    for (const TAxisPoint* axis : TAxisPoint::instances()) {
      if (!axis->getVisibleInChart(configuration, TChartType::natal)) continue;
      TAxisRenderData record;
      record.position = axis->getPosition(chart).value_or(0);
      record.color = axis->getColor(theme);
      record.isMain = axis == &TAxisPoint::ascendant() || axis == &TAxisPoint::midheaven();
      record.label = axis->label();
      record.image = images.take(*axis, [i = records.size()](TRenderData& data) -> TDynamicImage& {
        return data.axes[i].image;
      });
      records.append(std::move(record));
    }
    return records;
  }

  void addGridItem(QList<TAspectGridItemRenderData>& items, const TSymbolicObject& object, GridItems list) const {
    items.append({images.take(object, [list, i = items.size()](TRenderData& data) -> TDynamicImage& {
                    return list(data)[i].image;
                  }),
                  object.getColor(theme)});
  }

  TAspectGridRenderData grid(const TChartData& first, const TChartData& second, const TAspectData& aspectData,
                             const QLocale& locale) const {
    const bool isTransit = &first != &second;
    const TChartType displayType = isTransit ? TChartType::transit : TChartType::natal;

    TAspectGridRenderData grid;
    QList<const TFactor*> rowFactors;
    QList<const TFactor*> columnFactors;
    for (const TFactor* factor : TFactor::instances()) {
      const bool isNatal = factor->getVisibleInAspectGrid(configuration, TChartType::natal) && factor->isValid(first);
      const bool isTransitColumn =
          isTransit && factor->getVisibleInAspectGrid(configuration, TChartType::transit) && factor->isValid(second);
      if (isNatal) {
        addGridItem(grid.natalItems, *factor, [](TRenderData& data) -> auto& { return data.aspectGrid.natalItems; });
        rowFactors.append(factor);
      }
      if (isTransitColumn) {
        addGridItem(grid.transitItems, *factor,
                    [](TRenderData& data) -> auto& { return data.aspectGrid.transitItems; });
        columnFactors.append(factor);
      }
    }
    QList<const TAspect*> shownAspects;
    for (const TAspect* aspect : aspects()) {
      if (!aspect->getVisibleInAspectGrid(configuration, displayType)) continue;
      addGridItem(grid.aspectItems, *aspect, [](TRenderData& data) -> auto& { return data.aspectGrid.aspectItems; });
      shownAspects.append(aspect);
    }
    TInstanceVisibility visibility(configuration, TInstanceVisibility::View::aspectGrid, displayType);
    for (const TAspectInstance& instance : aspectData.instances) {
      if (!visibility.isVisible(instance)) continue;
      const qsizetype column = rowFactors.indexOf(instance.factor1);
      const qsizetype row = (isTransit ? columnFactors : rowFactors).indexOf(instance.factor2);
      const qsizetype aspectIndex = shownAspects.indexOf(instance.aspect);
      if (column < 0 || row < 0 || aspectIndex < 0) continue;
      grid.instances.append({int(row), int(column), int(aspectIndex)});
    }
    grid.natalTitle = TTranslatable(TChartStrings::natal_chart).trLocale(locale).left(1).toUpper();
    grid.transitTitle = TTranslatable(TChartStrings::transits).trLocale(locale).left(1).toUpper();
    grid.isDark = !theme.isLight();
    return grid;
  }
};

QList<TPlanetRenderData>& natalPlanetsOf(TRenderData& data) { return data.natalPlanets; }
QList<TPlanetRenderData>& transitPlanetsOf(TRenderData& data) { return *data.transitPlanets; }

}  // namespace

TRenderDataCalculator::TRenderDataCalculator(std::shared_ptr<TChartPaintResources> resources,
                                             THoroscopeConfiguration configuration, THoroscopeTheme theme)
    : m_resources(std::move(resources)),
      m_configuration(std::move(configuration)),
      m_theme(std::move(theme)) {}

QFuture<TDynamicImage> TRenderDataCalculator::_getObjectImage(const TSymbolicObject& object) const {
  const std::optional<TSymbolSource> source = object.getSymbolSource(m_theme);
  if (!source) return readyFuture(TDynamicImage());
  QFuture<TPicture> picture = m_resources->getSymbol(*source);
  if (picture.isFinished()) {
    try {
      return readyFuture(TDynamicImage::single(picture.result()));
    } catch (...) {
      return failedFuture<TDynamicImage>(std::current_exception());
    }
  }
  return picture.then([](const TPicture& loaded) { return TDynamicImage::single(loaded); });
}

double TRenderDataCalculator::_getAlignmentOffset(const TChartData& chart) const {
  if (!chart.hasHouses()) return 360;
  switch (chartViewOptions().getChartAlignment(m_configuration)) {
    case TChartAlignment::ac:
      return 360 - TAxisPoint::ascendant().getPosition(chart).value_or(0);
    case TChartAlignment::mc:
      return 360 - (TAxisPoint::midheaven().getPosition(chart).value_or(0) + 90);
    case TChartAlignment::aries:
      break;
  }
  return 360;
}

TChartViewOptionsRenderData TRenderDataCalculator::calculateViewOptionsRenderData(const TChartData& chart) const {
  const TChartViewOptions& options = chartViewOptions();
  TChartViewOptionsRenderData data;
  data.houseNumbersVisible = options.getHouseNumbersVisible(m_theme);
  data.axesVisible = options.getAxesVisible(m_theme);
  data.innerCircleVisible = options.getInnerCircleVisible(m_theme);
  data.retrogradationVisible = options.getRetrogradationVisible(m_theme);
  data.planetPositionsVisible = options.getPlanetPositionsVisible(m_theme);
  data.signCircleColor = options.getSignCircleColor(m_theme);
  data.planetCircleColor = options.getPlanetCircleColor(m_theme);
  data.aspectCircleColor = options.getAspectCircleColor(m_theme);
  data.innerCircleColor = options.getInnerCircleColor(m_theme);
  data.alignmentOffset = _getAlignmentOffset(chart);
  data.surfaceColor = m_resources->surfaceColor(m_theme.isLight());
  data.lineColor = options.getLineColor(m_theme);
  return data;
}

QFuture<TRenderData> TRenderDataCalculator::calculateRenderData(const TChartData& first, const TChartData& second,
                                                                const TAspectData& aspectData,
                                                                const QLocale& locale) const {
  TRenderSymbolImages images(*this, *m_resources, m_theme);
  const TRecordBuilder build{m_configuration, m_theme, images};
  TRenderData data;
  data.viewOptions = calculateViewOptionsRenderData(first);
  data.natalPlanets = build.planets(first, TChartType::natal, natalPlanetsOf);
  if (&first != &second) data.transitPlanets = build.planets(second, TChartType::transit, transitPlanetsOf);
  data.houses = build.houses(first);
  data.signs = build.signs();
  data.axes = build.axes(first);
  data.aspects = calculateAspectRenderData(first, second, aspectData);
  data.aspectGrid = build.grid(first, second, aspectData, locale);
  return std::move(images).finish(std::move(data));
}

QFuture<QList<TPlanetRenderData>> TRenderDataCalculator::calculatePlanetRenderData(const TChartData& chart,
                                                                                   TChartType chartType) const {
  TRenderSymbolImages images(*this, *m_resources, m_theme);
  TRenderData data;
  data.natalPlanets = TRecordBuilder{m_configuration, m_theme, images}.planets(chart, chartType, natalPlanetsOf);
  return renderPartOf(std::move(images).finish(std::move(data)), &TRenderData::natalPlanets);
}

QFuture<QList<THouseRenderData>> TRenderDataCalculator::calculateHouseRenderData(const TChartData& chart) const {
  TRenderSymbolImages images(*this, *m_resources, m_theme);
  TRenderData data;
  data.houses = TRecordBuilder{m_configuration, m_theme, images}.houses(chart);
  return renderPartOf(std::move(images).finish(std::move(data)), &TRenderData::houses);
}

QFuture<QList<TSignRenderData>> TRenderDataCalculator::calculateSignRenderData(const TChartData&) const {
  TRenderSymbolImages images(*this, *m_resources, m_theme);
  TRenderData data;
  data.signs = TRecordBuilder{m_configuration, m_theme, images}.signs();
  return renderPartOf(std::move(images).finish(std::move(data)), &TRenderData::signs);
}

QFuture<QList<TAxisRenderData>> TRenderDataCalculator::calculateAxisRenderData(const TChartData& chart) const {
  TRenderSymbolImages images(*this, *m_resources, m_theme);
  TRenderData data;
  data.axes = TRecordBuilder{m_configuration, m_theme, images}.axes(chart);
  return renderPartOf(std::move(images).finish(std::move(data)), &TRenderData::axes);
}

QList<TAspectRenderData> TRenderDataCalculator::calculateAspectRenderData(const TChartData& first,
                                                                          const TChartData& second,
                                                                          const TAspectData& aspectData) const {
  const TChartType displayType = &first != &second ? TChartType::transit : TChartType::natal;
  TInstanceVisibility visibility(m_configuration, TInstanceVisibility::View::chart, displayType);
  // A chart has about a hundred lines of a dozen aspects: each aspect's colour is read once.
  std::vector<std::optional<QColor>> colors(size_t(aspects().size()));
  QList<TAspectRenderData> records;
  for (const TAspectInstance& instance : aspectData.instances) {
    if (!visibility.isVisible(instance)) continue;
    const auto position1 = instance.factor1->getPosition(first);
    const auto position2 = instance.factor2->getPosition(second);
    if (!position1 || !position2) continue;
    std::optional<QColor>& color = colors[size_t(instance.aspect->index())];
    if (!color) color = instance.aspect->getColor(m_theme);
    records.append({*position1, *position2, *color, instance.strength, instance.aspect == &TMajorAspect::conjunction()});
  }
  return records;
}

QFuture<TAspectGridRenderData> TRenderDataCalculator::calculateAspectGridRenderData(const TChartData& first,
                                                                                    const TChartData& second,
                                                                                    const TAspectData& aspectData,
                                                                                    const QLocale& locale) const {
  TRenderSymbolImages images(*this, *m_resources, m_theme);
  TRenderData data;
  data.aspectGrid = TRecordBuilder{m_configuration, m_theme, images}.grid(first, second, aspectData, locale);
  return renderPartOf(std::move(images).finish(std::move(data)), &TRenderData::aspectGrid);
}
