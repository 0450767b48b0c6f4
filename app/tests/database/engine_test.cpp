// The SQLite layer and the database engine: statements and values, the upload queue, change
// notifications, storage upgrades.
#include "data/database/database.schema.h"
#include "data/powersync/powersync.connector.h"
#include "data/powersync/powersync.database.h"
#include "support/local_zone.h"
#include "support/test_support.h"

#include <QDir>

namespace {

class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override { open(false); }

  void open(bool synced) {
    db = std::make_unique<TPowerSyncDatabase>(QDir(dir.path()).filePath("powersync.db"), synced);
    await(db->initialize());
  }

  TRows rows(const QString& sql, const QVariantList& values = {}) { return await(db->execute(sql, values)); }

  // Every announcement of changed tables while the listener lives.
  struct Changes : QObject {
    explicit Changes(TPowerSyncDatabase* db) {
      connect(db, &TPowerSyncDatabase::tablesChanged, this, [this](const QSet<QString>& t) { seen << t; });
    }
    QList<QSet<QString>> seen;
  };

  TTempDataDir dir;
  std::unique_ptr<TPowerSyncDatabase> db;
};

TEST(SqliteConnection, ValuesRoundTripAndBadInputIsRefused) {
  TTempDataDir dir;
  TSqliteConnection c(QDir(dir.path()).filePath("plain.db"));
  c.exec("CREATE TABLE t (a, b, c, d, e, f)");
  c.query("INSERT INTO t VALUES (?, ?, ?, ?, ?, ?)",
          {QString("text ü"), 42, 2.5, true, QVariant(), QByteArray("\x00\x01", 2)});
  const TRow row = c.query("SELECT * FROM t").first();
  EXPECT_EQ(row["a"], QVariant(QString("text ü")));
  EXPECT_EQ(row["b"].toLongLong(), 42);
  EXPECT_EQ(row["c"].toDouble(), 2.5);
  EXPECT_EQ(row["d"].toLongLong(), 1);
  EXPECT_TRUE(row["e"].isNull());
  EXPECT_EQ(row["f"].toByteArray(), QByteArray("\x00\x01", 2));

  // A value is only ever bound: quotes in it are data.
  c.query("INSERT INTO t (a) VALUES (?)", {QString("x'); DROP TABLE t; --")});
  EXPECT_EQ(c.query("SELECT count(*) AS n FROM t").first()["n"].toInt(), 2);

  EXPECT_THROW(c.query("INSERT INTO t (a) VALUES (?)", {QVariant::fromValue(QStringList{"x"})}), std::invalid_argument);
  EXPECT_THROW(c.query("INSERT INTO t (a, b) VALUES (?, ?)", {1}), std::invalid_argument);
  EXPECT_THROW(c.query("SELECT 1; DELETE FROM t"), std::invalid_argument);
  EXPECT_THROW(c.query("SELECT nothing FROM t"), TSqliteError);
  EXPECT_EQ(c.query("SELECT count(*) AS n FROM t").first()["n"].toInt(), 2);
  // Trailing blanks and comments are fine.
  EXPECT_NO_THROW(c.query("SELECT 1; -- done\n"));
}

TEST_F(EngineTest, ViewsShowTheTwinOfTheModeAndSwitchingMovesNoRow) {
  rows("INSERT INTO horoscopes (id, name) VALUES ('g1', 'guest')");
  rows("INSERT INTO inactive_synced_horoscopes (id, name_enc) VALUES ('a1', 'sealed')");
  EXPECT_EQ(rows("SELECT id FROM horoscopes"), (TRows{{{"id", "g1"}}}));
  EXPECT_EQ(rows("SELECT id FROM inactive_synced_horoscopes"), (TRows{{{"id", "a1"}}}));

  await(db->updateSchema(true));
  EXPECT_EQ(rows("SELECT id FROM horoscopes"), (TRows{{{"id", "a1"}}}));
  EXPECT_EQ(rows("SELECT id FROM inactive_local_horoscopes"), (TRows{{{"id", "g1"}}}));
  // The synced twin has no plaintext columns.
  EXPECT_FALSE(failureOf(db->execute("SELECT name FROM horoscopes")).isEmpty());
  EXPECT_FALSE(rows("SELECT * FROM horoscopes").first().contains("name"));

  await(db->updateSchema(false));
  await(db->updateSchema(false));
  EXPECT_EQ(rows("SELECT id, name FROM horoscopes"), (TRows{{{"id", "g1"}, {"name", "guest"}}}));
  EXPECT_EQ(rows("SELECT id FROM inactive_synced_horoscopes"), (TRows{{{"id", "a1"}}}));
}

TEST_F(EngineTest, SyncedWritesAreQueuedPerTransactionAndLocalWritesAreNot) {
  await(db->updateSchema(true));
  rows("INSERT INTO inactive_local_horoscopes (id, name) VALUES ('g1', 'guest')");
  rows("INSERT INTO user_settings (id, user_id, newsletter_subscribed) VALUES ('s1', 'u1', 0)");
  await(db->writeTransaction([](TSqliteConnection& c) {
    c.query("UPDATE user_settings SET newsletter_subscribed = 1, user_id = 'u1' WHERE id = 's1'");
    c.query("INSERT INTO chats (id, title_enc) VALUES ('c1', 't')");
  }));
  rows("UPDATE user_settings SET user_id = 'u1' WHERE id = 's1'");  // changes nothing: nothing queued
  rows("DELETE FROM chats WHERE id = 'c1'");

  auto first = await(db->nextCrudTransaction());
  ASSERT_TRUE(first);
  ASSERT_EQ(first->entries.size(), 1);
  EXPECT_EQ(first->entries[0].op, "PUT");
  EXPECT_EQ(first->entries[0].table, "user_settings");
  EXPECT_EQ(first->entries[0].rowId, "s1");
  EXPECT_EQ(first->entries[0].data["user_id"], QVariant("u1"));
  EXPECT_EQ(first->entries[0].data["newsletter_subscribed"].toInt(), 0);
  await(db->completeCrudTransaction(first->txId));

  auto second = await(db->nextCrudTransaction());
  ASSERT_TRUE(second);
  ASSERT_EQ(second->entries.size(), 2);
  EXPECT_EQ(second->entries[0].op, "PATCH");
  EXPECT_EQ(second->entries[0].data, (TRow{{"newsletter_subscribed", 1}}));
  EXPECT_EQ(second->entries[1].op, "PUT");
  EXPECT_EQ(second->entries[1].table, "chats");
  await(db->completeCrudTransaction(second->txId));

  auto third = await(db->nextCrudTransaction());
  ASSERT_TRUE(third);
  ASSERT_EQ(third->entries.size(), 1);
  EXPECT_EQ(third->entries[0].op, "DELETE");
  EXPECT_EQ(third->entries[0].rowId, "c1");
  await(db->completeCrudTransaction(third->txId));
  EXPECT_FALSE(await(db->nextCrudTransaction()));

  // An id cannot change; an insert needs one.
  EXPECT_EQ(failureOf(db->execute("UPDATE user_settings SET id = 's2' WHERE id = 's1'")), "Cannot update id");
  EXPECT_EQ(failureOf(db->execute("INSERT INTO chats (title_enc) VALUES ('t')")), "id is required");
}

// A download never undoes a change of this device that waits to be uploaded, nor brings back a row whose
// deletion the backend took before the stream read the row again; the deletion's own echo ends that.
TEST_F(EngineTest, ADownloadLeavesPendingChangesAndStaysBehindAnUploadedDeletion) {
  await(db->updateSchema(true));
  const auto put = [](const QString& id, const QString& title) {
    return TSyncChange{"chats", id, false, {{"id", id}, {"title_enc", title}}};
  };
  await(db->applySyncBatch({1, true, {put("c1", "one"), put("c2", "two")}}));
  rows("UPDATE chats SET title_enc = 'mine' WHERE id = 'c1'");
  rows("DELETE FROM chats WHERE id = 'c2'");

  // Both changes wait: the stream's older rows leave them alone.
  await(db->applySyncBatch({2, true, {put("c1", "old"), put("c2", "two")}}));
  EXPECT_EQ(rows("SELECT id, title_enc FROM chats"), (TRows{{{"id", "c1"}, {"title_enc", "mine"}}}));

  // Uploaded; a put the stream read before the backend deleted c2 still arrives, then the deletion.
  while (auto tx = await(db->nextCrudTransaction())) await(db->completeCrudTransaction(tx->txId));
  await(db->applySyncBatch({3, false, {put("c1", "mine"), put("c2", "two")}}));
  EXPECT_EQ(rows("SELECT id FROM chats"), (TRows{{{"id", "c1"}}}));
  await(db->applySyncBatch({4, true, {TSyncChange{"chats", "c2", true, {}}}}));
  // After its echo the row is like any other: a later put (written again elsewhere) arrives.
  await(db->applySyncBatch({5, true, {put("c2", "again")}}));
  EXPECT_EQ(rows("SELECT id, title_enc FROM chats ORDER BY id"),
            (TRows{{{"id", "c1"}, {"title_enc", "mine"}}, {{"id", "c2"}, {"title_enc", "again"}}}));
}

TEST_F(EngineTest, ChangesAreAnnouncedOnceCommittedAndNeverForARollback) {
  Changes changes(db.get());
  rows("INSERT INTO horoscopes (id) VALUES ('h1')");
  ASSERT_TRUE(waitUntil([&] { return changes.seen.size() == 1; }));
  EXPECT_EQ(changes.seen.at(0), QSet<QString>{"ps_data__local_horoscopes"});

  changes.seen.clear();
  EXPECT_FALSE(failureOf(db->writeTransaction([](TSqliteConnection& c) {
                 c.query("INSERT INTO horoscopes (id) VALUES ('h2')");
                 c.query("INSERT INTO horoscopes (id) VALUES ('h1')");  // duplicate: the whole transaction goes
               })).isEmpty());
  // A later change is announced after anything the rollback would have announced.
  rows("INSERT INTO chats (id) VALUES ('c0')");
  ASSERT_TRUE(waitUntil([&] { return !changes.seen.isEmpty(); }, "the later change announced"));
  drainEvents();
  EXPECT_EQ(changes.seen, QList<QSet<QString>>{QSet<QString>{"ps_data__local_chats"}});
  EXPECT_EQ(rows("SELECT count(*) AS n FROM horoscopes").first()["n"].toInt(), 1);

  // A statement may not leave a transaction open behind it.
  changes.seen.clear();
  EXPECT_FALSE(failureOf(db->execute("BEGIN")).isEmpty());
  rows("INSERT INTO messages (id) VALUES ('m1')");
  ASSERT_TRUE(waitUntil([&] { return changes.seen.size() == 1; }));
}

TEST_F(EngineTest, ClearingSyncedDataKeepsGuestRowsAndEmptiesTheQueue) {
  await(db->updateSchema(true));
  rows("INSERT INTO horoscopes (id) VALUES ('a1')");
  rows("INSERT INTO inactive_local_horoscopes (id) VALUES ('g1')");
  Changes changes(db.get());
  await(db->disconnectAndClear());
  EXPECT_TRUE(rows("SELECT id FROM horoscopes").isEmpty());
  EXPECT_EQ(rows("SELECT id FROM inactive_local_horoscopes").size(), 1);
  EXPECT_FALSE(await(db->nextCrudTransaction()));
  // Watches of the emptied tables hear of it.
  EXPECT_TRUE(waitUntil([&] {
    return std::any_of(changes.seen.begin(), changes.seen.end(),
                       [](const QSet<QString>& t) { return t.contains("ps_data__horoscopes"); });
  }));
}

TEST_F(EngineTest, AnOlderFileGainsNewColumnsAndKeepsItsRows) {
  rows("INSERT INTO horoscopes (id, name) VALUES ('g1', 'kept')");
  db->close();
  {
    // The file as an older version left it: a column missing, another schema recorded.
    TSqliteConnection c(db->path());
    c.exec("DROP VIEW horoscopes; DROP VIEW inactive_synced_horoscopes;"
           "CREATE TABLE old AS SELECT id, name FROM ps_data__local_horoscopes;"
           "DROP TABLE ps_data__local_horoscopes; ALTER TABLE old RENAME TO ps_data__local_horoscopes;"
           "UPDATE ps_kv SET value = 'older' WHERE key IN ('storage', 'views')");
  }
  open(false);
  EXPECT_EQ(rows("SELECT id, name, longitude_enc FROM horoscopes"),
            (TRows{{{"id", "g1"}, {"name", "kept"}, {"longitude_enc", QVariant()}}}));
  rows("INSERT INTO horoscopes (id, longitude) VALUES ('g2', 13.4)");
  EXPECT_EQ(rows("SELECT longitude FROM horoscopes WHERE id = 'g2'").first()["longitude"].toDouble(), 13.4);
}

// A file whose moments a device wrote on its own clock, with or without its offset, has them rewritten once in
// UTC with milliseconds and "Z", its queued uploads too; what is no moment (a birth's wall clock, a text that
// reads as no time) stays, and rows written in another form after the rewrite are not rewritten again.
TEST_F(EngineTest, AnOlderFilesMomentsAreRewrittenInUtcOnce) {
  const TLocalZone zone("Asia/Kolkata");
  rows("INSERT INTO horoscopes (id, time_stamp, created_at, updated_at) VALUES "
       "('h1', '1879-03-14T11:30:00.000', '2025-03-01T15:00:00.000', '2025-03-01T10:30:00.000+01:00'), "
       "('h2', '1900-01-01T00:00:00.000', '2025-03-01 15:00:00', 'not a time')");
  rows("INSERT INTO app_requirements (id, platform, required_at, updated_at) VALUES "
       "('r1', 'linux', '2025-03-01T09:30:00Z', '2025-03-01T09:30:00.000Z')");
  await(db->updateSchema(true));
  rows("INSERT INTO user_settings (id, user_id, created_at, updated_at) VALUES "
       "('s1', 'u1', '2025-03-01T15:00:00.000', '2025-03-01T15:00:00.000')");
  db->close();
  {
    TSqliteConnection c(db->path());
    c.exec("DELETE FROM ps_kv WHERE key = 'moments'");
  }
  open(false);
  const QString utc = "2025-03-01T09:30:00.000Z";
  EXPECT_EQ(rows("SELECT id, time_stamp, created_at, updated_at FROM horoscopes ORDER BY id"),
            (TRows{{{"id", "h1"}, {"time_stamp", "1879-03-14T11:30:00.000"}, {"created_at", utc}, {"updated_at", utc}},
                   {{"id", "h2"}, {"time_stamp", "1900-01-01T00:00:00.000"}, {"created_at", utc}, {"updated_at", "not a time"}}}));
  EXPECT_EQ(rows("SELECT required_at, updated_at FROM app_requirements"), (TRows{{{"required_at", utc}, {"updated_at", utc}}}));
  EXPECT_EQ(rows("SELECT created_at, updated_at FROM inactive_synced_user_settings"), (TRows{{{"created_at", utc}, {"updated_at", utc}}}));
  await(db->updateSchema(true));
  auto queued = await(db->nextCrudTransaction());
  ASSERT_TRUE(queued);
  ASSERT_EQ(queued->entries.size(), 1);
  EXPECT_EQ(queued->entries[0].data["created_at"], QVariant(utc));
  EXPECT_EQ(queued->entries[0].data["updated_at"], QVariant(utc));

  // Once: a later open leaves every form as it finds it.
  rows("UPDATE user_settings SET updated_at = '2025-03-01T10:30:00.000+01:00' WHERE id = 's1'");
  db->close();
  open(true);
  EXPECT_EQ(rows("SELECT updated_at FROM user_settings"), (TRows{{{"updated_at", "2025-03-01T10:30:00.000+01:00"}}}));
}

TEST_F(EngineTest, ReadsOfAQueryAreResolvedToStorageTables) {
  await(db->run([](TSqliteConnection& c) {
    EXPECT_EQ(c.tablesRead("SELECT * FROM horoscopes WHERE id = ?"), QStringList{"ps_data__local_horoscopes"});
    QStringList joined = c.tablesRead("SELECT m.* FROM messages m JOIN chats c ON c.id = m.chat_id");
    joined.sort();
    EXPECT_EQ(joined, (QStringList{"ps_data__local_chats", "ps_data__local_messages"}));
  }));
}

// Uploads whose end the test decides: each upload waits at a gate; opening it with `complete` takes the
// transaction off the queue first, as a successful upload does.
class TGatedConnector : public TPowerSyncBackendConnector {
 public:
  QFuture<std::optional<TPowerSyncCredentials>> fetchCredentials() override {
    return QtFuture::makeReadyFuture(std::optional<TPowerSyncCredentials>());  // nobody signed in: no stream
  }
  QFuture<void> uploadData(TPowerSyncDatabase&) override {
    ++uploads;
    gate = std::make_unique<QPromise<void>>();
    gate->start();
    return gate->future();
  }
  void open(TPowerSyncDatabase& db, bool complete) {
    if (complete) await(db.completeCrudTransaction(await(db.nextCrudTransaction())->txId));
    std::unique_ptr<QPromise<void>> opened = std::move(gate);
    opened->finish();
  }
  int uploads = 0;
  std::unique_ptr<QPromise<void>> gate;
};

class EngineUploads : public EngineTest {
 protected:
  void SetUp() override {
    open(true);
    rows("INSERT INTO chats (id, title_enc) VALUES ('c1', 't')");
    rows("INSERT INTO chats (id, title_enc) VALUES ('c2', 't')");
  }
  std::shared_ptr<TGatedConnector> connector = std::make_shared<TGatedConnector>();
};

TEST_F(EngineUploads, ADisconnectDuringAnUploadStopsItAfterTheTransactionBeingSent) {
  db->connectSync(connector);
  ASSERT_TRUE(waitUntil([&] { return connector->uploads == 1; }));
  await(db->disconnect());
  connector->open(*db, true);
  // A further upload would be asked for before this later round trip through the database comes back.
  drainEvents();
  EXPECT_EQ(await(db->pendingUploadCount()), 1);
  drainEvents();
  EXPECT_EQ(connector->uploads, 1);

  // Connected again, the rest goes.
  db->connectSync(connector);
  ASSERT_TRUE(waitUntil([&] { return connector->uploads == 2; }));
  connector->open(*db, true);
  EXPECT_TRUE(waitUntil([&] { return await(db->pendingUploadCount()) == 0; }));
  await(db->disconnect());
}

TEST_F(EngineUploads, AnAbandonedUploadFreesItsConnectorAndEndsCancelled) {
  std::weak_ptr<TGatedConnector> watched = connector;
  QFuture<void> upload = db->uploadPending(connector);
  ASSERT_TRUE(waitUntil([&] { return connector->uploads == 1; }));
  connector->gate.reset();  // the connector's work goes without an answer
  connector.reset();
  EXPECT_TRUE(waitFor(upload).isCanceled());
  EXPECT_TRUE(watched.expired());
  EXPECT_EQ(await(db->pendingUploadCount()), 2);
}

TEST_F(EngineUploads, ADatabaseClosedDuringAnUploadEndsItCancelled) {
  QFuture<void> upload = db->uploadPending(connector);
  ASSERT_TRUE(waitUntil([&] { return connector->uploads == 1; }));
  db.reset();
  std::unique_ptr<QPromise<void>> gate = std::move(connector->gate);
  gate->finish();
  EXPECT_TRUE(waitFor(upload).isCanceled());
  EXPECT_EQ(connector->uploads, 1);
}

}  // namespace
