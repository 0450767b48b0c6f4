// The backend stand-in on PostgreSQL when the database ends its sessions (as a restart does) and when two
// writers wait for each other. These run when the tests run on PostgreSQL (MERIDOVA_TEST_POSTGRES=1).
#include "two_backends.h"
#include "support/backend_stream.h"
#include "support/postgres_cluster.h"

#include <QJsonArray>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTcpServer>
#include <QUuid>

namespace {

QByteArray recoveryJson(const QJsonValue& v) {
  return v.isArray() ? QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact) : QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact);
}

QString recoveryQuery(const QString& databaseUrl, const QString& sql) {
  QString out;
  return TThrowawayCluster::instance().run(databaseUrl, sql, &out) ? out : QStringLiteral("failed");
}

// Two servers a and b over one database, and a user signed in.
class PostgresRecovery : public TwoPostgresBackends {
 protected:
  void SetUp() override {
    TwoPostgresBackends::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    const QJsonObject session = a->createUser(QStringLiteral("erin@example.com"));
    token = session.value(QStringLiteral("access_token")).toString();
    userId = session.value(QStringLiteral("user")).toObject().value(QStringLiteral("id")).toString();
    ASSERT_FALSE(token.isEmpty());
    ASSERT_FALSE(userId.isEmpty());
  }
  QString token;
  QString userId;
};

TEST_F(PostgresRecovery, SessionsEndedByTheDatabaseComeBackAndNoticesReachTheOtherProcessAgain) {
  TBackendStream notices(*b, token, QStringLiteral("horoscopes"));
  ASSERT_TRUE(notices.waitReady());

  // Every session of both servers ends, the waiting ones for notices included, as when the database restarts.
  const QString ended = recoveryQuery(a->databaseUrl(), QStringLiteral("SELECT count(*) FILTER (WHERE pg_terminate_backend(pid, 10000)) "
                                                                       "FROM pg_stat_activity WHERE datname = current_database() "
                                                                       "AND backend_type = 'client backend' AND pid <> pg_backend_pid()"));
  ASSERT_GE(ended.toInt(), 4) << ended.toStdString();  // each server's requests and notices

  // The next request runs on a new connection instead of failing.
  const TBackendReply read = b->request("GET", QStringLiteral("/rest/v1/horoscopes"), {}, token);
  EXPECT_EQ(read.status, 200) << read.body.toStdString();

  // Notices sent while b did not listen are lost: once back, b tells its clients to read again.
  EXPECT_TRUE(waitUntil([&] { return notices.notices() >= 1; })) << "no notice after the connection came back";
  const int before = notices.notices();
  const TBackendReply written = a->request("POST", QStringLiteral("/rest/v1/horoscopes"),
                                           recoveryJson(QJsonObject{{QStringLiteral("name"), QStringLiteral("After")}}), token);
  ASSERT_EQ(written.status, 201) << written.body.toStdString();
  EXPECT_TRUE(waitUntil([&] { return notices.notices() > before; })) << "a's write was not announced on b";
}

// Whichever server numbers a change in the log sends its notice, from its own connection: every server, that one
// included, still announces a change another process wrote (here a command beside them, as --grant-role is).
TEST_F(PostgresRecovery, AChangeWrittenElsewhereIsAnnouncedByEveryServerWhoeverNumbersIt) {
  TBackendStream onA(*a, token, QStringLiteral("horoscopes"));
  TBackendStream onB(*b, token, QStringLiteral("horoscopes"));
  ASSERT_TRUE(onA.waitReady());
  ASSERT_TRUE(onB.waitReady());
  for (int write = 0; write < 3; ++write) {
    const int beforeA = onA.notices();
    const int beforeB = onB.notices();
    const QString inserted = recoveryQuery(
        a->databaseUrl(), QStringLiteral("INSERT INTO horoscopes (id, user_id, name) VALUES (gen_random_uuid()::text, '%1', 'beside') "
                                         "RETURNING 'inserted'").arg(userId));
    ASSERT_EQ(inserted.trimmed(), QStringLiteral("inserted"));
    EXPECT_TRUE(waitUntil([&] { return onA.notices() > beforeA; })) << "not announced on a, write " << write;
    EXPECT_TRUE(waitUntil([&] { return onB.notices() > beforeB; })) << "not announced on b, write " << write;
  }
}

// Two servers write the same two rows in opposite orders while a third session holds the change log, so each
// takes its first row and then waits: when the log is free the database ends one of them as a deadlock.
TEST_F(PostgresRecovery, WritersEndedByADeadlockAreRunAgain) {
  const TBackendReply created = a->request(
      "POST", QStringLiteral("/rest/v1/horoscopes"),
      recoveryJson(QJsonArray{QJsonObject{{QStringLiteral("name"), QStringLiteral("x")}}, QJsonObject{{QStringLiteral("name"), QStringLiteral("y")}}}),
      token, {{"Prefer", "return=representation"}});
  ASSERT_EQ(created.status, 201) << created.body.toStdString();
  const QString x = created.json().array().at(0).toObject().value(QStringLiteral("id")).toString();
  const QString y = created.json().array().at(1).toObject().value(QStringLiteral("id")).toString();

  const QString url = a->databaseUrl();
  QProcess holder;
  holder.start(TThrowawayCluster::binDir() + QStringLiteral("/psql"),
               {QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-d"), url, QStringLiteral("-c"),
                QStringLiteral("BEGIN; LOCK TABLE sync_log IN EXCLUSIVE MODE; SELECT pg_sleep(60); COMMIT")});
  const QString heldLocks = QStringLiteral("SELECT count(*) FROM pg_locks WHERE relation = 'sync_log'::regclass AND database = (SELECT oid FROM pg_database WHERE datname = current_database()) AND mode = 'ExclusiveLock' AND granted");
  ASSERT_TRUE(waitUntil([&] { return recoveryQuery(url, heldLocks) == QLatin1String("1"); }));

  QNetworkAccessManager network;
  const auto upsert = [&](const TBackendProcess& server, const QString& first, const QString& second, const QString& name) {
    QNetworkRequest request(server.url().resolved(QUrl(QStringLiteral("/rest/v1/horoscopes"))));
    request.setRawHeader("apikey", server.anonKey().toLatin1());
    request.setRawHeader("Authorization", "Bearer " + token.toLatin1());
    request.setRawHeader("Prefer", "resolution=merge-duplicates");
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    const QJsonArray rows{QJsonObject{{QStringLiteral("id"), first}, {QStringLiteral("name"), name}},
                          QJsonObject{{QStringLiteral("id"), second}, {QStringLiteral("name"), name}}};
    return network.post(request, recoveryJson(rows));
  };
  QNetworkReply* throughA = upsert(*a, x, y, QStringLiteral("a"));
  QNetworkReply* throughB = upsert(*b, y, x, QStringLiteral("b"));
  // The two writers, by their statement: others may wait for the held log too (a server's numbering of it, the
  // autovacuum of a busy cluster).
  const QString waiting = QStringLiteral(
      "SELECT count(*) FROM pg_locks l JOIN pg_stat_activity a ON a.pid = l.pid WHERE l.relation = 'sync_log'::regclass AND l.database = (SELECT oid FROM pg_database WHERE datname = current_database()) "
      "AND NOT l.granted AND a.query LIKE '%horoscopes%'");
  EXPECT_TRUE(waitUntil([&] { return recoveryQuery(url, waiting) == QLatin1String("2"); })) << "the writers did not both wait";
  recoveryQuery(url, QStringLiteral("SELECT pg_cancel_backend(pid) FROM pg_locks WHERE relation = 'sync_log'::regclass AND database = (SELECT oid FROM pg_database WHERE datname = current_database()) "
                                    "AND mode = 'ExclusiveLock' AND granted"));
  holder.waitForFinished(testDeadlineMs());

  ASSERT_TRUE(waitUntil([&] { return throughA->isFinished() && throughB->isFinished(); }));
  for (QNetworkReply* reply : {throughA, throughB}) {
    EXPECT_EQ(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 201) << reply->readAll().toStdString();
  }
  // The one run again wrote both rows last.
  const QJsonArray rows = a->request("GET", QStringLiteral("/rest/v1/horoscopes?select=name&order=name"), {}, token).json().array();
  ASSERT_EQ(rows.size(), 2);
  EXPECT_EQ(rows.at(0).toObject().value(QStringLiteral("name")), rows.at(1).toObject().value(QStringLiteral("name")));
}

}  // namespace

// The database stopped by its administrator and started again, as a restart or a failover does, while devices
// have their sync streams and change notices open on two servers: both servers live through it and answer 503
// meanwhile, and an edit a device retries until it is taken reaches the other device's open stream.
TEST(PostgresOutage, TheServersLiveThroughItAndTheirStreamsResume) {
  if (!TBackendProcess::usesPostgres()) GTEST_SKIP() << "the tests run on SQLite";
  // A cluster of this test's own: the program's is shared with tests running beside it.
  const auto cluster = TThrowawayCluster::ownCluster();
  QString error;
  const QString database = cluster->createDatabase(&error);
  ASSERT_FALSE(database.isEmpty()) << error.toStdString();
  TBackendProcess a(TBackendOptions{.databaseUrl = database});
  ASSERT_TRUE(a.isRunning()) << a.error().toStdString();
  TBackendProcess b(TBackendOptions{.sameStorageAs = &a});
  ASSERT_TRUE(b.isRunning()) << b.error().toStdString();
  const QJsonObject session = a.createUser(QStringLiteral("outage@example.com"));
  const QString token = session.value(QStringLiteral("access_token")).toString();
  ASSERT_FALSE(token.isEmpty());

  TBackendStream stream(b, token);
  TBackendStream notices(b, token, QStringLiteral("horoscopes"));
  TBackendStream noticesOnA(a, token, QStringLiteral("horoscopes"));
  ASSERT_TRUE(stream.waitReady());
  ASSERT_TRUE(notices.waitReady());
  ASSERT_TRUE(noticesOnA.waitReady());

  ASSERT_TRUE(cluster->stop());
  // Until the servers have met the outage on every path: a request, the change notices' connection and b's
  // stream, which looks its session up again each second.
  const auto horoscopes = [&](const TBackendProcess& server) { return server.request("GET", QStringLiteral("/rest/v1/horoscopes"), {}, token); };
  EXPECT_TRUE(waitUntil([&] { return !b.isAlive() || b.log().contains("Sync streams wait for the database"); }, "b's stream met the outage"));
  EXPECT_TRUE(waitUntil([&] { return !a.isAlive() || horoscopes(a).status == 503; }, "a answers 503"));
  const QByteArray edit = recoveryJson(QJsonObject{{QStringLiteral("id"), QUuid::createUuid().toString(QUuid::WithoutBraces)},
                                                   {QStringLiteral("name"), QStringLiteral("Written in the outage")}});
  EXPECT_EQ(a.request("POST", QStringLiteral("/rest/v1/horoscopes"), edit, token).status, 503);
  ASSERT_TRUE(a.isAlive()) << a.log().toStdString();
  ASSERT_TRUE(b.isAlive()) << b.log().toStdString();
  EXPECT_FALSE(stream.closed) << "close code " << stream.closeCode;

  ASSERT_TRUE(cluster->start()) << cluster->error().toStdString();
  // The device tries its edit again until it is taken.
  EXPECT_TRUE(waitUntil([&] { return a.request("POST", QStringLiteral("/rest/v1/horoscopes"), edit, token).status == 201; },
                        "the edit taken once the database is back"));
  const QString id = QJsonDocument::fromJson(edit).object().value(QStringLiteral("id")).toString();
  EXPECT_TRUE(waitUntil([&] {
    for (const QJsonObject& batch : stream.messages)
      for (const QJsonValue change : batch.value(QStringLiteral("changes")).toArray())
        if (change.toObject().value(QStringLiteral("id")).toString() == id) return true;
    return false;
  }, "the edit on the other device's stream"));
  EXPECT_FALSE(stream.closed) << "close code " << stream.closeCode;
  EXPECT_TRUE(waitUntil([&] { return notices.notices() >= 1 && noticesOnA.notices() >= 1; }, "notices on both servers again"));
  EXPECT_TRUE(a.isAlive());
  EXPECT_TRUE(b.isAlive());
  // Every path met the outage itself: none let it escape to the application, which would log it and go on (any
  // other failure escaping a handler ends the process, with Qt's message).
  for (TBackendProcess* server : {&a, &b}) {
    const QByteArray log = server->log();
    EXPECT_FALSE(log.contains("An event handler met a database outage")) << log.toStdString();
    EXPECT_FALSE(log.contains("exception thrown from an event handler")) << log.toStdString();
  }
}

// The change log's numbering connection made anew while the database takes connections and never answers them (a
// hung primary, a failover): the event loop answers everyone else meanwhile, without waiting for it. Here the
// numbering connects to an address that does just that (a test switch).
TEST(PostgresOutage, ANumberingConnectionThatCannotBeMadeLeavesTheLoopAnswering) {
  if (!TBackendProcess::usesPostgres()) GTEST_SKIP() << "the tests run on SQLite";
  QTcpServer silent;
  ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
  TBackendProcess backend(TBackendOptions{
      .arguments = {QStringLiteral("--test-numbering-database"), QStringLiteral("postgresql://127.0.0.1:%1/silent").arg(silent.serverPort())},
      .testBuild = true});
  ASSERT_TRUE(backend.isRunning()) << backend.error().toStdString();
  // The server numbers what was left at its start: its connection waits for an answer from now on.
  ASSERT_TRUE(waitUntil([&] { return silent.hasPendingConnections(); }, "the numbering's connection"));

  const QString token = backend.createUser(QStringLiteral("numbering@example.com")).value(QStringLiteral("access_token")).toString();
  ASSERT_FALSE(token.isEmpty()) << backend.log().toStdString();
  const TBackendReply written = backend.request("POST", QStringLiteral("/rest/v1/horoscopes"),
                                                recoveryJson(QJsonObject{{QStringLiteral("name"), QStringLiteral("Unnumbered")}}), token);
  EXPECT_EQ(written.status, 201) << written.body.toStdString();
  const TBackendReply read = backend.request("GET", QStringLiteral("/rest/v1/horoscopes?select=name"), {}, token);
  EXPECT_EQ(read.status, 200) << read.body.toStdString();
  EXPECT_TRUE(backend.isAlive()) << backend.log().toStdString();
}
