// Storing and reading a whole configuration as a user feels it: creating one from the built-in (2,425
// settings, one transaction) until it is stored, and loading one back from a fresh watch of the store
// until the list with it has arrived. Goal: under 50 ms each.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include "data/powersync/powersync.data_source.h"
#include "data/shared_preferences/shared_prefs.data_source.h"
#include "features/app/data/app_settings/app_settings.repository.h"
#include "features/chart/domain/object.h"
#include "features/settings/data/horoscope_configuration.repository.h"
#include "features/settings/domain/default_configuration.h"
#include "utils/logger.h"

namespace {

template <class T>
void await(QFuture<T> future) {
  while (!future.isFinished()) QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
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

void BM_CreateConfigurationFromBuiltIn(benchmark::State& state) {
  Fixture f;
  int n = 0;
  for (auto _ : state) {
    const THoroscopeConfiguration configuration = fromBuiltIn(++n);
    await(f.repository->createConfiguration(configuration));
  }
  state.counters["settings"] = double(defaultHoroscopeConfiguration().data().size());
}
BENCHMARK(BM_CreateConfigurationFromBuiltIn)->Iterations(20)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LoadConfiguration(benchmark::State& state) {
  Fixture f;
  await(f.repository->createConfiguration(fromBuiltIn(1)));
  for (auto _ : state) {
    auto watch = f.repository->listenToConfigurations();
    bool loaded = false;
    QObject::connect(watch.get(), &THoroscopeConfigurationsWatch::configurationsChanged, watch.get(),
                     [&](const QList<THoroscopeConfiguration>& list) {
                       loaded = list.size() == 2 && list[1].data().size() == defaultHoroscopeConfiguration().data().size();
                     });
    while (!loaded) QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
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
