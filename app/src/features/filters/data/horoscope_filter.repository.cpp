#include "features/filters/data/horoscope_filter.repository.h"

#include "core/utils/async.h"
#include "data/data_providers.h"
#include "data/database/sql.data_source.h"
#include "data/powersync/powersync.data_source.h"

namespace {

const QString kFiltersTable = QStringLiteral("horoscope_filters");
const QString kGroupsTable = QStringLiteral("horoscope_filter_groups");

// Only the current user's rows: a row of someone else is never changed through its id alone.
TCondition ownRow(TSQLDataSource& db, const QString& id) {
  return {{QStringLiteral("id"), id}, {QStringLiteral("user_id"), db.getUserId()}};
}

QFuture<void> updateOwnRow(TSQLDataSource& db, const QString& table, const QString& id, QVariantMap columns) {
  columns.remove(QStringLiteral("id"));
  columns.remove(QStringLiteral("user_id"));
  return db.updateRow(columns, table, ownRow(db, id)).then([](const std::optional<TRow>&) {});
}

// Deletes by id once the row is known to be the current user's.
QFuture<void> deleteOwnRow(const std::shared_ptr<TSQLDataSource>& db, const QString& table, const QString& id) {
  return db->execute(QStringLiteral("SELECT id FROM %1 WHERE id = ? AND user_id = ?").arg(table), {id, db->getUserId()})
      .then([db, table, id](const QList<TRow>& rows) {
        return rows.isEmpty() ? readyFuture() : db->deleteRow(table, id);
      })
      .unwrap();
}

std::unique_ptr<TRowsWatch> watchOwnRows(TSQLDataSource& db, const QString& table) {
  return db.watchTable(table, {.where = QStringLiteral("user_id = ?"), .parameters = {db.getUserId()}});
}

}  // namespace

THoroscopeFiltersWatch::THoroscopeFiltersWatch(std::unique_ptr<TRowsWatch> rows, QObject* parent)
    : QObject(parent), m_rows(std::move(rows)) {
  connect(m_rows.get(), &TRowsWatch::rowsChanged, this,
          [this](const QList<QVariantMap>& rows) { emit filtersChanged(readHoroscopeFilters(rows)); });
  connect(m_rows.get(), &TRowsWatch::failed, this, &THoroscopeFiltersWatch::failed);
}

THoroscopeFiltersWatch::~THoroscopeFiltersWatch() = default;

THoroscopeFilterGroupsWatch::THoroscopeFilterGroupsWatch(std::unique_ptr<TRowsWatch> rows, QObject* parent)
    : QObject(parent), m_rows(std::move(rows)) {
  connect(m_rows.get(), &TRowsWatch::rowsChanged, this,
          [this](const QList<QVariantMap>& rows) { emit groupsChanged(readHoroscopeFilterGroups(rows)); });
  connect(m_rows.get(), &TRowsWatch::failed, this, &THoroscopeFilterGroupsWatch::failed);
}

THoroscopeFilterGroupsWatch::~THoroscopeFilterGroupsWatch() = default;

QFuture<void> THoroscopeFilterRepository::createHoroscopeFilter(const THoroscopeFilter& filter) {
  return guarded<void>([&] {
    QVariantMap row = filter.toJson();
    row.insert(QStringLiteral("user_id"), m_db->getUserId());
    return m_db->createRow(kFiltersTable, row).then([](const TRow&) {});
  });
}

QFuture<void> THoroscopeFilterRepository::updateHoroscopeFilter(const THoroscopeFilter& filter,
                                                                const std::optional<QVariantMap>& data) {
  return guarded<void>([&] { return updateOwnRow(*m_db, kFiltersTable, filter.id, data.value_or(filter.toJson())); });
}

QFuture<void> THoroscopeFilterRepository::deleteHoroscopeFilter(const THoroscopeFilter& filter) {
  return guarded<void>([&] { return deleteOwnRow(m_db, kFiltersTable, filter.id); });
}

std::unique_ptr<THoroscopeFiltersWatch> THoroscopeFilterRepository::listenToHoroscopeFilters() {
  return std::make_unique<THoroscopeFiltersWatch>(watchOwnRows(*m_db, kFiltersTable));
}

QFuture<TFilterRows> THoroscopeFilterRepository::readHoroscopeFilterRows() {
  return readOwnFilterRows(m_db, {kFiltersTable, kGroupsTable});
}

QFuture<void> THoroscopeFilterRepository::writeHoroscopeFilterChanges(const TFilterChanges& changes) {
  return writeFilterChanges(m_db, {kFiltersTable, kGroupsTable}, changes);
}

QFuture<void> THoroscopeFilterGroupRepository::createHoroscopeFilterGroup(const THoroscopeFilterGroup& group) {
  return guarded<void>([&] {
    QVariantMap row = group.toJson();
    row.insert(QStringLiteral("user_id"), m_db->getUserId());
    return m_db->createRow(kGroupsTable, row).then([](const TRow&) {});
  });
}

QFuture<void> THoroscopeFilterGroupRepository::updateHoroscopeFilterGroup(const THoroscopeFilterGroup& group,
                                                                          const QVariantMap& columns) {
  return guarded<void>([&] { return updateOwnRow(*m_db, kGroupsTable, group.id, columns); });
}

QFuture<void> THoroscopeFilterGroupRepository::deleteHoroscopeFilterGroup(const THoroscopeFilterGroup& group) {
  return guarded<void>([&] { return deleteOwnRow(m_db, kGroupsTable, group.id); });
}

std::unique_ptr<THoroscopeFilterGroupsWatch> THoroscopeFilterGroupRepository::listenToHoroscopeFilterGroups() {
  return std::make_unique<THoroscopeFilterGroupsWatch>(watchOwnRows(*m_db, kGroupsTable));
}

const TProvider<THoroscopeFilterRepository> horoscopeFilterRepositoryProvider{
    "horoscopeFilterRepositoryProvider", [](TServiceContainer& c) {
      return std::make_shared<THoroscopeFilterRepository>(c.readShared(powerSyncDataSourceProvider));
    }};

const TProvider<THoroscopeFilterGroupRepository> horoscopeFilterGroupRepositoryProvider{
    "horoscopeFilterGroupRepositoryProvider", [](TServiceContainer& c) {
      return std::make_shared<THoroscopeFilterGroupRepository>(c.readShared(powerSyncDataSourceProvider));
    }};
