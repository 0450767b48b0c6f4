/*
 * Turns calculated chart data into draw records, with colours and visibility taken from the
 * configuration and theme given to the constructor. Records are built at once, each with an image
 * future at the same index of a second list, and withImages joins the two lists. The returned
 * future is already finished when the images are, otherwise it finishes after the last one, and
 * one failed image fails the whole result. View options and aspects need no images and are
 * returned directly. The continuations capture no pointer to the calculator, so it need not
 * outlive them.
 */
#include "features/chart/domain/render_data.calculator.h"

#include "features/app/data/image/image.repository.h"
#include "features/chart/domain/aspect.h"
#include "features/chart/domain/aspect_data.h"
#include "features/chart/domain/chart.strings.h"
#include "features/chart/domain/chart_data.h"
#include "features/chart/domain/chart_view_options.h"
#include "features/chart/domain/factor.h"
#include "features/chart/domain/place.h"
#include "features/chart/domain/state.h"
#include "ui/design/imported/meridova.theme.h"
#include "utils/async.h"

namespace {

// Waits for the images and hands them, in order, to the records made without them.
template <class Record, class Assign>
QFuture<QList<Record>> withImages(QList<Record> records, const QList<QFuture<TDynamicImage>>& images, Assign assign) {
  // Pairs by index alone, so the caller must append exactly one image for each record and in the
  // same order; an image too many would index past the end of the records. The list is taken by
  // value because it is filled in place.
  const auto fill = [assign](QList<Record> result, const QList<QFuture<TDynamicImage>>& done) {
    for (qsizetype i = 0; i < done.size(); ++i) assign(result[i], done[i].result());  // rethrows a failure
    return result;
  };
  // Stays true for an empty list, so a chart without houses gets its empty result at once.
  bool allFinished = true;
  for (const QFuture<TDynamicImage>& image : images) allFinished = allFinished && image.isFinished();
  // The images are cached after the first chart: no continuation machinery then.
  if (allFinished) {
    try {
      // result() does not block on a finished future, but it throws a stored failure. The catch
      // turns that into a failed future, so callers meet failures in the future on both paths.
      return readyFuture(fill(std::move(records), images));
    } catch (...) {
      return failedFuture<QList<Record>>(std::current_exception());
    }
  }
  QList<QFuture<TDynamicImage>> pending = images;
  // whenAll finishes once the images have all finished, failed ones included, so fill never blocks
  // here either. An exception thrown inside the continuation becomes the failure of the returned
  // future.
  return QtFuture::whenAll(pending.begin(), pending.end())
      .then([fill, records = std::move(records)](const QList<QFuture<TDynamicImage>>& done) {
        return fill(records, done);
      });
}

const QColor& surfaceColor(bool isLight) {
  // Static, so the schemes are read once and the returned reference stays valid after the call.
  static const QColor light = MaterialTheme::lightScheme().surface;
  static const QColor dark = MaterialTheme::darkScheme().surface;
  return isLight ? light : dark;
}

}  // namespace

TRenderDataCalculator::TRenderDataCalculator(std::shared_ptr<TImageRepository> imageRepository,
                                             THoroscopeConfiguration configuration, THoroscopeTheme theme)
    : m_imageRepository(std::move(imageRepository)),
      m_configuration(std::move(configuration)),
      m_theme(std::move(theme)) {}

QFuture<TDynamicImage> TRenderDataCalculator::_getObjectImage(const TSymbolicObject& object) const {
  const std::optional<TSymbolSource> source = object.getSymbolSource(m_theme);
  // An object without a symbol still yields an image, an empty one, which keeps the image list as
  // long as the record list.
  if (!source) return readyFuture(TDynamicImage());
  QFuture<TPicture> picture = m_imageRepository->getSymbol(*source);
  // Attaching a continuation could give a future that is not finished yet. Answering directly
  // keeps it finished, which the fast path in withImages depends on.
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
  // Without houses there is no cusp to align to, so the configured alignment is not even asked
  // for.
  if (!chart.hasHouses()) return 360;
  switch (chartViewOptions().getChartAlignment(m_configuration)) {
    case TChartAlignment::ac:
      // A first cusp at 100 gives 260, and 100 + 260 is a full turn, so that cusp lands on 0. A
      // missing cusp counts as 0.
      return 360 - THouse::house1().getPosition(chart).value_or(0);
    case TChartAlignment::mc:
      // Puts the tenth cusp at 270: a cusp at 10 gives 260, and 10 + 260 is 270. A cusp at 300
      // gives -30, so the offset can be negative.
      return 360 - (THouse::house10().getPosition(chart).value_or(0) + 90);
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
  // The one value here that depends on the chart; the others follow from the theme.
  data.alignmentOffset = _getAlignmentOffset(chart);
  data.surfaceColor = surfaceColor(m_theme.isLight());
  data.lineColor = options.getLineColor(m_theme);
  return data;
}

QFuture<QList<TPlanetRenderData>> TRenderDataCalculator::calculatePlanetRenderData(const TChartData& chart,
                                                                                   TChartType chartType) const {
  QList<TPlanetRenderData> records;
  QList<QFuture<TDynamicImage>> images;
  for (const TLuminary* luminary : TLuminary::instances()) {
    // Must come before the position is dereferenced below, which requires a value. Skipping here,
    // ahead of both appends, also keeps records and images in step.
    if (!luminary->isValid(chart) || !luminary->getVisibleInChart(m_configuration, chartType)) continue;
    TPlanetRenderData record;
    record.position = *luminary->getPosition(chart);
    // Compares addresses, so it holds only for the shared retrograde instance itself, not for a
    // copy of it.
    record.isRetrograde = &luminary->getMovement(chart) == &TMovement::retrograde();
    record.color = luminary->getColor(m_theme);
    records.append(record);
    images.append(_getObjectImage(*luminary));
  }
  return withImages(std::move(records), images,
                    [](TPlanetRenderData& record, const TDynamicImage& image) { record.image = image; });
}

QFuture<QList<THouseRenderData>> TRenderDataCalculator::calculateHouseRenderData(const TChartData& chart) const {
  QList<THouseRenderData> records;
  QList<QFuture<TDynamicImage>> images;
  if (chart.hasHouses()) {
    for (const THouse* house : THouse::instances()) {
      THouseRenderData record;
      record.cusp = house->getPosition(chart).value_or(0);
      record.nextCusp = house->getNextHouse().getPosition(chart).value_or(0);
      record.size = record.nextCusp - record.cusp;
      // A house across 0 degrees comes out negative: from 350 to 20 is -330, and adding 360 gives
      // the real size of 30.
      if (record.size < 0) record.size += 360;
      record.color = house->getColor(m_theme);
      record.backgroundColor = house->getBackgroundColor(m_theme);
      records.append(record);
      images.append(_getObjectImage(*house));
    }
  }
  return withImages(std::move(records), images,
                    [](THouseRenderData& record, const TDynamicImage& image) { record.image = image; });
}

QFuture<QList<TSignRenderData>> TRenderDataCalculator::calculateSignRenderData(const TChartData&) const {
  QList<TSignRenderData> records;
  QList<QFuture<TDynamicImage>> images;
  for (const TSign* sign : TSign::instances()) {
    // Sign numbers start at 1: number 1 covers 0 to 30 and number 12 covers 330 to 360. The chart
    // is not needed, as the signs lie at fixed places.
    const double start = 30.0 * (sign->number() - 1);
    records.append({{start, start + 30}, sign->getColor(m_theme), sign->getBackgroundColor(m_theme), {}});
    images.append(_getObjectImage(*sign));
  }
  return withImages(std::move(records), images,
                    [](TSignRenderData& record, const TDynamicImage& image) { record.image = image; });
}

QFuture<QList<TAxisRenderData>> TRenderDataCalculator::calculateAxisRenderData(const TChartData& chart) const {
  QList<TAxisRenderData> records;
  QList<QFuture<TDynamicImage>> images;
  if (chart.hasHouses()) {
    for (const TAxisPoint* axis : TAxisPoint::instances()) {
      // There is no chart type parameter, so the natal visibility setting applies whichever chart
      // is passed.
      if (!axis->getVisibleInChart(m_configuration, TChartType::natal)) continue;
      TAxisRenderData record;
      record.position = axis->getPosition(chart).value_or(0);
      record.color = axis->getColor(m_theme);
      record.isMain = axis == &TAxisPoint::ascendant() || axis == &TAxisPoint::midheaven();
      record.label = axis->label();
      records.append(record);
      images.append(_getObjectImage(*axis));
    }
  }
  return withImages(std::move(records), images,
                    [](TAxisRenderData& record, const TDynamicImage& image) { record.image = image; });
}

QList<TAspectRenderData> TRenderDataCalculator::calculateAspectRenderData(const TChartData& first,
                                                                          const TChartData& second,
                                                                          const TAspectData& aspectData) const {
  // The objects' identity decides, not their content. For a natal chart the caller must pass the
  // same object twice, since an equal copy would be treated as a transit chart.
  const TChartType displayType = &first != &second ? TChartType::transit : TChartType::natal;
  QList<TAspectRenderData> records;
  for (const TAspectInstance& instance : aspectData.instances) {
    if (!instance.isVisibleInChart(m_configuration, displayType)) continue;
    // The order of the charts matters: factor1 is read from the first chart and factor2 from the
    // second.
    const auto position1 = instance.factor1->getPosition(first);
    const auto position2 = instance.factor2->getPosition(second);
    // An aspect needs both ends to be drawn, so it is dropped when either chart lacks the
    // position.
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
  // As for the aspect lines, passing one object twice means natal, and transitItems then stays
  // empty.
  const bool isTransit = &first != &second;
  const TChartType displayType = isTransit ? TChartType::transit : TChartType::natal;

  TAspectGridRenderData grid;
  QList<QFuture<TDynamicImage>> natalImages;
  QList<QFuture<TDynamicImage>> transitImages;
  QList<QFuture<TDynamicImage>> aspectImages;
  // These two lists grow together with natalItems and transitItems, so an index found in them is
  // valid for the items as well.
  QList<const TFactor*> rowFactors;
  QList<const TFactor*> columnFactors;
  for (const TFactor* factor : TFactor::instances()) {
    // A factor is tested for each side on its own and can land in both lists, in one or in
    // neither.
    const bool isNatal = factor->getVisibleInAspectGrid(m_configuration, TChartType::natal) && factor->isValid(first);
    const bool isTransitColumn =
        isTransit && factor->getVisibleInAspectGrid(m_configuration, TChartType::transit) && factor->isValid(second);
    if (isNatal) {
      grid.natalItems.append({{}, factor->getColor(m_theme)});
      natalImages.append(_getObjectImage(*factor));
      rowFactors.append(factor);
    }
    if (isTransitColumn) {
      grid.transitItems.append({{}, factor->getColor(m_theme)});
      transitImages.append(_getObjectImage(*factor));
      columnFactors.append(factor);
    }
  }
  QList<const TAspect*> shownAspects;
  for (const TAspect* aspect : aspects()) {
    if (!aspect->getVisibleInAspectGrid(m_configuration, displayType)) continue;
    grid.aspectItems.append({{}, aspect->getColor(m_theme)});
    aspectImages.append(_getObjectImage(*aspect));
    shownAspects.append(aspect);
  }
  for (const TAspectInstance& instance : aspectData.instances) {
    if (!instance.isVisibleInAspectGrid(m_configuration, displayType)) continue;
    // The first chart's factors give the column and the second chart's the row; in a natal grid
    // both come from the same list. If that list starts with A and B, an aspect from A to B gets
    // column 0 and row 1.
    const qsizetype column = rowFactors.indexOf(instance.factor1);
    const qsizetype row = (isTransit ? columnFactors : rowFactors).indexOf(instance.factor2);
    const qsizetype aspectIndex = shownAspects.indexOf(instance.aspect);
    // indexOf returns -1 for a factor or aspect that was filtered out above; such an instance has
    // no cell or symbol to refer to.
    if (column < 0 || row < 0 || aspectIndex < 0) continue;
    grid.instances.append({int(row), int(column), int(aspectIndex)});
  }
  grid.natalTitle = TTranslatable(TChartStrings::natal_chart).trLocale(locale).left(1).toUpper();
  grid.transitTitle = TTranslatable(TChartStrings::transits).trLocale(locale).left(1).toUpper();
  grid.isDark = !m_theme.isLight();

  // One wait for all three item lists, which are split again afterwards.
  const qsizetype natalCount = grid.natalItems.size();
  // Both counts are taken before the lists are joined, as they mark the cuts. With 10 natal and 11
  // transit items, the parts start at 0, 10 and 21.
  const qsizetype transitCount = grid.transitItems.size();
  const QList<TAspectGridItemRenderData> items = grid.natalItems + grid.transitItems + grid.aspectItems;
  // The images must be joined in the same order as the items, or symbols would end up on the wrong
  // entries.
  return withImages(items, natalImages + transitImages + aspectImages,
                    [](TAspectGridItemRenderData& item, const TDynamicImage& image) { item.image = image; })
      .then([grid, natalCount, transitCount](const QList<TAspectGridItemRenderData>& withImages) {
        // The captured grid is const inside the lambda, so the filled lists go into a copy. If an
        // image failed, this step is skipped and the failure passes on to the caller.
        TAspectGridRenderData result = grid;
        result.natalItems = withImages.mid(0, natalCount);
        result.transitItems = withImages.mid(natalCount, transitCount);
        result.aspectItems = withImages.mid(natalCount + transitCount);
        return result;
      });
}
