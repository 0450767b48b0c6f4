#include "features/horoscopes/domain/bloc/horoscope.notifier.h"

#include <QElapsedTimer>
#include <QPromise>
#include <QSet>
#include <QThread>
#include <QThreadPool>
#include <QtConcurrent>
#include <algorithm>
#include <limits>
#include <numeric>
#include <utility>
#include <vector>

#include "data/powersync/powersync.data_source.h"
#include "core/errors/error.service.h"
#include "features/authentication/authentication.h"
#include "astro/chart/aspect_data.calculator.h"
#include "astro/chart/chart_data.calculator.h"
#include "astro/chart/factor.h"
#include "astro/chart/place.h"
#include "features/horoscopes/data/horoscope.repository.h"
#include "features/horoscopes/ui/horoscopes_view.strings.h"
#include "data/security/data/user_encryption_key.repository.h"
#include "features/settings/settings.h"
#include "data/data_providers.h"
#include "core/utils/async.h"
#include "core/utils/error_text.h"
#include "core/utils/logger.h"
#include "astro/timezone/timezone.h"

namespace {
// The sort key of a moment whose zone cannot be read; no real moment has it.
constexpr qint64 kUnreadableMoment = std::numeric_limits<qint64>::min();

// Filter and sort failures fall back silently.
TTryCallOptions horoscopeListQuietly() {
  TTryCallOptions options;
  options.showError = false;
  return options;
}


// One horoscope's result of a background pass: its chart, or why there is none.
struct THoroscopePassResult {
  std::optional<THoroscopeChart> chart;
  std::exception_ptr failure;
};

// A run of a pass's charts neighbouring in time, calculated in order by one worker: the ephemeris keeps the
// parts of its files that the last chart read, which the next one needs again. The UI thread moves the charts
// out once the pass has finished.
struct THoroscopePassPart {
  qsizetype begin = 0;
  qsizetype end = 0;
  std::shared_ptr<std::vector<THoroscopePassResult>> results;
};

// Parts several per worker, so that a worker whose part costs more (asteroids, unknown times) is not the one
// everything waits for; large enough that a jump in time is rare.
QList<THoroscopePassPart> horoscopePassParts(qsizetype count, int workers) {
  constexpr qsizetype kPartsPerWorker = 8;
  constexpr qsizetype kSmallestPart = 16;
  const qsizetype parts = std::clamp((count + kSmallestPart - 1) / kSmallestPart, qsizetype(1), kPartsPerWorker * workers);
  QList<THoroscopePassPart> result;
  result.reserve(parts);
  for (qsizetype k = 0; k < parts; ++k) result << THoroscopePassPart{count * k / parts, count * (k + 1) / parts, nullptr};
  return result;
}

// The list shows and sorts by the Sun's sign and the Ascendant's (the houses are always calculated); a chart
// that is opened adds the bodies its configuration shows. Whole charts for every listed horoscope would cost
// memory in proportion to the list.
TLuminarySet horoscopeListBodies(const TLuminarySet& filterBodies) {
  TLuminarySet bodies = filterBodies;
  bodies.insert(&TPlanet::sun());
  return bodies;
}
}  // namespace

// The list's charts are calculated here, one thread per core; each thread keeps its own ephemeris state.
QThreadPool& horoscopeChartPool() {
  static QThreadPool pool;
  static const bool sized = [] {
    pool.setMaxThreadCount(std::max(1, QThread::idealThreadCount()));
    // Statics the workers read may have been made after this pool and go before it: a pass still running
    // when the application ends is finished while the application still exists.
    qAddPostRoutine([] { horoscopeChartPool().waitForDone(); });
    return true;
  }();
  Q_UNUSED(sized);
  return pool;
}

HoroscopeNotifier::HoroscopeNotifier(std::shared_ptr<THoroscopeRepository> repository,
                                     std::shared_ptr<TErrorService> errorService,
                                     std::shared_ptr<TNotifier<THoroscopeConfigurationState>> configuration,
                                     std::shared_ptr<TNotifier<THoroscopeThemeState>> theme,
                                     std::shared_ptr<TNotifier<TAuthenticationState>> authentication,
                                     THoroscopeListPrerequisites prerequisites, QObject* parent)
    : TNotifier(THoroscopeState::loading(), parent),
      m_repository(std::move(repository)),
      m_err(std::move(errorService)),
      m_configuration(std::move(configuration)),
      m_theme(std::move(theme)),
      m_authentication(std::move(authentication)),
      m_prerequisites(std::move(prerequisites)) {
  connect(m_configuration.get(), &TNotifierBase::changed, this, [this] { tryInitOrRecalculate(); });
  // Once the list runs, theme changes cause no work.
  connect(m_theme.get(), &TNotifierBase::changed, this, [this] {
    if (!m_isInitialized) tryInitOrRecalculate();
  });
  connect(m_authentication.get(), &TNotifierBase::changed, this, [this] {
    if (m_authentication->state().user.id == m_userId) return;
    dispose();
    build();
  });
  build();
}

HoroscopeNotifier::~HoroscopeNotifier() { dispose(); }

// ---- start

void HoroscopeNotifier::build() {
  m_userId = m_authentication->state().user.id;
  m_calculationConfiguration.reset();
  m_dataCache.clear();
  m_allHoroscopes.clear();
  forgetSortKeys();
  m_activeSortCriteria = THoroscopeSortCriteria::name;
  m_activeSortDirection = THoroscopeSortDirection::ascending;
  m_searchActive = false;
  m_searchText.clear();
  m_filters = {};
  m_filterBodies = {};
  m_filteredHoroscopes.clear();
  m_isInitialized = false;
  // A pass of the earlier build drops its results.
  m_passRunning = false;
  m_passPending = false;
  setState(THoroscopeState::loading());
  tryInitOrRecalculate();
}

void HoroscopeNotifier::dispose() {
  ++m_build;
  m_horoscopeSubscription.reset();
}

void HoroscopeNotifier::setCalculationConfiguration(const THoroscopeConfiguration& configuration) {
  // Chart data of another configuration would give the filters and the sign sorts wrong answers.
  if (!m_calculationConfiguration || !(m_calculationConfiguration->data() == configuration.data())) {
    // Freeing a whole list's charts takes milliseconds: a worker does it while the next pass starts. The entries
    // are plain values that nothing else holds.
    if (m_dataCache.size() > 0) {
      auto stale = std::make_shared<THoroscopeDataCache>(std::exchange(m_dataCache, THoroscopeDataCache()));
      horoscopeChartPool().start([stale = std::move(stale)]() mutable { stale.reset(); });
    }
    forgetSignKeys();
  }
  m_calculationConfiguration = configuration;
}

void HoroscopeNotifier::tryInitOrRecalculate() {
  const THoroscopeConfigurationState& configurationState = m_configuration->state();
  if (!configurationState.isLoaded()) return;
  const THoroscopeConfiguration& configuration = configurationState.currentConfiguration;
  if (!m_isInitialized) {
    if (!m_theme->state().isLoaded()) return;
    m_isInitialized = true;
    setCalculationConfiguration(configuration);
    initializeStream();
    return;
  }
  const bool sameSettings = m_calculationConfiguration && m_calculationConfiguration->data() == configuration.data();
  setCalculationConfiguration(configuration);
  if (sameSettings) return;
  // A pass under way starts again with the new configuration when it ends.
  if (m_passRunning) {
    m_passPending = true;
    return;
  }
  if (state().isLoading()) return;
  // The whole list, not only the shown part: the filters read every horoscope's chart data.
  requestPass();
}

void HoroscopeNotifier::initializeStream() {
  const int build = m_build;
  QFuture<void> ready = m_prerequisites ? guarded<void>(m_prerequisites) : readyFuture();
  continueWhileAlive(ready, this, [this, build](QFuture<void> done) {
    if (const std::exception_ptr error = errorOf(done))
      logger().scheduler().w(QStringLiteral("Horoscope prereqs: ") + errorText(error));
    if (build == m_build) listenToHoroscopes();
  });
}

void HoroscopeNotifier::listenToHoroscopes() {
  logger().domain().d(QStringLiteral("Subscribing to the horoscope list"));
  m_horoscopeSubscription = m_repository->listenToHoroscopes();
  connect(m_horoscopeSubscription.get(), &THoroscopesWatch::horoscopesChanged, this, &HoroscopeNotifier::processList);
  connect(m_horoscopeSubscription.get(), &THoroscopesWatch::failed, this, [this](const QString& error) {
    m_isInitialized = false;
    logger().domain().w(QStringLiteral("Horoscope stream error: ") + error +
                        QStringLiteral(". Will restart on next settings update."));
  });
}

// ---- one list

void HoroscopeNotifier::processList(const QList<THoroscope>& list) {
  QElapsedTimer timer;
  timer.start();
  m_allHoroscopes = list;
  m_dataCache.removeInvalidHoroscopeData(list);
  forgetSortKeys();
  if (m_calculationConfiguration) {
    requestPass();
    return;
  }
  publishList();
  logger().domain().d(QStringLiteral("Processing took %1ms for %2 horoscopes").arg(timer.elapsed()).arg(list.size()));
}

TLuminarySet HoroscopeNotifier::listBodies() const {
  return m_calculationConfiguration ? horoscopeListBodies(m_filterBodies) : TLuminarySet();
}

void HoroscopeNotifier::requestPass() {
  m_passPending = true;
  if (!m_passRunning) runPass();
}

void HoroscopeNotifier::runPass() {
  m_passPending = false;
  if (!m_calculationConfiguration) return;
  // The list's horoscopes without an entry, one per key, in the order of their moments: neighbouring charts
  // then read the same parts of the ephemeris files, which each worker keeps from its last chart.
  std::vector<qsizetype> missing;
  {
    QSet<QString> keys;
    keys.reserve(m_allHoroscopes.size());
    for (qsizetype i = 0; i < m_allHoroscopes.size(); ++i) {
      const QString& key = m_allHoroscopes[i].chartDataCacheKey();
      if (m_dataCache.hasKey(key)) continue;
      const qsizetype before = keys.size();
      keys.insert(key);
      if (keys.size() > before) missing.push_back(i);
    }
  }
  if (missing.empty()) {
    finishPass(nullptr);
    return;
  }
  m_passRunning = true;
  publishWhileFilling();
  auto timer = std::make_shared<QElapsedTimer>();
  timer->start();
  const THoroscopeConfiguration configuration = *m_calculationConfiguration;
  const TLuminarySet bodies = listBodies();
  const int build = m_build;
  const qsizetype total = m_allHoroscopes.size();
  std::stable_sort(missing.begin(), missing.end(), [this](qsizetype a, qsizetype b) {
    return m_allHoroscopes[a].timeStamp() < m_allHoroscopes[b].timeStamp();
  });
  // The workers get what a chart is calculated from, not whole horoscopes; the results go under the keys
  // (`listOrder` tells which failure comes first in the list).
  std::vector<TChartInput> inTime;
  inTime.reserve(missing.size());
  auto keys = std::make_shared<QStringList>();
  keys->reserve(qsizetype(missing.size()));
  for (qsizetype i : missing) {
    const THoroscope& horoscope = m_allHoroscopes[i];
    inTime.push_back(horoscope.chartInput());
    *keys << horoscope.chartDataCacheKey();
  }
  const auto inputs = std::make_shared<const std::vector<TChartInput>>(std::move(inTime));
  auto listOrder = std::make_shared<std::vector<qsizetype>>(std::move(missing));
  const QList<THoroscopePassPart> parts = horoscopePassParts(qsizetype(inputs->size()), horoscopeChartPool().maxThreadCount());
  // The workers get copies and touch nothing of the holder; their results are taken on this thread, and the
  // pass's future is finished here too, where its continuation is attached.
  // Taken only while this holder lives: a pass may outlive it (a user change, the end of the run).
  continueWhileAlive(finishedOnUiThread(QtConcurrent::mapped(&horoscopeChartPool(), parts,
                       [configuration, bodies, inputs](THoroscopePassPart part) {
                         part.results = std::make_shared<std::vector<THoroscopePassResult>>(size_t(part.end - part.begin));
                         for (qsizetype i = part.begin; i < part.end; ++i) {
                           THoroscopePassResult& result = (*part.results)[size_t(i - part.begin)];
                           try {
                             result.chart = THoroscopeDataCache::calculate((*inputs)[size_t(i)], configuration, bodies);
                           } catch (...) {
                             result.failure = std::current_exception();
                           }
                         }
                         logger().domain().d(QStringLiteral("Calculated chart data for %1 horoscopes").arg(part.end - part.begin));
                         return part;
                       })),
      this, [this, build, keys, listOrder, configuration, bodies, timer, total](QFuture<THoroscopePassPart> done) {
        if (build != m_build) return;
        m_passRunning = false;
        std::exception_ptr firstFailure;
        if (m_calculationConfiguration && m_calculationConfiguration->data() == configuration.data()) {
          // Filters set meanwhile may read more.
          const TLuminarySet wanted = listBodies();
          const bool extend = !bodies.containsAll(wanted);
          qsizetype firstFailed = -1;
          m_dataCache.reserve(m_dataCache.size() + keys->size());
          for (const THoroscopePassPart& part : done.results()) {
            for (qsizetype k = part.begin; k < part.end && k < keys->size(); ++k) {
              THoroscopePassResult& result = (*part.results)[size_t(k - part.begin)];
              if (!result.chart) {
                // One horoscope that cannot be calculated leaves the others their chart data; the first
                // failure in list order is reported.
                if (firstFailed < 0 || (*listOrder)[size_t(k)] < firstFailed) {
                  firstFailed = (*listOrder)[size_t(k)];
                  firstFailure = result.failure;
                }
                continue;
              }
              const QString& key = (*keys)[k];
              // A chart calculated meanwhile on this thread is the same; it stays.
              if (m_dataCache.hasKey(key)) continue;
              m_dataCache.addChart(key, std::move(*result.chart));
              if (extend) m_dataCache.extendChart(key, configuration, wanted);
            }
          }
          forgetSignKeys();
        } else {
          m_passPending = true;
        }
        logger().domain().d(
            QStringLiteral("Chart data calculation took %1ms for %2 horoscopes").arg(timer->elapsed()).arg(total));
        if (m_passPending) {
          // A newer list may have dropped some of these. Whatever this pass could not take is calculated again
          // by the next one, which reports its failures.
          m_dataCache.removeInvalidHoroscopeData(m_allHoroscopes);
          runPass();
          return;
        }
        finishPass(firstFailure);
      });
}

void HoroscopeNotifier::publishWhileFilling() {
  // Only a first list, which has nothing to show yet; a list already shown stays until its charts are new. A
  // sign sort waits for the charts (it would calculate them here), and so do filters.
  const bool signSort = m_activeSortCriteria == THoroscopeSortCriteria::sunSign ||
                        m_activeSortCriteria == THoroscopeSortCriteria::ascendantSign;
  if (!state().isLoading() || signSort || m_filters) return;
  m_filteredHoroscopes = m_allHoroscopes;
  setState(state().copyWith(shownFrom(m_filteredHoroscopes)));
}

void HoroscopeNotifier::finishPass(std::exception_ptr firstFailure) {
  if (firstFailure) m_err->tryCall([&firstFailure] { std::rethrow_exception(firstFailure); });
  publishList();
}

void HoroscopeNotifier::publishList() {
  m_filteredHoroscopes =
      m_err->tryCall([this] { return applyFilters(); }, horoscopeListQuietly()).value_or(m_allHoroscopes);
  const QList<THoroscope> shown = shownFrom(m_filteredHoroscopes);
  setState(THoroscopeState::withKind(state().copyWith(shown), m_calculationConfiguration
                                                                  ? THoroscopeStateKind::calculated
                                                                  : THoroscopeStateKind::loaded));
}

void HoroscopeNotifier::calculateChartData(const THoroscope& horoscope, const THoroscopeConfiguration& configuration) {
  THoroscopeChart chart =
      THoroscopeDataCache::calculate(horoscope, configuration, horoscopeListBodies(m_filterBodies));
  m_dataCache.addHoroscopeData(horoscope, std::move(chart.chartData), std::move(chart.aspectData));
  forgetSignKeys();
}

std::optional<TChartData> HoroscopeNotifier::getChartData(const THoroscope& horoscope,
                                                          const THoroscopeConfiguration& configuration) {
  if (!m_dataCache.hasHoroscopeData(horoscope)) {
    try {
      calculateChartData(horoscope, configuration);
    } catch (...) {
      logger().domain().e(QStringLiteral("Error calculating chart data of horoscope ") + horoscope.id() +
                          QStringLiteral(": ") + errorText(std::current_exception()));
    }
  }
  return m_dataCache.getChartData(horoscope);
}

QList<THoroscope> HoroscopeNotifier::applyFilters() const {
  if (!m_calculationConfiguration || !m_filters) return m_allHoroscopes;
  QList<THoroscope> passed = m_filters(*m_calculationConfiguration, m_dataCache, m_allHoroscopes);
  // A horoscope that could not be calculated is never hidden by a filter.
  for (const THoroscope& horoscope : m_allHoroscopes) {
    if (!m_dataCache.hasHoroscopeData(horoscope)) passed << horoscope;
  }
  return passed;
}

// ---- search and sort

QList<THoroscope> HoroscopeNotifier::shownFrom(const QList<THoroscope>& filtered) {
  return m_err->tryCall([&] { return searchAndSortHoroscopes(filtered); }, horoscopeListQuietly()).value_or(filtered);
}

QList<THoroscope> HoroscopeNotifier::searchAndSortHoroscopes(const QList<THoroscope>& list) {
  const QString query = m_searchText.toLower();
  if (query.isEmpty()) return sortHoroscopes(list);
  QList<THoroscope> found;
  for (const THoroscope& horoscope : list) {
    if (horoscope.name().toLower().contains(query) || horoscope.lastName().value_or(QString()).toLower().contains(query))
      found << horoscope;
  }
  return sortHoroscopes(found);
}

const TChartData* HoroscopeNotifier::sortChart(const THoroscope& horoscope) {
  // Sorts read two signs of every horoscope: one look-up each, in place, calculated when missing.
  const TChartData* chart = m_dataCache.findChartData(horoscope);
  if (!chart && m_calculationConfiguration) {
    getChartData(horoscope, *m_calculationConfiguration);
    chart = m_dataCache.findChartData(horoscope);
  }
  return chart;
}

int HoroscopeNotifier::signNumber(const TChartData* chart, bool ascendant) {
  if (!chart) return -1;
  const TFactor& factor = ascendant ? static_cast<const TFactor&>(TAxisPoint::ascendant()) : TPlanet::sun();
  const TSign* sign = factor.getSign(*chart);
  return sign ? sign->number() : -1;
}

qint64 HoroscopeNotifier::sortKeyOf(const THoroscope& h, THoroscopeSortCriteria criteria) {
  switch (criteria) {
    case THoroscopeSortCriteria::name:
    case THoroscopeSortCriteria::lastName: break;  // ranks: see sortKeysFor
    case THoroscopeSortCriteria::timestamp:
      // Universal time of the reading in its zone (an empty zone reads as universal time); the later moment
      // first when ascending. A zone that cannot be read marks the key; a sort that meets it fails.
      try {
        return -wallClockToUtc(h.timeStamp(), h.timezone(), horoscopeLongitude(h)).microsecondsSinceEpoch();
      } catch (...) {
        return kUnreadableMoment;
      }
    case THoroscopeSortCriteria::sunSign:
    case THoroscopeSortCriteria::ascendantSign: {
      const bool ascendantFirst = criteria == THoroscopeSortCriteria::ascendantSign;
      const TChartData* chart = sortChart(h);
      return (signNumber(chart, ascendantFirst) + 1) * 16 + signNumber(chart, !ascendantFirst) + 1;
    }
  }
  return 0;
}

std::vector<qint64> HoroscopeNotifier::sortKeysFor(const QList<THoroscope>& list, THoroscopeSortCriteria criteria) {
  std::vector<qint64> keys(size_t(list.size()));
  if (criteria != THoroscopeSortCriteria::name && criteria != THoroscopeSortCriteria::lastName) {
    for (qsizetype i = 0; i < list.size(); ++i) keys[size_t(i)] = sortKeyOf(list[i], criteria);
    return keys;
  }
  // Lower-cased names compared code unit by code unit, once: each gets its rank, equal names the same.
  const bool byName = criteria == THoroscopeSortCriteria::name;
  QStringList lowered;
  lowered.reserve(list.size());
  for (const THoroscope& h : list) lowered << (byName ? h.name() : h.lastName().value_or(QString())).toLower();
  std::vector<qsizetype> order(size_t(list.size()));
  std::iota(order.begin(), order.end(), 0);
  std::sort(order.begin(), order.end(), [&lowered](qsizetype a, qsizetype b) { return lowered[a] < lowered[b]; });
  qint64 rank = 0;
  for (size_t i = 0; i < order.size(); ++i) {
    if (i > 0 && lowered[order[i]] != lowered[order[i - 1]]) ++rank;
    keys[size_t(order[i])] = rank;
  }
  return keys;
}

void HoroscopeNotifier::forgetSortKeys() {
  m_sortKeysReady.fill(false);
  m_listIndexOf.clear();
  m_listIndexOf.reserve(m_allHoroscopes.size());
  for (qsizetype i = 0; i < m_allHoroscopes.size(); ++i) m_listIndexOf.insert(m_allHoroscopes[i].identity(), i);
}

std::vector<qint64> HoroscopeNotifier::sortKeysOf(const QList<THoroscope>& list) {
  const int c = int(m_activeSortCriteria);
  std::vector<qint64> keys;
  keys.reserve(size_t(list.size()));
  bool listed = true;
  for (const THoroscope& h : list) {
    const qsizetype index = m_listIndexOf.value(h.identity(), -1);
    if (index < 0) {
      listed = false;
      break;
    }
    if (!m_sortKeysReady[c]) {
      m_sortKeys[c] = sortKeysFor(m_allHoroscopes, m_activeSortCriteria);
      m_sortKeysReady[c] = true;
    }
    keys.push_back(m_sortKeys[c][size_t(index)]);
  }
  // A horoscope that is not in the list (never the case for what the list shows) gets keys of its own.
  if (!listed) keys = sortKeysFor(list, m_activeSortCriteria);
  if (m_activeSortCriteria == THoroscopeSortCriteria::timestamp) {
    for (qsizetype i = 0; i < list.size(); ++i) {
      if (keys[size_t(i)] != kUnreadableMoment) continue;
      const THoroscope& h = list[i];
      wallClockToUtc(h.timeStamp(), h.timezone(), horoscopeLongitude(h));  // throws why
      throw std::runtime_error("Unreadable moment of horoscope " + h.id().toStdString());
    }
  }
  return keys;
}

QList<THoroscope> HoroscopeNotifier::sortHoroscopes(const QList<THoroscope>& list) {
  // Only whole numbers are compared; equal keys keep their order in `list`.
  const std::vector<qint64> keys = sortKeysOf(list);
  const bool descending = m_activeSortDirection == THoroscopeSortDirection::descending;
  std::vector<std::pair<qint64, qsizetype>> order(size_t(list.size()));
  for (size_t i = 0; i < order.size(); ++i) order[i] = {descending ? -keys[i] : keys[i], qsizetype(i)};
  std::sort(order.begin(), order.end());
  QList<THoroscope> sorted;
  sorted.reserve(list.size());
  for (const auto& [key, i] : order) sorted << list[i];
  return sorted;
}

// ---- list operations

bool HoroscopeNotifier::isHoroscopeSelected(const THoroscope& horoscope) const {
  return state().selectedHoroscopes.contains(horoscope);
}

void HoroscopeNotifier::updateFilter(THoroscopeFilterPass filters, std::optional<TLuminarySet> bodies) {
  setState(THoroscopeState::withKind(state(), THoroscopeStateKind::loading));
  if (!m_calculationConfiguration) {
    logger().domain().e(QStringLiteral("Filters cannot be applied before a configuration has loaded"));
    return;
  }
  m_filterBodies = filters ? bodies.value_or(TLuminarySet::all()) : TLuminarySet();
  m_filters = std::move(filters);
  // The cached charts get what the filters read.
  const TLuminarySet wanted = listBodies();
  for (const THoroscope& horoscope : m_allHoroscopes) {
    try {
      m_dataCache.extendHoroscopeData(horoscope, *m_calculationConfiguration, wanted);
    } catch (...) {
      logger().domain().e(QStringLiteral("Error extending chart data of horoscope ") + horoscope.id() +
                          QStringLiteral(": ") + errorText(std::current_exception()));
    }
  }
  m_filteredHoroscopes = m_err->tryCall([this] { return applyFilters(); }, horoscopeListQuietly()).value_or(m_allHoroscopes);
  setState(state().copyWith(shownFrom(m_filteredHoroscopes)));
}

void HoroscopeNotifier::updateSortCriteria(THoroscopeSortCriteria criteria) {
  if (criteria == m_activeSortCriteria) {
    m_activeSortDirection = m_activeSortDirection == THoroscopeSortDirection::ascending
                                ? THoroscopeSortDirection::descending
                                : THoroscopeSortDirection::ascending;
  } else {
    m_activeSortDirection = THoroscopeSortDirection::ascending;
  }
  m_activeSortCriteria = criteria;
  const QList<THoroscope>& shown = state().horoscopes;
  const QList<THoroscope> sorted =
      m_err->tryCall([&] { return sortHoroscopes(shown); }, horoscopeListQuietly()).value_or(shown);
  setState(state().copyWith(sorted, std::nullopt, m_activeSortCriteria, m_activeSortDirection));
}

void HoroscopeNotifier::updateIsSearching(bool on) {
  m_searchActive = on;
  m_searchText.clear();
  setState(state().copyWith(shownFrom(m_filteredHoroscopes), std::nullopt, std::nullopt, std::nullopt, QString(), on));
}

void HoroscopeNotifier::clearSearchQuery() {
  m_searchText.clear();
  setState(state().copyWith(shownFrom(m_filteredHoroscopes), std::nullopt, std::nullopt, std::nullopt, QString(),
                            m_searchActive));
}

void HoroscopeNotifier::updateSearchQuery(const QString& text) {
  m_searchText = text;
  setState(state().copyWith(shownFrom(m_filteredHoroscopes), std::nullopt, std::nullopt, std::nullopt, m_searchText,
                            m_searchActive));
}

void HoroscopeNotifier::selectHoroscope(const THoroscope& horoscope) {
  QList<THoroscope> selected = state().selectedHoroscopes;
  selected << horoscope;
  setState(state().copyWith(std::nullopt, selected));
}

void HoroscopeNotifier::deselectHoroscope(const THoroscope& horoscope) {
  QList<THoroscope> selected = state().selectedHoroscopes;
  selected.removeAll(horoscope);
  setState(state().copyWith(std::nullopt, selected));
}

void HoroscopeNotifier::clearSelectedHoroscopes() { setState(state().copyWith(std::nullopt, QList<THoroscope>())); }

QFuture<void> HoroscopeNotifier::refreshList() {
  auto promise = std::make_shared<QPromise<void>>();
  promise->start();
  THoroscopesWatch* watch = m_repository->listenToHoroscopes().release();
  watch->setParent(this);
  const int build = m_build;
  const auto finish = [watch, promise](std::exception_ptr error) {
    if (promise->future().isFinished()) return;
    if (error) promise->setException(error);
    promise->finish();
    watch->deleteLater();
  };
  connect(watch, &THoroscopesWatch::horoscopesChanged, this, [this, build, finish](const QList<THoroscope>& list) {
    if (build == m_build) processList(list);
    finish(nullptr);
  }, Qt::SingleShotConnection);
  connect(watch, &THoroscopesWatch::failed, this, [finish](const QString& error) {
    finish(std::make_exception_ptr(std::runtime_error(error.toStdString())));
  }, Qt::SingleShotConnection);
  return promise->future();
}

// ---- data operations

QFuture<bool> HoroscopeNotifier::addHoroscope(const THoroscope& horoscope) {
  return continueWhileAlive(
      m_err->tryCallAsync([this, horoscope] { return m_repository->createHoroscope(horoscope); }), this,
      [this, horoscope](bool stored) {
        if (stored) {
          m_err->sendInfo(THoroscopesViewStrings::horoscope_created);
          setState(THoroscopeState::written(state(), THoroscopeStateKind::added, horoscope));
        }
        return stored;
      });
}

QFuture<std::optional<bool>> HoroscopeNotifier::addHoroscopes(const QList<THoroscope>& horoscopes,
                                                              std::function<bool(qsizetype, qsizetype)> progress) {
  if (horoscopes.isEmpty()) return readyFuture(std::optional<bool>(true));
  return continueWhileAlive(
      m_err->tryCallAsync([this, horoscopes, progress] { return m_repository->createHoroscopes(horoscopes, progress); }),
      this, [](const std::optional<bool>& stored) { return stored; });
}

QFuture<bool> HoroscopeNotifier::updateHoroscope(const THoroscope& horoscope) {
  return continueWhileAlive(
      m_err->tryCallAsync([this, horoscope] { return m_repository->updateHoroscope(horoscope); }), this,
      [this, horoscope](bool stored) {
        if (stored) {
          m_err->sendInfo(THoroscopesViewStrings::horoscope_updated);
          setState(THoroscopeState::written(state(), THoroscopeStateKind::updated, horoscope));
        }
        return stored;
      });
}

QFuture<bool> HoroscopeNotifier::deleteHoroscope(const THoroscope& horoscope) {
  return continueWhileAlive(
      m_err->tryCallAsync([this, horoscope] { return m_repository->deleteHoroscope(horoscope); }), this,
      [this](bool deleted) {
        if (deleted) {
          m_err->sendInfo(THoroscopesViewStrings::horoscope_deleted);
          setState(state().copyWith(std::nullopt, QList<THoroscope>()));
        }
        return deleted;
      });
}

QFuture<bool> HoroscopeNotifier::deleteAllHoroscopes() {
  // The live list brings the empty list.
  return continueWhileAlive(m_err->tryCallAsync([this] { return m_repository->deleteAllHoroscopes(); }), this,
                            [this](bool deleted) {
                              if (deleted) m_err->sendInfo(THoroscopesViewStrings::horoscopes_deleted);
                              return deleted;
                            });
}

QFuture<void> HoroscopeNotifier::deleteEach(QList<THoroscope> horoscopes, qsizetype index,
                                            std::shared_ptr<QList<THoroscope>> remaining, int build) {
  if (index >= horoscopes.size()) return readyFuture();
  const THoroscope horoscope = horoscopes[index];
  return continueWhileAlive(m_repository->deleteHoroscope(horoscope), this,
                            [this, horoscopes, index, remaining, build, horoscope] {
                              if (build == m_build) {
                                m_dataCache.removeKey(horoscope.chartDataCacheKey());
                                forgetSignKeys();
                              }
                              remaining->removeOne(horoscope);
                              return deleteEach(horoscopes, index + 1, remaining, build);
                            })
      .unwrap();
}

QFuture<bool> HoroscopeNotifier::deleteSelectedHoroscopes() {
  const QList<THoroscope> selection = state().selectedHoroscopes;
  auto remaining = std::make_shared<QList<THoroscope>>(selection);
  const int build = m_build;
  return continueWhileAlive(
      m_err->tryCallAsync([this, selection, remaining, build] { return deleteEach(selection, 0, remaining, build); }),
      this, [this, count = selection.size(), remaining, build](bool deleted) {
        if (deleted) {
          m_err->sendInfo(count == 1 ? THoroscopesViewStrings::horoscope_deleted
                                     : THoroscopesViewStrings::horoscopes_deleted);
        }
        // After a failure the horoscopes not deleted stay selected.
        if (build == m_build) setState(state().copyWith(std::nullopt, *remaining));
        return deleted;
      });
}

// ---- start-up of the list for an account

QFuture<void> waitForHoroscopePrerequisites(const std::shared_ptr<TPowerSyncDataSource>& db,
                                            const std::shared_ptr<TUserEncryptionKeyRepository>& keyring) {
  if (!db || !db->isSignedIn()) return readyFuture();
  QFuture<void> keyReady = keyring && !keyring->hasKey() ? keyring->ensureKeyringLoaded() : readyFuture();
  // Each continuation holds the data source it runs on, so its context cannot go before it.
  return keyReady
      .then(db.get(),
            [db] {
              if (db->hasSyncedOnce()) return readyFuture();
              logger().scheduler().d(QStringLiteral("Waiting for the first synchronisation before reading horoscopes"));
              return db->waitForInitialSync().then(db.get(), [db] {
                logger().scheduler().d(QStringLiteral("Initial sync wait finished (hasSyncedOnce=") +
                                       (db->hasSyncedOnce() ? QStringLiteral("true") : QStringLiteral("false")) +
                                       QStringLiteral(")"));
              });
            })
      .unwrap();
}

const TProvider<HoroscopeNotifier> horoscopeProvider{
    "horoscopeProvider", [](TServiceContainer& c) {
      auto db = c.readShared(powerSyncDataSourceProvider);
      auto keyring = c.readShared(userEncryptionKeyRepositoryProvider);
      return std::make_shared<HoroscopeNotifier>(
          c.readShared(horoscopeRepositoryProvider), c.readShared(errorServiceProvider),
          c.readShared(horoscopeConfigurationProvider), c.readShared(horoscopeThemeProvider),
          c.readShared(authenticationProvider), [db, keyring] { return waitForHoroscopePrerequisites(db, keyring); });
    }};
