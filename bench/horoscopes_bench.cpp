// The horoscope list with 10,000 stored horoscopes: calculating and caching every chart (a configuration
// change recalculates the whole list), and re-sorting and searching the cached list. Goal: a re-sort or a
// search of 10,000 cached horoscopes under 20 ms. The calculation per horoscope is printed beside the bare
// chart and aspect calculation; compare it with chart_bench's full chart.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <chrono>
#include <random>

#include "data/crash_reporting/crash_reporting.h"
#include "data/powersync/powersync.data_source.h"
#include "data/secure_storage/secure_storage.data_source.h"
#include "data/shared_preferences/shared_prefs.data_source.h"
#include "features/app/data/app_settings/app_settings.repository.h"
#include "features/app/data/message/message.repository.h"
#include "features/app/domain/error.service.h"
#include "features/authentication/domain/bloc/authentication.state.h"
#include "features/chart/domain/aspect_data.calculator.h"
#include "features/chart/domain/chart_data.calculator.h"
#include "features/chart/domain/chart_view_options.h"
#include "features/chart/domain/house_system.h"
#include "features/horoscopes/data/horoscope.repository.h"
#include "features/horoscopes/domain/bloc/horoscope.notifier.h"
#include "features/security/data/local_encryption_key.repository.h"
#include "features/security/data/user_encryption_key.repository.h"
#include "features/security/domain/encryption.service.h"
#include "features/security/domain/local_encryption_health.service.h"
#include "features/settings/domain/bloc/horoscope_configuration.state.h"
#include "features/settings/domain/bloc/horoscope_theme.state.h"
#include "features/settings/domain/default_configuration.h"
#include "features/settings/domain/default_theme.h"
#include "utils/logger.h"
#include "utils/sweph/ephemeris.h"

namespace {

constexpr int horoscopeCount = 10000;

template <class T>
T wait(QFuture<T> future) {
  while (!future.isFinished()) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  if constexpr (!std::is_void_v<T>) return future.result();
}

bool waitUntil(const std::function<bool()>& condition) {
  QElapsedTimer timer;
  timer.start();
  while (!condition() && timer.elapsed() < 600000) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  return condition();
}

class TConfigurationHolder : public TNotifier<THoroscopeConfigurationState> {
 public:
  TConfigurationHolder() : TNotifier(THoroscopeConfigurationState::defaults(defaultHoroscopeConfiguration())) {}
  void load(const THoroscopeConfiguration& c) { setState(THoroscopeConfigurationState::loaded({c}, c)); }
};

class TThemeHolder : public TNotifier<THoroscopeThemeState> {
 public:
  TThemeHolder() : TNotifier(THoroscopeThemeState::defaults(defaultHoroscopeThemeLight(), defaultHoroscopeThemeDark())) {
    setState(THoroscopeThemeState::loaded(defaultHoroscopeThemeLight(), {defaultHoroscopeThemeLight()}));
  }
};

class TGuest : public TNotifier<TAuthenticationState> {
 public:
  TGuest() : TNotifier(TAuthenticationState::guest()) {}
};

// Names from syllables, moments from 1900 to 2020, a handful of places and zones; the same list every run.
QList<THoroscope> sampleHoroscopes() {
  static const QStringList syllables{"an", "be", "ca", "do", "el", "fi", "ga", "ho", "is", "ju", "ka", "lo", "ma",
                                     "ne", "ol", "pa", "qu", "ri", "sa", "ta", "ul", "vi", "wo", "xe", "yo", "zu"};
  struct Place {
    const char* name;
    const char* zone;
    double latitude, longitude;
  };
  static const Place places[] = {{"Berlin", "Europe/Berlin", 52.52, 13.405},
                                 {"New York", "America/New_York", 40.7128, -74.006},
                                 {"Tokyo", "Asia/Tokyo", 35.6762, 139.6503},
                                 {"Sydney", "Australia/Sydney", -33.8688, 151.2093},
                                 {"Mumbai", "UTC +05:30", 19.076, 72.8777}};
  std::mt19937 random(13);
  const auto pick = [&random](int n) { return int(random() % unsigned(n)); };
  const auto word = [&] {
    QString w;
    for (int i = 0, n = 2 + pick(2); i < n; ++i) w += syllables[pick(int(syllables.size()))];
    w[0] = w[0].toUpper();
    return w;
  };
  QList<THoroscope> list;
  for (int i = 0; i < horoscopeCount; ++i) {
    const Place& place = places[pick(5)];
    list << THoroscope({.horoscopeType = THoroscopeType::natal,
                        .name = word(),
                        .timeStamp = TAstroDateTime(1900 + pick(121), 1 + pick(12), 1 + pick(28), pick(24), pick(60)),
                        .timezone = QString::fromLatin1(place.zone),
                        .location = QString::fromLatin1(place.name),
                        .latitude = place.latitude,
                        .longitude = place.longitude,
                        .timeUnknown = pick(20) == 0,
                        .locationUnknown = pick(50) == 0,
                        .userId = QString(),
                        .lastName = word()});
  }
  return list;
}

// A guest's database holding the sample horoscopes, and the list holder over it.
struct TListFixture {
  std::shared_ptr<TSecureStorageDataSource> secureStorage = std::make_shared<TSecureStorageDataSource>();
  std::shared_ptr<TPowerSyncDataSource> db;
  std::shared_ptr<THoroscopeRepository> repository;
  std::shared_ptr<TConfigurationHolder> configuration = std::make_shared<TConfigurationHolder>();
  std::shared_ptr<HoroscopeNotifier> notifier;
  THoroscopeConfiguration wholeSigns = defaultHoroscopeConfiguration().copyWith(QStringLiteral("whole-signs"));
  double firstListMs = 0;

  TListFixture() {
    setCrashReporting(std::make_shared<TCrashReportingStandIn>(QString()));
    wait(secureStorage->initialize());
    auto prefs = std::make_shared<TSharedPrefsDataSource>();
    wait(prefs->initialize());
    auto settings = std::make_shared<TAppSettingsRepository>(prefs);
    auto localKeys = std::make_shared<TLocalEncryptionKeyRepository>(secureStorage);
    auto userKeys = std::make_shared<TUserEncryptionKeyRepository>(std::weak_ptr<TSupabaseDataSource>(), secureStorage);
    auto localHealth = std::make_shared<TLocalEncryptionHealthService>(localKeys, secureStorage);
    auto encryption = std::make_shared<TEncryptionService>(userKeys, localKeys, localHealth);
    db = std::make_shared<TPowerSyncDataSource>(nullptr, settings, nullptr, nullptr, userKeys, localHealth, secureStorage,
                                                localKeys);
    wait(db->initialize());
    repository = std::make_shared<THoroscopeRepository>(db, encryption);
    QList<QFuture<void>> writes;
    for (const THoroscope& h : sampleHoroscopes()) writes << repository->createHoroscope(h);
    for (auto& write : writes) wait(write);

    chartViewOptions().setHouseSystem(wholeSigns, TEqualHouseSystem::whole());
    configuration->load(defaultHoroscopeConfiguration());
    QElapsedTimer timer;
    timer.start();
    notifier = std::make_shared<HoroscopeNotifier>(repository, std::make_shared<TErrorService>(std::make_shared<TMessageRepository>()),
                                                   configuration, std::make_shared<TThemeHolder>(), std::make_shared<TGuest>());
    if (!waitUntil([this] { return notifier->state().horoscopes.size() == horoscopeCount; }))
      throw std::runtime_error("The list did not arrive");
    firstListMs = double(timer.elapsed());
  }
};

TListFixture& fixture() {
  static TListFixture instance;
  return instance;
}

// A configuration change: every chart of the list is calculated and cached anew, then filtered and sorted.
void BM_CalculateAndCacheAll(benchmark::State& state) {
  TListFixture& f = fixture();
  bool whole = false;
  using Clock = std::chrono::steady_clock;
  Clock::duration total{};
  for (auto _ : state) {
    whole = !whole;
    const Clock::time_point start = Clock::now();
    f.configuration->load(whole ? f.wholeSigns : defaultHoroscopeConfiguration());
    total += Clock::now() - start;
    benchmark::DoNotOptimize(f.notifier->dataCache().size());
  }
  state.counters["per_horoscope_us"] =
      std::chrono::duration<double, std::micro>(total).count() / double(state.iterations()) / horoscopeCount;
}
BENCHMARK(BM_CalculateAndCacheAll)->Unit(benchmark::kMillisecond)->Iterations(3);

// The chart and aspect calculation alone for the same horoscopes, without the holder around it.
void BM_BareCalculation(benchmark::State& state) {
  const QList<THoroscope> horoscopes = fixture().notifier->allHoroscopes();
  const THoroscopeConfiguration& configuration = defaultHoroscopeConfiguration();
  qsizetype i = 0;
  for (auto _ : state) {
    const THoroscope& h = horoscopes[i++ % horoscopes.size()];
    try {
      const TChartData chart = TChartDataCalculator::calculateChartData(true, h.locationUnknown(), configuration, h.timeStamp(),
                                                                        h.timeUnknown(), h.timezone(), h.latitude(), h.longitude());
      benchmark::DoNotOptimize(TAspectDataCalculator::calculateAspectData(configuration, chart, chart, TChartType::natal, true));
    } catch (const std::exception&) {
    }
  }
}
BENCHMARK(BM_BareCalculation)->Unit(benchmark::kMicrosecond);

void BM_Resort(benchmark::State& state) {
  TListFixture& f = fixture();
  const auto criteria = THoroscopeSortCriteria(state.range(0));
  for (auto _ : state) {
    f.notifier->updateSortCriteria(criteria);  // each call turns the direction
    benchmark::DoNotOptimize(f.notifier->state().horoscopes.size());
  }
}
BENCHMARK(BM_Resort)
    ->ArgName("criteria")
    ->DenseRange(int(THoroscopeSortCriteria::name), int(THoroscopeSortCriteria::ascendantSign))
    ->Unit(benchmark::kMillisecond);

void BM_Search(benchmark::State& state) {
  TListFixture& f = fixture();
  f.notifier->updateSortCriteria(THoroscopeSortCriteria::sunSign);
  f.notifier->updateIsSearching(true);
  const QStringList queries{"a", "an", "Ma", "zu", "qui", "", "Lo"};
  qsizetype i = 0;
  for (auto _ : state) {
    f.notifier->updateSearchQuery(queries[i++ % queries.size()]);
    benchmark::DoNotOptimize(f.notifier->state().horoscopes.size());
  }
  f.notifier->updateIsSearching(false);
}
BENCHMARK(BM_Search)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  qputenv("MERIDOVA_QUIET_LOG", "1");
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // The database and the ephemeris files live in a folder of the run, never the user's support directory.
  QTemporaryDir dataDir;
  qputenv("MERIDOVA_DATA_DIR", dataDir.path().toUtf8());
  QGuiApplication application(argc, argv);
  setGlobalLogger(std::make_shared<TLogger>());
  TObject::ensureObjectsInitialized();
  wait(TEphemeris().initialize());
  std::printf("First list of %d horoscopes (read, open, calculate, sort): %.0f ms\n", horoscopeCount,
              fixture().firstListMs);

  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  setCrashReporting(nullptr);
  return 0;
}
