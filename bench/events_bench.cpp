// The events table generator against honest floors:
// - the Sun's twelve ingresses of a year, searched as the generator searches them (the Sun alone, no aspects),
//   beside the Swiss Ephemeris' own crossing search swe_solcross_ut finding the same twelve (goal: at most 20x);
// - one year of what the staff page asks (Sun to Pluto, the north node, the major aspects) beside the bare
//   swe_calc_ut calls the search makes, in its order, without the search around them; and beside the search it
//   replaced, which sampled a chart of all bodies every 30 minutes, run here with its charts taken straight from
//   the ephemeris. The generator as it was also paid the chart calculation around each of its 51,091 charts:
//   9.6-11.0 s for this year on the 8-core development machine, against 57-79 ms for this search in the same
//   runs (goal: at least 50x faster); without that overhead the sampling alone is the stricter reference here.
// Times are CPU time of the running thread, so that other work on the machine counts for neither side.
#include <benchmark/benchmark.h>
#include <swephexp.h>

#include <QCoreApplication>
#include <QTemporaryDir>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <vector>

#include "astro/chart/aspect.h"
#include "astro/chart/chart_data.h"
#include "astro/chart/factor.h"
#include "astro/chart/object.h"
#include "astro/events/vozur_orovod.h"
#include "astro/settings/default_configuration.h"
#include "astro/sweph/ephemeris.h"
#include "chart_engine/dense_event_search.h"
#include "core/utils/logger.h"

namespace {

double threadSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

const TAstroDateTime kYearStart = TAstroDateTime::utc(2024, 1, 1);
const TAstroDateTime kYearEnd = TAstroDateTime::utc(2025, 1, 1);

// The floor: from the year's start, the Sun's next border and the library's search for the moment it is crossed.
int solcrossIngresses(double startDay, double endDay) {
  char error[AS_MAXCH] = {};
  int found = 0;
  double place[6];
  swe_calc_ut(startDay, SE_SUN, SEFLG_SWIEPH, place, error);
  double border = std::fmod((std::floor(place[0] / 30.0) + 1) * 30.0, 360.0);
  for (double day = startDay;; border = std::fmod(border + 30.0, 360.0)) {
    day = swe_solcross_ut(border, day, SEFLG_SWIEPH, error);
    if (day >= endDay || day < startDay) break;
    ++found;
  }
  return found;
}

void BM_SunIngressesOfAYear(benchmark::State& state) {
  const THoroscopeConfiguration& configuration = defaultHoroscopeConfiguration();
  const QList<const TLuminary*> sun{&TPlanet::sun()};
  const VozurOrovod::PositionSource positionOf = VozurOrovod::positionSource(configuration, sun);
  const double startDay = TEphemeris::getJulianDay(kYearStart);
  const double endDay = TEphemeris::getJulianDay(kYearEnd);

  double searchSeconds = 0;
  double floorSeconds = 0;
  qsizetype events = 0;
  int crossings = 0;
  for (auto _ : state) {
    const double searchStart = threadSeconds();
    events = VozurOrovod::collectEvents(kYearStart, kYearEnd, sun, {}, positionOf).size();
    const double floorStart = threadSeconds();
    crossings = solcrossIngresses(startDay, endDay);
    const double floorEnd = threadSeconds();
    searchSeconds += floorStart - searchStart;
    floorSeconds += floorEnd - floorStart;
    state.SetIterationTime(floorStart - searchStart);
  }
  const double n = double(state.iterations());
  state.counters["ingresses"] = double(events);
  state.counters["vs_solcross_x"] = searchSeconds / floorSeconds;
  std::printf("Sun's ingresses of 2024: search %.3f ms (%lld), swe_solcross_ut %.3f ms (%d), ratio %.1fx (goal <= 20x)\n",
              searchSeconds / n * 1e3, static_cast<long long>(events), floorSeconds / n * 1e3, crossings,
              searchSeconds / floorSeconds);
}
BENCHMARK(BM_SunIngressesOfAYear)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_EventsOneYear(benchmark::State& state) {
  const THoroscopeConfiguration& configuration = defaultHoroscopeConfiguration();
  const QList<const TLuminary*> luminaries = VozurOrovod::staffLuminaries();
  const QList<const TAspect*> aspects = VozurOrovod::staffAspects();
  const VozurOrovod::PositionSource positionOf = VozurOrovod::positionSource(configuration, luminaries);

  // The calls the search makes, in its order, for the bare floor.
  struct Call {
    int body;
    double julianDay;
  };
  std::vector<Call> calls;
  const VozurOrovod::PositionSource recording = [&](const TLuminary& luminary, double julianDay) {
    calls.push_back({luminary.getHeavenlyBody(configuration), julianDay});
    return positionOf(luminary, julianDay);
  };
  const qsizetype events = VozurOrovod::collectEvents(kYearStart, kYearEnd, luminaries, aspects, recording).size();

  double searchSeconds = 0;
  double bareSeconds = 0;
  for (auto _ : state) {
    const double searchStart = threadSeconds();
    benchmark::DoNotOptimize(VozurOrovod::collectEvents(kYearStart, kYearEnd, luminaries, aspects, positionOf));
    const double bareStart = threadSeconds();
    double values[6];
    char error[AS_MAXCH];
    for (const Call& call : calls) {
      swe_calc_ut(call.julianDay, call.body, SEFLG_SWIEPH | SEFLG_SPEED, values, error);
      benchmark::DoNotOptimize(values[0]);
    }
    const double bareEnd = threadSeconds();
    searchSeconds += bareStart - searchStart;
    bareSeconds += bareEnd - bareStart;
    state.SetIterationTime(bareStart - searchStart);
  }
  const double n = double(state.iterations());

  // The search it replaced, once: it takes seconds.
  size_t charts = 0;
  const TDenseChartSource chartOf = denseChartSource(configuration, luminaries);
  const TDenseChartSource countingCharts = [&](const TAstroDateTime& time) {
    ++charts;
    return chartOf(time);
  };
  const double denseStart = threadSeconds();
  const qsizetype denseEvents = denseCollectEvents(kYearStart, kYearEnd, luminaries, aspects, countingCharts).size();
  const double denseSeconds = threadSeconds() - denseStart;

  state.counters["events"] = double(events);
  state.counters["positions"] = double(calls.size());
  state.counters["vs_dense_x"] = denseSeconds / (searchSeconds / n);
  state.counters["vs_bare_x"] = searchSeconds / bareSeconds;
  std::printf("Events of 2024: search %.1f ms (%lld events, %zu positions); the 30-minute sampling it replaced, "
              "with bare charts, %.0f ms (%lld events, %zu charts), %.0fx faster\n",
              searchSeconds / n * 1e3, static_cast<long long>(events), calls.size(), denseSeconds * 1e3,
              static_cast<long long>(denseEvents), charts, denseSeconds / (searchSeconds / n));
  std::printf("Events of 2024: search %.1f ms, its bare swe_calc_ut calls %.1f ms, ratio %.2fx\n",
              searchSeconds / n * 1e3, bareSeconds / n * 1e3, searchSeconds / bareSeconds);
}
BENCHMARK(BM_EventsOneYear)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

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
