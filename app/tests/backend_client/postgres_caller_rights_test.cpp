// What the callers' role reaches of the database by itself, outside the server's requests. PostgreSQL runs only.
#include "support/backend_process.h"
#include "support/postgres_cluster.h"
#include "support/test_support.h"

#include <QProcess>
#include <QTemporaryDir>

namespace {

// Checks the rights set up in PostgreSQL itself by running SQL straight on the backend's database,
// and checks how the server ends when that set-up fails. The tests skip themselves when the run
// uses SQLite. Two of them start a backend, which prepares the database, and then query it through
// the shared throwaway cluster. The last one creates a database and starts the server program
// itself, because there the start has to fail.
TEST(PostgresCallerRights, TheCallersRoleCannotCallTheFunctionsThatRunWithTheirOwnersRights) {
  if (!TBackendProcess::usesPostgres()) GTEST_SKIP() << "the tests run on SQLite";
  TBackendProcess backend;
  ASSERT_TRUE(backend.isRunning()) << backend.error().toStdString();
  const QString userId = backend.createUser(QStringLiteral("hash-owner@example.com"))
                             .value(QStringLiteral("user")).toObject().value(QStringLiteral("id")).toString();
  ASSERT_FALSE(userId.isEmpty());
  // Both statements go in one run, since SET ROLE lasts only for its session.
  const QString lookup = QStringLiteral("SET ROLE meridova_caller; SELECT sync_log_owner(jsonb_build_object('id', '%1'), 'parent', "
                                        "'auth_users', 'id', 'password_hash')").arg(userId);
  QString out;
  // The refusal concerns the function and not the role: the last query of this test switches to
  // the same role and must succeed.
  EXPECT_FALSE(TThrowawayCluster::instance().run(backend.databaseUrl(), lookup, &out));
  // Encoded Argon2 hashes begin with this text, so it would show up if the hash had leaked into
  // the output.
  EXPECT_FALSE(out.contains(QStringLiteral("$argon2"))) << out.toStdString();
  // The policies still ask the staff check under that role.
  EXPECT_TRUE(TThrowawayCluster::instance().run(backend.databaseUrl(), QStringLiteral("SET ROLE meridova_caller; SELECT meridova_caller_is_staff()"), &out))
      << out.toStdString();
}

// PostgreSQL exempts a table's owner from row security unless the table is set to force it, so
// policies alone wouldn't bind an owner.
TEST(PostgresCallerRights, RowSecurityHoldsForTheTablesOwnerOnEveryTableWithPolicies) {
  if (!TBackendProcess::usesPostgres()) GTEST_SKIP() << "the tests run on SQLite";
  TBackendProcess backend;
  ASSERT_TRUE(backend.isRunning()) << backend.error().toStdString();
  QString unforced;
  // Collects the tables that have a policy but no forced row security. DISTINCT is there because a
  // table appears once per policy; with no such table the aggregate is NULL, which arrives as
  // empty output.
  ASSERT_TRUE(TThrowawayCluster::instance().run(
      backend.databaseUrl(),
      QStringLiteral("SELECT string_agg(DISTINCT c.relname, ',') FROM pg_policies p JOIN pg_class c ON c.relname = p.tablename "
                     "AND c.relnamespace = p.schemaname::regnamespace WHERE NOT c.relforcerowsecurity"),
      &unforced));
  EXPECT_EQ(unforced, QString()) << unforced.toStdString();
  // And the server, which owns them, still serves.
  const QString token = backend.createUser(QStringLiteral("forced@example.com")).value(QStringLiteral("access_token")).toString();
  ASSERT_FALSE(token.isEmpty());
  EXPECT_EQ(backend.request("POST", QStringLiteral("/rest/v1/horoscopes"), QByteArray(R"({"name":"x"})"), token).status, 201);
}

// The set-up of an account that is no member of the callers' role and may not grant it fails, and says where.
TEST(PostgresCallerRights, AFailedMigrationIsLoggedByItsNameAndErrorWithoutItsText) {
  if (!TBackendProcess::usesPostgres()) GTEST_SKIP() << "the tests run on SQLite";
  TThrowawayCluster& cluster = TThrowawayCluster::instance();
  QString error;
  const QString url = cluster.createDatabase(&error);
  ASSERT_FALSE(url.isEmpty()) << error.toStdString();
  // Roles belong to the whole cluster and not to one database, so the role may already exist, or
  // be created by another session at the same moment; both errors are ignored. The grant on the
  // schema lets the account create objects there.
  ASSERT_TRUE(cluster.run(url, QStringLiteral("DO $$ BEGIN CREATE ROLE meridova_stranger LOGIN; EXCEPTION WHEN duplicate_object OR "
                                              "unique_violation THEN NULL; END $$; GRANT ALL ON SCHEMA public TO meridova_stranger")));
  QTemporaryDir data;
  QProcess server;
  // Port 0 lets the system choose a free port. The replacement relies on the URL naming its user
  // in exactly this form; otherwise the server would start with the usual account.
  server.start(TBackendProcess::programPath(),
               {QStringLiteral("--host"), QStringLiteral("127.0.0.1"), QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--data-dir"),
                data.path(), QStringLiteral("--database"), QString(url).replace(QStringLiteral("&user=meridova"), QStringLiteral("&user=meridova_stranger"))});
  // The output is read only after the process has ended, so the log below is complete.
  ASSERT_TRUE(waitUntil([&] { return server.state() == QProcess::NotRunning; }, "the server to give up"));
  const QString log = QString::fromUtf8(server.readAllStandardError() + server.readAllStandardOutput());
  EXPECT_NE(server.exitCode(), 0);
  // The log must name the migration file and carry PostgreSQL's reason, but none of the file's SQL
  // statements.
  EXPECT_TRUE(log.contains(QStringLiteral("0002_row_security.sql"))) << log.toStdString();
  EXPECT_TRUE(log.contains(QStringLiteral("admin option"))) << log.toStdString();
  EXPECT_FALSE(log.contains(QStringLiteral("CREATE POLICY"))) << log.toStdString();
  // Comes after the server's exit, as PostgreSQL by default refuses to drop a database with open
  // sessions.
  cluster.dropDatabase(url);
}

}  // namespace
