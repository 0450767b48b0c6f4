// Storing and reading a whole configuration as a user feels it: creating one from the built-in (2,425
// settings, one transaction) until it is stored, and loading one back from a fresh watch of the store
// until the list with it has arrived. Goal: under 50 ms each.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <chrono>
#include <QEventLoop>
#include <QFutureWatcher>
#include <QTemporaryDir>

#include "data/powersync/powersync.data_source.h"
#include "core/shared_preferences/shared_prefs.data_source.h"
#include "core/app_settings/app_settings.repository.h"
#include "astro/chart/object.h"
#include "features/settings/data/horoscope_configuration.repository.h"
#include "astro/settings/default_configuration.h"
#include "core/utils/logger.h"

namespace {

// Waits in the event loop as the application does (sleeping, not spinning, while the database works).
template <class T>
void await(QFuture<T> future) {
  QEventLoop loop;
  QFutureWatcher<T> watcher;
  QObject::connect(&watcher, &QFutureWatcherBase::finished, &loop, &QEventLoop::quit);
  watcher.setFuture(future);
  if (!future.isFinished()) loop.exec();
  future.waitForFinished();
}

// A local database of its own in a fresh data folder.
struct Fixture {
  QTemporaryDir dir;
  std::shared_ptr<TSharedPrefsDataSource> preferences;
  std::shared_ptr<TPowerSyncDataSource> db;
  std::unique_ptr<THoroscopeConfigurationRepository> repository;

  Fixture() {
    qputenv("MERIDOVA_DATA_DIR", dir.path().toUtf8());
    preferences = std::make_shared<TSharedPrefsDataSource>();
    await(preferences->initialize());
    db = std::make_shared<TPowerSyncDataSource>(nullptr, std::make_shared<TAppSettingsRepository>(preferences), nullptr,
                                                nullptr, nullptr, nullptr, nullptr, nullptr);
    await(db->initialize());
    repository = std::make_unique<THoroscopeConfigurationRepository>(db, preferences);
  }
};

THoroscopeConfiguration fromBuiltIn(int n) {
  return defaultHoroscopeConfiguration().copyWith(QStringLiteral("bench-%1").arg(n), QStringLiteral("Copy %1").arg(n));
}

// Each create starts from the same store (the user's one other configuration): the copy of the round before
// is removed outside the timing, so that rows do not pile up round after round.
void BM_CreateConfigurationFromBuiltIn(benchmark::State& state) {
  Fixture f;
  await(f.repository->createConfiguration(fromBuiltIn(0)));
  int n = 0;
  for (auto _ : state) {
    const THoroscopeConfiguration configuration = fromBuiltIn(++n);
    const auto start = std::chrono::steady_clock::now();
    await(f.repository->createConfiguration(configuration));
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    await(f.db->writeBatch(
        {TRowWrite::removeWhere(QStringLiteral("horoscope_configuration_settings"),
                                {{QStringLiteral("configuration_id"), configuration.collectionId()}}),
         TRowWrite::remove(QStringLiteral("horoscope_configurations"), configuration.collectionId())}));
  }
  state.counters["settings"] = double(defaultHoroscopeConfiguration().data().size());
}
BENCHMARK(BM_CreateConfigurationFromBuiltIn)->Iterations(20)->Unit(benchmark::kMillisecond)->UseManualTime();

void BM_LoadConfiguration(benchmark::State& state) {
  Fixture f;
  await(f.repository->createConfiguration(fromBuiltIn(1)));
  for (auto _ : state) {
    QEventLoop loop;
    auto watch = f.repository->listenToConfigurations();
    QObject::connect(watch.get(), &THoroscopeConfigurationsWatch::configurationsChanged, &loop,
                     [&](const QList<THoroscopeConfiguration>& list) {
                       if (list.size() == 2 && list[1].data().size() == defaultHoroscopeConfiguration().data().size())
                         loop.quit();
                     });
    loop.exec();
  }
}
BENCHMARK(BM_LoadConfiguration)->Iterations(20)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  qputenv("MERIDOVA_QUIET_LOG", "1");
  QCoreApplication app(argc, argv);
  setGlobalLogger(std::make_shared<TLogger>());
  TObject::ensureObjectsInitialized();
  defaultHoroscopeConfiguration();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
