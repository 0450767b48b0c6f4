// A backend benchmark's runs: on SQLite, then on PostgreSQL (a throwaway cluster of its own with fsync on) when it is
// installed; and the descriptors that many sockets need.
#pragma once

#include "support/postgres_cluster.h"

#include <QTextStream>
#include <functional>
#include <sys/resource.h>

// Raises the soft limit of open files to the hard one.
inline void raiseOpenFileLimit() {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
    limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_NOFILE, &limit);
  }
}

// A database on a durable throwaway cluster of the benchmark's own; empty (said why) when PostgreSQL is missing or
// the cluster did not start (then *failed).
inline QString durableBenchDatabase(QTextStream& out, bool* failed) {
  if (TThrowawayCluster::binDir().isEmpty()) {
    out << "PostgreSQL is not installed; measured on SQLite only" << Qt::endl;
    return {};
  }
  // A cluster of its own, never the tests' shared one without durability.
  qunsetenv("MERIDOVA_TEST_POSTGRES_CLUSTER");
  TThrowawayCluster::makeDurable();
  QString error;
  const QString database = TThrowawayCluster::instance().createDatabase(&error);
  if (database.isEmpty()) {
    out << "the throwaway cluster did not start: " << error << Qt::endl;
    *failed = true;
  }
  return database;
}

// Runs measure(engine, database) on SQLite (database empty) and on PostgreSQL; the program's exit code.
inline int measureOnBothEngines(QTextStream& out, const std::function<void(const QString& engine, const QString& database)>& measure) {
  measure(QStringLiteral("SQLite"), {});
  bool failed = false;
  const QString database = durableBenchDatabase(out, &failed);
  if (!database.isEmpty()) measure(QStringLiteral("PostgreSQL (fsync on)"), database);
  return failed ? 1 : 0;
}
