/*
 * Exercises the filter and group repositories against a real local database, acting as a guest.
 * Changes go through the repositories, while direct SQL plants rows they wouldn't write and checks
 * what was really stored. A watch collects the lists it publishes, and since these arrive
 * asynchronously, the test waits for a condition rather than reading at once.
 */
#include <gtest/gtest.h>

#include "astro/chart/factor.h"
#include "astro/chart/place.h"
#include "core/crash_reporting/crash_reporting.h"
#include "data/powersync/powersync.data_source.h"
#include "features/filters/data/horoscope_filter.repository.h"
#include "support/test_services.h"
#include "support/test_support.h"

class HoroscopeFilterRepositoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setCrashReporting(std::make_shared<TCrashReportingStandIn>(QString()));
    TObject::ensureObjectsInitialized();
    services = buildLocalServices(plainLocalServices());
  }
  // The crash reporter is set globally, so it is taken out again before the next test.
  void TearDown() override { setCrashReporting(nullptr); }

  // Reads the tables without the repositories' limit to the current user, so foreign and
  // unreadable rows show up too.
  QList<TRow> rows(const QString& sql, const QVariantList& values = {}) {
    return await(services.powerSync->execute(sql, values));
  }

  // Declared before the services, so it is destroyed after them and the folder outlasts whatever
  // they keep open in it.
  TTempDataDir dir;
  TLocalServices services;
};

TEST_F(HoroscopeFilterRepositoryTest, AGuestReadsAndChangesOnlyItsOwnRows) {
  auto db = services.powerSync;
  THoroscopeFilterRepository filters(db);
  THoroscopeFilterGroupRepository groups(db);
  QList<QList<THoroscopeFilter>> seen;
  auto watch = filters.listenToHoroscopeFilters();
  QObject::connect(watch.get(), &THoroscopeFiltersWatch::filtersChanged,
                   [&](const QList<THoroscopeFilter>& list) { seen << list; });

  THoroscopeFilter own;
  own.whatValues = {&TPlanet::sun()};
  own.whereValues = {&TSign::aries()};
  await(filters.createHoroscopeFilter(own));
  // Another user's row and an unreadable row of the guest's own, written straight into the table.
  THoroscopeFilter foreign;
  foreign.userId = "11111111-1111-1111-1111-111111111111";
  await(db->createRow("horoscope_filters", foreign.toJson()));
  // Starts from a valid row and spoils only the data column. With the guest's own user id, nothing
  // but the failed read can keep it out of the list.
  QVariantMap broken = THoroscopeFilter().toJson();
  broken["user_id"] = QString::fromLatin1(TPowerSyncDataSource::nilUserId);
  broken["data"] = R"({"includeType":"sometimes"})";
  await(db->createRow("horoscope_filters", broken));

  // The test never set a user id on this filter; the repository stored the guest's nil id.
  EXPECT_EQ(rows("SELECT user_id FROM horoscope_filters WHERE id = ?", {own.id}).first().value("user_id").toString(),
            TPowerSyncDataSource::nilUserId);
  // The table holds three rows but the published list only one: the foreign row is dropped for its
  // user and the broken one for its content, without failing the rest.
  ASSERT_TRUE(waitUntil([&] { return !seen.isEmpty() && seen.last().size() == 1 && rows("SELECT id FROM horoscope_filters").size() == 3; }));
  EXPECT_EQ(seen.last().first().id, own.id);
  EXPECT_EQ(seen.last().first().whatValues, own.whatValues);

  // The foreign row can be neither changed nor deleted through its id.
  await(filters.updateHoroscopeFilter(foreign, QVariantMap{{"enabled", 0}}));
  await(filters.deleteHoroscopeFilter(foreign));
  // Read from the table, because the watch wouldn't show a foreign row whether it survived or not.
  const QList<TRow> left = rows("SELECT enabled FROM horoscope_filters WHERE id = ?", {foreign.id});
  ASSERT_EQ(left.size(), 1);
  EXPECT_EQ(left.first().value("enabled").toInt(), 1);

  await(filters.updateHoroscopeFilter(own, QVariantMap{{"enabled", 0}}));
  // The emptiness check comes first because first() on an empty list is invalid.
  ASSERT_TRUE(waitUntil([&] { return !seen.last().isEmpty() && !seen.last().first().enabled; }));
  await(filters.deleteHoroscopeFilter(own));
  ASSERT_TRUE(waitUntil([&] { return seen.last().isEmpty(); }));

  THoroscopeFilterGroup group;
  group.position = 4;
  await(groups.createHoroscopeFilterGroup(group));
  await(groups.updateHoroscopeFilterGroup(group, {{"internal_operator", "or"}}));
  // Position 4 must still be there after an update that named only the operator.
  const QList<TRow> stored = rows("SELECT internal_operator, user_id, position FROM horoscope_filter_groups");
  ASSERT_EQ(stored.size(), 1);
  EXPECT_EQ(stored.first().value("internal_operator").toString(), "or");
  EXPECT_EQ(stored.first().value("user_id").toString(), TPowerSyncDataSource::nilUserId);
  EXPECT_EQ(stored.first().value("position").toInt(), 4);
  await(groups.deleteHoroscopeFilterGroup(group));
  EXPECT_TRUE(rows("SELECT id FROM horoscope_filter_groups").isEmpty());
}
