// Cost of the setting reads one chart makes, next to the bare ephemeris calls of one chart.
// Goal: a full chart costs at most 1.5 times its ephemeris calls, so the reads must stay a small share.
#include <benchmark/benchmark.h>
#include <swephexp.h>

#include <QCoreApplication>

#include "astro/chart/aspect.h"
#include "astro/chart/chart_view_options.h"
#include "astro/chart/factor.h"
#include "astro/chart/house_system.h"
#include "astro/chart/place.h"
#include "astro/settings/default_configuration.h"
#include "astro/settings/default_theme.h"
#include "core/utils/logger.h"

namespace {

void setUp() {
  static const bool done = [] {
    setGlobalLogger(std::make_shared<TLogger>());
    TObject::ensureObjectsInitialized();
    const QByteArray path = qEnvironmentVariableIsSet("MERIDOVA_EPHE_DIR") ? qgetenv("MERIDOVA_EPHE_DIR")
                                                                           : QByteArray("/usr/share/libswe/ephe");
    swe_set_ephe_path(path.constData());
    return true;
  }();
  (void)done;
}

// A user configuration that changes a few options; everything else comes from the built-in.
THoroscopeConfiguration userConfiguration() {
  THoroscopeConfiguration configuration("user", "Mine");
  TPlanet::sun().setOrb(configuration, TChartType::natal, TMajorAspect::trine(), 9);
  TAsteroid::ceres().setAllVisible(configuration, true);
  chartViewOptions().setOrbLevel(configuration, 1.2);
  return configuration;
}

// Every setting a natal chart with its aspects and weights reads once: the luminaries' bodies, the house
// system, the orb level and rule, each valid factor's orb per aspect, the visibilities and the weights.
double readChartSettings(const THoroscopeConfiguration& configuration) {
  double sum = 0;
  const TChartViewOptions& chart = chartViewOptions();
  sum += chart.getHouseSystem(configuration).letter();
  sum += chart.getOrbLevel(configuration) + chart.getOrbCalculationType(configuration).index();
  for (const TLuminary* luminary : TLuminary::instances()) sum += luminary->getHeavenlyBody(configuration);
  for (const TFactor* factor : TFactor::instances()) {
    sum += factor->getVisibleInChart(configuration, TChartType::natal);
    sum += factor->getWeight(configuration, TPlaceType::sign) + factor->getWeight(configuration, TPlaceType::house);
    for (const TAspect* aspect : aspects()) {
      sum += factor->getOrb(configuration, TChartType::natal, *aspect);
      sum += factor->getAspectVisibleInChart(configuration, TChartType::natal, *aspect);
    }
  }
  for (const TAspect* aspect : aspects()) sum += aspect->getVisibleInChart(configuration, TChartType::natal);
  return sum;
}

void BM_ChartSettingsBuiltIn(benchmark::State& state) {
  setUp();
  const THoroscopeConfiguration& configuration = defaultHoroscopeConfiguration();
  for (auto _ : state) benchmark::DoNotOptimize(readChartSettings(configuration));
}
BENCHMARK(BM_ChartSettingsBuiltIn);

void BM_ChartSettingsUserRecord(benchmark::State& state) {
  setUp();
  const THoroscopeConfiguration configuration = userConfiguration();
  for (auto _ : state) benchmark::DoNotOptimize(readChartSettings(configuration));
}
BENCHMARK(BM_ChartSettingsUserRecord);

void BM_SingleOrbRead(benchmark::State& state) {
  setUp();
  const THoroscopeConfiguration configuration = userConfiguration();
  const TPlanet& mars = TPlanet::mars();
  const TAspect& square = TMajorAspect::square();
  for (auto _ : state) benchmark::DoNotOptimize(mars.getOrb(configuration, TChartType::natal, square));
}
BENCHMARK(BM_SingleOrbRead);

void BM_ThemeColorsOfAllSymbols(benchmark::State& state) {
  setUp();
  const THoroscopeTheme theme("user", "Mine", false);
  const auto symbolic = TSymbolicObject::instances();
  for (auto _ : state)
    for (const TSymbolicObject* object : symbolic) benchmark::DoNotOptimize(object->getColor(theme));
}
BENCHMARK(BM_ThemeColorsOfAllSymbols);

// The ephemeris work of one natal chart: one position per luminary and the house cusps.
void BM_BareEphemerisOfOneChart(benchmark::State& state) {
  setUp();
  const double julianDay = swe_julday(1990, 6, 15, 14.5, SE_GREG_CAL);
  double result[6];
  char error[256];
  double cusps[13];
  double axes[10];
  for (auto _ : state) {
    for (const TLuminary* luminary : TLuminary::instances())
      benchmark::DoNotOptimize(
          swe_calc_ut(julianDay, luminary->heavenlyBody(), SEFLG_SWIEPH | SEFLG_SPEED, result, error));
    benchmark::DoNotOptimize(swe_houses(julianDay, 48.2, 16.37, 'P', cusps, axes));
  }
}
BENCHMARK(BM_BareEphemerisOfOneChart);

void BM_FactorInstances(benchmark::State& state) {
  setUp();
  for (auto _ : state) benchmark::DoNotOptimize(TFactor::instances());
}
BENCHMARK(BM_FactorInstances);

void BM_BuildBuiltInConfiguration(benchmark::State& state) {
  setUp();
  for (auto _ : state) benchmark::DoNotOptimize(getDefaultHoroscopeConfiguration());
}
BENCHMARK(BM_BuildBuiltInConfiguration);

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  return 0;
}
