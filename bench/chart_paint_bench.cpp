// Painting the chart wheel into a 1024 x 1024 image, as the chart view and the PDF report do.
// Goal: a natal chart with its transit ring paints in under 8 ms.
#include <benchmark/benchmark.h>
#include <swephexp.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include "uikit/image/image.repository.h"
#include "astro/chart/aspect_data.calculator.h"
#include "astro/chart/chart_data.calculator.h"
#include "astro/chart/render_data.calculator.h"
#include "features/chart/ui/painters/chart.painter.h"
#include "astro/settings/default_configuration.h"
#include "astro/settings/default_theme.h"
#include "uikit/design/fonts.h"
#include "astro/dates/astro_date.h"
#include "core/utils/logger.h"

namespace {

// Keeps the event loop turning while it waits, since work that reports back to this thread through
// the loop could never finish if the thread simply blocked. Each pass handles events for at most 1
// ms, then the future is checked again.
template <class T>
T await(QFuture<T> future) {
  while (!future.isFinished()) QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
  return future.result();
}

// Without a place the coordinates fall back to 0, 0 and locationUnknown is set, so the zeros
// aren't meant as a real position. No timezone is given, so the time must already be universal.
TChartData chartAt(const TAstroDateTime& universalTime, std::optional<std::pair<double, double>> place) {
  const auto [latitude, longitude] = place.value_or(std::pair(0.0, 0.0));
  return TChartDataCalculator::calculateChartData(
      {.dateTime = universalTime, .latitude = latitude, .longitude = longitude, .locationUnknown = !place},
      defaultHoroscopeConfiguration());
}

// Builds the wheel's whole input up front. Each awaited part finishes before the next is started.
// Without a transit the natal chart is compared with itself, and transitPlanets keeps its default
// value.
TRenderData renderData(const TChartData& natal, const std::optional<TChartData>& transit) {
  static const auto images = std::make_shared<TImageRepository>();
  const THoroscopeConfiguration& configuration = defaultHoroscopeConfiguration();
  const TRenderDataCalculator calculator(images, configuration, defaultHoroscopeThemeLight());
  // Both branches are const lvalues, so this binds to one of the two arguments and copies no
  // chart.
  const TChartData& second = transit ? *transit : natal;
  const TAspectData aspects = TAspectDataCalculator::calculateAspectData(
      configuration, natal, second, transit ? TChartType::transit : TChartType::natal, !transit);
  TRenderData data;
  data.viewOptions = calculator.calculateViewOptionsRenderData(natal);
  data.natalPlanets = await(calculator.calculatePlanetRenderData(natal, TChartType::natal));
  if (transit) data.transitPlanets = await(calculator.calculatePlanetRenderData(*transit, TChartType::transit));
  data.houses = await(calculator.calculateHouseRenderData(natal));
  data.signs = await(calculator.calculateSignRenderData(natal));
  data.axes = await(calculator.calculateAxisRenderData(natal));
  data.aspects = calculator.calculateAspectRenderData(natal, second, aspects);
  return data;
}

// The image is allocated once, outside the timing, but the fill, the painter's set-up and the
// building of the chart painter count in every iteration.
void paintWheel(benchmark::State& state, const TRenderData& data) {
  QImage image(1024, 1024, QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    // Clears the wheel of the iteration before; otherwise soft edges would blend over old pixels
    // and later passes would paint onto a different background.
    image.fill(data.viewOptions.surfaceColor);
    QPainter painter(&image);
    TChartPainter::fromRenderData(data, 1, 1).paint(painter, QSizeF(1024, 1024));
    painter.end();
    benchmark::DoNotOptimize(image.constBits());
  }
}

// Latitude first, then longitude, the order in which chartAt unpacks the pair; west is negative.
const std::pair<double, double> london{51.5, -0.12};

void BM_PaintNatalWheel(benchmark::State& state) {
  // The library may call this function several times while it settles on an iteration count; being
  // static, the data is calculated only in the first call, before the timed loop.
  static const TRenderData data = renderData(chartAt(TAstroDateTime::utc(1985, 6, 20, 16, 45), london), std::nullopt);
  paintWheel(state, data);
}
BENCHMARK(BM_PaintNatalWheel)->Unit(benchmark::kMillisecond);

void BM_PaintNatalWithTransitWheel(benchmark::State& state) {
  static const TRenderData data = renderData(chartAt(TAstroDateTime::utc(1985, 6, 20, 16, 45), london),
                                             chartAt(TAstroDateTime::utc(2024, 9, 3, 9, 0), std::nullopt));
  paintWheel(state, data);
}
BENCHMARK(BM_PaintNatalWithTransitWheel)->Unit(benchmark::kMillisecond);

// A stellium in the natal chart and another on the same degrees in the transit ring: the most spreading.
void BM_PaintCrowdedNatalWithTransitWheel(benchmark::State& state) {
  static const TRenderData data = renderData(chartAt(TAstroDateTime::utc(1990, 1, 12, 8, 30), std::pair{52.52, 13.405}),
                                             chartAt(TAstroDateTime::utc(2020, 1, 12, 12, 0), std::nullopt));
  paintWheel(state, data);
}
BENCHMARK(BM_PaintCrowdedNatalWithTransitWheel)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  qputenv("MERIDOVA_QUIET_LOG", "1");
  // Qt picks its platform plugin when the application object is constructed, so this has to come
  // first. A platform already chosen in the environment is kept.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication application(argc, argv);
  setGlobalLogger(std::make_shared<TLogger>());
  TObject::ensureObjectsInitialized();
  TFonts::load();
  const QByteArray path = qEnvironmentVariableIsSet("MERIDOVA_EPHE_DIR") ? qgetenv("MERIDOVA_EPHE_DIR")
                                                                         : QByteArray("/usr/share/libswe/ephe");
  // Has to precede the benchmarks, as they calculate their charts on first use.
  swe_set_ephe_path(path.constData());
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
