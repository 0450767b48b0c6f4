// The backend stand-in on PostgreSQL while a write's commit waits: the process answers others meanwhile (other
// writes too), and the write is answered once the commit is made, or refused when the commit fails. A deferred trigger makes
// the commit wait for a lock the test holds, or fail. These run when the tests run on PostgreSQL
// (MERIDOVA_TEST_POSTGRES=1).
#include "support/backend_process.h"
#include "support/postgres_cluster.h"
#include "support/test_support.h"

#include <QJsonArray>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>

namespace {

// Each test has a database of its own in one shared cluster: the lock is counted in this test's database only.
constexpr int kCommitLockKey = 4242;

QString commitQuery(const QString& databaseUrl, const QString& sql) {
  QString out;
  return TThrowawayCluster::instance().run(databaseUrl, sql, &out) ? out : QStringLiteral("failed");
}

class PostgresCommit : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!TBackendProcess::usesPostgres()) GTEST_SKIP() << "the tests run on SQLite";
    backend = std::make_unique<TBackendProcess>();
    ASSERT_TRUE(backend->isRunning()) << backend->error().toStdString();
    url = backend->databaseUrl();
    // At commit, a horoscope named "held" waits for the test's lock; one named "refused" fails the commit.
    ASSERT_NE(commitQuery(url, QStringLiteral(R"(
CREATE FUNCTION commit_test_check() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
  IF NEW.name = 'held' THEN PERFORM pg_advisory_lock(%1); PERFORM pg_advisory_unlock(%1); END IF;
  IF NEW.name = 'refused' THEN RAISE EXCEPTION 'refused at commit'; END IF;
  RETURN NULL;
END $$;
CREATE CONSTRAINT TRIGGER commit_test AFTER INSERT ON horoscopes DEFERRABLE INITIALLY DEFERRED
  FOR EACH ROW EXECUTE FUNCTION commit_test_check())").arg(kCommitLockKey)),
              QStringLiteral("failed"));
    writer = backend->createUser(QStringLiteral("wanda@example.com")).value(QStringLiteral("access_token")).toString();
    reader = backend->createUser(QStringLiteral("rita@example.com")).value(QStringLiteral("access_token")).toString();
    ASSERT_FALSE(writer.isEmpty());
    ASSERT_FALSE(reader.isEmpty());
  }

  QNetworkReply* post(const QString& name, const QString& token = {}) {
    QNetworkRequest request(backend->url().resolved(QUrl(QStringLiteral("/rest/v1/horoscopes"))));
    request.setRawHeader("apikey", backend->anonKey().toLatin1());
    request.setRawHeader("Authorization", "Bearer " + (token.isEmpty() ? writer : token).toLatin1());
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    return network.post(request, QJsonDocument(QJsonObject{{QStringLiteral("name"), name}}).toJson(QJsonDocument::Compact));
  }

  int stored(const QString& name) {
    return commitQuery(url, QStringLiteral("SELECT count(*) FROM horoscopes WHERE name = '%1'").arg(name)).toInt();
  }

  // The number of the horoscope's entry in the change log; empty while it has none.
  QString logNumber(const QString& name) {
    return commitQuery(url, QStringLiteral("SELECT l.seq FROM sync_log l JOIN horoscopes h ON l.table_name = 'horoscopes' "
                                           "AND l.row_id = h.id WHERE h.name = '%1'").arg(name));
  }

  void holdCommits(QProcess& holder) {
    holder.start(TThrowawayCluster::binDir() + QStringLiteral("/psql"),
                 {QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-d"), url, QStringLiteral("-c"),
                  QStringLiteral("SELECT pg_advisory_lock(%1); SELECT pg_sleep(60)").arg(kCommitLockKey)});
    const QString held = QStringLiteral("SELECT count(*) FROM pg_locks WHERE locktype = 'advisory' AND objid = %1 AND database = (SELECT oid FROM pg_database WHERE datname = current_database()) AND granted").arg(kCommitLockKey);
    ASSERT_TRUE(waitUntil([&] { return commitQuery(url, held) == QLatin1String("1"); }, "the test's lock"));
  }

  void awaitHeldCommit() {
    const QString waiting =
        QStringLiteral("SELECT count(*) FROM pg_locks WHERE locktype = 'advisory' AND objid = %1 AND database = (SELECT oid FROM pg_database WHERE datname = current_database()) AND NOT granted").arg(kCommitLockKey);
    ASSERT_TRUE(waitUntil([&] { return commitQuery(url, waiting) == QLatin1String("1"); }, "the commit waiting for the lock"));
  }

  void releaseCommits(QProcess& holder) {
    commitQuery(url, QStringLiteral("SELECT pg_cancel_backend(pid) FROM pg_locks WHERE locktype = 'advisory' AND objid = %1 AND database = (SELECT oid FROM pg_database WHERE datname = current_database()) AND granted")
                         .arg(kCommitLockKey));
    holder.waitForFinished(testDeadlineMs());
  }

  std::unique_ptr<TBackendProcess> backend;
  QString url;
  QString writer;
  QString reader;
  QNetworkAccessManager network;
};

TEST_F(PostgresCommit, ReadsAreAnsweredWhileAWritesCommitWaits) {
  QProcess holder;
  ASSERT_NO_FATAL_FAILURE(holdCommits(holder));
  QNetworkReply* write = post(QStringLiteral("held"));
  ASSERT_NO_FATAL_FAILURE(awaitHeldCommit());

  // The same process answers others while that commit waits.
  for (const QString& path : {QStringLiteral("/rest/v1/horoscopes?select=name"), QStringLiteral("/auth/v1/user")}) {
    const TBackendReply read = backend->request("GET", path, {}, reader);
    EXPECT_EQ(read.status, 200) << path.toStdString() << ": " << read.body.toStdString();
  }
  EXPECT_FALSE(write->isFinished()) << "the held write was answered before its commit";
  EXPECT_EQ(stored(QStringLiteral("held")), 0);

  releaseCommits(holder);
  ASSERT_TRUE(waitUntil([&] { return write->isFinished(); }, "the held write's answer"));
  EXPECT_EQ(write->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 201) << write->readAll().toStdString();
  EXPECT_EQ(stored(QStringLiteral("held")), 1);
}

// Writers do not wait for each other's commits, yet the change log numbers each change only once it is
// committed: a sync stream that has passed the later write's number still gets the earlier, held one.
TEST_F(PostgresCommit, OtherWritesCommitWhileOneWaitsAndTheChangeLogNumbersThemInCommitOrder) {
  QProcess holder;
  ASSERT_NO_FATAL_FAILURE(holdCommits(holder));
  QNetworkReply* held = post(QStringLiteral("held"));
  ASSERT_NO_FATAL_FAILURE(awaitHeldCommit());

  QNetworkReply* free = post(QStringLiteral("free"), reader);
  ASSERT_TRUE(waitUntil([&] { return free->isFinished(); }, "the other writer's answer"));
  EXPECT_EQ(free->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 201) << free->readAll().toStdString();
  ASSERT_TRUE(waitUntil([&] { return !logNumber(QStringLiteral("free")).isEmpty(); }, "the committed write's number"));
  EXPECT_FALSE(held->isFinished());

  releaseCommits(holder);
  ASSERT_TRUE(waitUntil([&] { return held->isFinished(); }, "the held write's answer"));
  EXPECT_EQ(held->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 201) << held->readAll().toStdString();
  ASSERT_TRUE(waitUntil([&] { return !logNumber(QStringLiteral("held")).isEmpty(); }, "the held write's number"));
  EXPECT_GT(logNumber(QStringLiteral("held")).toLongLong(), logNumber(QStringLiteral("free")).toLongLong());
}

// A write that only writes goes to the database whole and is answered when the database answers: the process
// does not wait for its statements either. One user's writes still apply in the order they came.
TEST_F(PostgresCommit, AWriteWaitingForItsStatementHoldsUpOnlyTheSameUsersNextWrite) {
  ASSERT_NE(commitQuery(url, QStringLiteral(R"(
CREATE FUNCTION statement_test_check() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
  IF NEW.name = 'held at once' THEN PERFORM pg_advisory_lock(%1); PERFORM pg_advisory_unlock(%1); END IF;
  RETURN NEW;
END $$;
CREATE TRIGGER statement_test BEFORE INSERT ON horoscopes FOR EACH ROW EXECUTE FUNCTION statement_test_check())").arg(kCommitLockKey)),
            QStringLiteral("failed"));
  QProcess holder;
  ASSERT_NO_FATAL_FAILURE(holdCommits(holder));
  QNetworkReply* held = post(QStringLiteral("held at once"));
  ASSERT_NO_FATAL_FAILURE(awaitHeldCommit());
  QNetworkReply* next = post(QStringLiteral("next"));

  // Others are answered meanwhile, their writes included.
  const TBackendReply read = backend->request("GET", QStringLiteral("/rest/v1/horoscopes?select=name"), {}, reader);
  EXPECT_EQ(read.status, 200) << read.body.toStdString();
  QNetworkReply* other = post(QStringLiteral("other"), reader);
  ASSERT_TRUE(waitUntil([&] { return other->isFinished(); }, "the other user's write"));
  EXPECT_EQ(other->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 201) << other->readAll().toStdString();
  drainEvents();
  EXPECT_FALSE(held->isFinished());
  EXPECT_FALSE(next->isFinished());
  EXPECT_EQ(stored(QStringLiteral("next")), 0) << "the user's later write went before the earlier one";

  releaseCommits(holder);
  for (QNetworkReply* reply : {held, next}) {
    ASSERT_TRUE(waitUntil([&] { return reply->isFinished(); }, "the user's writes"));
    EXPECT_EQ(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 201) << reply->readAll().toStdString();
  }
  // Its transaction came after the earlier one's. (Their change-log numbers need not tell: one numbering may take
  // both, in no set order, and a reader sees all it numbered at once.)
  const auto transaction = [&](const QString& name) {
    return commitQuery(url, QStringLiteral("SELECT xmin::text FROM horoscopes WHERE name = '%1'").arg(name)).toLongLong();
  };
  EXPECT_GT(transaction(QStringLiteral("next")), transaction(QStringLiteral("held at once")));
  for (const char* name : {"held at once", "next"})
    EXPECT_TRUE(waitUntil([&] { return !logNumber(QString::fromLatin1(name)).isEmpty(); }, "the writes' numbers")) << name;
}

TEST_F(PostgresCommit, AWriteWhoseCommitFailsIsRefusedAndLeavesNothing) {
  QNetworkReply* write = post(QStringLiteral("refused"));
  ASSERT_TRUE(waitUntil([&] { return write->isFinished(); }, "the refused write's answer"));
  EXPECT_GE(write->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 400) << write->readAll().toStdString();
  EXPECT_EQ(stored(QStringLiteral("refused")), 0);
  // The process goes on serving with its connections.
  for (int i = 0; i < 3; ++i) {
    QNetworkReply* next = post(QStringLiteral("fine"));
    ASSERT_TRUE(waitUntil([&] { return next->isFinished(); }, "the next write's answer"));
    EXPECT_EQ(next->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 201) << next->readAll().toStdString();
  }
  EXPECT_EQ(backend->request("GET", QStringLiteral("/rest/v1/horoscopes?select=name"), {}, writer).json().array().size(), 3);
}

}  // namespace

// A read takes its commit along with its statement: nothing is left to end after it, and the database hears no
// commit outside a transaction (it logged a warning for each read).
TEST(PostgresReads, LeaveNoCommitOutsideATransaction) {
  if (!TBackendProcess::usesPostgres()) GTEST_SKIP() << "the tests run on SQLite";
  // A cluster of this test's own: the program's logs every test's.
  const auto cluster = TThrowawayCluster::ownCluster();
  QString error;
  const QString database = cluster->createDatabase(&error);
  ASSERT_FALSE(database.isEmpty()) << error.toStdString();
  TBackendProcess backend(TBackendOptions{.databaseUrl = database});
  ASSERT_TRUE(backend.isRunning()) << backend.error().toStdString();
  const QString token = backend.createUser(QStringLiteral("reads@example.com")).value(QStringLiteral("access_token")).toString();
  ASSERT_FALSE(token.isEmpty());
  for (const QString& caller : {token, QString()}) {
    for (const char* path : {"/rest/v1/horoscopes?select=id", "/rest/v1/app_urls", "/rest/v1/public_events?limit=1"}) {
      const TBackendReply read = backend.request("GET", QString::fromLatin1(path), {}, caller);
      EXPECT_EQ(read.status, 200) << path << ": " << read.body.toStdString();
    }
  }
  const QByteArray log = cluster->serverLog();
  EXPECT_FALSE(log.contains("there is no transaction in progress")) << log.right(3000).toStdString();
}
