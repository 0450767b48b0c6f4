// Costs of the date and zone work every chart and list row does: wall clock to universal time, the offset
// search of a fixed-offset zone, the coordinate lookup and its first load, and a date text.
#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include "core/utils/app_paths.h"
#include "astro/dates/date_time.extension.h"
#include "core/utils/logger.h"
#include "astro/timezone/timezone.h"
#include "astro/timezone/timezone_lookup.h"

namespace {

void BM_WallClockToUtcNamedZone(benchmark::State& state) {
  TAstroDateTime moment(1987, 6, 14, 9, 30);
  for (auto _ : state) {
    benchmark::DoNotOptimize(wallClockToUtc(moment, QStringLiteral("Europe/Berlin")));
    moment = moment.addMinutes(17);
  }
}
BENCHMARK(BM_WallClockToUtcNamedZone);

void BM_WallClockToUtcFixedOffset(benchmark::State& state) {
  // +05:45 is found only late in the list (Asia/Kathmandu).
  const TAstroDateTime moment(1987, 6, 14, 9, 30);
  for (auto _ : state) benchmark::DoNotOptimize(wallClockToUtc(moment, QStringLiteral("UTC +05:45")));
}
BENCHMARK(BM_WallClockToUtcFixedOffset);

void BM_ZoneOfCoordinate(benchmark::State& state) {
  const TTimeZoneLookup& lookup = TTimeZoneLookup::instance();
  double latitude = -60;
  for (auto _ : state) {
    benchmark::DoNotOptimize(lookup.zoneAt(latitude, 13.4));
    latitude = latitude > 70 ? -60 : latitude + 0.37;
  }
}
BENCHMARK(BM_ZoneOfCoordinate);

void BM_LoadBoundaryData(benchmark::State& state) {
  const QString path = TAppPaths::asset(QStringLiteral("timezone/timezone_boundaries.bin"));
  for (auto _ : state) benchmark::DoNotOptimize(TTimeZoneLookup::load(path));
}
BENCHMARK(BM_LoadBoundaryData)->Unit(benchmark::kMillisecond);

void BM_DateTimeText(benchmark::State& state) {
  const TAstroDateTime moment(1987, 6, 14, 9, 30);
  const QLocale locale(QLocale::German);
  for (auto _ : state)
    benchmark::DoNotOptimize(TDateTimeExtension::toDateTimeString(moment, QStringLiteral("Europe/Berlin"), locale));
}
BENCHMARK(BM_DateTimeText);

}  // namespace

int main(int argc, char** argv) {
  qputenv("MERIDOVA_QUIET_LOG", "1");
  QCoreApplication application(argc, argv);
  setGlobalLogger(std::make_shared<TLogger>());
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
