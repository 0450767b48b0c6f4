// A PostgreSQL cluster of its own for a test program: initdb and pg_ctl in a temporary folder, reached on a Unix
// socket in that folder only. As root it runs as the unprivileged "postgres" account, which owns the folder.
// With MERIDOVA_TEST_POSTGRES_CLUSTER naming the folder of a running one (postgres_test_cluster), that one serves.
#pragma once

#include <QString>
#include <QTemporaryDir>
#include <memory>

class TThrowawayCluster {
 public:
  // The program's cluster, started on first use and stopped when the program ends.
  static TThrowawayCluster& instance();
  // A cluster for one test alone, even when the program's is shared: one it may stop and start again.
  static std::unique_ptr<TThrowawayCluster> ownCluster();
  // Before the first instance(): the cluster writes its journal to disk as an installation does (fsync on),
  // for benchmarks; tests run without.
  static void makeDurable() { s_durable = true; }
  ~TThrowawayCluster();

  // The URL of a new, empty database; empty (and the reason in *error) when the cluster does not run.
  QString createDatabase(QString* error);
  // Removes the database of the URL (its servers must have ended).
  void dropDatabase(const QString& databaseUrl);
  // The folder of the cluster's socket; empty when it does not run (the reason in error()).
  QString socketDir() const { return m_running ? m_path : QString(); }
  QString error() const { return m_error; }
  // The URL of the same database as the cluster's superuser, whichever account the URL names.
  static QString superuserUrl(const QString& databaseUrl);
  // Runs one statement as the cluster's superuser in the database of the URL; false when it fails.
  bool run(const QString& databaseUrl, const QString& sql, QString* output = nullptr) const;
  // The files of the database of the URL as they lie on disk after a checkpoint (rows deleted or rolled back stay
  // in its pages until a vacuum). Not the cluster's journal: every test's database writes to it at the same time,
  // so it cannot tell this database's bytes from another's.
  QByteArray storedBytes(const QString& databaseUrl) const;
  // The cluster's server log: its warnings and errors (every test program's, when the cluster is shared).
  QByteArray serverLog() const;
  // Stops the cluster as an administrator would (pg_ctl stop -m fast), and starts it again; false on failure.
  bool stop();
  bool start();
  // The folder of initdb and pg_ctl; empty when PostgreSQL is not installed.
  static QString binDir();

 private:
  explicit TThrowawayCluster(bool mayShare = true);
  QString command(const QString& program, const QStringList& arguments, bool asOwner, int* exitCode) const;
  QString url(const QString& database, const QString& account = QStringLiteral("postgres")) const;
  QTemporaryDir m_dir;
  QString m_path;  // the cluster's folder: m_dir's, or the shared cluster's
  bool m_shared = false;
  QString m_error;
  bool m_running = false;
  int m_databases = 0;
  static inline bool s_durable = false;
};
