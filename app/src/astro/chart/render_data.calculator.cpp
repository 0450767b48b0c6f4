#include "astro/chart/render_data.calculator.h"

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

// The symbol images of a list of records. A cached asset is taken at once; anything else waits for
// _getObjectImage, so that after the first chart no future is made per picture.
class TSymbolImages {
 public:
  TSymbolImages(const TRenderDataCalculator& calculator, const TChartPaintResources& resources,
                const THoroscopeTheme& theme)
      : m_calculator(calculator), m_repository(resources), m_theme(theme) {}

  void add(const TSymbolicObject& object) {
    const std::optional<TSymbolSource> source = object.getSymbolSource(m_theme);
    if (!source) {
      m_images.append(TDynamicImage());
      return;
    }
    if (source->type == TSymbolSourceType::asset) {
      if (const TPicture* picture = m_repository.findCached(source->value)) {
        m_images.append(TDynamicImage::single(*picture));
        return;
      }
    }
    m_pending.append({m_images.size(), m_calculator._getObjectImage(object)});
    m_images.append(TDynamicImage());
  }

  // Hands the images, in the order added, to the records made without them (moved: each is a list of its own).
  template <class Record, class Assign>
  QFuture<QList<Record>> fill(QList<Record> records, Assign assign) && {
    const auto complete = [assign](QList<Record> result, QList<TDynamicImage> images) {
      for (qsizetype i = 0; i < images.size(); ++i) assign(result[i], std::move(images[i]));
      return result;
    };
    if (m_pending.isEmpty()) return readyFuture(complete(std::move(records), std::move(m_images)));
    QList<QFuture<TDynamicImage>> pending;
    for (const auto& entry : m_pending) pending.append(entry.second);
    return QtFuture::whenAll(pending.begin(), pending.end())
        .then([complete, records = std::move(records), images = std::move(m_images),
               indices = pendingIndices()](const QList<QFuture<TDynamicImage>>& done) mutable {
          for (qsizetype i = 0; i < done.size(); ++i) images[indices[i]] = done[i].result();  // rethrows a failure
          return complete(std::move(records), std::move(images));
        });
  }

 private:
  QList<qsizetype> pendingIndices() const {
    QList<qsizetype> indices;
    for (const auto& entry : m_pending) indices.append(entry.first);
    return indices;
  }

  const TRenderDataCalculator& m_calculator;
  const TChartPaintResources& m_repository;
  const THoroscopeTheme& m_theme;
  QList<TDynamicImage> m_images;
  QList<std::pair<qsizetype, QFuture<TDynamicImage>>> m_pending;
};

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
    const qsizetype first = m_factors.indexOf(instance.factor1);
    const qsizetype second = m_factors.indexOf(instance.factor2);
    const int aspect = instance.aspect->index();
    return aspectVisibleForFactor(first, aspect, false) && aspectVisibleForFactor(second, aspect, true) &&
           factorVisible(first, false) && factorVisible(second, true) && aspectVisible(aspect);
  }

 private:
  static constexpr qint8 unknown = -1;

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
  std::vector<qint8> m_factorVisible;
  std::vector<qint8> m_aspectVisibleForFactor;
  std::vector<qint8> m_aspectVisible;
};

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

QFuture<QList<TPlanetRenderData>> TRenderDataCalculator::calculatePlanetRenderData(const TChartData& chart,
                                                                                   TChartType chartType) const {
  QList<TPlanetRenderData> records;
  TSymbolImages images(*this, *m_resources, m_theme);
  for (const TLuminary* luminary : TLuminary::instances()) {
    if (!luminary->isValid(chart) || !luminary->getVisibleInChart(m_configuration, chartType)) continue;
    TPlanetRenderData record;
    record.position = *luminary->getPosition(chart);
    record.isRetrograde = &luminary->getMovement(chart) == &TMovement::retrograde();
    record.color = luminary->getColor(m_theme);
    records.append(record);
    images.add(*luminary);
  }
  return std::move(images).fill(std::move(records),
                                [](TPlanetRenderData& record, TDynamicImage&& image) { record.image = std::move(image); });
}

QFuture<QList<THouseRenderData>> TRenderDataCalculator::calculateHouseRenderData(const TChartData& chart) const {
  QList<THouseRenderData> records;
  TSymbolImages images(*this, *m_resources, m_theme);
  if (chart.hasHouses()) {
    for (const THouse* house : THouse::instances()) {
      THouseRenderData record;
      record.cusp = house->getPosition(chart).value_or(0);
      record.nextCusp = house->getNextHouse().getPosition(chart).value_or(0);
      record.size = record.nextCusp - record.cusp;
      if (record.size < 0) record.size += 360;
      record.color = house->getColor(m_theme);
      record.backgroundColor = house->getBackgroundColor(m_theme);
      records.append(record);
      images.add(*house);
    }
  }
  return std::move(images).fill(std::move(records),
                                [](THouseRenderData& record, TDynamicImage&& image) { record.image = std::move(image); });
}

QFuture<QList<TSignRenderData>> TRenderDataCalculator::calculateSignRenderData(const TChartData&) const {
  QList<TSignRenderData> records;
  TSymbolImages images(*this, *m_resources, m_theme);
  for (const TSign* sign : TSign::instances()) {
    const double start = 30.0 * (sign->number() - 1);
    records.append({{start, start + 30}, sign->getColor(m_theme), sign->getBackgroundColor(m_theme), {}});
    images.add(*sign);
  }
  return std::move(images).fill(std::move(records),
                                [](TSignRenderData& record, TDynamicImage&& image) { record.image = std::move(image); });
}

QFuture<QList<TAxisRenderData>> TRenderDataCalculator::calculateAxisRenderData(const TChartData& chart) const {
  QList<TAxisRenderData> records;
  TSymbolImages images(*this, *m_resources, m_theme);
  if (chart.hasHouses()) {
    for (const TAxisPoint* axis : TAxisPoint::instances()) {
      if (!axis->getVisibleInChart(m_configuration, TChartType::natal)) continue;
      TAxisRenderData record;
      record.position = axis->getPosition(chart).value_or(0);
      record.color = axis->getColor(m_theme);
      record.isMain = axis == &TAxisPoint::ascendant() || axis == &TAxisPoint::midheaven();
      record.label = axis->label();
      records.append(record);
      images.add(*axis);
    }
  }
  return std::move(images).fill(std::move(records),
                                [](TAxisRenderData& record, TDynamicImage&& image) { record.image = std::move(image); });
}

QList<TAspectRenderData> TRenderDataCalculator::calculateAspectRenderData(const TChartData& first,
                                                                          const TChartData& second,
                                                                          const TAspectData& aspectData) const {
  const TChartType displayType = &first != &second ? TChartType::transit : TChartType::natal;
  TInstanceVisibility visibility(m_configuration, TInstanceVisibility::View::chart, displayType);
  QList<TAspectRenderData> records;
  for (const TAspectInstance& instance : aspectData.instances) {
    if (!visibility.isVisible(instance)) continue;
    const auto position1 = instance.factor1->getPosition(first);
    const auto position2 = instance.factor2->getPosition(second);
    if (!position1 || !position2) continue;
    records.append({*position1, *position2, instance.aspect->getColor(m_theme), instance.strength,
                    instance.aspect == &TMajorAspect::conjunction()});
  }
  return records;
}

QFuture<TAspectGridRenderData> TRenderDataCalculator::calculateAspectGridRenderData(const TChartData& first,
                                                                                    const TChartData& second,
                                                                                    const TAspectData& aspectData,
                                                                                    const QLocale& locale) const {
  const bool isTransit = &first != &second;
  const TChartType displayType = isTransit ? TChartType::transit : TChartType::natal;

  TAspectGridRenderData grid;
  TSymbolImages natalImages(*this, *m_resources, m_theme);
  TSymbolImages transitImages(*this, *m_resources, m_theme);
  TSymbolImages aspectImages(*this, *m_resources, m_theme);
  QList<const TFactor*> rowFactors;
  QList<const TFactor*> columnFactors;
  for (const TFactor* factor : TFactor::instances()) {
    const bool isNatal = factor->getVisibleInAspectGrid(m_configuration, TChartType::natal) && factor->isValid(first);
    const bool isTransitColumn =
        isTransit && factor->getVisibleInAspectGrid(m_configuration, TChartType::transit) && factor->isValid(second);
    if (isNatal) {
      grid.natalItems.append({{}, factor->getColor(m_theme)});
      natalImages.add(*factor);
      rowFactors.append(factor);
    }
    if (isTransitColumn) {
      grid.transitItems.append({{}, factor->getColor(m_theme)});
      transitImages.add(*factor);
      columnFactors.append(factor);
    }
  }
  QList<const TAspect*> shownAspects;
  for (const TAspect* aspect : aspects()) {
    if (!aspect->getVisibleInAspectGrid(m_configuration, displayType)) continue;
    grid.aspectItems.append({{}, aspect->getColor(m_theme)});
    aspectImages.add(*aspect);
    shownAspects.append(aspect);
  }
  TInstanceVisibility visibility(m_configuration, TInstanceVisibility::View::aspectGrid, displayType);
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
  grid.isDark = !m_theme.isLight();

  const auto assign = [](TAspectGridItemRenderData& item, TDynamicImage&& image) { item.image = std::move(image); };
  QFuture<QList<TAspectGridItemRenderData>> natal = std::move(natalImages).fill(grid.natalItems, assign);
  QFuture<QList<TAspectGridItemRenderData>> transit = std::move(transitImages).fill(grid.transitItems, assign);
  QFuture<QList<TAspectGridItemRenderData>> aspectItems = std::move(aspectImages).fill(grid.aspectItems, assign);
  if (natal.isFinished() && transit.isFinished() && aspectItems.isFinished()) {
    try {
      grid.natalItems = natal.result();
      grid.transitItems = transit.result();
      grid.aspectItems = aspectItems.result();
      return readyFuture(grid);
    } catch (...) {
      return failedFuture<TAspectGridRenderData>(std::current_exception());
    }
  }
  return QtFuture::whenAll(natal, transit, aspectItems).then([grid, natal, transit, aspectItems](auto) mutable {
    grid.natalItems = natal.result();
    grid.transitItems = transit.result();
    grid.aspectItems = aspectItems.result();
    return grid;
  });
}
