// The horoscope list with 10,000 stored horoscopes: the first list (read and open, calculate on the worker pool,
// sort), a configuration change (every chart calculated anew on the pool), and re-sorting and searching the
// cached list. Floors, measured in the same run: the bare Swiss Ephemeris calls of those charts on one thread
// divided by the workers, and for the first list also the reading and opening of the list alone. Goals: the
// first list and the recalculation at most 1.5 times their floor; a re-sort or a search under 20 ms.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <random>
#include <swephexp.h>

#include "core/crash_reporting/crash_reporting.h"
#include "astro/chart/aspect_data.calculator.h"
#include "astro/chart/chart_data.calculator.h"
#include "astro/chart/chart_view_options.h"
#include "astro/chart/house_system.h"
#include "features/horoscopes/data/horoscope.repository.h"
#include "features/horoscopes/domain/bloc/horoscope.notifier.h"
#include "astro/chart/factor.h"
#include "astro/chart/luminary_set.h"
#include "astro/timezone/timezone.h"
#include "astro/settings/default_configuration.h"
#include "support/list_fixture.h"
#include "core/utils/logger.h"
#include "astro/sweph/ephemeris.h"

namespace {

constexpr int horoscopeCount = 10000;

double cpuMs(clockid_t clock) {
  timespec now{};
  clock_gettime(clock, &now);
  return double(now.tv_sec) * 1e3 + double(now.tv_nsec) * 1e-6;
}

// Names from syllables, moments from 1900 to 2020, a handful of places and zones; the same list every run.
QList<THoroscope> sampleHoroscopes() {
  static const TInventedPeople people{
      .syllables = {"an", "be", "ca", "do", "el", "fi", "ga", "ho", "is", "ju", "ka", "lo", "ma",
                    "ne", "ol", "pa", "qu", "ri", "sa", "ta", "ul", "vi", "wo", "xe", "yo", "zu"},
      .places = {{"Berlin", "Europe/Berlin", 52.52, 13.405},
                 {"New York", "America/New_York", 40.7128, -74.006},
                 {"Tokyo", "Asia/Tokyo", 35.6762, 139.6503},
                 {"Sydney", "Australia/Sydney", -33.8688, 151.2093},
                 {"Mumbai", "UTC +05:30", 19.076, 72.8777}},
      .unknownTimeOneIn = 20,
      .unknownPlaceOneIn = 50};
  std::mt19937 random(13);
  return inventHoroscopes(horoscopeCount, people, [&random] { return unsigned(random()); });
}

// A guest's database holding the sample horoscopes, and the list holder over it.
struct TListFixture : TBenchListStore {
  std::shared_ptr<TBenchConfiguration> configuration = std::make_shared<TBenchConfiguration>();
  THoroscopeConfiguration wholeSigns = defaultHoroscopeConfiguration().copyWith(QStringLiteral("whole-signs"));
  double firstListMs = 0;
  double readListMs = 0;
  double firstListCpuMs = 0;

  TListFixture() {
    store(sampleHoroscopes());
    chartViewOptions().setHouseSystem(wholeSigns, TEqualHouseSystem::whole());
    configuration->load(defaultHoroscopeConfiguration());
    // The floor of the first list's reading: the live list's first delivery, read and opened.
    {
      QElapsedTimer read;
      read.start();
      std::unique_ptr<THoroscopesWatch> watch = repository->listenToHoroscopes();
      qsizetype delivered = -1;
      QObject::connect(watch.get(), &THoroscopesWatch::horoscopesChanged, watch.get(),
                       [&delivered](const QList<THoroscope>& list) { delivered = list.size(); });
      if (!benchWaitUntil([&delivered] { return delivered == horoscopeCount; })) throw std::runtime_error("No list");
      readListMs = double(read.elapsed());
    }
    QElapsedTimer timer;
    timer.start();
    const double processStart = cpuMs(CLOCK_PROCESS_CPUTIME_ID);
    startList(configuration);
    if (!waitForList(horoscopeCount)) throw std::runtime_error("The list did not arrive");
    firstListMs = double(timer.elapsed());
    firstListCpuMs = cpuMs(CLOCK_PROCESS_CPUTIME_ID) - processStart;
  }
};

TListFixture& fixture() {
  static TListFixture instance;
  return instance;
}

int workers() { return std::max(1, QThread::idealThreadCount()); }

// The CPU time of the bare calls of the list's charts on this thread (CPU time, so that other work on a shared
// machine does not inflate the floor), per horoscope: a Julian day, each body the list's charts
// hold once, the houses when time and place are known. The universal moments are worked out beforehand.
// With `inTime` the charts are taken in the order of their moments, as the list's pool takes them.
double bareSerialMsPerList(const THoroscopeConfiguration& configuration, bool inTime = false) {
  QList<THoroscope> horoscopes = fixture().notifier->allHoroscopes();
  if (inTime)
    std::stable_sort(horoscopes.begin(), horoscopes.end(),
                     [](const THoroscope& a, const THoroscope& b) { return a.timeStamp() < b.timeStamp(); });
  std::vector<int> bodies;
  for (const TLuminary* luminary : fixture().notifier->listBodies().values()) {
    const int body = luminary->getHeavenlyBody(configuration);
    if (std::find(bodies.begin(), bodies.end(), body) == bodies.end()) bodies.push_back(body);
  }
  const char houseSystem = chartViewOptions().getHouseSystem(configuration).letter();
  std::vector<TAstroDateTime> moments;
  for (const THoroscope& h : horoscopes) {
    try {
      moments.push_back(wallClockToUtc(h.timeStamp(), h.timezone()));
    } catch (const std::exception&) {
      moments.push_back(h.timeStamp());
    }
  }
  const double cpuStart = cpuMs(CLOCK_THREAD_CPUTIME_ID);
  double sum = 0;
  double values[6];
  char error[AS_MAXCH];
  double cusps[13];
  double axes[10];
  for (qsizetype i = 0; i < horoscopes.size(); ++i) {
    const TAstroDateTime& t = moments[size_t(i)];
    const double day = swe_julday(t.year(), t.month(), t.day(), t.hour() + t.minute() / 60.0, SE_GREG_CAL);
    for (int body : bodies) {
      swe_calc_ut(day, body, SEFLG_SWIEPH | SEFLG_SPEED, values, error);
      sum += values[0];
    }
    const THoroscope& h = horoscopes[i];
    if (!h.timeUnknown() && !h.locationUnknown()) {
      swe_houses(day, h.latitude(), h.longitude(), houseSystem, cusps, axes);
      sum += cusps[1];
    }
  }
  benchmark::DoNotOptimize(sum);
  return cpuMs(CLOCK_THREAD_CPUTIME_ID) - cpuStart;
}

// The same charts as the list calculates them (chart and aspects), on this thread: CPU time.
double serialCalculationMs(const THoroscopeConfiguration& configuration) {
  const QList<THoroscope> horoscopes = fixture().notifier->allHoroscopes();
  const TLuminarySet bodies = fixture().notifier->listBodies();
  const double cpuStart = cpuMs(CLOCK_THREAD_CPUTIME_ID);
  for (const THoroscope& h : horoscopes) {
    try {
      benchmark::DoNotOptimize(THoroscopeDataCache::calculate(h, configuration, bodies));
    } catch (const std::exception&) {
    }
  }
  return cpuMs(CLOCK_THREAD_CPUTIME_ID) - cpuStart;
}

// A configuration change: every chart of the list is calculated on the pool and cached anew, then filtered and
// sorted; timed until the calculated list is published. Its floor is measured right after each change.
void BM_RecalculateAll(benchmark::State& state) {
  TListFixture& f = fixture();
  bool whole = false;
  double totalMs = 0;
  double floorMs = 0;
  double cpuTotalMs = 0;
  double bareTotalMs = 0;
  for (auto _ : state) {
    whole = !whole;
    const THoroscopeConfiguration& next = whole ? f.wholeSigns : defaultHoroscopeConfiguration();
    QElapsedTimer timer;
    timer.start();
    const double processStart = cpuMs(CLOCK_PROCESS_CPUTIME_ID);
    f.configuration->load(next);
    if (!benchWaitUntil([&f] { return !f.notifier->isCalculating() && f.notifier->state().kind == THoroscopeStateKind::calculated; }))
      throw std::runtime_error("The recalculation did not end");
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    cpuTotalMs += cpuMs(CLOCK_PROCESS_CPUTIME_ID) - processStart;
    state.SetIterationTime(ms / 1000);
    totalMs += ms;
    const double bare = bareSerialMsPerList(next);
    bareTotalMs += bare;
    floorMs += bare / workers();
  }
  const double n = double(state.iterations());
  state.counters["recalculate_ms"] = totalMs / n;
  state.counters["floor_ms"] = floorMs / n;
  state.counters["ratio"] = totalMs / floorMs;
  const double serial = serialCalculationMs(defaultHoroscopeConfiguration());
  const double bare = bareSerialMsPerList(defaultHoroscopeConfiguration());
  std::printf("The list's calculation on one thread: %.0f ms CPU, bare calls %.0f ms CPU, ratio %.2f; bare calls in the "
              "order of the moments %.0f ms CPU\n",
              serial, bare, serial / bare, bareSerialMsPerList(defaultHoroscopeConfiguration(), true));
  std::printf("Recalculating %d horoscopes: %.0f ms; floor (bare serial calls %.0f ms CPU / %d workers) %.0f ms; ratio "
              "%.2f (goal <= 1.5). CPU of the whole process meanwhile %.0f ms, %.2f times the bare calls\n",
              horoscopeCount, totalMs / n, bareTotalMs / n, workers(), floorMs / n, totalMs / floorMs, cpuTotalMs / n,
              cpuTotalMs / bareTotalMs);
}
BENCHMARK(BM_RecalculateAll)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(4);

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
  setCrashReporting(std::make_shared<TCrashReportingStandIn>(QString()));
  TObject::ensureObjectsInitialized();
  benchWait(TEphemeris().initialize());
  std::printf("Cores %d, workers %d (the machine is shared: other builds may run beside this)\n",
              QThread::idealThreadCount(), workers());
  const double firstListMs = fixture().firstListMs;
  const double firstListFloorMs = fixture().readListMs + bareSerialMsPerList(defaultHoroscopeConfiguration()) / workers();
  std::printf("First list of %d horoscopes (read, open, calculate, sort): %.0f ms; floor (reading and opening %.0f ms + "
              "bare calls / workers) %.0f ms; ratio %.2f (goal <= 1.5); CPU of the whole process %.0f ms\n",
              horoscopeCount, firstListMs, fixture().readListMs, firstListFloorMs, firstListMs / firstListFloorMs,
              fixture().firstListCpuMs);

  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  setCrashReporting(nullptr);
  return 0;
}
