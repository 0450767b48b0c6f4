// The local database as repositories use it: rows by table name, watches, guest data, the mode and
// the start; and a killed writer that must not leave half a batch behind.
#include "data/database/database.schema.h"
#include "data/powersync/powersync.database.h"
#include "data/powersync/powersync.data_source.h"
#include "data/powersync/table_watch.h"
#include "core/shared_preferences/shared_prefs.data_source.h"
#include "core/app_settings/app_settings.repository.h"
#include "core/errors/general_error.strings.h"
#include "support/mock_backend.h"
#include "support/test_services.h"
#include "support/test_support.h"
#include "core/utils/app_paths.h"
#include "core/utils/async.h"

#include <QDir>
#include <QElapsedTimer>
#include <QPointer>
#include <QProcess>
#include <QRegularExpression>
#include <QUuid>

namespace {

// A watch with every row list it delivered and its errors.
struct Feed : QObject {
  // The signals are connected as soon as the watch is handed over, so the first snapshot is caught
  // as well. With the feed as context object, the connections end when it goes.
  explicit Feed(std::unique_ptr<TRowsWatch> w) : watch(std::move(w)) {
    connect(watch.get(), &TRowsWatch::rowsChanged, this, [this](const TRows& rows) { deliveries << rows; });
    connect(watch.get(), &TRowsWatch::failed, this, [this](const QString& error) { errors << error; });
  }
  // The default -1 means the latest delivery. An index outside the list gives no ids, so an empty
  // result can mean either no delivery yet or a delivery without rows.
  QStringList ids(int delivery = -1) const {
    QStringList out;
    for (const TRow& row : deliveries.value(delivery < 0 ? deliveries.size() - 1 : delivery))
      out << row["id"].toString();
    return out;
  }
  // Unlike ids(), this tells "nothing delivered yet" from "delivered no rows". Tests wait on it
  // instead of on a number of deliveries, because changes close together may share one run.
  bool lastIs(const QStringList& expected) const { return !deliveries.isEmpty() && ids() == expected; }
  // The feed owns the watch: resetting this pointer ends the watch while the lists it filled stay
  // readable.
  std::unique_ptr<TRowsWatch> watch;
  QList<TRows> deliveries;
  QStringList errors;
};

// Starts each test with an open database in local mode, in its own data folder. A test may call
// start() again to reopen the same file, in either mode, with what was stored before.
class DataSourceTest : public ::testing::Test {
 protected:
  void SetUp() override { start(false); }

  // Builds the services, stores the mode, opens the database and only then replaces ds. A data
  // source still held in ds therefore lives until the new one is open, which lets a test see both
  // share one database.
  void start(bool syncEnabled, std::shared_ptr<TSessionDataSource> backend = nullptr) {
    TLocalServicesOptions options = plainLocalServices();
    options.databaseBackend = std::move(backend);
    TLocalServices services = buildLocalServices(std::move(options), false);
    settings = services.appSettings;
    // The mode has to be stored before the opening, since the database opens in the mode it finds
    // in the settings.
    await(settings->setSyncEnabled(syncEnabled));
    await(services.openDatabase());
    // The test alone holds the data source: it ends it where it wants to see what goes with it.
    ds = std::move(services.powerSync);
  }

  // Waits for the result, so the statement has run when this returns. It serves for raw inserts
  // too, which reach the prefixed tables without going through createRow.
  TRows rows(const QString& sql, const QVariantList& values = {}) { return await(ds->execute(sql, values)); }
  int count(const QString& table) { return rows("SELECT count(*) AS n FROM " + table).first()["n"].toInt(); }

  // Declared first and so destroyed last: the data source is gone before its folder object is.
  TTempDataDir dir;
  std::shared_ptr<TAppSettingsRepository> settings;
  std::shared_ptr<TPowerSyncDataSource> ds;
};

// UTC with exactly three digits of milliseconds. The fixed width makes text order the same as time
// order, which the update tests use when they compare stamps as strings.
const QRegularExpression kTimeStamp(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$)");

// The empty id asks for a generated one, and the given creation time has to give way:
// "1999-01-01T00:00:00" has neither milliseconds nor a Z, so it could not match kTimeStamp.
TEST_F(DataSourceTest, CreateRowAddsIdAndTimeStampsAndStoresWhatItReturns) {
  const TRow horoscope =
      await(ds->createRow("horoscopes", {{"id", ""}, {"name", "Ada"}, {"created_at", "1999-01-01T00:00:00"}}));
  // Text that is not a UUID parses to a null one, so the next check also covers a malformed id.
  const QUuid id(horoscope["id"].toString());
  EXPECT_FALSE(id.isNull());
  EXPECT_EQ(id.version(), QUuid::Random);
  EXPECT_TRUE(kTimeStamp.match(horoscope["created_at"].toString()).hasMatch()) << horoscope["created_at"].toString().toStdString();
  EXPECT_TRUE(kTimeStamp.match(horoscope["updated_at"].toString()).hasMatch());
  // The query names the same four columns the returned row holds; comparing whole rows also
  // catches a column too many or too few in what createRow returns.
  const TRow stored = rows("SELECT id, name, created_at, updated_at FROM horoscopes").first();
  EXPECT_EQ(stored, horoscope);

  // A given id stays; a table without updated_at gets only its creation time.
  const TRow message = await(ds->createRow("messages", {{"id", "m-1"}, {"content", "hi"}}));
  EXPECT_EQ(message["id"], QVariant("m-1"));
  EXPECT_TRUE(message.contains("created_at"));
  EXPECT_FALSE(message.contains("updated_at"));
  EXPECT_EQ(rows("SELECT content FROM messages WHERE id = 'm-1'").first()["content"], QVariant("hi"));
}

// Each case holds its call as a function, so it starts only when the loop reaches it and the one
// before has ended. The .then() parts drop the results to give the calls one common type.
TEST_F(DataSourceTest, NamesOutsideTheSchemaAreRefusedAndNothingIsWritten) {
  const struct {
    const char* what;
    std::function<QFuture<void>()> call;
    QString error;
  } cases[] = {
      {"unknown table", [&] { return ds->createRow("horoscopes; DROP TABLE x", {{"name", "a"}}).then([](TRow) {}); },
       R"(Unknown table "horoscopes; DROP TABLE x")"},
      {"key that is SQL", [&] { return ds->createRow("horoscopes", {{"name) VALUES ('x'); --", "a"}}).then([](TRow) {}); },
       R"(Table "horoscopes" has no column "name) VALUES ('x'); --")"},
      {"unknown column in a batch",
       [&] {
         // The first write is valid by itself. That the table of horoscopes is still empty at the
         // end shows that a bad name later in a batch also stops the writes before it.
         return ds->writeBatch({TRowWrite::create("horoscopes", {{"name", "ok"}}),
                                TRowWrite::create("chats", {{"colour", "red"}})});
       },
       R"(Table "chats" has no column "colour")"},
      {"condition column", [&] { return ds->updateRow({{"name", "b"}}, "horoscopes", {{"nope", 1}}).then([](auto) {}); },
       R"(Table "horoscopes" has no column "nope")"},
      {"empty condition", [&] { return ds->upsertRow({{"name", "b"}}, "horoscopes", {}); },
       "A row condition needs at least one column"},
      {"guest-only name in local mode", [&] { return ds->deleteAllRows("inactive_local_horoscopes"); },
       R"(Unknown table "inactive_local_horoscopes")"},
  };
  // The whole text is compared, so the message has to name the table and the column exactly as the
  // caller gave them.
  for (const auto& c : cases) EXPECT_EQ(failureOf(c.call()), c.error) << c.what;
  EXPECT_EQ(count("horoscopes"), 0);
  EXPECT_EQ(count("chats"), 0);
}

// Covers the single-row writes: update, both branches of upsert, and the two deletes. Each time
// comparison first waits for the clock to move on, or two writes in one millisecond would carry
// equal stamps.
TEST_F(DataSourceTest, UpdateAndUpsertChangeOnlyTheGivenColumns) {
  await(ds->createRow("horoscopes", {{"id", "h1"}, {"name", "Ada"}, {"location", "London"}}));
  const TRow before = rows("SELECT * FROM horoscopes").first();
  // The times are in milliseconds: the update's must be a later one.
  ASSERT_TRUE(waitUntil([&] { return TPowerSyncDataSource::timeStamp() > before["updated_at"].toString(); }, "the clock past the last write"));
  // The empty result does not mean that no row matched: the checks below find the row changed.
  EXPECT_EQ(await(ds->updateRow({{"name", "Ada L."}}, "horoscopes", {{"id", "h1"}})), std::nullopt);
  const TRow after = rows("SELECT * FROM horoscopes").first();
  EXPECT_EQ(after["name"], QVariant("Ada L."));
  EXPECT_EQ(after["location"], QVariant("London"));
  EXPECT_EQ(after["created_at"], before["created_at"]);
  EXPECT_GT(after["updated_at"].toString(), before["updated_at"].toString());

  // Upsert: a missing row is created whole; an existing one keeps its id and creation time.
  await(ds->upsertRow({{"id", ""}, {"user_id", "u1"}, {"newsletter_subscribed", 1}}, "user_settings", {{"user_id", "u1"}}));
  // The upsert found no row for u1, so it took the path of a creation: the empty id was replaced
  // and both times were set.
  const TRow created = rows("SELECT * FROM user_settings").first();
  EXPECT_FALSE(created["id"].toString().isEmpty());
  EXPECT_FALSE(created["created_at"].toString().isEmpty());
  EXPECT_FALSE(created["updated_at"].toString().isEmpty());
  ASSERT_TRUE(waitUntil([&] { return TPowerSyncDataSource::timeStamp() > created["updated_at"].toString(); }, "the clock past the last write"));
  // Now the condition matches. The values again carry an empty id, which must not overwrite the
  // stored one, and only the subscription flag and the update time may change.
  await(ds->upsertRow({{"id", ""}, {"user_id", "u1"}, {"newsletter_subscribed", 0}}, "user_settings", {{"user_id", "u1"}}));
  const TRows updated = rows("SELECT * FROM user_settings");
  // A second row here would mean that the upsert inserted instead of updating; the accesses by
  // index below need exactly one.
  ASSERT_EQ(updated.size(), 1);
  EXPECT_EQ(updated[0]["id"], created["id"]);
  EXPECT_EQ(updated[0]["created_at"], created["created_at"]);
  EXPECT_EQ(updated[0]["newsletter_subscribed"].toInt(), 0);
  EXPECT_GT(updated[0]["updated_at"].toString(), created["updated_at"].toString());

  await(ds->deleteRow("horoscopes", "h1"));
  EXPECT_EQ(count("horoscopes"), 0);
  await(ds->deleteAllRows("user_settings"));
  EXPECT_EQ(count("user_settings"), 0);
}

// Runs the same first two writes twice: once in a batch that fails at its third write, then in one
// that succeeds.
TEST_F(DataSourceTest, ABatchIsStoredWholeOrNotAtAll) {
  await(ds->createRow("horoscope_configurations", {{"id", "c1"}, {"name", "Mine"}}));
  const QList<TRowWrite> failing = {
      TRowWrite::upsert({{"id", "c2"}, {"name", "New"}}, "horoscope_configurations", {{"id", "c2"}}),
      TRowWrite::create("horoscope_configuration_settings", {{"configuration_id", "c2"}, {"setting_key", "k"}}),
      TRowWrite::create("horoscope_configurations", {{"id", "c1"}}),  // the id exists: the batch fails here
  };
  EXPECT_FALSE(failureOf(ds->writeBatch(failing)).isEmpty());
  // Only c1 from before is left: c2 and its setting were undone together with the failed third
  // write.
  EXPECT_EQ(count("horoscope_configurations"), 1);
  EXPECT_EQ(count("horoscope_configuration_settings"), 0);

  // Reusing the two writes shows that they were sound and only the third broke the first batch.
  // Writes run in list order, so c2 is created and removed again within this batch.
  await(ds->writeBatch({failing[0], failing[1], TRowWrite::update({{"name", "Renamed"}}, "horoscope_configurations", {{"id", "c1"}}),
                        TRowWrite::remove("horoscope_configurations", "c2")}));
  EXPECT_EQ(rows("SELECT id, name FROM horoscope_configurations"), (TRows{{{"id", "c1"}, {"name", "Renamed"}}}));
  // The setting of c2 outlives its configuration: remove takes the one row and does not follow
  // references.
  EXPECT_EQ(count("horoscope_configuration_settings"), 1);

  // A conditional delete takes exactly the matching rows; its column is checked like any other.
  await(ds->writeBatch({TRowWrite::create("horoscope_configuration_settings", {{"configuration_id", "c1"}}),
                        TRowWrite::removeWhere("horoscope_configuration_settings", {{"configuration_id", "c2"}})}));
  EXPECT_EQ(rows("SELECT configuration_id FROM horoscope_configuration_settings"), (TRows{{{"configuration_id", "c1"}}}));
  // Column names become part of the SQL text, so a condition such as "1 = 1 OR id" has to be
  // refused by name; otherwise it would match every row.
  EXPECT_EQ(failureOf(ds->writeBatch({TRowWrite::removeWhere("horoscope_configuration_settings", {{"1 = 1 OR id", "x"}})})),
            R"(Table "horoscope_configuration_settings" has no column "1 = 1 OR id")");
  EXPECT_EQ(count("horoscope_configuration_settings"), 1);
}

// Takes a write stream through each way it can end: commit, failing part, abort, being dropped,
// and the database closing under it. The list of stored ids after each step shows what was kept.
TEST_F(DataSourceTest, AWriteStreamStoresItsPartsInOneTransactionWholeOrNotAtAll) {
  // One creation per id, so a part that repeats a stored id fails on that row.
  const auto part = [](const QStringList& ids) {
    QList<TRowWrite> writes;
    for (const QString& id : ids) writes << TRowWrite::create("horoscopes", {{"id", id}, {"user_id", "u"}});
    return writes;
  };
  const auto ids = [this] {
    QStringList out;
    for (const TRow& row : rows("SELECT id FROM horoscopes ORDER BY id")) out << row["id"].toString();
    return out;
  };

  // Work asked for while the stream is open runs after its commit: it sees every part, never some.
  std::shared_ptr<TWriteStream> stream = ds->openWriteStream();
  await(stream->write(part({"a", "b"})));
  // Its future is kept and not awaited here: it finishes only after the commit, so waiting now
  // would never see it end.
  QFuture<TRows> askedMeanwhile = ds->execute("SELECT count(*) AS n FROM horoscopes");
  await(stream->write(part({"c"})));
  await(stream->commit());
  // Two rows of the first part and one of the second: the count ran after the commit and saw both
  // parts.
  EXPECT_EQ(await(askedMeanwhile).first()["n"].toInt(), 3);

  // A failing part rolls back the parts before it; later parts and the commit fail.
  stream = ds->openWriteStream();
  await(stream->write(part({"d", "e"})));
  // The row "f" comes before the clash in the same part, so the id list below also shows that a
  // part is not kept up to its failing row.
  EXPECT_FALSE(failureOf(stream->write(part({"f", "a"}))).isEmpty());  // "a" is stored
  // The transaction is already lost, so even a part that is fine in itself must fail; accepting it
  // would store a stream with a hole.
  EXPECT_FALSE(failureOf(stream->write(part({"g"}))).isEmpty());
  EXPECT_FALSE(failureOf(stream->commit()).isEmpty());
  EXPECT_EQ(ids(), (QStringList{"a", "b", "c"}));

  // Aborted, or dropped before the commit: nothing is stored, and the database goes on.
  stream = ds->openWriteStream();
  await(stream->write(part({"h"})));
  stream->abort();
  // A commit after the abort has to report failure, or a caller would take the dropped rows for
  // stored ones.
  EXPECT_FALSE(failureOf(stream->commit()).isEmpty());
  stream = ds->openWriteStream();
  await(stream->write(part({"i"})));
  stream.reset();
  // Let go as soon as its commit is asked for, a stream commits all the same.
  stream = ds->openWriteStream();
  // Neither this write nor the commit is awaited before the stream is let go, so both are still
  // under way when its last owner disappears. This differs from the case above, where no commit
  // had been asked for.
  stream->write(part({"j"}));
  QFuture<void> committed = stream->commit();
  stream.reset();
  await(committed);
  EXPECT_EQ(ids(), (QStringList{"a", "b", "c", "j"}));

  // The database closing while a stream waits for its next part ends it without storing it.
  stream = ds->openWriteStream();
  await(stream->write(part({"k"})));
  ds.reset();
  // The stream object outlives the data source, and its commit must end with a failure instead of
  // waiting for a database that is gone.
  EXPECT_FALSE(failureOf(stream->commit()).isEmpty());
  stream.reset();
  // Reopens the same file, so the check reads what was really stored: the rows committed earlier
  // and no "k".
  start(false);
  EXPECT_EQ(ids(), (QStringList{"a", "b", "c", "j"}));
}

// Follows two watches side by side. The one on chats later serves as a marker that tells when the
// other would have had its turn.
TEST_F(DataSourceTest, AWatchEmitsAtOnceThenAfterEachChangeWithItsParameters) {
  // The order is by name, so row "a", created after "b", still comes first in the delivery.
  Feed feed(ds->watchTable("horoscopes", {.where = "user_id = ?", .parameters = {"u1"}, .orderBy = "name"}));
  Feed chats(ds->watchTable("chats"));
  // Both first snapshots must be in before the writes begin, or the counts compared further down
  // would not be settled. The table is empty, so the first delivery is an empty list and not
  // silence.
  ASSERT_TRUE(waitUntil([&] { return feed.deliveries.size() == 1 && chats.deliveries.size() == 1; }));
  EXPECT_TRUE(feed.ids().isEmpty());

  await(ds->createRow("horoscopes", {{"id", "b"}, {"user_id", "u1"}, {"name", "B"}}));
  ASSERT_TRUE(waitUntil([&] { return feed.lastIs({"b"}); }));
  // Belongs to another user and sorts first by name: if the parameter were not applied, "x" would
  // show in the lists awaited below.
  await(ds->createRow("horoscopes", {{"id", "x"}, {"user_id", "u2"}, {"name", "A"}}));
  await(ds->createRow("horoscopes", {{"id", "a"}, {"user_id", "u1"}, {"name", "A"}}));
  ASSERT_TRUE(waitUntil([&] { return feed.lastIs({"a", "b"}); }));
  await(ds->deleteRow("horoscopes", "b"));
  ASSERT_TRUE(waitUntil([&] { return feed.lastIs({"a"}); }));

  // Writes to another table do not run the query again.
  const auto delivered = feed.deliveries.size();
  // Once its short pause after a run has passed, a watch runs at once on a change it follows; the watch of
  // the chats, told of the same change after it, has then run too.
  QElapsedTimer sinceRun;
  sinceRun.start();
  // Without this wait, a run wrongly caused by the chat could still be held back by the pause and
  // arrive after the check.
  waitUntil([&] { return sinceRun.elapsed() > TTableWatch::throttleMs; }, "the pause after the last run");
  await(ds->createRow("chats", {{"title", "t"}}));
  ASSERT_TRUE(waitUntil([&] { return chats.deliveries.size() == 2; }, "the chats watch's run"));
  // Handles what is still queued, so a delivery on its way to the feed is counted before the
  // comparison.
  drainEvents();
  EXPECT_EQ(feed.deliveries.size(), delivered);
  EXPECT_TRUE(feed.errors.isEmpty());
}

// Descending order is a DESC put after the whole order text, and in SQL it applies to the last
// column only. Priority stays ascending, so p0 leads, and within priority 1 June comes before
// January. Were both columns descending, p0 would be last.
TEST_F(DataSourceTest, TheDirectionFollowsTheWholeOrderText) {
  for (const auto& [id, priority, start] : {std::tuple{"p1-early", 1, "2024-01-01"}, {"p1-late", 1, "2024-06-01"},
                                            {"p0", 0, "2024-03-01"}, {"off", 0, "2024-02-01"}})
    await(ds->createRow("remote_messages", {{"id", id}, {"priority", priority}, {"start_at", start},
                                            {"is_active", QString(id) == "off" ? 0 : 1}}));
  // The condition leaves out the row "off", whose is_active is 0.
  Feed feed(ds->watchTable("remote_messages", {.where = "is_active = 1", .orderBy = "priority, start_at", .ascending = false}));
  EXPECT_TRUE(qobject_cast<TTableWatch*>(feed.watch.get())->sql().endsWith("ORDER BY priority, start_at DESC"));
  ASSERT_TRUE(waitUntil([&] { return !feed.deliveries.isEmpty(); }));
  EXPECT_EQ(feed.ids(), (QStringList{"p0", "p1-late", "p1-early"}));
}

// Starts 40 writes without waiting for any, so their changes reach the watch close together.
TEST_F(DataSourceTest, ChangesCloseTogetherAreAnsweredByFewRuns) {
  Feed feed(ds->watchTable("messages"));
  ASSERT_TRUE(waitUntil([&] { return feed.deliveries.size() == 1; }));
  QList<QFuture<TRow>> writes;
  for (int i = 0; i < 40; ++i) writes << ds->createRow("messages", {{"content", QString::number(i)}});
  ASSERT_TRUE(waitUntil([&] { return feed.deliveries.last().size() == 40; }));
  // The bound is loose because the number of runs depends on timing; a run per write would give
  // about 40 deliveries.
  EXPECT_LT(feed.deliveries.size(), 10);
  EXPECT_EQ(feed.deliveries.last().size(), 40);
}

// The plain table name stands for the guest's table in local mode and for the account's in synced
// mode. An open watch has to move to the other table at the switch and then hear of changes there.
TEST_F(DataSourceTest, AWatchFollowsTheModeWithoutSubscribingAgain) {
  await(ds->createRow("horoscopes", {{"id", "guest"}}));
  // In local mode the account's table is reachable only under its prefixed name, so the row is put
  // there directly.
  rows("INSERT INTO inactive_synced_horoscopes (id, user_id) VALUES ('account', 'u1')");
  Feed feed(ds->watchTable("horoscopes"));
  ASSERT_TRUE(waitUntil([&] { return feed.lastIs({"guest"}); }));

  await(ds->switchSchema(true));
  ASSERT_TRUE(waitUntil([&] { return feed.lastIs({"account"}); }));
  // The change-watch now follows the synced twin.
  await(ds->createRow("horoscopes", {{"id", "account2"}}));
  ASSERT_TRUE(waitUntil([&] { return feed.lastIs({"account", "account2"}); }));
  await(ds->switchSchema(false));
  // Both account rows went to the synced table, so the guest's list is as it was before the
  // switch.
  ASSERT_TRUE(waitUntil([&] { return feed.lastIs({"guest"}); }));
  EXPECT_TRUE(feed.errors.isEmpty());

  // A watch cancelled while its re-snapshot runs hears nothing more.
  Feed secondFeed(ds->watchTable("horoscopes"));
  ASSERT_TRUE(waitUntil([&] { return !secondFeed.deliveries.isEmpty(); }));
  // Drops the watch inside the signal of the switch, when its new snapshot may already be on its
  // way.
  QObject::connect(ds.get(), &TPowerSyncDataSource::schemaChanged, &secondFeed, [&] { secondFeed.watch.reset(); });
  await(ds->switchSchema(true));
  // Database work runs in the order asked, so once this answer is back, a snapshot asked for
  // before it has run as well. Draining the events then lets a late delivery show itself.
  rows("SELECT 1");
  drainEvents();
  EXPECT_EQ(secondFeed.deliveries.size(), 1);
}

// An error in the SQL and an unknown table both reach the listener through the failed signal;
// watchTable itself returns a watch in either case.
TEST_F(DataSourceTest, AFailingQueryIsLoggedAndReportedToTheListener) {
  TLogCapture log;
  Feed feed(ds->watchTable("horoscopes", {.where = "no_such_column = 1"}));
  ASSERT_TRUE(waitUntil([&] { return feed.errors.size() == 1; }));
  EXPECT_TRUE(feed.deliveries.isEmpty());
  EXPECT_EQ(feed.errors, QStringList{"no such column: no_such_column"});
  EXPECT_TRUE(log.lines().contains("data|WARN|Watch initial snapshot: no such column: no_such_column"));

  // The refusal has to come after watchTable has returned, since the feed connects to the signal
  // only then.
  Feed unknown(ds->watchTable("nothing_here"));
  ASSERT_TRUE(waitUntil([&] { return unknown.errors.size() == 1; }));
  EXPECT_EQ(unknown.errors, QStringList{R"(Unknown table "nothing_here")"});
}

// Guest data means rows in the local tables, whichever names they carry at the time; rows of the
// account do not count.
TEST_F(DataSourceTest, GuestDataIsTheLocalTwinsWhateverTheMode) {
  EXPECT_FALSE(await(ds->hasLocalData()));
  rows("INSERT INTO inactive_synced_chats (id, user_id) VALUES ('a1', 'u1')");
  EXPECT_FALSE(await(ds->hasLocalData()));
  // The insert above also queued an upload. Completing it empties the queue, so the later check on
  // the queue speaks of deleteLocalData alone.
  await(ds->database()->completeCrudTransaction(await(ds->database()->nextCrudTransaction())->txId));
  // One row in a table the user does not fill is enough for hasLocalData to say yes.
  await(ds->createRow("app_requirements", {{"platform", "windows"}}));
  EXPECT_TRUE(await(ds->hasLocalData()));

  // Synced mode (here without a signed-in user): the guest rows sit under the prefixed names.
  await(ds->switchSchema(true));
  EXPECT_TRUE(await(ds->hasLocalData()));
  await(ds->deleteLocalData());
  EXPECT_FALSE(await(ds->hasLocalData()));
  EXPECT_EQ(count("inactive_local_app_requirements"), 0);
  EXPECT_EQ(count("chats"), 1);  // the account's rows stay, and no deletion is queued for upload
  EXPECT_FALSE(await(ds->database()->nextCrudTransaction()));
  // Copying needs an account to give the rows to, so without a signed-in user it fails and does
  // not quietly do nothing.
  EXPECT_EQ(failureOf(ds->copyLocalDataToSynced()).isEmpty(), false);
}

// Checks the file's place, what the session answers without a backend, and then a second data
// source opened on the same file in the other mode.
TEST_F(DataSourceTest, OpensTheFileInTheStoredModeAndSharesIt) {
  await(ds->createRow("horoscopes", {{"id", "guest"}}));
  EXPECT_TRUE(QFile::exists(QDir(TAppPaths::supportDir()).filePath("powersync.db")));
  EXPECT_FALSE(ds->database()->isSyncedSchema());
  // Without a signed-in user there is still an id to read, not an empty string, so callers must
  // ask isSignedIn() to tell the two states apart.
  EXPECT_EQ(ds->getUserId(), "00000000-0000-0000-0000-000000000000");
  EXPECT_FALSE(ds->isSignedIn());
  EXPECT_FALSE(failureOf(TPowerSyncSession(*ds).signIn("a@b.c", "pw")).isEmpty());

  // Another data source of the run on the same file shares the database; the stored mode applies.
  const auto first = ds->database();
  // The earlier data source is still held while this one opens, so the second finds the open
  // database and takes it over instead of opening the file again.
  start(true);
  EXPECT_EQ(ds->database(), first);
  EXPECT_TRUE(ds->database()->isSyncedSchema());
  // The shared database has changed its mode: the guest's row left the plain name and is found
  // under the prefixed one.
  EXPECT_TRUE(rows("SELECT id FROM horoscopes").isEmpty());
  EXPECT_EQ(rows("SELECT id FROM inactive_local_horoscopes").size(), 1);
}

TEST_F(DataSourceTest, TheDatabaseGoesWithTheLastDataSourceAndAStartOutlivesNoOwner) {
  // A QPointer does not keep the object alive and turns null when it is deleted, so it can witness
  // the closing without delaying it.
  const QPointer<TPowerSyncDatabase> db = ds->database().get();
  auto second = std::make_unique<TPowerSyncDataSource>(nullptr, settings, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  await(second->initialize());
  EXPECT_EQ(second->database().get(), db.data());
  ds.reset();
  EXPECT_TRUE(db);
  second.reset();
  EXPECT_FALSE(db);  // nothing of it is left for the application's end

  // A data source that goes while it starts (the program closed during its start): its start and the calls
  // held for it end there, cancelled, and the database closes.
  ds = std::make_unique<TPowerSyncDataSource>(nullptr, settings, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  // From here until the opening ends, calls are kept back instead of failing on a closed database.
  ds->holdUntilInitialized();
  QFuture<void> starting = ds->initialize();
  QFuture<TRows> held = ds->execute("SELECT 1");
  const QPointer<TPowerSyncDatabase> reopened = ds->database().get();
  // No events have been handled since initialize() was called, so both the start and the held
  // query are still open when their owner goes.
  ds.reset();
  EXPECT_FALSE(reopened);
  // Both futures must finish as cancelled; one left unfinished would keep its caller waiting for
  // good.
  EXPECT_TRUE(waitFor(starting).isCanceled());
  EXPECT_TRUE(waitFor(held).isCanceled());
  drainEvents();

  // Opening again shows that the interrupted start left no lock or half-open database in the way.
  start(false);
  EXPECT_EQ(count("horoscopes"), 0);
}

// Start-up opens the database after the first screen: what screens ask for meanwhile waits for the opening and
// runs in the order asked; when the opening fails, it fails with the reason a closed database gives.
TEST(DataSourceStart, CallsMadeBeforeTheOpeningWaitForItInOrder) {
  TTempDataDir dir;
  TLocalServices services = buildLocalServices(plainLocalServices(), false);
  // Makes the data source without opening the file, which leaves room to set the hold before the
  // first call.
  services.buildDatabase();
  TPowerSyncDataSource& ds = *services.powerSync;
  ds.holdUntilInitialized();
  QFuture<TRow> created = ds.createRow("horoscopes", {{"id", "h1"}, {"name", "Ada"}});
  Feed feed(ds.watchTable("horoscopes"));
  QFuture<std::optional<TRow>> renamed = ds.updateRow({{"name", "Ada L."}}, "horoscopes", {{"id", "h1"}});
  QFuture<TRows> read = ds.execute("SELECT name FROM horoscopes");
  // Gives the held calls a chance to run, so the two checks below show that they wait and were not
  // merely still queued as events.
  drainEvents();
  EXPECT_FALSE(created.isFinished());
  EXPECT_TRUE(feed.deliveries.isEmpty());

  await(ds.initialize());
  EXPECT_EQ(await(created)["id"], QVariant("h1"));
  await(renamed);
  // "Ada L." is possible only if the creation, the update and the query ran in the order they were
  // asked; a query run too early would give no row or "Ada".
  EXPECT_EQ(await(read), (TRows{{{"name", "Ada L."}}}));
  waitUntil([&] { return feed.lastIs({"h1"}); }, "the watch's rows");
  EXPECT_TRUE(feed.errors.isEmpty());

  // Calls after the opening run at once, as without the hold.
  EXPECT_EQ(await(ds.execute("SELECT count(*) AS n FROM horoscopes")).first()["n"].toInt(), 1);
}

TEST(DataSourceStart, CallsMadeBeforeAFailedOpeningFailWithTheClosedDatabasesReason) {
  TTempDataDir dir;
  // The database cannot open a folder as its file.
  ASSERT_TRUE(QDir(dir.path()).mkpath("powersync.db"));
  TLocalServices services = buildLocalServices(plainLocalServices(), false);
  services.buildDatabase();
  TPowerSyncDataSource& ds = *services.powerSync;
  ds.holdUntilInitialized();
  QFuture<TRows> read = ds.execute("SELECT 1");
  Feed feed(ds.watchTable("horoscopes"));
  EXPECT_FALSE(failureOf(ds.initialize()).isEmpty());
  // The held call gets the reason of a closed database, while the cause of the failed opening goes
  // to whoever called initialize().
  EXPECT_EQ(failureOf(read), "The local database is not open");
  waitUntil([&] { return !feed.errors.isEmpty(); }, "the watch's failure");
  EXPECT_EQ(feed.errors, QStringList{"The local database is not open"});
}

// A second connection holds the file's lock, so the opening has to wait until its time limit;
// afterwards the same data source is started again.
TEST(DataSourceStart, AnOpeningThatHangsTimesOutAndALaterOneSucceeds) {
  TTempDataDir dir;
  auto prefs = std::make_shared<TSharedPrefsDataSource>();
  await(prefs->initialize());
  auto settings = std::make_shared<TAppSettingsRepository>(prefs);
  auto lock = std::make_unique<TSqliteConnection>(QDir(TAppPaths::supportDir()).filePath("powersync.db"));
  // The exclusive transaction is left open on purpose: until its COMMIT no other connection can
  // write to the file.
  lock->exec("CREATE TABLE held (a); BEGIN EXCLUSIVE; INSERT INTO held VALUES (1)");

  TLogCapture log;
  TPowerSyncDataSource ds(nullptr, settings, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  // The limit is 200 milliseconds here, to keep the test short.
  EXPECT_EQ(failureOf(ds.initialize(200)), "PowerSync database initialization timed out");
  EXPECT_TRUE(log.lines().contains(
      "data|ERROR|PowerSync database initialization failed: PowerSync database initialization timed out"));
  // After the timeout a call fails at once and does not wait for a later opening.
  EXPECT_FALSE(failureOf(ds.execute("SELECT 1")).isEmpty());

  lock->exec("COMMIT");
  lock.reset();
  // The lock is gone, and the failed attempt must not have left the data source in a state that
  // blocks a new one.
  EXPECT_EQ(failureOf(ds.initialize()), "");
  EXPECT_EQ(await(ds.execute("SELECT count(*) AS n FROM horoscopes")).first()["n"].toInt(), 0);
}

TEST(DataSourceAccount, SignOutKeepsQueuedChangesUnlessTheUserAgreesThenCleansUpEvenWhenTheBackendFails) {
  TTempDataDir dir;
  auto backend = std::make_shared<testing::NiceMock<MockSession>>();
  ON_CALL(*backend, isSignedIn()).WillByDefault(testing::Return(false));
  auto prefs = std::make_shared<TSharedPrefsDataSource>();
  await(prefs->initialize());
  auto settings = std::make_shared<TAppSettingsRepository>(prefs);
  // Synced mode has to be on before the opening, so that the row created below goes to the
  // account's table and into the upload queue.
  await(settings->setSyncEnabled(true));
  TPowerSyncDataSource ds(backend, settings, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  await(ds.initialize());
  // The account's row waits in the upload queue and the backend cannot be reached.
  await(ds.createRow("horoscopes", {{"id", "account"}}));
  // A guest row under its prefixed name: it is what the open watch should show once the sign-out
  // has returned to local mode.
  await(ds.execute("INSERT INTO inactive_local_horoscopes (id) VALUES ('guest')"));
  Feed feed(ds.watchTable("horoscopes"));
  ASSERT_TRUE(waitUntil([&] { return feed.lastIs({"account"}); }));

  // Nobody to ask, or the user says no: nothing is thrown away and nobody is signed out.
  QList<int> asked;
  // The first round has no prompt set, the second has one that says no; both have to keep
  // everything.
  for (const std::optional<bool> answer : {std::optional<bool>(), std::optional<bool>(false)}) {
    if (answer) {
      // The answer is captured by value, because the data source keeps the prompt after this
      // round's variable is gone.
      ds.setDiscardPendingChangesPrompt([&asked, answer](int count) {
        asked << count;
        return QtFuture::makeReadyFuture(*answer);
      });
    }
    // Set before the call, so a sign-out that reaches the backend without the user's consent fails
    // the test.
    EXPECT_CALL(*backend, signOut()).Times(0);
    EXPECT_EQ(failureOf(TPowerSyncSession(ds).signOut()), TTranslatable(TGeneralErrorStrings::sync_pending_changes_kept).tr());
    EXPECT_TRUE(settings->getSyncEnabled());
    EXPECT_TRUE(ds.database()->isSyncedSchema());
    EXPECT_EQ(await(ds.database()->pendingUploadCount()), 1);
    // Checks this round now and clears its expectation, so that the Times(0) does not linger; the
    // default set with ON_CALL stays.
    testing::Mock::VerifyAndClearExpectations(backend.get());
  }
  // Only the second round could ask, and it was told of the one queued change.
  EXPECT_EQ(asked, QList<int>{1});

  ds.setDiscardPendingChangesPrompt([&asked](int count) {
    asked << count;
    return QtFuture::makeReadyFuture(true);
  });
  // The backend fails here, yet the local clean-up has to be finished: the await below expects the
  // sign-out to succeed and the failure to appear only as a warning in the log.
  EXPECT_CALL(*backend, signOut()).WillOnce(testing::Return(failedFuture<void>(std::runtime_error("offline"))));
  TLogCapture log;
  await(TPowerSyncSession(ds).signOut());
  EXPECT_EQ(asked, QList<int>({1, 1}));
  EXPECT_TRUE(log.lines().contains("data|WARN|Supabase sign-out failed (continuing cleanup): offline"));
  EXPECT_FALSE(settings->getSyncEnabled());
  EXPECT_FALSE(ds.database()->isSyncedSchema());
  ASSERT_TRUE(waitUntil([&] { return feed.lastIs({"guest"}); }));
  // The account's rows are deleted and not just hidden by the change of mode, and the queue is
  // empty, so nothing of the old account can be uploaded later.
  EXPECT_TRUE(await(ds.execute("SELECT id FROM inactive_synced_horoscopes")).isEmpty());
  EXPECT_FALSE(await(ds.database()->nextCrudTransaction()));
}

// ---- A writer killed in the middle of a batch

const char* kChildEnv = "MERIDOVA_KILLED_WRITER_DIR";
// The size of a whole batch; the final check counts the stored rows of each batch against it.
constexpr int kBatchRows = 500;

// Runs only as the child of the test below: writes batches until it is killed.
TEST(KilledWriter, ChildWritesBatches) {
  // In an ordinary run the variable is not set and this test skips itself; otherwise its endless
  // loop would never let the run end.
  const QString folder = qEnvironmentVariable(kChildEnv);
  if (folder.isEmpty()) GTEST_SKIP() << "the child of KilledWriter.NoCommittedRowIsLostAndNoBatchIsHalfWritten";
  // Has to come before the settings and the database are made, so that they use the parent's
  // folder.
  qputenv("MERIDOVA_DATA_DIR", folder.toUtf8());
  auto prefs = std::make_shared<TSharedPrefsDataSource>();
  await(prefs->initialize());
  TPowerSyncDataSource ds(nullptr, std::make_shared<TAppSettingsRepository>(prefs), nullptr, nullptr, nullptr, nullptr,
                          nullptr, nullptr);
  await(ds.initialize());
  // Goes on where the last child stopped: with batches 0 to 3 stored the count is 4, which is the
  // next number. This relies on the numbers having no gaps, which the parent checks at the end.
  int batch = await(ds.execute("SELECT count(DISTINCT description) AS n FROM horoscopes")).first()["n"].toInt();
  for (;; ++batch) {
    QList<TRowWrite> writes;
    for (int i = 0; i < kBatchRows; ++i)
      writes << TRowWrite::create("horoscopes", {{"description", QString::number(batch)}, {"name", QString::number(i)}});
    // "begin" goes out before the write and "committed" only after the write was confirmed, so the
    // parent may demand every batch it has read as committed.
    printf("begin %d\n", batch);
    // Output to a pipe is buffered in blocks. Without the flush the parent would not see the line
    // in time, and a kill would lose it.
    fflush(stdout);
    await(ds.writeBatch(writes));
    printf("committed %d\n", batch);
    fflush(stdout);
  }
}

// Kills a writing child three times on the same file, so each later child also has to open what a
// killed one left, then counts the rows of every batch.
TEST(KilledWriter, NoCommittedRowIsLostAndNoBatchIsHalfWritten) {
  TTempDataDir dir;
  int lastCommitted = -1;
  for (int round = 0; round < 3; ++round) {
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(kChildEnv, dir.path());
    child.setProcessEnvironment(env);
    // Starts this same test program again, limited to the writing test.
    child.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=KilledWriter.ChildWritesBatches"});
    ASSERT_TRUE(child.waitForStarted());
    // Kill it just after it began a batch some batches into the round.
    QByteArray output;
    // The target always lies beyond what is stored: the first round waits for "begin 3" (-1 + 4 +
    // 0), and if batch 3 was the last one committed, the next waits for "begin 8" (3 + 4 + 1).
    const QByteArray target = "begin " + QByteArray::number(lastCommitted + 4 + round);
    // The output is collected, since a line can arrive in pieces and the later parsing needs all
    // of it.
    ASSERT_TRUE(waitUntil([&] {
      output += child.readAllStandardOutput();
      return output.contains(target);
    }));
    child.kill();  // SIGKILL: no clean-up runs in the child
    ASSERT_TRUE(child.waitForFinished());
    // Fetches what the child had printed before it died but was not yet read, so that a commit
    // reported at the last moment is counted too.
    output += child.readAllStandardOutput();
    for (const QByteArray& line : output.split('\n'))
      if (line.startsWith("committed ")) lastCommitted = std::max(lastCommitted, line.mid(10).toInt());
  }

  TSqliteConnection check(QDir(dir.path()).filePath("powersync.db"));
  // The batch number is stored as text; without the cast "10" would sort before "2" and the
  // comparison by position below would fail.
  const TRows batches =
      check.query("SELECT CAST(description AS INTEGER) AS batch, count(*) AS n FROM horoscopes GROUP BY batch ORDER BY batch");
  // There may be more batches than were reported: a child can die after its commit and before it
  // prints the line. Fewer would mean that a confirmed batch was lost.
  ASSERT_GE(batches.size(), lastCommitted + 1);
  for (int i = 0; i < batches.size(); ++i) {
    // Position and batch number have to agree, so a missing batch in the middle is noticed as well
    // as one at the end.
    EXPECT_EQ(batches[i]["batch"].toInt(), i);
    EXPECT_EQ(batches[i]["n"].toInt(), kBatchRows) << "batch " << i;
  }
}

}  // namespace
