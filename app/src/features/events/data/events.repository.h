// The public events, page by page for the events list: from the backend when its client is there (the exact event
// filters become the query's condition), else from the local synced copy of the table, filtered on the device.
// Both paths evaluate the filters as one left-to-right tree, so the same filters give the same events.
#pragma once

#include <QFuture>
#include <QList>
#include <QObject>
#include <memory>
#include <optional>

#include "core/providers/service_container.h"
#include "features/horoscopes/horoscopes.h"
#include "features/filters/filters.h"

class TSQLDataSource;
class TSupabaseDataSource;

struct TEventPageResult {
  int count = 0;  // offset + 21 when another page exists, else offset + the events read
  QList<THoroscope> events;
};

struct TEventDateRange {
  std::optional<TAstroDateTime> min;
  std::optional<TAstroDateTime> max;
};

class TEventsRepository : public QObject {
  Q_OBJECT
 public:
  static constexpr int pageSize = 20;

  TEventsRepository(std::shared_ptr<TSQLDataSource> db, std::shared_ptr<TSupabaseDataSource> backend,
                    QObject* parent = nullptr);

  // A page of 20 from the offset. Failures are logged and reach the caller.
  QFuture<TEventPageResult> getEventsWithCount(std::optional<TAstroDateTime> start, std::optional<TAstroDateTime> end,
                                          const QList<TEventFilter>& filters, const QList<TEventFilterGroup>& groups,
                                          int offset);
  // The first `limit` events of the range.
  QFuture<QList<THoroscope>> getEvents(std::optional<TAstroDateTime> start, std::optional<TAstroDateTime> end,
                                       const QList<TEventFilter>& filters, const QList<TEventFilterGroup>& groups,
                                       int limit);
  QFuture<QList<THoroscope>> getEventsOnline(std::optional<TAstroDateTime> start, std::optional<TAstroDateTime> end,
                                             const QList<TEventFilter>& filters,
                                             const QList<TEventFilterGroup>& groups, int limit);
  QFuture<QList<THoroscope>> getEventsOffline(std::optional<TAstroDateTime> start, std::optional<TAstroDateTime> end,
                                              const QList<TEventFilter>& filters,
                                              const QList<TEventFilterGroup>& groups,
                                              std::optional<int> limit = std::nullopt,
                                              std::optional<int> offset = std::nullopt);
  // From the backend; absent on any failure.
  QFuture<std::optional<TEvent>> getEvent(const QString& id);
  QFuture<TEventDateRange> getEventDateRange();

  // Now, and local midnight of the same day one month later.
  static TAstroDateTime defaultStartTime();
  static TAstroDateTime defaultEndTime();

  // ISO-8601 from year 1; before it "0044-03-15 12:30:05+00 BC".
  static QString toPostgresTimestamp(const TAstroDateTime& time);
  // The condition of one exact filter, or none for a filter that cannot be written as one.
  static std::optional<QString> singleFilterCondition(const TEventFilter& filter);
  // The value of the query's "or" parameter for the enabled filters, built from the same tree the device
  // evaluates; computed filters stand for "anything". None: no condition. An empty text: nothing can match.
  static std::optional<QString> backendFilter(const QList<TEventFilter>& filters, const QList<TEventFilterGroup>& groups);
  // Whether the exact filters of the tree let the event through; computed filters let everything through.
  static QList<THoroscope> applyExactFilters(const QList<THoroscope>& events, const QList<TEventFilter>& filters,
                                             const QList<TEventFilterGroup>& groups);

 private:
  bool canUseOnlineDataSource() const;
  QFuture<QList<THoroscope>> fetchOnline(std::optional<TAstroDateTime> start, std::optional<TAstroDateTime> end,
                                         const QList<TEventFilter>& filters, const QList<TEventFilterGroup>& groups,
                                         int from, int to);

  std::shared_ptr<TSQLDataSource> m_db;
  std::shared_ptr<TSupabaseDataSource> m_backend;
};

// The events read from rows; unreadable rows are logged ("Error parsing event: ") and left out.
QList<TEvent> readEvents(const QList<QVariantMap>& rows);

extern const TProvider<TEventsRepository> eventsRepositoryProvider;
