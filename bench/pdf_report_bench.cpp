// The chart report of a natal chart with every section (six pages): both phases, the payload on this thread
// and the document on a worker, as the share page builds it. Its floor, measured in the same run: the least
// such a report costs with Qt alone, the wheel painted at 2048 x 2048, encoded as PNG, decoded and written
// into a one-page PDF. Goal: the report in under 0.5 s.
#include <QCoreApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFutureWatcher>
#include <QGuiApplication>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <QTextStream>
#include <algorithm>

#include "astro/chart/aspect_data.calculator.h"
#include "astro/chart/chart_data.calculator.h"
#include "astro/chart/render_data.calculator.h"
#include "astro/chart/weight_data.h"
#include "astro/settings/default_configuration.h"
#include "astro/settings/default_theme.h"
#include "astro/sweph/ephemeris.h"
#include "core/utils/logger.h"
#include "features/pdf_report/pdf_report.h"
#include "uikit/image/image.repository.h"

namespace {

// Waits as the program's event loop does, asleep until an event comes: a loop that polls would take one of
// the cores the report's workers use.
template <class T>
T pdfBenchAwait(QFuture<T> future) {
  // Needs a T with a value: the last line calls result(), which QFuture<void> does not offer. An
  // exception stored in the future is thrown again there.
  QFutureWatcher<T> watcher;
  QEventLoop loop;
  // Connected before setFuture, so the finished signal cannot be missed. The watcher delivers it
  // through this thread's event queue: a future that ends between the isFinished check and exec
  // still quits the loop, as its event is only handled inside exec.
  QObject::connect(&watcher, &QFutureWatcherBase::finished, &loop, &QEventLoop::quit);
  watcher.setFuture(future);
  if (!future.isFinished()) loop.exec();
  return future.result();
}

TChartLoadedState pdfBenchChart(const std::shared_ptr<TImageRepository>& images) {
  const THoroscopeConfiguration& configuration = defaultHoroscopeConfiguration();
  const THoroscopeTheme& theme = defaultHoroscopeThemeLight();
  const TAstroDateTime wallClock(1990, 6, 15, 14, 30);
  const TChartData chart = TChartDataCalculator::calculateChartData(
      {.dateTime = wallClock, .timezone = QStringLiteral("Europe/Berlin"), .latitude = 52.52, .longitude = 13.405},
      configuration);
  const TRenderDataCalculator render(images, configuration, theme);
  TChartLoadedState state{
      .horoscope = THoroscope({.horoscopeType = THoroscopeType::natal,
                               .name = QStringLiteral("Anna Maria"),
                               .timeStamp = wallClock,
                               .timezone = QStringLiteral("Europe/Berlin"),
                               .location = QStringLiteral("Berlin"),
                               .latitude = 52.52,
                               .longitude = 13.405}),
      .horoscopeConfiguration = configuration,
      .horoscopeTheme = theme,
      .mainChartData = chart,
  };
  // The chart is passed on both sides, so its factors are compared with one another. The result
  // must be in the state before the aspect lines and the aspect grid below, which both read
  // state.aspectData.
  state.aspectData = TAspectDataCalculator::calculateAspectData(configuration, chart, chart, TChartType::natal, true);
  state.weightData = TWeightDataCalculator::calculateWeightData(chart, configuration);
  state.viewOptions = render.calculateViewOptionsRenderData(chart);
  state.natalPlanets = pdfBenchAwait(render.calculatePlanetRenderData(chart, TChartType::natal));
  state.houses = pdfBenchAwait(render.calculateHouseRenderData(chart));
  state.signs = pdfBenchAwait(render.calculateSignRenderData(chart));
  state.axes = pdfBenchAwait(render.calculateAxisRenderData(chart));
  state.aspects = render.calculateAspectRenderData(chart, chart, state.aspectData);
  state.aspectGrid = pdfBenchAwait(render.calculateAspectGridRenderData(chart, chart, state.aspectData));
  return state;
}

// Takes the list by value, so sorting leaves the caller's run order alone and main can still print
// reportMs.first() as the first run. With 7 values it returns index 3, the fourth smallest; an
// even count would give the upper of the two middle values. The list must not be empty.
double pdfBenchMedian(QList<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("MERIDOVA_QUIET_LOG", "1");
  // Has to be set before QGuiApplication is constructed, which picks its platform plugin then. A
  // value from the environment wins.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QTemporaryDir dataDir;
  if (qEnvironmentVariableIsEmpty("MERIDOVA_DATA_DIR")) qputenv("MERIDOVA_DATA_DIR", dataDir.path().toUtf8());
  QGuiApplication application(argc, argv);
  setGlobalLogger(std::make_shared<TLogger>());
  TObject::ensureObjectsInitialized();
  // Blocks until the ephemeris is ready, ahead of the chart calculation in pdfBenchChart.
  TEphemeris().initialize().waitForFinished();
  const auto images = std::make_shared<TImageRepository>();
  // Waited for while events keep being processed on this thread, and finished before the first
  // run, so the preload is in neither timing.
  QFuture<void> preload = images->preloadCanvasImages();
  while (!preload.isFinished()) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  const TChartLoadedState state = pdfBenchChart(images);

  constexpr int runs = 7;
  QList<double> reportMs;
  QList<double> floorMs;
  int pages = 0;
  qsizetype bytes = 0;
  for (int run = 0; run < runs; ++run) {
    QElapsedTimer timer;
    timer.start();
    // The temporary builder lives to the end of this statement, so it outlasts the wait for its
    // worker.
    const TPdfReport report = pdfBenchAwait(TPdfBuilder(state, {}, state.horoscopeTheme).build());
    reportMs.append(timer.nsecsElapsed() / 1e6);
    // Laid out again just for the page count, after the report's time is taken and before the
    // timer restarts, so it counts in neither figure.
    pages = int(layoutPdfReport(report.payload).pages.size());
    bytes = report.bytes.size();

    timer.restart();
    const TChartPainter painter = TChartPainter(state.aspects, state.axes, state.houses, state.natalPlanets,
                                                std::nullopt, 1, 2, state.signs, state.viewOptions);
    QImage wheel(2048, 2048, QImage::Format_RGB32);
    wheel.fill(Qt::white);
    {
      QPainter canvas(&wheel);
      canvas.setRenderHint(QPainter::Antialiasing);
      // The wheel is painted in a 1024 x 1024 space; doubled, it fills the 2048 pixels of the
      // image.
      canvas.scale(2, 2);
      painter.paint(canvas, QSizeF(1024, 1024));
    }
    QByteArray png;
    {
      QBuffer buffer(&png);
      buffer.open(QIODevice::WriteOnly);
      wheel.save(&buffer, "PNG");
    }
    QByteArray pdf;
    {
      // Destroyed in reverse order at the end of the block: the painter ends the document while
      // writer and buffer still exist, so the PDF is complete before the floor's time is taken.
      QBuffer buffer(&pdf);
      buffer.open(QIODevice::WriteOnly);
      QPdfWriter writer(&buffer);
      QPainter canvas(&writer);
      // A square as wide as the page's drawable area, which keeps the wheel round.
      canvas.drawImage(QRectF(0, 0, writer.width(), writer.width()), QImage::fromData(png));
    }
    floorMs.append(timer.nsecsElapsed() / 1e6);
  }
  const double figure = pdfBenchMedian(reportMs);
  const double floor = pdfBenchMedian(floorMs);
  QTextStream out(stdout);
  out << "report: " << pages << " pages, " << bytes << " bytes; median of " << runs << " runs " << QString::number(figure, 'f', 1)
      << " ms (goal: under 500 ms); the first " << QString::number(reportMs.first(), 'f', 1) << " ms\n";
  out << "floor (wheel at 2048 x 2048 as PNG in a one-page PDF): " << QString::number(floor, 'f', 1) << " ms\n";
  // A report of 300 ms over a floor of 150 ms prints 2.00; a zero floor prints 0.00 instead of
  // dividing.
  out << "ratio report / floor: " << QString::number(floor > 0 ? figure / floor : 0, 'f', 2) << '\n';
  return 0;
}
