// The event filters and event filter groups of the user signed in now (a guest's under the nil user id), in the
// local synchronised tables. Rows of other users are neither read nor changed.
#pragma once

#include <QFuture>
#include <QObject>
#include <memory>

#include "core/providers/service_container.h"
#include "features/filters/data/event_filter.model.h"
#include "features/filters/data/filter_rows.h"

class TSQLDataSource;
class TRowsWatch;

// The user's filters at once and after every change of the table; rows that cannot be read are left out.
class TEventFiltersWatch : public QObject {
  Q_OBJECT
 public:
  explicit TEventFiltersWatch(std::unique_ptr<TRowsWatch> rows, QObject* parent = nullptr);
  ~TEventFiltersWatch() override;

 signals:
  void filtersChanged(const QList<TEventFilter>& filters);
  void failed(const QString& error);

 private:
  std::unique_ptr<TRowsWatch> m_rows;
};

class TEventFilterGroupsWatch : public QObject {
  Q_OBJECT
 public:
  explicit TEventFilterGroupsWatch(std::unique_ptr<TRowsWatch> rows, QObject* parent = nullptr);
  ~TEventFilterGroupsWatch() override;

 signals:
  void groupsChanged(const QList<TEventFilterGroup>& groups);
  void failed(const QString& error);

 private:
  std::unique_ptr<TRowsWatch> m_rows;
};

class TEventFilterRepository {
 public:
  explicit TEventFilterRepository(std::shared_ptr<TSQLDataSource> db) : m_db(std::move(db)) {}

  // The row belongs to the user signed in now, whatever user id the filter carries.
  QFuture<void> createEventFilter(const TEventFilter& filter);
  // `data`: only these columns (such as "enabled" and "last_enabled_at"); without it the whole row.
  QFuture<void> updateEventFilter(const TEventFilter& filter, const std::optional<QVariantMap>& data = {});
  QFuture<void> deleteEventFilter(const TEventFilter& filter);
  std::unique_ptr<TEventFiltersWatch> listenToEventFilters();

  // The filter and group rows as stored now, for an operation that must not work on an older list.
  QFuture<TFilterRows> readEventFilterRows();
  // Filter and group rows of one operation, all or none.
  QFuture<void> writeEventFilterChanges(const TFilterChanges& changes);

 private:
  std::shared_ptr<TSQLDataSource> m_db;
};

class TEventFilterGroupRepository {
 public:
  explicit TEventFilterGroupRepository(std::shared_ptr<TSQLDataSource> db) : m_db(std::move(db)) {}

  QFuture<void> createEventFilterGroup(const TEventFilterGroup& group);
  QFuture<void> updateEventFilterGroup(const TEventFilterGroup& group, const QVariantMap& columns);
  QFuture<void> deleteEventFilterGroup(const TEventFilterGroup& group);
  std::unique_ptr<TEventFilterGroupsWatch> listenToEventFilterGroups();

 private:
  std::shared_ptr<TSQLDataSource> m_db;
};

extern const TProvider<TEventFilterRepository> eventFilterRepositoryProvider;
extern const TProvider<TEventFilterGroupRepository> eventFilterGroupRepositoryProvider;
