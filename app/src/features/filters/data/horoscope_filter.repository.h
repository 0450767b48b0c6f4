// The horoscope filters and filter groups of the user signed in now (a guest's under the nil user id), in the
// local synchronised tables. Rows of other users are neither read nor changed.
#pragma once

#include <QFuture>
#include <QObject>
#include <memory>

#include "core/providers/service_container.h"
#include "features/filters/data/filter_rows.h"
#include "features/filters/data/horoscope_filter.model.h"

class TSQLDataSource;
class TRowsWatch;

// The user's filters at once and after every change of the table; rows that cannot be read are left out.
class THoroscopeFiltersWatch : public QObject {
  Q_OBJECT
 public:
  explicit THoroscopeFiltersWatch(std::unique_ptr<TRowsWatch> rows, QObject* parent = nullptr);
  ~THoroscopeFiltersWatch() override;

 signals:
  void filtersChanged(const QList<THoroscopeFilter>& filters);
  void failed(const QString& error);

 private:
  std::unique_ptr<TRowsWatch> m_rows;
};

class THoroscopeFilterGroupsWatch : public QObject {
  Q_OBJECT
 public:
  explicit THoroscopeFilterGroupsWatch(std::unique_ptr<TRowsWatch> rows, QObject* parent = nullptr);
  ~THoroscopeFilterGroupsWatch() override;

 signals:
  void groupsChanged(const QList<THoroscopeFilterGroup>& groups);
  void failed(const QString& error);

 private:
  std::unique_ptr<TRowsWatch> m_rows;
};

class THoroscopeFilterRepository {
 public:
  explicit THoroscopeFilterRepository(std::shared_ptr<TSQLDataSource> db) : m_db(std::move(db)) {}

  // The row belongs to the user signed in now, whatever user id the filter carries.
  QFuture<void> createHoroscopeFilter(const THoroscopeFilter& filter);
  // `data`: only these columns (such as "enabled" and "last_enabled_at"); without it the whole row.
  QFuture<void> updateHoroscopeFilter(const THoroscopeFilter& filter, const std::optional<QVariantMap>& data = {});
  QFuture<void> deleteHoroscopeFilter(const THoroscopeFilter& filter);
  std::unique_ptr<THoroscopeFiltersWatch> listenToHoroscopeFilters();

  // The filter and group rows as stored now, for an operation that must not work on an older list.
  QFuture<TFilterRows> readHoroscopeFilterRows();
  // Filter and group rows of one operation, all or none.
  QFuture<void> writeHoroscopeFilterChanges(const TFilterChanges& changes);

 private:
  std::shared_ptr<TSQLDataSource> m_db;
};

class THoroscopeFilterGroupRepository {
 public:
  explicit THoroscopeFilterGroupRepository(std::shared_ptr<TSQLDataSource> db) : m_db(std::move(db)) {}

  QFuture<void> createHoroscopeFilterGroup(const THoroscopeFilterGroup& group);
  QFuture<void> updateHoroscopeFilterGroup(const THoroscopeFilterGroup& group, const QVariantMap& columns);
  QFuture<void> deleteHoroscopeFilterGroup(const THoroscopeFilterGroup& group);
  std::unique_ptr<THoroscopeFilterGroupsWatch> listenToHoroscopeFilterGroups();

 private:
  std::shared_ptr<TSQLDataSource> m_db;
};

extern const TProvider<THoroscopeFilterRepository> horoscopeFilterRepositoryProvider;
extern const TProvider<THoroscopeFilterGroupRepository> horoscopeFilterGroupRepositoryProvider;
