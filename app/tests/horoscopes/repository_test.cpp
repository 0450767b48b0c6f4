// The horoscope repository over the guest's local database: sealed rows, the live list per owner, and writes
// of horoscopes that are not stored.
#include <QDir>
#include <QFile>
#include <QSet>
#include <functional>

#include "data/powersync/powersync.database.h"
#include "features/horoscopes/domain/horoscope_data.cache.h"
#include "astro/chart/factor.h"
#include "features/horoscopes/ui/horoscopes_view.strings.h"
#include "horoscopes_fixture.h"
#include "core/utils/app_paths.h"

namespace {

const QString kRepositoryNilUser = QString::fromLatin1(TPowerSyncDataSource::nilUserId);

THoroscope repositoryPrivateHoroscope() {
  return THoroscope({.horoscopeType = THoroscopeType::natal,
                     .name = QStringLiteral("Zacharias"),
                     .timeStamp = TAstroDateTime(1987, 6, 5, 4, 3),
                     .timezone = QStringLiteral("Africa/Bamako"),
                     .location = QStringLiteral("Timbuktu"),
                     .latitude = 16.7666,
                     .longitude = -3.0026,
                     .timeUnknown = false,
                     .locationUnknown = false,
                     .userId = QString(),
                     .lastName = QStringLiteral("Quenby"),
                     .description = QStringLiteral("Kept in the clear nowhere")});
}

}  // namespace

using HoroscopeRepository = HoroscopeDatabase;

TEST_F(HoroscopeRepository, HoroscopesSurviveARestartSealedAtRest) {
  const THoroscope stored = repositoryPrivateHoroscope();
  const THoroscope bare = makeHoroscope("Bea");  // no last name, no notes
  await(repository->createHoroscope(stored));
  await(repository->createHoroscope(bare));
  const TRow row = rows("SELECT * FROM horoscopes WHERE id = ?", {stored.id()}).first();
  EXPECT_EQ(row["user_id"], kRepositoryNilUser);
  EXPECT_TRUE(row["name"].isNull());
  EXPECT_FALSE(row["name_enc"].toString().isEmpty());

  const QString folder = TAppPaths::supportDir();
  db->database()->close();
  const QByteArray bytes = databaseFileBytes(folder);
  ASSERT_GT(bytes.size(), 0);
  for (const char* secret : {"Zacharias", "Quenby", "Timbuktu", "Bamako", "1987-06-05", "16.7666", "clear nowhere"})
    EXPECT_FALSE(bytes.contains(secret)) << secret;

  // A new start: the file in a new place, every service built afresh over the same secrets.
  TTempDataDir next;
  for (const char* file : {"powersync.db", "secure_storage.json"})
    ASSERT_TRUE(QFile::copy(QDir(folder).filePath(file), QDir(next.path()).filePath(file))) << file;
  secureStorage = std::make_shared<TSecureStorageDataSource>();
  await(secureStorage->initialize());
  open();
  THoroscopeFeed feed(repository->listenToHoroscopes());
  ASSERT_TRUE(waitUntil([&] { return !feed.deliveries.isEmpty(); }));
  QList<THoroscope> read = feed.deliveries.last();
  ASSERT_EQ(read.size(), 2);
  if (read[0].id() != stored.id()) std::swap(read[0], read[1]);
  EXPECT_EQ(read[0].userId(), kRepositoryNilUser);
  EXPECT_EQ(read[0].copyWith({.userId = QString()}).toJson().value("name"), stored.toJson().value("name"));
  const THoroscope expected = stored.copyWith({.userId = kRepositoryNilUser});
  EXPECT_EQ(read[0].chartDataCacheKey(), expected.chartDataCacheKey());
  EXPECT_EQ(read[0].getFullName(), "Zacharias Quenby");
  EXPECT_EQ(read[0].description(), stored.description());
  EXPECT_EQ(read[0].location(), "Timbuktu");
  // Missing texts come back empty.
  EXPECT_EQ(read[1].lastName(), QString());
  EXPECT_EQ(read[1].description(), QString());
}

TEST_F(HoroscopeRepository, TheLiveListFollowsWritesAndTheOwner) {
  THoroscopeFeed feed(repository->listenToHoroscopes());
  ASSERT_TRUE(waitUntil([&] { return feed.deliveries.size() == 1; }));
  EXPECT_TRUE(feed.deliveries.last().isEmpty());

  const THoroscope ada = makeHoroscope("Ada");
  await(repository->createHoroscope(ada));
  ASSERT_TRUE(waitUntil([&] { return feed.names() == QStringList{"Ada"}; }));

  // An update rewrites the owner with whoever the data source reports, whatever the record says.
  await(repository->updateHoroscope(ada.copyWith({.userId = QStringLiteral("someone-else"), .name = QStringLiteral("Ida")})));
  ASSERT_TRUE(waitUntil([&] { return feed.names() == QStringList{"Ida"}; }));
  EXPECT_EQ(rows("SELECT user_id FROM horoscopes").first()["user_id"], kRepositoryNilUser);

  // Another owner's rows: one whose sealed name does not open keeps its plain column.
  const QString account = QStringLiteral("5b0c8f4e-1111-4a2b-9c3d-000000000001");
  await(db->createRow("horoscopes", {{"id", "acc-1"}, {"user_id", account}, {"name", "Plain"}, {"name_enc", "AAAA"}}));
  signIn(account);
  ASSERT_TRUE(waitUntil([&] { return feed.names() == QStringList{"Plain"}; }));
  EXPECT_EQ(feed.deliveries.last().first().userId(), account);

  signIn(QString());
  ASSERT_TRUE(waitUntil([&] { return feed.names() == QStringList{"Ida"}; }));

  await(repository->deleteAllHoroscopes());
  ASSERT_TRUE(waitUntil([&] { return feed.deliveries.last().isEmpty(); }));
  // Only the rows the data source shows as the table are gone: here every twin row, the account's too.
  EXPECT_TRUE(rows("SELECT id FROM horoscopes").isEmpty());
}

TEST_F(HoroscopeRepository, ALongListOpensInTheOrderOfItsRowsCountingEveryOpening) {
  // More rows than one worker opens: the parts come back together in the database's order.
  QList<THoroscope> many;
  for (int i = 0; i < 1100; ++i) many << makeHoroscope(QStringLiteral("H%1").arg(i, 4, 10, QLatin1Char('0')));
  ASSERT_TRUE(await(repository->createHoroscopes(many)));
  // A name moved to another row does not open there: that row keeps its plain column, and the failure counts.
  const QVariant moved = rows("SELECT name_enc FROM horoscopes WHERE id = ?", {many[3].id()}).first()["name_enc"];
  await(db->updateRow({{"name_enc", moved}}, "horoscopes", {{"id", many[700].id()}}));
  const int attempts = services.localHealth->attempts();
  const int failures = services.localHealth->failures();

  THoroscopeFeed feed(repository->listenToHoroscopes());
  ASSERT_TRUE(waitUntil([&] { return !feed.deliveries.isEmpty(); }));
  const QList<THoroscope> read = feed.deliveries.last();
  QStringList expectedIds;
  for (const TRow& row : rows("SELECT id FROM horoscopes WHERE user_id = ?", {kRepositoryNilUser})) expectedIds << row["id"].toString();
  QStringList ids;
  for (const THoroscope& h : read) ids << h.id();
  EXPECT_EQ(ids, expectedIds);
  QHash<QString, QString> names;
  for (const THoroscope& h : many) names.insert(h.id(), h.name());
  names[many[700].id()] = QString();
  for (const THoroscope& h : read) EXPECT_EQ(h.name(), names.value(h.id())) << h.id().toStdString();
  // Every row's eight present values (no last name, no notes) were tried with the device key.
  EXPECT_EQ(services.localHealth->attempts() - attempts, 1100 * 8);
  EXPECT_EQ(services.localHealth->failures() - failures, 1);
}

namespace {

// The local database with a step run before each read of a part of the live list (a read that skips rows).
class TRepositoryPartHook : public TSQLDataSource {
 public:
  TRepositoryPartHook(std::shared_ptr<TSQLDataSource> db, std::function<void(qlonglong skipped)> beforePart)
      : m_db(std::move(db)), m_beforePart(std::move(beforePart)) {}
  QString getUserId() const override { return m_db->getUserId(); }
  QFuture<TRow> createRow(const QString& t, const TRow& r) override { return m_db->createRow(t, r); }
  QFuture<std::optional<TRow>> updateRow(const TRow& v, const QString& t, const TCondition& c) override { return m_db->updateRow(v, t, c); }
  QFuture<void> upsertRow(const TRow& r, const QString& t, const TCondition& c) override { return m_db->upsertRow(r, t, c); }
  QFuture<void> deleteRow(const QString& t, const QString& id) override { return m_db->deleteRow(t, id); }
  QFuture<void> deleteAllRows(const QString& t) override { return m_db->deleteAllRows(t); }
  QFuture<void> writeBatch(const QList<TRowWrite>& w) override { return m_db->writeBatch(w); }
  std::unique_ptr<TRowsWatch> watchTable(const QString& t, const TWatchOptions& o) override { return m_db->watchTable(t, o); }
  QFuture<QList<TRow>> execute(const QString& sql, const QVariantList& parameters) override {
    if (sql.contains(QLatin1String("OFFSET"))) m_beforePart(parameters.last().toLongLong());
    return m_db->execute(sql, parameters);
  }

 private:
  std::shared_ptr<TSQLDataSource> m_db;
  std::function<void(qlonglong)> m_beforePart;
};

}  // namespace

TEST_F(HoroscopeRepository, ARowTheSyncRewritesWhileTheListIsReadIsListedOnceAndTheListCatchesUp) {
  // More rows than one read takes. The sync rewrites a row of the first part as a new row (delete and insert,
  // as INSERT OR REPLACE does) once that part is read: the row now stands last, so a later part meets it again.
  QList<THoroscope> many;
  for (int i = 0; i < 1100; ++i) many << makeHoroscope(QStringLiteral("H%1").arg(i, 4, 10, QLatin1Char('0')));
  ASSERT_TRUE(await(repository->createHoroscopes(many)));
  const QString first = rows("SELECT id FROM horoscopes WHERE user_id = ? LIMIT 1", {kRepositoryNilUser}).first()["id"].toString();
  const TRow row = rows("SELECT * FROM horoscopes WHERE id = ?", {first}).first();
  bool rewritten = false;
  auto hooked = std::make_shared<TRepositoryPartHook>(db, [&](qlonglong skipped) {
    if (skipped == 0 || rewritten) return;
    rewritten = true;
    // Queued ahead of the part's read on the database thread.
    db->deleteRow("horoscopes", first);
    db->createRow("horoscopes", row);
  });
  THoroscopeRepository reader(hooked, TPowerSyncSession::over(db), encryption);

  THoroscopeFeed feed(reader.listenToHoroscopes());
  ASSERT_TRUE(waitUntil([&] { return feed.deliveries.size() >= 2 && feed.deliveries.last().size() == 1100; },
                        "the list read again after the rewrite"));
  EXPECT_TRUE(rewritten);
  for (const QList<THoroscope>& delivery : std::as_const(feed.deliveries)) {
    QSet<QString> ids;
    for (const THoroscope& h : delivery) ids.insert(h.id());
    EXPECT_EQ(ids.size(), delivery.size());
  }
  QStringList expected;
  for (const TRow& r : rows("SELECT id FROM horoscopes WHERE user_id = ?", {kRepositoryNilUser})) expected << r["id"].toString();
  QStringList ids;
  for (const THoroscope& h : feed.deliveries.last()) ids << h.id();
  EXPECT_EQ(ids, expected);
  EXPECT_EQ(ids.last(), first);
}

TEST_F(HoroscopeRepository, UpdatesAndDeletionsOfHoroscopesThatAreNotStoredFail) {
  const THoroscope stored = makeHoroscope("Ada");
  await(repository->createHoroscope(stored));
  const THoroscope fromLink = makeHoroscope("Link");

  const QString notStored = TTranslatable(THoroscopesViewStrings::horoscope_not_stored).en();
  EXPECT_EQ(failureOf(repository->updateHoroscope(fromLink)), notStored);
  EXPECT_EQ(failureOf(repository->deleteHoroscope(fromLink)), notStored);
  EXPECT_EQ(rows("SELECT id FROM horoscopes").size(), 1);

  await(repository->deleteHoroscope(stored));
  EXPECT_TRUE(rows("SELECT id FROM horoscopes").isEmpty());
  EXPECT_FALSE(failureOf(repository->deleteHoroscope(stored)).isEmpty());
}

TEST_F(HoroscopeRepository, AnAccountWithoutKeyCannotStore) {
  signIn(QStringLiteral("5b0c8f4e-1111-4a2b-9c3d-000000000002"));
  EXPECT_EQ(failureOf(repository->createHoroscope(makeHoroscope("Ada"))), "Missing encryption key");
  EXPECT_TRUE(rows("SELECT id FROM horoscopes").isEmpty());
}

TEST(HoroscopeDataCache, EntriesBelongToTheChartInputs) {
  THoroscopeDataCache cache;
  const THoroscope ada = makeHoroscope("Ada");
  const THoroscope twin = ada.copyWith({.name = QStringLiteral("Twin"), .description = QStringLiteral("n")});
  const THoroscope later = ada.copyWith({.timeStamp = ada.timeStamp().addMinutes(1)});
  EXPECT_FALSE(cache.getChartData(ada));
  EXPECT_FALSE(cache.getAspectData(ada));

  TChartData first;
  first.planets.insert(&TPlanet::sun(), 10.0);
  TAspectData firstAspects;
  cache.addHoroscopeData(ada, first, firstAspects);
  EXPECT_TRUE(cache.hasHoroscopeData(twin));
  EXPECT_FALSE(cache.hasHoroscopeData(later));

  TChartData second;
  second.planets.insert(&TPlanet::sun(), 20.0);
  TAspectData secondAspects;
  secondAspects.instances << TAspectInstance{nullptr, nullptr, nullptr, 0.5};
  cache.addHoroscopeData(twin, second, secondAspects);
  EXPECT_EQ(cache.getChartData(ada), second);
  EXPECT_EQ(cache.getAspectData(ada), secondAspects);

  cache.addHoroscopeData(later, first, firstAspects);
  cache.removeInvalidHoroscopeData({twin});
  EXPECT_TRUE(cache.hasHoroscopeData(ada));
  EXPECT_FALSE(cache.hasHoroscopeData(later));
  cache.removeInvalidHoroscopeData({});
  EXPECT_EQ(cache.size(), 0);
}
