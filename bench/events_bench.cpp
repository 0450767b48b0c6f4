// One year of the events table for what the staff page asks (Sun to Pluto, the north node, the major aspects),
// timed beside the bare Swiss Ephemeris calls of just those bodies at the instants the search asks for, in the
// same order, without charts or search. The goal is a search rate of at least 90% of the bare rate
// (counter "search_vs_bare_pct"; the reported time is the search's CPU time for the year).
#include <benchmark/benchmark.h>
#include <swephexp.h>

#include <QCoreApplication>
#include <QTemporaryDir>
#include <cstdio>
#include <ctime>
#include <vector>

#include "astro/chart/aspect.h"
#include "astro/chart/chart_data.h"
#include "astro/chart/factor.h"
#include "astro/chart/object.h"
#include "astro/settings/default_configuration.h"
#include "astro/events/vozur_orovod.h"
#include "core/utils/logger.h"
#include "astro/sweph/ephemeris.h"

namespace {

// CPU time of this thread, so that other work on the machine does not count for either side.
double threadSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// The year is searched month by month, each month's bare calls timed right after its search, so that both
// sides meet the same conditions.
struct Month {
  TAstroDateTime start;
  TAstroDateTime end;
  std::vector<TAstroDateTime> instants;  // the instants the search asks charts for, in its order
};

void BM_EventsOneYear(benchmark::State& state) {
  const THoroscopeConfiguration& configuration = defaultHoroscopeConfiguration();
  const QList<const TLuminary*> luminaries = VozurOrovod::staffLuminaries();
  const VozurOrovod::ChartSource chartOf = VozurOrovod::chartSource(configuration, luminaries);
  const QList<const TAspect*> aspects = VozurOrovod::staffAspects();

  std::vector<Month> months;
  qsizetype eventCount = 0;
  size_t chartCount = 0;
  for (int m = 0; m < 12; ++m) {
    Month& month = months.emplace_back();
    month.start = TAstroDateTime::utc(2024, 1, 1).addMonths(m);
    month.end = month.start.addMonths(1);
    const VozurOrovod::ChartSource recording = [&](const TAstroDateTime& time) {
      month.instants.push_back(time);
      return chartOf(time);
    };
    eventCount += VozurOrovod::collectEvents(month.start, month.end, luminaries, aspects, recording).size();
    chartCount += month.instants.size();
  }
  // The bodies the search uses, as the chart calculation computes them.
  std::vector<int> bodies;
  for (const TLuminary* luminary : luminaries) bodies.push_back(luminary->getHeavenlyBody(configuration));

  double searchSeconds = 0;
  double bareSeconds = 0;
  for (auto _ : state) {
    double search = 0;
    for (const Month& month : months) {
      const double searchStart = threadSeconds();
      benchmark::DoNotOptimize(VozurOrovod::collectEvents(month.start, month.end, luminaries, aspects, chartOf));
      const double bareStart = threadSeconds();
      search += bareStart - searchStart;

      double values[6];
      char error[AS_MAXCH];
      for (const TAstroDateTime& time : month.instants) {
        const double day =
            swe_julday(time.year(), time.month(), time.day(), time.hour() + time.minute() / 60.0, SE_GREG_CAL);
        for (int body : bodies) {
          swe_calc_ut(day, body, SEFLG_SWIEPH | SEFLG_SPEED, values, error);
          benchmark::DoNotOptimize(values[0]);
        }
      }
      bareSeconds += threadSeconds() - bareStart;
    }
    state.SetIterationTime(search);
    searchSeconds += search;
  }

  const double calls = double(chartCount * bodies.size()) * double(state.iterations());
  state.counters["events"] = double(eventCount);
  state.counters["charts"] = double(chartCount);
  state.counters["search_calls_per_s"] = calls / searchSeconds;
  state.counters["bare_calls_per_s"] = calls / bareSeconds;
  state.counters["search_vs_bare_pct"] = 100.0 * bareSeconds / searchSeconds;
  std::printf("Events of one year: search %.0f calls/s, bare calls of its bodies %.0f calls/s, %.1f%% of the bare rate "
              "(goal >= 90%%)\n",
              calls / searchSeconds, calls / bareSeconds, 100.0 * bareSeconds / searchSeconds);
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
