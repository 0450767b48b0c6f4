/*
 * Holds the state of the events list: the loaded pages, the date bounds, the filters, the
 * selection and the calculated charts. A change of date or filters is stored first and then loads
 * from offset 0; loadMore appends the next page. These loads go through loadEventsPage, which
 * checks the connection, calls fetchPage and publishes the outcome as a new state. Each load takes
 * a new m_loadSerial, and a load whose number is no longer current drops its result, so a slow old
 * answer cannot overwrite a newer one.
 */
#include "features/events/domain/bloc/event.notifier.h"

#include <algorithm>

#include "astro/chart/luminary_set.h"
#include "astro/settings/default_configuration.h"
#include "core/errors/error.service.h"
#include "core/utils/async.h"
#include "core/utils/error_text.h"
#include "core/utils/logger.h"
#include "data/connection/connection.h"
#include "data/data_providers.h"
#include "features/authentication/authentication.h"
#include "features/settings/settings.h"

// Configuration and authentication may be null and are then not followed. Repository, error
// service and connection are used without a check and have to be given.
EventNotifier::EventNotifier(std::shared_ptr<TEventsRepository> repository, std::shared_ptr<TErrorService> errorService,
                             std::shared_ptr<TConnection> connection,
                             std::shared_ptr<TNotifier<THoroscopeConfigurationState>> configuration,
                             std::shared_ptr<TNotifier<TAuthenticationState>> authentication, QObject* parent)
    : TNotifier(TEventState::initial(), parent),
      m_repository(std::move(repository)),
      m_err(std::move(errorService)),
      m_connection(std::move(connection)),
      m_configurationHolder(std::move(configuration)),
      m_authentication(std::move(authentication)) {
  if (m_configurationHolder) {
    const auto readConfiguration = [this] {
      const THoroscopeConfigurationState& configuration = m_configurationHolder->state();
      // While the holder is not loaded, the last configuration read stays in use.
      if (configuration.isLoaded()) m_configuration = configuration.currentConfiguration;
    };
    connect(m_configurationHolder.get(), &TNotifierBase::changed, this, readConfiguration);
    // The signal reports later changes only, so the present state is read once by hand.
    readConfiguration();
  }
  if (m_authentication) {
    m_userId = m_authentication->state().user.id;
    // Another user starts over with an empty list, cache and filters.
    connect(m_authentication.get(), &TNotifierBase::changed, this, [this] {
      // Authentication can change without a change of user; the list is then left alone.
      if (m_authentication->state().user.id == m_userId) return;
      m_userId = m_authentication->state().user.id;
      reset();
    });
  }
}

EventNotifier::~EventNotifier() = default;

// Starts no load itself: the list stays in its initial state until one is asked for.
void EventNotifier::reset() {
  ++m_loadSerial;  // a load still running publishes nothing
  m_dataCache.clear();
  m_firstEventDate.reset();
  m_lastEventDate.reset();
  m_filters.clear();
  m_groups.clear();
  setState(TEventState::initial());
}

// Shows the loading state at once, then checks the connection, reads the date bounds and loads the
// first page. The bounds must be stored before loadEventsPage, which copies them into the state. A
// failed bounds query arrives as an absent range and does not stop the page from loading.
QFuture<void> EventNotifier::loadInitialEvents() {
  setState(TEventState::loadingFrom(state()));
  const quint64 serial = ++m_loadSerial;
  return continueWhileAlive(
             m_connection->hasInternetAccess(), this,
             [this, serial](bool online) -> QFuture<void> {
               if (serial != m_loadSerial) return readyFuture();
               if (!online) {
                 setState(TEventState::errorFrom(state(), TEventListError::noInternetConnection));
                 return readyFuture();
               }
               return continueWhileAlive(m_repository->getEventDateRange(), this,
                                         [this](const TEventDateRange& range) {
                                           m_firstEventDate = range.min;
                                           m_lastEventDate = range.max;
                                           return loadEventsPage(0, true);
                                         })
                   .unwrap();
             })
      .unwrap();
}

// Sets no loading state of its own; setDate and updateFilters do that before they call it.
QFuture<void> EventNotifier::resetPagination() { return loadEventsPage(0, true); }

void EventNotifier::loadMoreEvents() {
  if (canLoadMore()) loadMore();
}

QFuture<void> EventNotifier::loadMore() {
  // Scrolling can ask repeatedly: the flag set below makes further calls return until the running
  // load has ended. Success and both error branches of loadEventsPage clear it.
  if (state().isLoadingMoreEvents || !state().hasMore) return readyFuture();
  TEventState next = state();
  next.kind = TEventStateKind::loadingMore;
  next.hasMore = true;
  next.isLoadingMoreEvents = true;
  next.error = TEventListError::none;
  setState(next);
  // With a page size of 20 and currentPage 2, the next offset is 60.
  return loadEventsPage((state().currentPage + 1) * TEventState::defaultPageSize, false);
}

QFuture<void> EventNotifier::setDate(std::optional<TAstroDateTime> date, bool isStart) {
  // An absent date removes the bound. It needs the extra flag !date, because nullopt is also what
  // the untouched fields are given. The date has to be in the state before the load, as fetchPage
  // reads it from there; without one the repository uses its default.
  setState(isStart ? state().copyWith(std::nullopt, date, std::nullopt, std::nullopt, !date, false)
                   : state().copyWith(std::nullopt, std::nullopt, date, std::nullopt, false, !date));
  setState(TEventState::loadingFrom(state()));
  return resetPagination();
}

// Filters and groups are stored before loading because fetchPage reads the members, not arguments.
QFuture<void> EventNotifier::updateFilters(const QList<TEventFilter>& filters, const QList<TEventFilterGroup>& groups) {
  m_filters = filters;
  m_groups = groups;
  setState(TEventState::loadingFrom(state()));
  return resetPagination();
}

QFuture<void> EventNotifier::loadEventsPage(int offset, bool isInitialLoad) {
  // Taking a new number makes any load still under way outdated.
  const quint64 serial = ++m_loadSerial;
  return continueWhileAlive(
             m_connection->hasInternetAccess(), this,
             [this, serial, offset, isInitialLoad](bool online) -> QFuture<void> {
               if (serial != m_loadSerial) return readyFuture();  // a newer load took over
               if (!online) {
                 TEventState next = TEventState::errorFrom(state(), TEventListError::noInternetConnection);
                 next.isLoadingMoreEvents = false;
                 setState(next);
                 return readyFuture();
               }
               // fetchPage runs only after the connection check and so uses the dates and filters
               // of that moment. A failure arrives below as an absent page.
               const auto fetched = m_err->tryCallAsync([this, offset] { return fetchPage(offset); });
               return continueWhileAlive(fetched, this, [this, serial, offset, isInitialLoad](const std::optional<TPage>& page) {
                 // Checked a second time because a newer load may have begun during the fetch;
                 // without this, an old page could be appended to a list with other filters.
                 if (serial != m_loadSerial) return;
                 if (!page) {
                   // Not an empty list: the events so far stay, with the error and a retry.
                   TEventState next = TEventState::errorFrom(state(), TEventListError::loadFailed);
                   next.isLoadingMoreEvents = false;
                   setState(next);
                   return;
                 }
                 // Read afresh after the fetch, so a selection made in the meantime is kept.
                 TEventState next = state();
                 next.kind = TEventStateKind::loaded;
                 next.horoscopes = isInitialLoad ? page->events : state().horoscopes + page->events;
                 next.currentPage = offset / TEventState::defaultPageSize;
                 next.pageSize = TEventState::defaultPageSize;
                 // Not always the true total: when the backend has more, it is the offset plus 21,
                 // so the first page of a long range gives 21.
                 next.totalCount = page->total;
                 next.hasMore = page->hasMore;
                 next.isLoadingMoreEvents = false;
                 next.firstEventDate = m_firstEventDate;
                 next.lastEventDate = m_lastEventDate;
                 next.error = TEventListError::none;
                 setState(next);
               });
             })
      .unwrap();
}

// Takes one of two ways. Exact filters are settled by the repository, which returns just the page;
// an enabled computed filter needs charts, so a longer stretch is fetched and filtered and cut
// here.
QFuture<EventNotifier::TPage> EventNotifier::fetchPage(int offset) {
  const auto utc = [](const std::optional<TAstroDateTime>& time) {
    return time ? std::optional<TAstroDateTime>(toAstroUtc(*time)) : std::nullopt;
  };
  // The moment stays the same; UTC is needed because toPostgresTimestamp writes "+00" for years
  // before 1 without converting.
  const std::optional<TAstroDateTime> start = utc(state().startTime);
  const std::optional<TAstroDateTime> end = utc(state().endTime);
  const bool computed = std::any_of(m_filters.begin(), m_filters.end(), [](const TEventFilter& filter) {
    const auto kind = filter.filterType();
    return filter.enabled && kind && kind->isComputed();
  });
  // Has to equal TEventsRepository::pageSize, which sizes the page returned; otherwise offsets
  // would skip or repeat events.
  constexpr int pageSize = TEventState::defaultPageSize;
  if (!computed) {
    return continueWhileAlive(m_repository->getEventsWithCount(start, end, m_filters, m_groups, offset), this,
                              [offset](const TEventPageResult& page) {
                                // At offset 40 a count of 61 means another page exists (60 < 61),
                                // a count of 47 does not.
                                return TPage{page.events, page.count, offset + pageSize < page.count};
                              });
  }
  // Computed filters need the charts: a longer stretch from the start of the range, filtered here. The
  // repository applies what it can decide of the same tree.
  const int limit = std::clamp(offset + 60, 100, 10000);
  // The offset counts passing events, not fetched ones, so each page reads from the start of the
  // range and is cut after filtering. The number asked for grows with it: 100 at offset 0, 140 at
  // offset 80, at most 10000. With 33 passing events, offset 20 gives the last 13.
  return continueWhileAlive(m_repository->getEvents(start, end, m_filters, m_groups, limit), this,
                            [this, offset](const QList<THoroscope>& events) {
                              const QList<THoroscope> passing = applyLocalFiltering(events);
                              const qsizetype n = passing.size();
                              const qsizetype from = std::clamp<qsizetype>(offset, 0, n);
                              const qsizetype to = std::clamp<qsizetype>(qsizetype(offset) + pageSize, 0, n);
                              return TPage{passing.mid(from, to - from), int(n), to < n};
                            });
}

// Evaluates the whole set of enabled filters again, not just the computed ones, since the
// repository let events through wherever a computed filter might decide.
QList<THoroscope> EventNotifier::applyLocalFiltering(const QList<THoroscope>& horoscopes) {
  QList<TEventFilter> enabled;
  for (const TEventFilter& filter : m_filters) {
    if (filter.enabled) enabled.append(filter);
  }
  if (enabled.isEmpty()) return horoscopes;
  const THoroscopeConfiguration configuration = chartConfiguration();
  TEventFilterCalculator calculator(configuration, m_dataCache);
  return calculator.applyFilters(horoscopes, enabled, m_groups);
}

// The default serves until a loaded configuration has been read.
THoroscopeConfiguration EventNotifier::chartConfiguration() const {
  return m_configuration ? *m_configuration : getDefaultHoroscopeConfiguration();
}

// Compares ids, so a horoscope read again by a later load still counts as selected.
bool EventNotifier::isEventSelected(const THoroscope& horoscope) const {
  return std::any_of(state().selectedHoroscopes.begin(), state().selectedHoroscopes.end(),
                     [&](const THoroscope& selected) { return selected.id() == horoscope.id(); });
}

void EventNotifier::selectEvent(const THoroscope& horoscope) {
  // Keeps the selection free of duplicates.
  if (isEventSelected(horoscope)) return;
  setState(state().copyWith(state().selectedHoroscopes + QList<THoroscope>{horoscope}));
}

void EventNotifier::deselectEvent(const THoroscope& horoscope) {
  QList<THoroscope> selected = state().selectedHoroscopes;
  selected.removeIf([&](const THoroscope& h) { return h.id() == horoscope.id(); });
  setState(state().copyWith(selected));
}

// Passes an empty list, not nullopt, which would leave the selection as it is.
void EventNotifier::clearSelectedHoroscopes() { setState(state().copyWith(QList<THoroscope>{})); }

// Calculates on the first request and answers from m_dataCache afterwards. A failed calculation
// stores nothing and gives no chart, so the next call tries again.
std::optional<TChartData> EventNotifier::getChartData(const THoroscope& horoscope,
                                                      const THoroscopeConfiguration& configuration) {
  if (!m_dataCache.hasHoroscopeData(horoscope)) {
    const bool calculated = m_err->tryCall(
        [&] {
          THoroscopeChart chart = THoroscopeDataCache::calculate(horoscope, configuration, TLuminarySet::all());
          m_dataCache.addHoroscopeData(horoscope, std::move(chart.chartData), std::move(chart.aspectData));
        },
        {.showError = false});
    if (!calculated) return std::nullopt;
  }
  return m_dataCache.getChartData(horoscope);
}

// Leaves the list and its state untouched; the event is absent if it could not be read.
QFuture<std::optional<TEvent>> EventNotifier::loadEventFromLink(const QString& id) {
  return m_repository->getEvent(id);
}

const TProvider<EventNotifier> eventProvider{"eventProvider", [](TServiceContainer& c) {
                                               return std::make_shared<EventNotifier>(
                                                   c.readShared(eventsRepositoryProvider),
                                                   c.readShared(errorServiceProvider), c.readShared(connectionProvider),
                                                   c.readShared(horoscopeConfigurationProvider),
                                                   c.readShared(authenticationProvider));
                                             }};

// Hands out the notifier of eventProvider under its interface, so filters set through it reach the
// events list itself. The written return type converts the pointer to the base type.
const TProvider<TEventFilterTarget> eventFilterTargetProvider{
    "eventFilterTargetProvider",
    [](TServiceContainer& c) -> std::shared_ptr<TEventFilterTarget> { return c.readShared(eventProvider); }};
