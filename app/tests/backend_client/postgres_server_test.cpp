// The backend stand-in on PostgreSQL: the database's own row policies, and its schema kept by numbered
// migrations. These run when the tests run on PostgreSQL (MERIDOVA_TEST_POSTGRES=1); the rest of the backend's
// tests run on both engines.
#include "support/backend_process.h"
#include "support/backend_stream.h"
#include "support/postgres_cluster.h"

#include <QJsonArray>

namespace {

QByteArray compactJson(const QJsonObject& o) { return QJsonDocument(o).toJson(QJsonDocument::Compact); }
// Asks for the written rows back in the answer. The tests take a new row's id from that array, and
// its length tells how many rows a PATCH reached.
const QMap<QByteArray, QByteArray> returnRepresentation{{"Prefer", "return=representation"}};

class PostgresServer : public ::testing::Test {
 protected:
  // A skip in SetUp keeps the test body from running, and each body starts its own server, so on
  // SQLite no process is started here.
  void SetUp() override {
    if (!TBackendProcess::usesPostgres()) GTEST_SKIP() << "the tests run on SQLite";
  }
};

TEST_F(PostgresServer, TheDatabaseRefusesOtherUsersRowsWhenTheServersOwnCheckIsOff) {
  // The switch exists in the test build only, hence testBuild; the server's own program exits with
  // an error when it is given.
  TBackendProcess backend(TBackendOptions{.arguments = {QStringLiteral("--test-skip-owner-check")}, .testBuild = true});
  ASSERT_TRUE(backend.isRunning()) << backend.error().toStdString();
  const QString alice = backend.createUser(QStringLiteral("alice@example.com")).value(QStringLiteral("access_token")).toString();
  const QString bob = backend.createUser(QStringLiteral("bob@example.com")).value(QStringLiteral("access_token")).toString();
  const QString aliceId = backend.request("GET", QStringLiteral("/auth/v1/user"), {}, alice).object().value(QStringLiteral("id")).toString();
  // An empty body object is sent as no bytes at all rather than as "{}", so the reads and deletes
  // below go out without a body.
  const auto rest = [&](const QByteArray& method, const QString& path, const QString& token, const QJsonObject& body = {},
                        const QMap<QByteArray, QByteArray>& headers = returnRepresentation) {
    return backend.request(method, QStringLiteral("/rest/v1/") + path, body.isEmpty() ? QByteArray() : compactJson(body), token, headers);
  };

  const TBackendReply horoscope = rest("POST", QStringLiteral("horoscopes"), alice, {{QStringLiteral("name"), QStringLiteral("Ada")}});
  ASSERT_EQ(horoscope.status, 201) << horoscope.body.toStdString();
  const QString id = horoscope.json().array().first().toObject().value(QStringLiteral("id")).toString();
  const TBackendReply chat = rest("POST", QStringLiteral("chats"), alice, {{QStringLiteral("title"), QStringLiteral("Mine")}});
  ASSERT_EQ(chat.status, 201) << chat.body.toStdString();
  const QString chatId = chat.json().array().first().toObject().value(QStringLiteral("id")).toString();
  // A message names only its chat, not an owner. Whose it is has to follow from the chat, which
  // the second case in writes relies on.
  ASSERT_EQ(rest("POST", QStringLiteral("messages"), alice, {{QStringLiteral("chat_id"), chatId}, {QStringLiteral("role"), QStringLiteral("user")}}).status, 201);

  // With the server's condition gone, every read and change below would reach alice's rows; the policies stop them.
  for (const QString& path : {QStringLiteral("horoscopes"), QStringLiteral("chats"), QStringLiteral("messages")}) {
    // Row policies filter a read instead of failing it, so an empty list is expected here and not
    // an error status.
    EXPECT_EQ(rest("GET", path, bob).json().array().size(), 0) << path.toStdString();
    EXPECT_EQ(rest("GET", path, {}).json().array().size(), 0) << path.toStdString() << " anonymous";
  }
  const QString byId = QStringLiteral("horoscopes?id=eq.") + id;
  // The policy hides the row from bob, so the update matches nothing and the returned list of
  // changed rows is empty.
  EXPECT_EQ(rest("PATCH", byId, bob, {{QStringLiteral("name"), QStringLiteral("Eve")}}).json().array().size(), 0);
  // Without a filter these deletes aim at every row of the table. Their replies are not looked at;
  // the proof is further down, where alice must still find her horoscope and her message.
  rest("DELETE", QStringLiteral("horoscopes"), bob);
  rest("DELETE", QStringLiteral("messages"), bob);
  // An insert has no existing row to hide, so here the database must raise an error. The first
  // case names alice as owner outright; the second names no owner and has to be refused for the
  // chat it points to.
  const struct {
    const char* what;
    QString path;
    QJsonObject body;
  } writes[] = {
      {"insert in alice's name", QStringLiteral("horoscopes"), {{QStringLiteral("name"), QStringLiteral("x")}, {QStringLiteral("user_id"), aliceId}}},
      {"message in alice's chat", QStringLiteral("messages"), {{QStringLiteral("chat_id"), chatId}, {QStringLiteral("role"), QStringLiteral("user")}}},
  };
  for (const auto& w : writes) {
    const TBackendReply reply = rest("POST", w.path, bob, w.body);
    EXPECT_EQ(reply.status, 403) << w.what << ": " << reply.body.toStdString();
    // 42501 is PostgreSQL's SQLSTATE for insufficient privilege, which it also raises when a new
    // row violates a row policy.
    EXPECT_EQ(reply.object().value(QStringLiteral("code")).toString(), QStringLiteral("42501")) << w.what;
  }

  // One row left shows that the delete passed it by, and the name "Ada" shows that the change to
  // "Eve" did too.
  const QJsonArray still = rest("GET", byId, alice).json().array();
  ASSERT_EQ(still.size(), 1);
  EXPECT_EQ(still.first().toObject().value(QStringLiteral("name")).toString(), QStringLiteral("Ada"));
  EXPECT_EQ(rest("GET", QStringLiteral("messages"), alice).json().array().size(), 1);

  // Staff read every account's horoscopes: the policies let them past the owner's condition.
  const QString staff = backend.createUser(QStringLiteral("carol@example.com")).value(QStringLiteral("access_token")).toString();
  // The token was issued before the grant and is used unchanged, so the role has to take effect
  // for a session that is already open.
  ASSERT_TRUE(backend.grantRole(QStringLiteral("carol@example.com"), QStringLiteral("admin")));
  const QJsonArray seen = rest("GET", QStringLiteral("horoscopes"), staff).json().array();
  // Carol has made no horoscope and bob's insert was refused, so the single row can only be
  // alice's.
  ASSERT_EQ(seen.size(), 1);
  EXPECT_EQ(seen.first().toObject().value(QStringLiteral("id")).toString(), id);
}

TEST_F(PostgresServer, TwoProcessesOverOneDatabaseShareWritesAndTheirNotices) {
  auto a = std::make_unique<TBackendProcess>();
  ASSERT_TRUE(a->isRunning()) << a->error().toStdString();
  // Declared after a, so it is destroyed first: b works on a's storage, and a has to outlive it
  // even once its process is killed.
  TBackendProcess b(TBackendOptions{.sameStorageAs = a.get()});
  ASSERT_TRUE(b.isRunning()) << b.error().toStdString();
  const QString token = a->createUser(QStringLiteral("dave@example.com")).value(QStringLiteral("access_token")).toString();
  ASSERT_FALSE(token.isEmpty());

  // Streams of process b hear of a write made through process a.
  TBackendStream notices(b, token, QStringLiteral("horoscopes"));
  // Without a table name the stream delivers sync messages with a list of changes, where the one
  // above counts notices for its table. Both must be ready before the write, or it could pass
  // unheard.
  TBackendStream sync(b, token);
  ASSERT_TRUE(notices.waitReady());
  ASSERT_TRUE(sync.waitReady());
  const TBackendReply written =
      a->request("POST", QStringLiteral("/rest/v1/horoscopes"), compactJson({{QStringLiteral("name"), QStringLiteral("Across")}}), token, returnRepresentation);
  ASSERT_EQ(written.status, 201) << written.body.toStdString();
  const QString id = written.json().array().first().toObject().value(QStringLiteral("id")).toString();
  EXPECT_TRUE(waitUntil([&] { return notices.notices() == 1; }));
  // Looks through every change of every message so far, so the test depends neither on the order
  // of messages nor on how changes are grouped in them.
  EXPECT_TRUE(waitUntil([&] {
    return std::any_of(sync.messages.begin(), sync.messages.end(), [&](const QJsonObject& m) {
      const QJsonArray changes = m.value(QStringLiteral("changes")).toArray();
      return std::any_of(changes.begin(), changes.end(), [&](const QJsonValue& c) {
        return c.toObject().value(QStringLiteral("id")).toString() == id;
      });
    });
  }));

  // A write a answered for outlives a's crash; b, signed in with the same session, reads it.
  a->kill();
  const QJsonArray rows = b.request("GET", QStringLiteral("/rest/v1/horoscopes?id=eq.") + id, {}, token).json().array();
  ASSERT_EQ(rows.size(), 1);
  EXPECT_EQ(rows.first().toObject().value(QStringLiteral("name")).toString(), QStringLiteral("Across"));
}

TEST_F(PostgresServer, MigrationsRunOnceAndARestartKeepsTheData) {
  auto first = std::make_unique<TBackendProcess>();
  ASSERT_TRUE(first->isRunning()) << first->error().toStdString();
  const QString token = first->createUser(QStringLiteral("carol@example.com")).value(QStringLiteral("access_token")).toString();
  ASSERT_EQ(first->request("POST", QStringLiteral("/rest/v1/events"), compactJson({{QStringLiteral("name"), QStringLiteral("Kept")}}), token).status, 201);
  first->stop();

  // The first process is stopped but its object is kept, because the second one starts on its
  // storage. The token it issued is used again below, so the session has to survive the restart as
  // well.
  TBackendProcess second(TBackendOptions{.sameStorageAs = first.get()});
  ASSERT_TRUE(second.isRunning()) << second.error().toStdString();
  const QJsonArray events = second.request("GET", QStringLiteral("/rest/v1/events"), {}, token).json().array();
  ASSERT_EQ(events.size(), 1);
  EXPECT_EQ(events.first().toObject().value(QStringLiteral("name")).toString(), QStringLiteral("Kept"));

  // Sorted by the version itself, not by its text, which would put 10 before 2. A new migration
  // has to be added to the expected list.
  QString versions;
  ASSERT_TRUE(TThrowawayCluster::instance().run(second.databaseUrl(),
                                                QStringLiteral("SELECT string_agg(version::text, ',' ORDER BY version) FROM schema_migrations"),
                                                &versions));
  EXPECT_EQ(versions, QStringLiteral("1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16"));
}

// A table or column of the registry that no migration made, or a table left without its row policies, stops the start.
TEST_F(PostgresServer, ASchemaBehindTheRegistryStopsTheStart) {
  // Neither change touches schema_migrations, which still lists every migration as run. The next
  // start therefore has to notice the damage by looking at the schema itself.
  const struct {
    const char* change;
    const char* named;
  } cases[] = {
      {"ALTER TABLE events DROP COLUMN timezone", "events.timezone"},
      {"ALTER TABLE chats DISABLE ROW LEVEL SECURITY", "chats has no row security"},
  };
  for (const auto& c : cases) {
    // Each case needs an intact schema: with the column of the first case still missing, this
    // start would already fail in the second.
    auto first = std::make_unique<TBackendProcess>();
    ASSERT_TRUE(first->isRunning()) << first->error().toStdString();
    first->stop();
    ASSERT_TRUE(TThrowawayCluster::instance().run(first->databaseUrl(), QString::fromLatin1(c.change))) << c.change;

    TBackendProcess second(TBackendOptions{.sameStorageAs = first.get()});
    EXPECT_FALSE(second.isRunning()) << c.change;
    // Checking the message as well makes sure that the start failed for this change and not for
    // some unrelated reason.
    EXPECT_TRUE(second.error().contains(QLatin1String(c.named))) << second.error().toStdString();
  }
}

}  // namespace
