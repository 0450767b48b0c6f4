// One year of the events table for what the staff page asks (Sun to Pluto, the north node, the major aspects),
// timed beside the bare Swiss Ephemeris calls the search makes: the same bodies at the same instants, in the
// same order, without charts, locks or search. The goal is a search rate of at least 90% of the bare rate
// (counter "search_vs_bare_pct").
#include <benchmark/benchmark.h>
#include <swephexp.h>

#include <QCoreApplication>
#include <QTemporaryDir>
#include <chrono>
#include <vector>

#include "features/chart/domain/aspect.h"
#include "features/chart/domain/chart_data.h"
#include "features/chart/domain/factor.h"
#include "features/chart/domain/object.h"
#include "features/settings/domain/default_configuration.h"
#include "utils/astro/vozur_orovod.h"
#include "utils/logger.h"
#include "utils/sweph/ephemeris.h"

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

void BM_EventsOneYear(benchmark::State& state) {
  const THoroscopeConfiguration& configuration = defaultHoroscopeConfiguration();
  const VozurOrovod::ChartSource chartOf = VozurOrovod::chartSource(configuration);
  const TAstroDateTime start = TAstroDateTime::utc(2024, 1, 1);
  const TAstroDateTime end = start.addYears(1);

  // The instants the search asks charts for, and the body of every luminary a chart holds.
  std::vector<TAstroDateTime> instants;
  const VozurOrovod::ChartSource recording = [&](const TAstroDateTime& time) {
    instants.push_back(time);
    return chartOf(time);
  };
  const qsizetype eventCount =
      VozurOrovod::collectEvents(start, end, VozurOrovod::staffLuminaries(), VozurOrovod::staffAspects(), recording)
          .size();
  std::vector<int> bodies;
  for (const TLuminary* luminary : TLuminary::instances()) bodies.push_back(luminary->getHeavenlyBody(configuration));

  double searchSeconds = 0;
  double bareSeconds = 0;
  for (auto _ : state) {
    const Clock::time_point searchStart = Clock::now();
    benchmark::DoNotOptimize(
        VozurOrovod::collectEvents(start, end, VozurOrovod::staffLuminaries(), VozurOrovod::staffAspects(), chartOf));
    const double search = secondsSince(searchStart);

    const Clock::time_point bareStart = Clock::now();
    double values[6];
    char error[AS_MAXCH];
    for (const TAstroDateTime& time : instants) {
      const double day =
          swe_julday(time.year(), time.month(), time.day(), time.hour() + time.minute() / 60.0, SE_GREG_CAL);
      for (int body : bodies) {
        swe_calc_ut(day, body, SEFLG_SWIEPH | SEFLG_SPEED, values, error);
        benchmark::DoNotOptimize(values[0]);
      }
    }
    const double bare = secondsSince(bareStart);

    state.SetIterationTime(search);
    searchSeconds += search;
    bareSeconds += bare;
  }

  const double calls = double(instants.size() * bodies.size()) * double(state.iterations());
  state.counters["events"] = double(eventCount);
  state.counters["charts"] = double(instants.size());
  state.counters["search_calls_per_s"] = calls / searchSeconds;
  state.counters["bare_calls_per_s"] = calls / bareSeconds;
  state.counters["search_vs_bare_pct"] = 100.0 * bareSeconds / searchSeconds;
}
BENCHMARK(BM_EventsOneYear)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  QTemporaryDir home;
  qputenv("MERIDOVA_DATA_DIR", home.path().toUtf8());
  qputenv("MERIDOVA_QUIET_LOG", "1");
  QCoreApplication application(argc, argv);
  setGlobalLogger(std::make_shared<TLogger>());
  TObject::ensureObjectsInitialized();
  TEphemeris ephemeris;
  QFuture<void> ready = ephemeris.initialize();
  while (!ready.isFinished()) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  ready.waitForFinished();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
