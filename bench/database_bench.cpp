// Costs of the local database as the screens feel them: a watched insert (from the write until the
// watch delivers the new rows) and a mode switch with 10,000 rows in each twin (from the switch until
// an open watch delivers the other twin's rows).
#include "data/powersync/powersync.database.h"
#include "data/powersync/table_watch.h"
#include "core/utils/logger.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>
#include <benchmark/benchmark.h>

namespace {

template <class T>
void await(QFuture<T> future) {
  while (!future.isFinished()) QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
  future.waitForFinished();
}

void spinUntil(const std::function<bool()>& condition) {
  while (!condition()) QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
}

void spinFor(int ms) {
  QElapsedTimer timer;
  timer.start();
  while (timer.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
}

struct Fixture {
  QTemporaryDir dir;
  std::shared_ptr<TPowerSyncDatabase> db;

  Fixture() {
    db = std::make_shared<TPowerSyncDatabase>(QDir(dir.path()).filePath("powersync.db"), false);
    await(db->initialize());
  }

  void fill(const QString& table, int count, const QString& prefix) {
    await(db->writeTransaction([=](TSqliteConnection& c) {
      for (int i = 0; i < count; ++i)
        c.query(QStringLiteral("INSERT INTO %1 (id, user_id, created_at, name_enc) VALUES (?, 'u', ?, 'x')").arg(table),
                {prefix + QString::number(i), QStringLiteral("2024-01-01T00:00:00.%1").arg(i, 3, 10, QLatin1Char('0'))});
    }));
  }
};

// One insert into a table of 100 rows watched by a list query; the watch is idle before each insert, as
// it is when a user saves a record.
void BM_WatchedInsert(benchmark::State& state) {
  Fixture f;
  f.fill(QStringLiteral("horoscopes"), 100, QStringLiteral("seed-"));
  TTableWatch watch(f.db, QStringLiteral("SELECT * FROM horoscopes ORDER BY created_at"), {});
  qsizetype delivered = -1;
  QObject::connect(&watch, &TRowsWatch::rowsChanged, [&](const TRows& rows) { delivered = rows.size(); });
  spinUntil([&] { return delivered == 100; });
  for (auto _ : state) {
    spinFor(TTableWatch::throttleMs + 5);
    const auto start = std::chrono::steady_clock::now();
    f.db->execute(QStringLiteral("INSERT INTO horoscopes (id, user_id, created_at) VALUES ('new', 'u', 'z')"));
    spinUntil([&] { return delivered == 101; });
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    spinFor(TTableWatch::throttleMs + 5);
    await(f.db->execute(QStringLiteral("DELETE FROM horoscopes WHERE id = 'new'")));
    spinUntil([&] { return delivered == 100; });
  }
}
BENCHMARK(BM_WatchedInsert)->UseManualTime()->Iterations(40)->Unit(benchmark::kMicrosecond);

// The switch of the views alone, and the switch until an open watch has delivered the other twin.
void BM_ModeSwitch(benchmark::State& state) {
  const bool withWatch = state.range(0) != 0;
  Fixture f;
  f.fill(QStringLiteral("horoscopes"), 10000, QStringLiteral("guest-"));
  f.fill(QStringLiteral("inactive_synced_horoscopes"), 10000, QStringLiteral("account-"));
  QString firstId;
  std::unique_ptr<TTableWatch> watch;
  if (withWatch) {
    watch = std::make_unique<TTableWatch>(f.db, QStringLiteral("SELECT * FROM horoscopes ORDER BY created_at"), QVariantList{});
    QObject::connect(watch.get(), &TRowsWatch::rowsChanged,
                     [&](const TRows& rows) { firstId = rows.isEmpty() ? QString() : rows.first()["id"].toString(); });
    spinUntil([&] { return !firstId.isEmpty(); });
  }
  bool synced = false;
  for (auto _ : state) {
    synced = !synced;
    const QString expected = synced ? QStringLiteral("account-0") : QStringLiteral("guest-0");
    const auto start = std::chrono::steady_clock::now();
    await(f.db->updateSchema(synced));
    if (watch) {
      watch->onSchemaChanged();
      spinUntil([&] { return firstId == expected; });
    }
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
}
BENCHMARK(BM_ModeSwitch)->Arg(0)->Arg(1)->ArgName("watch")->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  QTemporaryDir home;
  qputenv("MERIDOVA_DATA_DIR", home.path().toUtf8());
  qputenv("MERIDOVA_QUIET_LOG", "1");
  QCoreApplication app(argc, argv);
  setGlobalLogger(std::make_shared<TLogger>());
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
