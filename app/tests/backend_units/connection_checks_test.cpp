// The backend stand-in's database connections: one belongs to the thread that opened it, and once the server
// serves, its event loop's own runs no statement. Builds with assertions end the process on either misuse, naming
// what was asked, so that the tests find any that is left.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <functional>
#include <memory>
#include <thread>

#include "database.h"
#include "postgres_engine.h"
#include "support/backend_process.h"
#include "support/postgres_cluster.h"

namespace {

// The database the checks open: an SQLite file of the folder, or a fresh PostgreSQL database when the tests run
// there. A misuse ends the process: each check runs in a process of its own.
class ConnectionChecks : public ::testing::Test {
 protected:
  void SetUp() override {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    if (!TBackendProcess::usesPostgres()) {
      database = folder.filePath(QStringLiteral("checks.db"));
      return;
    }
    QString error;
    database = TThrowawayCluster::instance().createDatabase(&error);
    ASSERT_FALSE(database.isEmpty()) << error.toStdString();
  }
  QTemporaryDir folder;
  QString database;
};

void onAnotherThread(const std::function<void()>& f) {
  std::thread thread(f);
  thread.join();
}

// A statement, the lock wait (on PostgreSQL a statement of its own), SQLite's count of changed rows and the
// connection's closing, each asked for on a thread that did not open it.
TEST_F(ConnectionChecks, AConnectionUsedOnAnotherThreadEndsTheProcess) {
  const struct {
    const char* what;
    std::function<void(std::unique_ptr<TDatabase>&)> use;
    bool sqliteOnly;
  } uses[] = {
      {"a statement", [](std::unique_ptr<TDatabase>& db) { db->query(QStringLiteral("SELECT 1")); }, false},
      {"the lock wait", [](std::unique_ptr<TDatabase>& db) { db->setLockWait(100); }, false},
      {"the rows changed", [](std::unique_ptr<TDatabase>& db) { db->changes(); }, true},
      {"the closing", [](std::unique_ptr<TDatabase>& db) { db.reset(); }, false},
  };
  for (const auto& use : uses) {
    if (use.sqliteOnly && TBackendProcess::usesPostgres()) continue;
    EXPECT_DEATH(
        {
          auto db = std::make_unique<TDatabase>(database);
          onAnotherThread([&] { use.use(db); });
        },
        "was used on thread")
        << use.what;
  }
}

// Start-up's statements run; once closed to statements, the connection ends the process at the next one.
TEST_F(ConnectionChecks, AStatementOnTheEventLoopsConnectionWhileServingEndsTheProcess) {
  const struct {
    const char* what;
    std::function<void(TDatabase&)> use;
    const char* named;
  } uses[] = {
      {"a statement", [](TDatabase& db) { db.scalar(QStringLiteral("SELECT 2")); }, "SELECT 2"},
      {"a transaction", [](TDatabase& db) { db.transaction([] {}); }, "BEGIN"},
      {"the lock wait", [](TDatabase& db) { db.setLockWait(100); }, "the lock wait"},
  };
  for (const auto& use : uses) {
    EXPECT_DEATH(
        {
          TDatabase db(database);
          EXPECT_EQ(db.scalar(QStringLiteral("SELECT 1")).toInt(), 1);
          db.closeToStatements();
          use.use(db);
        },
        QStringLiteral("while the server was serving \\(%1\\)").arg(QLatin1String(use.named)).toStdString())
        << use.what;
  }
}

// Once the process serves, a call that waits for the database ends it on the thread of the event loop whichever
// connection makes it, not only the statements of the loop's own database: a connection's opening, and a statement
// sent on an engine directly.
TEST_F(ConnectionChecks, ACallThatWaitsForTheDatabaseOnTheServingThreadEndsTheProcess) {
  if (!TBackendProcess::usesPostgres()) GTEST_SKIP() << "the calls that wait are libpq's";
  const struct {
    const char* what;
    std::function<void(const QString& database)> use;
    const char* named;
  } uses[] = {
      {"a connection's opening", [](const QString& database) {
         TDatabase(database).closeToStatements();
         openPostgresEngine(database);
       }, "PQconnectdbParams: "},
      {"a statement", [](const QString& database) {
         const auto engine = openPostgresEngine(database);
         TDatabase(database).closeToStatements();
         engine->query(QStringLiteral("SELECT 3"), {});
       }, "PQgetResult: SELECT 3"},
      {"a statement run whole", [](const QString& database) {
         const auto engine = openPostgresEngine(database);
         TDatabase(database).closeToStatements();
         engine->exec(QStringLiteral("SELECT 4"));
       }, "PQexec: SELECT 4"},
  };
  for (const auto& use : uses) {
    EXPECT_DEATH(use.use(database), QStringLiteral("waits for the database \\(%1").arg(QLatin1String(use.named)).toStdString())
        << use.what;
  }
}

}  // namespace
