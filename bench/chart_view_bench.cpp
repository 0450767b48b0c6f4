// One step of the transit stepper with a natal chart open, as holding the step button repeats it: the stepper
// moves the transit moment by an hour and the chart holder recalculates the transit chart, the aspects, the
// weights and the draw records and publishes them. Goal: under 2 ms per step, so the repeat (every 100 ms)
// animates smoothly.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <cstdio>

#include "uikit/image/image.repository.h"
#include "core/message/message.repository.h"
#include "core/errors/error.service.h"
#include "features/authentication/domain/bloc/authentication.state.h"
#include "features/chart/domain/bloc/chart.notifier.h"
#include "features/chart/domain/bloc/timer/timer.notifier.h"
#include "astro/chart/object.h"
#include "astro/settings/default_configuration.h"
#include "astro/settings/default_theme.h"
#include "core/utils/logger.h"
#include "astro/sweph/ephemeris.h"

namespace {

class TBenchAuthentication : public TNotifier<TAuthenticationState> {
 public:
  TBenchAuthentication() : TNotifier(TAuthenticationState::guest()) {}
};

double stepMedianUs = 0;

void BM_TransitStep(benchmark::State& state) {
  auto images = std::make_shared<TImageRepository>();
  // The decoded pictures come back through the event loop.
  QFuture<void> preload = images->preloadCanvasImages();
  while (!preload.isFinished()) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  preload.waitForFinished();
  auto err = std::make_shared<TErrorService>(std::make_shared<TMessageRepository>());
  ChartNotifier chart(images, err, std::make_shared<TBenchAuthentication>());

  const THoroscope natal({.horoscopeType = THoroscopeType::natal,
                          .name = QStringLiteral("Ada"),
                          .timeStamp = TAstroDateTime(1990, 6, 15, 14, 30),
                          .timezone = QStringLiteral("Europe/Berlin"),
                          .location = QStringLiteral("Berlin"),
                          .latitude = 52.52,
                          .longitude = 13.405,
                          .timeUnknown = false,
                          .locationUnknown = false,
                          .userId = QStringLiteral("00000000-0000-0000-0000-000000000000")});
  chart.selectHoroscope(natal, defaultHoroscopeConfiguration(), defaultHoroscopeThemeLight(), {.reCalculate = true})
      .waitForFinished();
  chart.setTransitView();
  QCoreApplication::processEvents();

  TransitTimerNotifier stepper;
  stepper.setHoroscope(chart.transitHoroscope());
  int published = 0;
  QObject::connect(&chart, &TNotifierBase::changed, &chart, [&published] { ++published; });

  for (auto _ : state) {
    const int before = published;
    stepper.increment();
    chart.setTransitTime(stepper.state().dateTime);
    // The draw records are ready at once when the images are cached; otherwise wait for the publication.
    while (published == before) QCoreApplication::processEvents();
  }
  const TChartLoadedState* shown = loadedChart(chart.state());
  if (!shown || !shown->transitHoroscope || shown->transitHoroscope->timeStamp() != stepper.state().dateTime) {
    state.SkipWithError("the last step was not published");
  }
}
BENCHMARK(BM_TransitStep)->Unit(benchmark::kMicrosecond);

class TStepReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
      if (median || (run.run_type == Run::RT_Iteration && !m_haveMedian)) {
        m_haveMedian = m_haveMedian || median;
        stepMedianUs = run.GetAdjustedRealTime();
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    std::printf("transit step with a natal chart open: %.0f us (goal < 2000 us)\n", stepMedianUs);
  }

 private:
  bool m_haveMedian = false;
};

}  // namespace

int main(int argc, char** argv) {
  qputenv("MERIDOVA_QUIET_LOG", "1");
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // The ephemeris files are copied into a folder of the run, never the user's support directory.
  QTemporaryDir dataDir;
  if (qEnvironmentVariableIsEmpty("MERIDOVA_DATA_DIR")) qputenv("MERIDOVA_DATA_DIR", dataDir.path().toUtf8());
  QGuiApplication application(argc, argv);
  setGlobalLogger(std::make_shared<TLogger>());
  TObject::ensureObjectsInitialized();
  TEphemeris().initialize().waitForFinished();

  benchmark::Initialize(&argc, argv);
  TStepReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
