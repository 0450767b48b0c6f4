/*
 * Turns requests to show or change a chart into published chart states. An operation writes its
 * inputs to the shared working values in m_work, and recalculate derives charts, aspects and
 * weights from them synchronously before it takes a number and waits for the draw records. Only a
 * result whose number is still m_generation, with a horoscope still in m_work, goes through
 * loadedStateOf into the published state. Each published state then leads back to
 * followShownHoroscope, which keeps the watch on the stored row in step with the chart.
 */
#include "features/chart/domain/bloc/chart.notifier.h"

#include <stdexcept>

#include "uikit/image/image.repository.h"
#include "core/errors/error.service.h"
#include "features/authentication/authentication.h"
#include "features/horoscopes/horoscopes.h"
#include "astro/chart/aspect_data.calculator.h"
#include "astro/chart/chart_data.calculator.h"
#include "astro/chart/render_data.calculator.h"
#include "core/utils/async.h"
#include "core/utils/logger.h"
#include "core/utils/stop_watch.h"
#include "data/data_providers.h"
#include "astro/timezone/timezone.h"

namespace {

QString chartBoolText(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }

void chartDebug(const QString& line) { logger().domain().d(line); }

}  // namespace

// The authentication notifier may be null, in which case no change of user is followed. The
// constructor ends in build(), so numbering and state start the same way as after a change of
// user.
ChartNotifier::ChartNotifier(std::shared_ptr<TImageRepository> imageRepository,
                             std::shared_ptr<TErrorService> errorService,
                             std::shared_ptr<TNotifier<TAuthenticationState>> authentication,
                             TStoredHoroscopeSource storedHoroscope, QObject* parent)
    : TNotifier(TChartEmptyState{}, parent),
      m_imageRepository(std::move(imageRepository)),
      m_err(std::move(errorService)),
      m_authentication(std::move(authentication)),
      m_storedHoroscope(std::move(storedHoroscope)) {
  // Connected to the notifier's own change signal, so every way of publishing a chart, or of
  // emptying it, updates the row watch without the operations having to call it.
  connect(this, &TNotifierBase::changed, this, &ChartNotifier::followShownHoroscope);
  if (m_authentication) {
    // Guest flag and user id are remembered because the authentication state can change in other
    // respects. Only a difference in one of these two empties the chart.
    m_watchedGuest = m_authentication->state().isGuest;
    m_watchedUserId = m_authentication->state().user.id;
    connect(m_authentication.get(), &TNotifierBase::changed, this, [this] {
      const TAuthenticationState& auth = m_authentication->state();
      if (auth.isGuest == m_watchedGuest && auth.user.id == m_watchedUserId) return;
      m_watchedGuest = auth.isGuest;
      m_watchedUserId = auth.user.id;
      build();
    });
  }
  build();
}

// Defined here and not in the header, where TStoredHoroscopeWatch is only forward declared:
// destroying the unique_ptr to it needs the complete type.
ChartNotifier::~ChartNotifier() = default;

// Works from the published horoscope, not from m_work, so a selection still being calculated does
// not move the watch.
void ChartNotifier::followShownHoroscope() {
  const std::optional<THoroscope> shown = horoscope();
  const QString id = shown ? shown->id() : QString();
  // A time step or a change of theme publishes the same id again. Returning here keeps the running
  // watch, and m_followedRecord stays the stored record instead of becoming the stepped one.
  if (id == m_followedId) return;
  // The new id is set before the old watch goes. That watch lives on until the event loop deletes
  // it, and a late notice from it is recognised by its outdated id in the handler below.
  m_followedId = id;
  m_followedSeenStored = false;
  m_followedRecord = shown;
  // The watch may be the sender of the notice being handled.
  if (m_storedWatch) m_storedWatch.release()->deleteLater();
  // An empty chart or a missing source ends here with no watch at all; the previous one has
  // already been let go.
  if (id.isEmpty() || !m_storedHoroscope) return;
  m_storedWatch = m_storedHoroscope(id);
  connect(m_storedWatch.get(), &TStoredHoroscopeWatch::storedChanged, this,
          [this, id](bool stored, const std::optional<THoroscope>& record) {
            if (id != m_followedId) return;
            // A horoscope never stored (a shared one, an event, the clock) has nothing to follow until it is saved.
            if (stored) {
              // Set before the record is looked at, so a row reported as stored without a readable
              // record still counts as seen and its later deletion closes the chart.
              m_followedSeenStored = true;
              if (record) followStoredHoroscope(*record);
            } else if (m_followedSeenStored) {
              // Deleted: here, on another device, by staff or with its account. The chart closes as after the
              // delete button.
              chartDebug(QStringLiteral("[DOMAIN] the shown horoscope's row is gone: closing the chart"));
              // Publishing the empty state leads back into followShownHoroscope, which lets go of
              // the watch whose signal is being handled right now.
              clear();
            }
          });
}

// Two comparisons decide. Say the stored record is at 10:00 and the time bar moved the chart to
// 11:00: the row coming back at 10:00 equals m_followedRecord and changes nothing. If it comes
// back at 12:00 it differs from both the followed record and the working one, so the chart is
// recalculated for 12:00 and the step to 11:00 is given up.
void ChartNotifier::followStoredHoroscope(const THoroscope& stored) {
  // The record the chart took, brought back unchanged (the sync returning this device's own save): what the
  // chart shows stays, a moment the time bar moved included.
  if (m_followedRecord && *m_followedRecord == stored) return;
  // Remembered even when the next check returns, so the same record arriving again stops at the
  // first comparison.
  m_followedRecord = stored;
  // Shown already: this device's own save handed it in.
  if (!m_work.horoscope || m_work.horoscope->id() != stored.id() || *m_work.horoscope == stored) return;
  // Edited elsewhere: the chart, its texts, its time bar and the forms opened from it show the stored values, so
  // that nothing saved from here puts the old ones back.
  chartDebug(QStringLiteral("[DOMAIN] the shown horoscope's row changed: showing the stored values"));
  // The true passed along makes publishRecalculation emit horoscopeHanded, which moves the time
  // steppers to the stored moment too.
  runUnawaited([&] {
    return publishRecalculation(recalculate({.horoscope = stored, .reCalculate = true}, std::nullopt), true);
  });
}

// Goes further than clear(): the configuration and theme are dropped as well, and the number moves
// on.
void ChartNotifier::build() {
  // A new number drops every recalculation still running.
  ++m_generation;
  // Emptied before the state is published, so a listener that reads the working values during the
  // change finds nothing of the previous chart.
  m_work = {};
  setState(TChartEmptyState{});
}

// ---- getters

std::optional<THoroscope> ChartNotifier::horoscope() const {
  // Read from the published state. While a recalculation waits for its draw records, this still
  // gives the chart on show, whereas shownHoroscope() already gives the new one.
  if (const TChartLoadedState* loaded = loadedChart(state())) return loaded->horoscope;
  return std::nullopt;
}

std::optional<THoroscope> ChartNotifier::transitHoroscope() const {
  if (const TChartLoadedState* loaded = loadedChart(state())) return loaded->transitHoroscope;
  return std::nullopt;
}

// The working values decide which record is wanted, but the record itself comes from the published
// state. It is therefore absent until a state with that horoscope has been published.
std::optional<THoroscope> ChartNotifier::timerHoroscope() const {
  return isTransitChartShown() ? transitHoroscope() : horoscope();
}

// A transit chart takes precedence: while one is shown the time bar moves the transit moment, so
// the answer is false even over a clock horoscope.
bool ChartNotifier::isClockChart() const {
  if (isTransitChartShown()) return false;
  return m_work.horoscope && m_work.horoscope->horoscopeType() == THoroscopeType::clock;
}

bool ChartNotifier::isTimerOpen() const {
  // Once a chart is published its flag decides and the horoscope type no longer matters. Since
  // loadedStateOf asks this method, the flag carries over from one chart to the next until the
  // chart is emptied.
  if (const TChartLoadedState* loaded = loadedChart(state())) return loaded->isTimerOpen;
  // The first chart of a clock or transit horoscope opens the time bar by itself.
  if (!m_work.horoscope) return false;
  const THoroscopeType type = m_work.horoscope->horoscopeType();
  return type == THoroscopeType::clock || type == THoroscopeType::transit;
}

// ---- recalculation

QFuture<std::optional<ChartNotifier::TSetDataResult>> ChartNotifier::recalculate(
    TChartDataInputs inputs, std::optional<TChartData> mainChartData) {
  const std::shared_ptr<TStopWatch> watch = TStopWatch::start(QStringLiteral("_setData"));

  // Everything up to the catch writes straight into m_work, so this copy is the only way back if a
  // calculation throws halfway.
  const TWorkingValues saved = m_work;
  // Kept apart from m_work.transitHoroscope, which may hold a moment from an earlier call. Only
  // one handed in now starts a new transit calculation.
  const bool transitGiven = inputs.transitHoroscope.has_value();
  try {
    if (inputs.horoscope) m_work.horoscope = std::move(inputs.horoscope);
    if (inputs.transitHoroscope) m_work.transitHoroscope = std::move(inputs.transitHoroscope);
    // A chart handed in is used as it is unless reCalculate is set too; the calculation below then
    // replaces it.
    if (mainChartData) m_work.mainChartData = std::move(mainChartData);
    if (inputs.secondaryChartData) m_work.secondaryChartData = std::move(inputs.secondaryChartData);
    if (inputs.horoscopeConfiguration) m_work.configuration = std::move(inputs.horoscopeConfiguration);
    if (inputs.horoscopeTheme) m_work.theme = std::move(inputs.horoscopeTheme);

    if (m_work.horoscope && m_work.configuration && inputs.reCalculate) {
      m_work.mainChartData =
          TChartDataCalculator::calculateChartData(m_work.horoscope->chartInput(), *m_work.configuration);
    }
    // Must come after the main chart, because calculateTransitChartData throws without one and
    // compares the transit chart with it.
    if (m_work.transitHoroscope && m_work.configuration && transitGiven) calculateTransitChartData();
    if (m_work.configuration) {
      // A chart computes only what its configuration shows: one that now shows more gets the rest added.
      const TLuminarySet shown = shownLuminaries(*m_work.configuration);
      if (m_work.mainChartData) TChartDataCalculator::extendChartData(*m_work.mainChartData, *m_work.configuration, shown);
      // The second chart's aspects to itself are made again only when extendChartData reports that
      // it added something; otherwise the existing ones still match.
      if (m_work.secondaryChartData &&
          TChartDataCalculator::extendChartData(*m_work.secondaryChartData, *m_work.configuration, shown)) {
        m_work.transitAspectData = TAspectDataCalculator::calculateAspectData(
            *m_work.configuration, *m_work.secondaryChartData, *m_work.secondaryChartData, TChartType::natal, true);
      }
    }
    // Aspects are made on every pass, after the charts were extended, since either chart or the
    // configuration may have changed. With a second chart the main one is compared with it,
    // otherwise with itself. This replaces what calculateTransitChartData stored; the weights come
    // from the main chart alone.
    if (m_work.mainChartData && m_work.configuration) {
      const TChartData& main = *m_work.mainChartData;
      m_work.aspectData =
          m_work.secondaryChartData
              ? TAspectDataCalculator::calculateAspectData(*m_work.configuration, main, *m_work.secondaryChartData,
                                                           TChartType::transit, false)
              : TAspectDataCalculator::calculateAspectData(*m_work.configuration, main, main, TChartType::natal, true);
      m_work.weightData = TWeightDataCalculator::calculateWeightData(main, *m_work.configuration);
    }
  } catch (...) {
    // The chart shown stays, and so do the values it was made from.
    m_work = saved;
    watch->stop();
    throw;
  }

  // Taken only once the synchronous part has succeeded. A calculation that throws leaves the
  // number as it was, so an earlier recalculation still waiting for its records can be published.
  const qint64 number = ++m_generation;
  const bool secondary = m_work.secondaryChartData.has_value();
  chartDebug(QStringLiteral("[DOMAIN] _setData gen=%1: secondary=%2, aspectToSelf=%3")
                 .arg(number)
                 .arg(chartBoolText(secondary), chartBoolText(!secondary)));

  // The later steps use this copy, because another operation may change m_work before the draw
  // records arrive and the state would then mix two charts.
  TWorkingValues taken = m_work;
  return continueWhileAlive(
      m_err->tryCallAsync([this] { return calculateRenderData(); }), this,
      [this, number, watch, taken = std::move(taken)](
          std::optional<std::optional<TRenderData>> render) mutable -> std::optional<TSetDataResult> {
        watch->printTime();
        watch->stop();
        // Absence has two layers: the inner one is calculateRenderData missing a value it needs,
        // the outer one comes from the error service's call.
        const bool renderNull = !render || !*render;
        // If call 5 is waiting and call 6 begins, m_generation is 6 when the records of 5 arrive,
        // and they are dropped. The order in which the two finish makes no difference.
        if (m_generation != number || renderNull) {
          chartDebug(QStringLiteral("[DOMAIN] _setData gen=%1 DISCARDED (current=%2, renderNull=%3)")
                         .arg(number)
                         .arg(m_generation)
                         .arg(chartBoolText(renderNull)));
          return std::nullopt;
        }
        const TAspectGridRenderData& grid = (*render)->aspectGrid;
        chartDebug(QStringLiteral("[DOMAIN] _setData gen=%1 ACCEPTED: gridIsTransit=%2, natalFactors=%3, "
                                  "transitFactors=%4, instances=%5")
                       .arg(number)
                       .arg(chartBoolText(!grid.transitItems.isEmpty()))
                       .arg(grid.natalItems.size())
                       .arg(grid.transitItems.size())
                       .arg(grid.instances.size()));
        return TSetDataResult{std::move(**render), std::move(taken), number};
      });
}

QFuture<std::optional<TRenderData>> ChartNotifier::calculateRenderData() {
  // All five values are dereferenced below. After clear(), for instance, the horoscope and main
  // chart are gone and the result is an absent record, not an error.
  if (!m_work.configuration || !m_work.horoscope || !m_work.mainChartData || !m_work.theme || !m_work.aspectData) {
    return readyFuture(std::optional<TRenderData>());
  }
  // The calculator reads the charts before its futures return, so the working values may change meanwhile.
  const TRenderDataCalculator calculator(m_imageRepository, *m_work.configuration, *m_work.theme);
  const TChartData& main = *m_work.mainChartData;
  // The very same object for a single chart: the grid is a transit grid exactly when the charts differ.
  const TChartData& second = m_work.secondaryChartData ? *m_work.secondaryChartData : main;

  // Cached records give a future that is already finished, so nothing has to be drawn up again.
  if (std::optional<TRenderData> cached = calculator.cachedRenderData(main, second, *m_work.aspectData))
    return readyFuture(std::move(cached));
  QFuture<TRenderData> records = calculator.calculateRenderData(main, second, *m_work.aspectData);
  // Records that are finished already are taken at once. A failed future throws from takeResult,
  // and guarded turns that back into a failed future, so both paths fail in the same way.
  if (records.isFinished())
    return guarded<std::optional<TRenderData>>([&] { return readyFuture(std::optional(records.takeResult())); });
  return records.then([](TRenderData complete) { return std::optional(std::move(complete)); });
}

// Builds the state from the values captured with the result, not from m_work. The transit
// horoscope, second chart and its aspects may be absent; the six values tested first may not.
std::optional<TChartLoadedState> ChartNotifier::loadedStateOf(const TSetDataResult& result) const {
  const TWorkingValues& v = result.values;
  if (!v.horoscope || !v.configuration || !v.theme || !v.mainChartData || !v.aspectData || !v.weightData) {
    return std::nullopt;
  }
  const TRenderData& render = result.renderData;
  // Three signs of a transit chart should agree: the second chart, the transit side of the grid
  // and the transit planets. A mismatch is only logged, and the state is still built.
  const bool hasSecondary = v.secondaryChartData.has_value();
  const bool gridTransit = !render.aspectGrid.transitItems.isEmpty();
  const bool secondaryPlanets = render.transitPlanets.has_value();
  if (hasSecondary != gridTransit || hasSecondary != secondaryPlanets) {
    chartDebug(QStringLiteral("[DOMAIN] ⚠️ setData INCONSISTENCY: secondaryData=%1, gridTransit=%2, secondaryPlanets=%3")
                   .arg(chartBoolText(hasSecondary), chartBoolText(gridTransit), chartBoolText(secondaryPlanets)));
  }
  // The time bar flag is the exception to the captured values: it is asked for now, so a toggle
  // made while the draw records were pending is kept.
  return TChartLoadedState{.horoscope = *v.horoscope,
                           .transitHoroscope = v.transitHoroscope,
                           .horoscopeConfiguration = *v.configuration,
                           .horoscopeTheme = *v.theme,
                           .mainChartData = *v.mainChartData,
                           .secondaryChartData = v.secondaryChartData,
                           .aspectData = *v.aspectData,
                           .transitAspectData = v.transitAspectData,
                           .weightData = *v.weightData,
                           .isTimerOpen = isTimerOpen(),
                           .natalPlanets = render.natalPlanets,
                           .transitPlanets = render.transitPlanets,
                           .houses = render.houses,
                           .signs = render.signs,
                           .axes = render.axes,
                           .viewOptions = render.viewOptions,
                           .aspects = render.aspects,
                           .aspectGrid = render.aspectGrid};
}

// Common end of the operations other than selectHoroscope. A result that is absent, outdated or
// incomplete ends the future normally without publishing.
QFuture<void> ChartNotifier::publishRecalculation(QFuture<std::optional<TSetDataResult>> recalculation,
                                                  bool horoscopeHandedIn) {
  return continueWhileAlive(recalculation, this, [this, horoscopeHandedIn](std::optional<TSetDataResult> result) {
    // A rebuild since the call began has moved the numbering on; a cleared chart shows nothing until a
    // horoscope is selected again.
    if (!result || result->generation != m_generation || !m_work.horoscope) return;
    std::optional<TChartLoadedState> loaded = loadedStateOf(*result);
    if (!loaded) return;
    // Copied out because the state is moved away in the next step. The signal comes after
    // setState, so a listener that asks for the chart already finds the new one.
    const THoroscope horoscope = loaded->horoscope;
    const std::optional<THoroscope> transit = loaded->transitHoroscope;
    setState(std::move(*loaded));
    if (horoscopeHandedIn) emit horoscopeHanded(horoscope, transit);
  });
}

// ---- operations

QFuture<void> ChartNotifier::selectHoroscope(const THoroscope& horoscope, const THoroscopeConfiguration& configuration,
                                             const THoroscopeTheme& theme, TChartSelectOptions options) {
  // Saved here although recalculate saves too: the second chart may be reset before that call, and
  // its own copy would then no longer contain it.
  const TWorkingValues saved = m_work;
  QFuture<std::optional<TSetDataResult>> recalculation;
  try {
    // Only a natal chart keeps a shown transit chart; the transit moment itself is kept either way.
    if (horoscope.horoscopeType() != THoroscopeType::natal) m_work.secondaryChartData.reset();
    // The caller must bring the main chart or set reCalculate. With neither, the main chart
    // already in m_work stays and would be paired with the new horoscope. A transit chart kept for
    // a natal horoscope is not calculated again, but its aspects to the new main chart are.
    recalculation = recalculate({.horoscope = horoscope,
                                 .horoscopeConfiguration = configuration,
                                 .horoscopeTheme = theme,
                                 .reCalculate = options.reCalculate,
                                 .transitHoroscope = std::move(options.transitHoroscope)},
                                std::move(options.mainChartData));
  } catch (...) {
    m_work = saved;
    // Callers get a synchronous failure through the future, the same way as a later one, and need
    // no catch of their own.
    return failedFuture<void>(std::current_exception());
  }
  return continueWhileAlive(recalculation, this, [this, horoscope, skip = options.skipNavigation,
                                                  shared = options.isShared](std::optional<TSetDataResult> result) {
    if (!result || result->generation != m_generation || !m_work.horoscope) return;
    result->values.horoscope = horoscope;
    std::optional<TChartLoadedState> loaded = loadedStateOf(*result);
    if (!loaded) return;
    if (skip) {
      // Shown without going there: the time steppers follow it all the same, as they do a selection.
      const std::optional<THoroscope> transit = loaded->transitHoroscope;
      setState(std::move(*loaded));
      emit horoscopeHanded(horoscope, transit);
    } else {
      // No horoscopeHanded on this path: the selected state itself tells listeners that another
      // horoscope was chosen.
      TChartSelectedState selected{std::move(*loaded)};
      selected.isShared = shared;
      announceState(std::move(selected));
    }
  });
}

QFuture<void> ChartNotifier::setData(TChartDataInputs inputs) {
  // Read before inputs is moved into recalculate. A change of only the theme or configuration
  // gives false, and the time steppers keep their moment.
  const bool horoscopeHandedIn = inputs.horoscope.has_value();
  // recalculate throws when its synchronous part fails; guarded turns that into a failed future,
  // which publishRecalculation can pass on.
  return publishRecalculation(
      guarded<std::optional<TSetDataResult>>([&] { return recalculate(std::move(inputs), std::nullopt); }),
      horoscopeHandedIn);
}

// The operations change m_work before they call recalculate, whose rollback reaches back only to
// its own start. This copy also undoes those earlier changes. The exception is thrown on so that
// the error service can report it.
QFuture<void> ChartNotifier::runUnawaited(const std::function<QFuture<void>()>& operation) {
  const TWorkingValues saved = m_work;
  return m_err
      ->tryCallAsync([&]() -> QFuture<void> {
        try {
          return operation();
        } catch (...) {
          m_work = saved;
          throw;
        }
      })
      .then([](bool) {});
}

// The new moment is written to the working transit horoscope first, since
// calculateTransitChartData reads it from there. The place is kept in the record but has no
// influence on the chart, which is calculated with the location unknown and without houses.
void ChartNotifier::setTransitHoroscope(const QString& location, bool locationUnknown, const TAstroDateTime& timeStamp,
                                        bool timeUnknown, const QString& timezone, double latitude, double longitude) {
  runUnawaited([&] {
    if (m_work.transitHoroscope) {
      m_work.transitHoroscope = m_work.transitHoroscope->copyWith({.timeUnknown = timeUnknown,
                                                                   .locationUnknown = locationUnknown,
                                                                   .timeStamp = timeStamp,
                                                                   .timezone = timezone,
                                                                   .location = location,
                                                                   .latitude = latitude,
                                                                   .longitude = longitude});
    }
    calculateTransitChartData();
    // The transit chart is fresh: handing it in spares calculating it a second time.
    return publishRecalculation(recalculate({.secondaryChartData = m_work.secondaryChartData}, std::nullopt));
  });
}

// Uses the transit moment kept in m_work when there is one. Going to the natal view and back
// therefore shows the same transit moment again, not the present one.
void ChartNotifier::setTransitView() {
  runUnawaited([&] {
    calculateTransitChartData();
    return publishRecalculation(recalculate({.secondaryChartData = m_work.secondaryChartData}, std::nullopt));
  });
}

void ChartNotifier::setNatalView() {
  runUnawaited([&] {
    // Dropping the second chart is enough to end the transit view, because isTransitChartShown
    // needs both it and the transit horoscope. The empty inputs then reuse the main chart and
    // compare it with itself.
    m_work.secondaryChartData.reset();
    return publishRecalculation(recalculate({}, std::nullopt));
  });
}

// Only the transit side is calculated again; the main chart stays, and its aspects to the new
// transit chart are made anew.
void ChartNotifier::setTransitTime(const TAstroDateTime& timeStamp) {
  runUnawaited([&] {
    if (m_work.transitHoroscope) m_work.transitHoroscope = m_work.transitHoroscope->copyWith({.timeStamp = timeStamp});
    calculateTransitChartData();
    return publishRecalculation(recalculate({.secondaryChartData = m_work.secondaryChartData}, std::nullopt));
  });
}

// Although a horoscope is passed to recalculate, publishRecalculation keeps its default of false:
// this is a time step, and announcing it would send the steppers their own change. With no
// horoscope shown, the draw records are absent and nothing is published.
QFuture<void> ChartNotifier::setHoroscopeTime(const TAstroDateTime& timeStamp) {
  return runUnawaited([&] {
    if (m_work.horoscope) m_work.horoscope = m_work.horoscope->copyWith({.timeStamp = timeStamp});
    return publishRecalculation(recalculate({.horoscope = m_work.horoscope, .reCalculate = true}, std::nullopt));
  });
}

// Changes the published state alone, without a recalculation or a new number. With an empty chart
// there is no flag to turn and nothing happens.
void ChartNotifier::toggleTimer() {
  if (const TChartLoadedState* loaded = loadedChart(state())) setState(loaded->copyWith(!loaded->isTimerOpen));
}

// The number is left alone, so a pending recalculation may still be the newest when its records
// arrive; the missing horoscope in m_work is what stops it then. If another horoscope has been
// selected by that time, the higher number stops it.
void ChartNotifier::clear() {
  m_work.horoscope.reset();
  m_work.transitHoroscope.reset();
  m_work.mainChartData.reset();
  m_work.secondaryChartData.reset();
  m_work.aspectData.reset();
  m_work.transitAspectData.reset();
  m_work.weightData.reset();
  setState(TChartEmptyState{});
}

void ChartNotifier::calculateTransitChartData() {
  // The shown horoscope is needed only when there is no transit horoscope yet, because the new one
  // takes its user id from it.
  if (!m_work.configuration || !m_work.mainChartData || (!m_work.transitHoroscope && !m_work.horoscope)) {
    throw std::logic_error("A transit chart needs a shown chart");
  }
  const THoroscopeConfiguration& configuration = *m_work.configuration;
  // For now, here: the device's wall clock and zone, without place.
  const THoroscope transit = m_work.transitHoroscope ? *m_work.transitHoroscope
                                                     : THoroscope(THoroscopeInit{
                                                           .horoscopeType = THoroscopeType::transit,
                                                           .name = QString(),
                                                           .timeStamp = TAstroDateTime::currentLocal(),
                                                           .timezone = getLocalTimeZone(),
                                                           .location = QString(),
                                                           .latitude = 0,
                                                           .longitude = 0,
                                                           .timeUnknown = false,
                                                           .locationUnknown = true,
                                                           .userId = m_work.horoscope->userId(),
                                                           .lastName = QString(),
                                                           .description = QString(),
                                                           .isPublic = false,
                                                       });
  // The transit chart is read without its place: no houses, and the zone's own offset.
  const TChartInput moment{.dateTime = transit.timeStamp(),
                           .timezone = transit.timezone(),
                           .timeUnknown = transit.timeUnknown(),
                           .locationUnknown = true};
  // Works on local values from here on, in this order because both aspect sets need the finished
  // second chart: first the main chart against it, then the second chart against itself.
  TChartData secondary = TChartDataCalculator::calculateChartData(moment, configuration, {.housesWanted = false});
  TAspectData aspects = TAspectDataCalculator::calculateAspectData(configuration, *m_work.mainChartData, secondary,
                                                                   TChartType::transit, false);
  TAspectData transitAspects =
      TAspectDataCalculator::calculateAspectData(configuration, secondary, secondary, TChartType::natal, true);
  // Stored only once everything is calculated, so a failure leaves the working values as they were.
  m_work.transitHoroscope = transit;
  m_work.secondaryChartData = std::move(secondary);
  m_work.aspectData = std::move(aspects);
  m_work.transitAspectData = std::move(transitAspects);
}

// The source lambda holds its own reference to the horoscope repository, so the repository lives
// as long as the notifier may ask it for a watch. If either service is not registered the source
// stays empty, and followShownHoroscope stops before it creates a watch.
const TProvider<ChartNotifier> chartProvider{"chartProvider", [](TServiceContainer& c) {
                                               // Without the local database's services there are no stored rows to follow.
                                               TStoredHoroscopeSource stored;
                                               if (c.has(powerSyncDataSourceProvider) && c.has(encryptionServiceProvider))
                                                 stored = [horoscopes = c.readShared(horoscopeRepositoryProvider)](
                                                              const QString& id) { return horoscopes->watchStoredHoroscope(id); };
                                               return std::make_shared<ChartNotifier>(
                                                   c.readShared(imageRepositoryProvider),
                                                   c.readShared(errorServiceProvider),
                                                   c.readShared(authenticationProvider),
                                                   std::move(stored));
                                             }};
