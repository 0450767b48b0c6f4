/*
 * Turns one or two charts and their aspects into the records a chart is drawn from. TRecordBuilder
 * takes order and visibility from the configuration snapshot and colors from the theme snapshot,
 * and asks an image source for each symbol. With TRenderSymbolImages, missing pictures are
 * requested and put into the records later, so the result is a future; with TCachedSymbolImages,
 * one missing picture makes the whole result empty. Passing the same chart object twice means a
 * natal chart alone, while two different objects mean a natal chart with transits.
 */
#include "astro/chart/render_data.calculator.h"

#include <QVarLengthArray>
#include <functional>
#include <optional>
#include <tuple>

#include "astro/chart/chart_paint_resources.h"
#include "astro/chart/aspect.h"
#include "astro/chart/aspect_data.h"
#include "astro/chart/chart.strings.h"
#include "astro/chart/chart_data.h"
#include "astro/chart/factor.h"
#include "astro/chart/factor_positions.h"
#include "astro/chart/place.h"
#include "astro/chart/settings_snapshot.h"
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
                      const TThemeSnapshot& look)
      : m_calculator(calculator), m_resources(resources), m_look(look) {}

  // `place` is kept only when the picture must be waited for.
  template <class PlaceOf>
  TDynamicImage take(const TSymbolicObject& object, PlaceOf place) {
    // A theme without a symbol for the object gives an empty image at once, with nothing to wait
    // for.
    const TSymbolSource* source = m_look.symbol(object);
    if (!source) return {};
    if (const TDynamicImage* image = m_resources.findCachedSymbol(*source)) return *image;
    m_pending.append(m_calculator._getObjectImage(object));
    // The place is a function and not a pointer, because the record is not in its list yet and the
    // lists are moved before the picture arrives. It must stay at the same index as its future in
    // m_pending, since finish pairs the two by position.
    m_places.append(Place(std::move(place)));
    return {};
  }

  // Callable only on an rvalue, because it moves the places out and leaves this object spent. Call
  // it after the last take, with records whose lists match the indexes the places captured.
  QFuture<TRenderData> finish(TRenderData records) && {
    if (m_pending.isEmpty()) return readyFuture(std::move(records));
    // The continuation owns the records and the places and refers to neither this object nor the
    // calculator, so both may be gone when the last picture arrives. It is mutable so that the
    // finished records can be moved out instead of copied.
    return QtFuture::whenAll(m_pending.begin(), m_pending.end())
        .then([records = std::move(records), places = std::move(m_places)](
                  const QList<QFuture<TDynamicImage>>& done) mutable {
          for (qsizetype i = 0; i < done.size(); ++i) places[i](records) = done[i].result();  // rethrows a failure
          return std::move(records);
        });
  }

 private:
  // Held by reference: the calculator, resources and snapshot must outlive this object, which
  // lives only within one calculate call.
  const TRenderDataCalculator& m_calculator;
  const TChartPaintResources& m_resources;
  const TThemeSnapshot& m_look;
  QList<QFuture<TDynamicImage>> m_pending;
  QList<Place> m_places;
};

// Only the pictures the cache holds, noting whether one was missing; starts no loading.
class TCachedSymbolImages {
 public:
  TCachedSymbolImages(const TChartPaintResources& resources, const TThemeSnapshot& look)
      : m_resources(resources), m_look(look) {}

  // Has the same signature as TRenderSymbolImages::take so that TRecordBuilder works with either;
  // the place is ignored because no picture arrives later.
  template <class PlaceOf>
  TDynamicImage take(const TSymbolicObject& object, PlaceOf) {
    const TSymbolSource* source = m_look.symbol(object);
    if (!source) return {};
    if (const TDynamicImage* image = m_resources.findCachedSymbol(*source)) return *image;
    // Stays set for the rest of the build. The records are still built to the end, and the caller
    // drops them after asking allCached.
    m_missing = true;
    return {};
  }

  bool allCached() const { return !m_missing; }

 private:
  const TChartPaintResources& m_resources;
  const TThemeSnapshot& m_look;
  bool m_missing = false;
};

// One part of the records, once they are complete.
template <class Part>
QFuture<Part> renderPartOf(QFuture<TRenderData> records, Part TRenderData::*part) {
  // Reading the result of a failed future throws, so the read happens inside guarded. Finished
  // records are handled here directly, without attaching a continuation.
  if (records.isFinished()) return guarded<Part>([&] { return readyFuture(records.result().*part); });
  return records.then([part](const TRenderData& complete) { return complete.*part; });
}

// The visibility tests of aspect instances (TAspectInstance::isVisibleInChart and isVisibleInAspectGrid), read
// from the configuration's snapshot.
class TInstanceVisibility {
 public:
  enum class View { chart, aspectGrid };

  TInstanceVisibility(const TConfigurationSnapshot& settings, View view, TChartType displayType)
      : m_settings(settings), m_view(view), m_displayType(displayType) {}

  // The first factor of an instance is read for the natal chart type, the second and the aspect for the
  // display's.
  bool isVisible(const TAspectInstance& instance) const {
    // All five tests must pass: each factor's setting for this aspect, each factor's own
    // visibility, and the aspect's visibility. In a natal chart the display type is natal too, so
    // both factors are read alike.
    const TFactor& first = *instance.factor1;
    const TFactor& second = *instance.factor2;
    const TAspect& aspect = *instance.aspect;
    if (m_view == View::chart)
      return m_settings.aspectVisibleInChart(first, TChartType::natal, aspect) &&
             m_settings.aspectVisibleInChart(second, m_displayType, aspect) &&
             m_settings.visibleInChart(first, TChartType::natal) &&
             m_settings.visibleInChart(second, m_displayType) && m_settings.visibleInChart(aspect, m_displayType);
    return m_settings.aspectVisibleInAspectGrid(first, TChartType::natal, aspect) &&
           m_settings.aspectVisibleInAspectGrid(second, m_displayType, aspect) &&
           m_settings.visibleInAspectGrid(first, TChartType::natal) &&
           m_settings.visibleInAspectGrid(second, m_displayType) &&
           m_settings.visibleInAspectGrid(aspect, m_displayType);
  }

 private:
  const TConfigurationSnapshot& m_settings;
  View m_view;
  TChartType m_displayType;
};

// The grid's one-letter titles, the first letters of "Natal Chart" and "Transits" in each language.
const std::pair<TTranslatable, TTranslatable>& gridTitles() {
  // Built on the first call and shared by all grids after that. Each title holds a text per
  // locale, so the choice of language is not fixed here.
  static const std::pair<TTranslatable, TTranslatable> titles{
      localizedText([](const QLocale& locale) {
        return TTranslatable(TChartStrings::natal_chart).trLocale(locale).left(1).toUpper();
      }),
      localizedText([](const QLocale& locale) {
        return TTranslatable(TChartStrings::transits).trLocale(locale).left(1).toUpper();
      })};
  return titles;
}

// Builds the records with the symbol images of one chart's calculation. The lists give where each record's
// image lies once the records are complete.
template <class Images>
struct TRecordBuilder {
  // The builder owns nothing and is meant as a short-lived local. Its methods are const, yet take
  // still changes the image source, since that is only referred to.
  const TConfigurationSnapshot& settings;
  const TThemeSnapshot& look;
  Images& images;

  using PlanetList = QList<TPlanetRenderData>& (*)(TRenderData&);
  using GridItems = QList<TAspectGridItemRenderData>& (*)(TRenderData&);

  // The records follow the order of settings.luminaries(), leaving out those the chart lacks or
  // the settings hide. The list argument tells a late picture whether its record lies among the
  // natal or the transit planets.
  QList<TPlanetRenderData> planets(const TChartData& chart, TChartType chartType, PlanetList list) const {
    QList<TPlanetRenderData> records;
    records.reserve(chart.planets.size());
    for (const TLuminary* luminary : settings.luminaries()) {
      const double* longitude = chart.planets.find(luminary);
      if (!longitude || !settings.visibleInChart(*luminary, chartType)) continue;
      TPlanetRenderData record;
      record.position = luminary->positionOf(*longitude);
      const TMovement* const* movement = chart.movements.find(luminary);
      // A chart without the luminary's movement fails as getMovement does.
      const TMovement& motion = movement && *movement ? **movement : luminary->getMovement(chart);
      // Comparing addresses is enough, because each registered object exists once for the whole
      // run.
      record.isRetrograde = &motion == &TMovement::retrograde();
      record.color = look.color(*luminary);
      // The size before the append is the index this record will get. Skipped luminaries do not
      // count: if the second of three is hidden, the third gets index 1.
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
    records.reserve(12);
    const THouseCusps cusps = houseCuspsOf(chart);
    for (const THouse* house : settings.houses()) {
      THouseRenderData record;
      // House 12 is followed by house 1.
      record.cusp = cusps[size_t(house->number() - 1)].value_or(0);
      // The number of a house is the index of the following cusp, so house 12 reads index 0. A
      // missing cusp counts as 0 degrees.
      record.nextCusp = cusps[size_t(house->number() % 12)].value_or(0);
      record.size = record.nextCusp - record.cusp;
      // A house that crosses 0 degrees gives a negative difference: from 350 to 20 it is -330, and
      // adding 360 yields the true size of 30.
      if (record.size < 0) record.size += 360;
      record.color = look.color(*house);
      record.backgroundColor = look.backgroundColor(*house);
      record.image = images.take(*house, [i = records.size()](TRenderData& data) -> TDynamicImage& {
        return data.houses[i].image;
      });
      records.append(std::move(record));
    }
    return records;
  }

  QList<TSignRenderData> signs() const {
    QList<TSignRenderData> records;
    records.reserve(12);
    for (const TSign* sign : settings.signs()) {
      // Signs are fixed spans of 30 degrees and need no chart: number 4 starts at 30 * 3 = 90 and
      // ends at 120.
      const double start = 30.0 * (sign->number() - 1);
      records.append({{start, start + 30},
                      look.color(*sign),
                      look.backgroundColor(*sign),
                      images.take(*sign, [i = records.size()](TRenderData& data) -> TDynamicImage& {
                        return data.signs[i].image;
                      })});
    }
    return records;
  }

  QList<TAxisRenderData> axes(const TChartData& chart) const {
    QList<TAxisRenderData> records;
    if (!chart.hasHouses()) return records;
    records.reserve(4);
    for (const TAxisPoint* axis : settings.axisPoints()) {
      // Axes come from the first chart only, so the natal setting decides even when transits are
      // shown.
      if (!settings.visibleInChart(*axis, TChartType::natal)) continue;
      TAxisRenderData record;
      record.position = axis->getPosition(chart).value_or(0);
      record.color = look.color(*axis);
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
    // The index is read while the argument is being built, before append enlarges the list, so it
    // is the place of the new item.
    items.append({images.take(object, [list, i = items.size()](TRenderData& data) -> TDynamicImage& {
                    return list(data)[i].image;
                  }),
                  look.color(object)});
  }

  TAspectGridRenderData grid(const TChartData& first, const TChartData& second, const TAspectData& aspectData) const {
    // Identity decides, not content: an equal copy of the first chart would be treated as a
    // transit chart.
    const bool isTransit = &first != &second;
    const TChartType displayType = isTransit ? TChartType::transit : TChartType::natal;

    TAspectGridRenderData grid;
    grid.natalItems.reserve(settings.factors().size());
    if (isTransit) grid.transitItems.reserve(settings.factors().size());
    grid.aspectItems.reserve(settings.aspects().size());
    // Each factor's and aspect's place among the grid's items, by object number; -1 where it has none.
    QVarLengthArray<qint16, 256> natalIndex(TObject::objectCount(), -1);
    // Stays empty for a natal chart, where the rows are the natal items themselves and rowIndex
    // below refers to natalIndex.
    QVarLengthArray<qint16, 256> transitIndex(isTransit ? TObject::objectCount() : 0, -1);
    QVarLengthArray<qint16, 256> aspectIndex(TObject::objectCount(), -1);
    for (const TFactor* factor : settings.factors()) {
      // A factor must be both visible in the grid and valid for the chart. The two charts are
      // tested apart, so one factor may get a column, a row, both or neither.
      const bool isNatal = settings.visibleInAspectGrid(*factor, TChartType::natal) && factor->isValid(first);
      const bool isTransitColumn =
          isTransit && settings.visibleInAspectGrid(*factor, TChartType::transit) && factor->isValid(second);
      if (isNatal) {
        // The number has to be taken before addGridItem appends, when the list size still equals
        // the new item's index.
        natalIndex[factor->objectNumber()] = qint16(grid.natalItems.size());
        addGridItem(grid.natalItems, *factor, [](TRenderData& data) -> auto& { return data.aspectGrid.natalItems; });
      }
      if (isTransitColumn) {
        transitIndex[factor->objectNumber()] = qint16(grid.transitItems.size());
        addGridItem(grid.transitItems, *factor,
                    [](TRenderData& data) -> auto& { return data.aspectGrid.transitItems; });
      }
    }
    for (const TAspect* aspect : settings.aspects()) {
      if (!settings.visibleInAspectGrid(*aspect, displayType)) continue;
      aspectIndex[aspect->objectNumber()] = qint16(grid.aspectItems.size());
      addGridItem(grid.aspectItems, *aspect, [](TRenderData& data) -> auto& { return data.aspectGrid.aspectItems; });
    }
    const TInstanceVisibility visibility(settings, TInstanceVisibility::View::aspectGrid, displayType);
    const QVarLengthArray<qint16, 256>& rowIndex = isTransit ? transitIndex : natalIndex;
    grid.instances.reserve(aspectData.instances.size());
    for (const TAspectInstance& instance : aspectData.instances) {
      if (!visibility.isVisible(instance)) continue;
      const int column = natalIndex[instance.factor1->objectNumber()];
      const int row = rowIndex[instance.factor2->objectNumber()];
      const int aspect = aspectIndex[instance.aspect->objectNumber()];
      // An instance can pass the visibility tests and still name a factor without a place, for
      // instance one that is not valid for its chart. With factor1 at natal item 0, factor2 at row
      // item 3 and the aspect at item 1, the cell is {3, 0, 1}; a -1 among them drops it.
      if (column < 0 || row < 0 || aspect < 0) continue;
      grid.instances.append({row, column, aspect});
    }
    std::tie(grid.natalTitle, grid.transitTitle) = gridTitles();
    grid.isDark = !look.isLight();
    return grid;
  }
};

QList<TPlanetRenderData>& natalPlanetsOf(TRenderData& data) { return data.natalPlanets; }
// Requires that transitPlanets already holds a list. buildRenderData assigns it before finish can
// run any place that leads here.
QList<TPlanetRenderData>& transitPlanetsOf(TRenderData& data) { return *data.transitPlanets; }

}  // namespace

// The snapshots are taken from the members, since the parameters have been moved from by then.
// Members are initialized in declaration order, so m_configuration and m_theme must be declared
// before m_settings and m_look.
TRenderDataCalculator::TRenderDataCalculator(std::shared_ptr<TChartPaintResources> resources,
                                             THoroscopeConfiguration configuration, THoroscopeTheme theme)
    : m_resources(std::move(resources)),
      m_configuration(std::move(configuration)),
      m_theme(std::move(theme)),
      m_settings(TConfigurationSnapshot::of(m_configuration)),
      m_look(TThemeSnapshot::of(m_theme)) {}

QFuture<TDynamicImage> TRenderDataCalculator::_getObjectImage(const TSymbolicObject& object) const {
  const std::optional<TSymbolSource> source = object.getSymbolSource(m_theme);
  if (!source) return readyFuture(TDynamicImage());
  QFuture<TPicture> picture = m_resources->getSymbol(*source);
  if (picture.isFinished()) {
    // result() rethrows a failed load. Catching it here turns it into a failed future, so callers
    // see the error the same way whether the load ended before or after this call.
    try {
      return readyFuture(TDynamicImage::single(picture.result()));
    } catch (...) {
      return failedFuture<TDynamicImage>(std::current_exception());
    }
  }
  return picture.then([](const TPicture& loaded) { return TDynamicImage::single(loaded); });
}

// The degrees to add to a longitude so that the chosen point comes to the reference direction. An
// ascendant at 100 gives 260; a midheaven at 10 gives 360 - (10 + 90) = 260 as well. The midheaven
// case can be negative, as 300 gives -30. The value 360 is a full turn and shifts nothing, which
// serves both aries and a chart without houses.
double TRenderDataCalculator::_getAlignmentOffset(const TChartData& chart) const {
  if (!chart.hasHouses()) return 360;
  switch (m_settings->alignment()) {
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
  TChartViewOptionsRenderData data = m_look->viewOptions();
  data.alignmentOffset = _getAlignmentOffset(chart);
  data.surfaceColor = m_resources->surfaceColor(m_look->isLight());
  return data;
}

// One body for both image sources, so cached and awaited records cannot differ in content or
// order. The view options, houses, signs and axes come from the first chart alone.
template <class Images>
TRenderData TRenderDataCalculator::buildRenderData(Images& images, const TChartData& first, const TChartData& second,
                                                   const TAspectData& aspectData) const {
  const TRecordBuilder build{*m_settings, *m_look, images};
  TRenderData data;
  data.viewOptions = calculateViewOptionsRenderData(first);
  data.natalPlanets = build.planets(first, TChartType::natal, natalPlanetsOf);
  // Left unset for a natal chart, which keeps "no transits" apart from a transit chart whose
  // planets are all hidden.
  if (&first != &second) data.transitPlanets = build.planets(second, TChartType::transit, transitPlanetsOf);
  data.houses = build.houses(first);
  data.signs = build.signs();
  data.axes = build.axes(first);
  data.aspects = calculateAspectRenderData(first, second, aspectData);
  data.aspectGrid = build.grid(first, second, aspectData);
  return data;
}

QFuture<TRenderData> TRenderDataCalculator::calculateRenderData(const TChartData& first, const TChartData& second,
                                                                const TAspectData& aspectData) const {
  TRenderSymbolImages images(*this, *m_resources, *m_look);
  TRenderData data = buildRenderData(images, first, second, aspectData);
  // The records are complete apart from the awaited images, so the places can now find them by
  // index.
  return std::move(images).finish(std::move(data));
}

// Answers at once and requests no picture; on an empty result a caller can turn to
// calculateRenderData, which waits for the missing ones.
std::optional<TRenderData> TRenderDataCalculator::cachedRenderData(const TChartData& first, const TChartData& second,
                                                                   const TAspectData& aspectData) const {
  TCachedSymbolImages images(*m_resources, *m_look);
  TRenderData data = buildRenderData(images, first, second, aspectData);
  if (!images.allCached()) return std::nullopt;
  return data;
}

QFuture<QList<TPlanetRenderData>> TRenderDataCalculator::calculatePlanetRenderData(const TChartData& chart,
                                                                                   TChartType chartType) const {
  TRenderSymbolImages images(*this, *m_resources, *m_look);
  TRenderData data;
  // The list goes into natalPlanets even for transits, because the places passed here look for
  // their records there. The chart type affects only visibility.
  data.natalPlanets = TRecordBuilder{*m_settings, *m_look, images}.planets(chart, chartType, natalPlanetsOf);
  return renderPartOf(std::move(images).finish(std::move(data)), &TRenderData::natalPlanets);
}

QFuture<QList<THouseRenderData>> TRenderDataCalculator::calculateHouseRenderData(const TChartData& chart) const {
  TRenderSymbolImages images(*this, *m_resources, *m_look);
  TRenderData data;
  data.houses = TRecordBuilder{*m_settings, *m_look, images}.houses(chart);
  return renderPartOf(std::move(images).finish(std::move(data)), &TRenderData::houses);
}

QFuture<QList<TSignRenderData>> TRenderDataCalculator::calculateSignRenderData(const TChartData&) const {
  TRenderSymbolImages images(*this, *m_resources, *m_look);
  // A full TRenderData is needed to carry one list, since places address their images from the top
  // of the records; renderPartOf takes the list out again at the end.
  TRenderData data;
  data.signs = TRecordBuilder{*m_settings, *m_look, images}.signs();
  return renderPartOf(std::move(images).finish(std::move(data)), &TRenderData::signs);
}

QFuture<QList<TAxisRenderData>> TRenderDataCalculator::calculateAxisRenderData(const TChartData& chart) const {
  TRenderSymbolImages images(*this, *m_resources, *m_look);
  TRenderData data;
  data.axes = TRecordBuilder{*m_settings, *m_look, images}.axes(chart);
  return renderPartOf(std::move(images).finish(std::move(data)), &TRenderData::axes);
}

QList<TAspectRenderData> TRenderDataCalculator::calculateAspectRenderData(const TChartData& first,
                                                                          const TChartData& second,
                                                                          const TAspectData& aspectData) const {
  const TChartType displayType = &first != &second ? TChartType::transit : TChartType::natal;
  const TInstanceVisibility visibility(*m_settings, TInstanceVisibility::View::chart, displayType);
  const TFactorPositions firstPositions(first);
  // Empty for a natal chart, so both factors of an instance are then looked up in the first
  // chart's positions.
  const std::optional<TFactorPositions> secondPositions =
      &first != &second ? std::optional<TFactorPositions>(second) : std::nullopt;
  QList<TAspectRenderData> records;
  records.reserve(aspectData.instances.size());
  for (const TAspectInstance& instance : aspectData.instances) {
    if (!visibility.isVisible(instance)) continue;
    const std::optional<double>& position1 = firstPositions.of(*instance.factor1);
    const std::optional<double>& position2 =
        (secondPositions ? *secondPositions : firstPositions).of(*instance.factor2);
    // A line needs both ends, so an aspect whose factor has no position in its chart is left out,
    // even if the settings show it.
    if (!position1 || !position2) continue;
    records.append({*position1, *position2, m_look->color(*instance.aspect), instance.strength,
                    instance.aspect == &TMajorAspect::conjunction()});
  }
  return records;
}

QFuture<TAspectGridRenderData> TRenderDataCalculator::calculateAspectGridRenderData(const TChartData& first,
                                                                                    const TChartData& second,
                                                                                    const TAspectData& aspectData) const {
  TRenderSymbolImages images(*this, *m_resources, *m_look);
  TRenderData data;
  // The grid must be stored in data.aspectGrid before finish, because its places reach the items
  // through that member.
  data.aspectGrid = TRecordBuilder{*m_settings, *m_look, images}.grid(first, second, aspectData);
  return renderPartOf(std::move(images).finish(std::move(data)), &TRenderData::aspectGrid);
}
