// The state holder of the events list: the time range, pages of 20 events from the events repository, the
// applied event filters (exact ones go to the repository; as soon as one is computed a longer stretch is
// fetched and every enabled filter is evaluated on the device), the selection, and each event's chart, computed
// once and cached for the holder's lifetime.
#pragma once

#include <QFuture>
#include <memory>
#include <optional>

#include "astro/chart/chart_data.h"
#include "astro/settings/horoscope_settings.h"
#include "core/providers/service_container.h"
#include "core/utils/notifier.h"
#include "features/events/data/events.repository.h"
#include "features/events/domain/bloc/event.state.h"
#include "features/filters/filters.h"

class TConnection;
class TErrorService;
struct THoroscopeConfigurationState;
struct TAuthenticationState;

class EventNotifier : public TNotifier<TEventState>, public TEventFilterTarget {
  Q_OBJECT
 public:
  // The configuration and authentication holders are optional: without the first, charts use the built-in
  // configuration; without the second, the list never starts over for another user.
  EventNotifier(std::shared_ptr<TEventsRepository> repository, std::shared_ptr<TErrorService> errorService,
                std::shared_ptr<TConnection> connection,
                std::shared_ptr<TNotifier<THoroscopeConfigurationState>> configuration = {},
                std::shared_ptr<TNotifier<TAuthenticationState>> authentication = {}, QObject* parent = nullptr);
  ~EventNotifier() override;

  // First load of the screen: the table's date range, then the first page.
  QFuture<void> loadInitialEvents();
  QFuture<void> resetPagination();
  QFuture<void> refreshList() { return resetPagination(); }
  bool canLoadMore() const { return state().hasMore && !state().isLoadingMoreEvents; }
  // The next page when there is one and no load runs.
  void loadMoreEvents();
  QFuture<void> loadMore();
  // Sets or clears (no date) one bound of the range and reloads.
  QFuture<void> setDate(std::optional<TAstroDateTime> date, bool isStart);
  // The filters and groups the list applies from now on (the enabled ones count); reloads.
  QFuture<void> updateFilters(const QList<TEventFilter>& filters, const QList<TEventFilterGroup>& groups = {}) override;
  QList<TEventFilter> appliedFilters() const { return m_filters; }
  const QList<TEventFilterGroup>& appliedGroups() const { return m_groups; }

  bool isEventSelected(const THoroscope& horoscope) const;
  void selectEvent(const THoroscope& horoscope);
  void deselectEvent(const THoroscope& horoscope);
  void clearSelectedHoroscopes();

  // From the cache, computed first when missing; absent when it cannot be computed.
  std::optional<TChartData> getChartData(const THoroscope& horoscope, const THoroscopeConfiguration& configuration);
  // The configuration charts are computed with: the current one, or the built-in one before it is known.
  THoroscopeConfiguration chartConfiguration() const;
  const THoroscopeDataCache& dataCache() const { return m_dataCache; }
  // The event of a link, absent on any failure.
  QFuture<std::optional<TEvent>> loadEventFromLink(const QString& id);

 private:
  struct TPage {
    QList<THoroscope> events;
    int total = 0;
    bool hasMore = false;
  };

  void reset();
  QFuture<void> loadEventsPage(int offset, bool isInitialLoad);
  QFuture<TPage> fetchPage(int offset);
  QList<THoroscope> applyLocalFiltering(const QList<THoroscope>& horoscopes);

  std::shared_ptr<TEventsRepository> m_repository;
  std::shared_ptr<TErrorService> m_err;
  std::shared_ptr<TConnection> m_connection;
  std::shared_ptr<TNotifier<THoroscopeConfigurationState>> m_configurationHolder;
  std::shared_ptr<TNotifier<TAuthenticationState>> m_authentication;
  QString m_userId;
  std::optional<THoroscopeConfiguration> m_configuration;
  THoroscopeDataCache m_dataCache;
  std::optional<TAstroDateTime> m_firstEventDate;
  std::optional<TAstroDateTime> m_lastEventDate;
  QList<TEventFilter> m_filters;
  QList<TEventFilterGroup> m_groups;
  // Each page load takes a number; only the newest one publishes.
  quint64 m_loadSerial = 0;
};

extern const TProvider<EventNotifier> eventProvider;
