/*
 * Stores event filters and their groups as rows of two local tables and turns watched rows back
 * into records. The repository methods pick the table and the row form, then hand the work to the
 * shared helpers of filter_rows.h, which tie it to the current user. The watch classes wrap a row
 * watch and emit parsed lists.
 */
#include "features/filters/data/event_filter.repository.h"

#include "core/utils/async.h"
#include "data/data_providers.h"
#include "data/database/sql.data_source.h"
#include "data/powersync/powersync.data_source.h"

namespace {

// filterRowsOf puts these names into the SQL text as they are, so they must stay plain table
// names.
const QString kEventFiltersTable = QStringLiteral("event_filters");
const QString kEventGroupsTable = QStringLiteral("event_filter_groups");

}  // namespace

TEventFiltersWatch::TEventFiltersWatch(std::unique_ptr<TRowsWatch> rows, QObject* parent)
    : QObject(parent), m_rows(std::move(rows)) {
  // The parameter `rows` is empty once m_rows has taken it over, so the connections go through the
  // member. A row that does not parse is missing from the emitted list but raises no failed
  // signal.
  connect(m_rows.get(), &TRowsWatch::rowsChanged, this,
          [this](const QList<QVariantMap>& rows) { emit filtersChanged(readEventFilters(rows)); });
  connect(m_rows.get(), &TRowsWatch::failed, this, &TEventFiltersWatch::failed);
}

// Defaulted here because the header merely declares TRowsWatch, and the unique_ptr needs the
// complete type to delete it.
TEventFiltersWatch::~TEventFiltersWatch() = default;

TEventFilterGroupsWatch::TEventFilterGroupsWatch(std::unique_ptr<TRowsWatch> rows, QObject* parent)
    : QObject(parent), m_rows(std::move(rows)) {
  connect(m_rows.get(), &TRowsWatch::rowsChanged, this,
          [this](const QList<QVariantMap>& rows) { emit groupsChanged(readEventFilterGroups(rows)); });
  connect(m_rows.get(), &TRowsWatch::failed, this, &TEventFilterGroupsWatch::failed);
}

TEventFilterGroupsWatch::~TEventFilterGroupsWatch() = default;

QFuture<void> TEventFilterRepository::createEventFilter(const TEventFilter& filter) {
  return guarded<void>([&] { return createOwnFilterRow(*m_db, kEventFiltersTable, filter.toJson()); });
}

// toJson() runs even when `data` is given, since value_or takes a ready argument. The id and
// user_id of a whole row are stripped by updateOwnFilterRow before the write.
QFuture<void> TEventFilterRepository::updateEventFilter(const TEventFilter& filter, const std::optional<QVariantMap>& data) {
  return guarded<void>(
      [&] { return updateOwnFilterRow(*m_db, kEventFiltersTable, filter.id, data.value_or(filter.toJson())); });
}

QFuture<void> TEventFilterRepository::deleteEventFilter(const TEventFilter& filter) {
  return guarded<void>([&] { return deleteOwnFilterRow(m_db, kEventFiltersTable, filter.id); });
}

// The watch has no QObject parent, so the caller's unique_ptr owns it; letting it go destroys the
// row watch inside too.
std::unique_ptr<TEventFiltersWatch> TEventFilterRepository::listenToEventFilters() {
  return std::make_unique<TEventFiltersWatch>(watchOwnFilterRows(*m_db, kEventFiltersTable));
}

QFuture<void> TEventFilterGroupRepository::createEventFilterGroup(const TEventFilterGroup& group) {
  return guarded<void>([&] { return createOwnFilterRow(*m_db, kEventGroupsTable, group.toJson()); });
}

// Of `group` just the id is used: a changed field reaches the table only if `columns` holds it.
QFuture<void> TEventFilterGroupRepository::updateEventFilterGroup(const TEventFilterGroup& group, const QVariantMap& columns) {
  return guarded<void>([&] { return updateOwnFilterRow(*m_db, kEventGroupsTable, group.id, columns); });
}

QFuture<void> TEventFilterGroupRepository::deleteEventFilterGroup(const TEventFilterGroup& group) {
  return guarded<void>([&] { return deleteOwnFilterRow(m_db, kEventGroupsTable, group.id); });
}

std::unique_ptr<TEventFilterGroupsWatch> TEventFilterGroupRepository::listenToEventFilterGroups() {
  return std::make_unique<TEventFilterGroupsWatch>(watchOwnFilterRows(*m_db, kEventGroupsTable));
}

QFuture<TFilterRows> TEventFilterRepository::readEventFilterRows() {
  return readOwnFilterRows(m_db, {kEventFiltersTable, kEventGroupsTable});
}

// The braces fill TFilterTables in the order filters, groups. Both are QStrings, so a swap would
// still compile and send filter updates to the group table.
QFuture<void> TEventFilterRepository::writeEventFilterChanges(const TFilterChanges& changes) {
  return writeFilterChanges(m_db, {kEventFiltersTable, kEventGroupsTable}, changes);
}

const TProvider<TEventFilterRepository> eventFilterRepositoryProvider{
    "eventFilterRepositoryProvider", [](TServiceContainer& c) {
      return std::make_shared<TEventFilterRepository>(c.readShared(powerSyncDataSourceProvider));
    }};

const TProvider<TEventFilterGroupRepository> eventFilterGroupRepositoryProvider{
    "eventFilterGroupRepositoryProvider", [](TServiceContainer& c) {
      return std::make_shared<TEventFilterGroupRepository>(c.readShared(powerSyncDataSourceProvider));
    }};
