/*
 * Stores horoscope filters and their groups in two tables through shared row helpers, and turns
 * watched rows into typed lists. A record goes in as a column map that a helper writes to its
 * table. The writing methods return a future without a record, so changed lists come from a watch
 * or a fresh read. Both repositories dereference the database they were built with, so it must not
 * be null.
 */
#include "features/filters/data/horoscope_filter.repository.h"

#include "core/utils/async.h"
#include "data/data_providers.h"
#include "data/database/sql.data_source.h"
#include "data/powersync/powersync.data_source.h"

namespace {

// Filters and groups live in separate tables. Calls that span both pass the names in the order
// filters, groups.
const QString kFiltersTable = QStringLiteral("horoscope_filters");
const QString kGroupsTable = QStringLiteral("horoscope_filter_groups");

}  // namespace

THoroscopeFiltersWatch::THoroscopeFiltersWatch(std::unique_ptr<TRowsWatch> rows, QObject* parent)
    : QObject(parent), m_rows(std::move(rows)) {
  // Each report is parsed as a complete list, so receivers replace what they hold instead of
  // merging. A failure carries no list and travels on its own signal.
  connect(m_rows.get(), &TRowsWatch::rowsChanged, this,
          [this](const QList<QVariantMap>& rows) { emit filtersChanged(readHoroscopeFilters(rows)); });
  connect(m_rows.get(), &TRowsWatch::failed, this, &THoroscopeFiltersWatch::failed);
}

// Defined here because the header only forward-declares TRowsWatch, and the unique_ptr needs the
// complete type to delete it.
THoroscopeFiltersWatch::~THoroscopeFiltersWatch() = default;

THoroscopeFilterGroupsWatch::THoroscopeFilterGroupsWatch(std::unique_ptr<TRowsWatch> rows, QObject* parent)
    : QObject(parent), m_rows(std::move(rows)) {
  connect(m_rows.get(), &TRowsWatch::rowsChanged, this,
          [this](const QList<QVariantMap>& rows) { emit groupsChanged(readHoroscopeFilterGroups(rows)); });
  connect(m_rows.get(), &TRowsWatch::failed, this, &THoroscopeFilterGroupsWatch::failed);
}

THoroscopeFilterGroupsWatch::~THoroscopeFilterGroupsWatch() = default;

QFuture<void> THoroscopeFilterRepository::createHoroscopeFilter(const THoroscopeFilter& filter) {
  return guarded<void>([&] { return createOwnFilterRow(*m_db, kFiltersTable, filter.toJson()); });
}

QFuture<void> THoroscopeFilterRepository::updateHoroscopeFilter(const THoroscopeFilter& filter,
                                                                const std::optional<QVariantMap>& data) {
  // The fallback applies only when data is absent. An empty map counts as given and is passed on
  // as it is, without the columns of the filter.
  return guarded<void>([&] { return updateOwnFilterRow(*m_db, kFiltersTable, filter.id, data.value_or(filter.toJson())); });
}

QFuture<void> THoroscopeFilterRepository::deleteHoroscopeFilter(const THoroscopeFilter& filter) {
  return guarded<void>([&] { return deleteOwnFilterRow(m_db, kFiltersTable, filter.id); });
}

std::unique_ptr<THoroscopeFiltersWatch> THoroscopeFilterRepository::listenToHoroscopeFilters() {
  // The watch gets no QObject parent, so the returned unique_ptr is its sole owner. Destroying it
  // also destroys the row watch inside and ends the reports.
  return std::make_unique<THoroscopeFiltersWatch>(watchOwnFilterRows(*m_db, kFiltersTable));
}

QFuture<TFilterRows> THoroscopeFilterRepository::readHoroscopeFilterRows() {
  return readOwnFilterRows(m_db, {kFiltersTable, kGroupsTable});
}

QFuture<void> THoroscopeFilterRepository::writeHoroscopeFilterChanges(const TFilterChanges& changes) {
  // Takes the same pair of tables as the read above, so a plan made from those rows is written
  // back to where they came from.
  return writeFilterChanges(m_db, {kFiltersTable, kGroupsTable}, changes);
}

QFuture<void> THoroscopeFilterGroupRepository::createHoroscopeFilterGroup(const THoroscopeFilterGroup& group) {
  return guarded<void>([&] { return createOwnFilterRow(*m_db, kGroupsTable, group.toJson()); });
}

QFuture<void> THoroscopeFilterGroupRepository::updateHoroscopeFilterGroup(const THoroscopeFilterGroup& group,
                                                                          const QVariantMap& columns) {
  return guarded<void>([&] { return updateOwnFilterRow(*m_db, kGroupsTable, group.id, columns); });
}

QFuture<void> THoroscopeFilterGroupRepository::deleteHoroscopeFilterGroup(const THoroscopeFilterGroup& group) {
  return guarded<void>([&] { return deleteOwnFilterRow(m_db, kGroupsTable, group.id); });
}

std::unique_ptr<THoroscopeFilterGroupsWatch> THoroscopeFilterGroupRepository::listenToHoroscopeFilterGroups() {
  return std::make_unique<THoroscopeFilterGroupsWatch>(watchOwnFilterRows(*m_db, kGroupsTable));
}

// The conversion to the shared TSQLDataSource pointer needs the full PowerSync type, hence its
// include.
const TProvider<THoroscopeFilterRepository> horoscopeFilterRepositoryProvider{
    "horoscopeFilterRepositoryProvider", [](TServiceContainer& c) {
      return std::make_shared<THoroscopeFilterRepository>(c.readShared(powerSyncDataSourceProvider));
    }};

const TProvider<THoroscopeFilterGroupRepository> horoscopeFilterGroupRepositoryProvider{
    "horoscopeFilterGroupRepositoryProvider", [](TServiceContainer& c) {
      return std::make_shared<THoroscopeFilterGroupRepository>(c.readShared(powerSyncDataSourceProvider));
    }};
