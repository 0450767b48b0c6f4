// One full chart (positions, houses, aspects, weights, render data) under the built-in configuration and theme,
// beside its floor, the bare Swiss Ephemeris calls of just the bodies that configuration shows, plus the houses
// (written without our code, on a thread of their own, the moments converted beforehand). Goal: the full chart costs at most 1.3 times the
// bare calls. The chart data alone (positions and houses, what the ephemeris part of the chart is) is timed
// beside them too, on a thread of its own.
//
// Three cases: the same moment again and again (the library then answers every body from its cache of the last
// computation, so the bare calls are at their cheapest), a new moment for every chart (each 97 minutes after the
// one before), which is what opening, stepping or generating charts does, and a new moment after idling: each of
// the three waits before it runs, as a chart asked for by input comes after the program waited. A core that idled
// (on a virtual machine, one whose processor was halted and given away) starts with cold caches, and a chart with
// more code and data than the bare calls pays more for that. With a new moment back to back and two cores, the
// full chart (which waits out the two other cases) starts after its core idled more often than the floor does,
// so its ratio there says more about the placement than about the chart; after idling all three start alike,
// and the ratio is the same on one core and on two.
#include <benchmark/benchmark.h>
#include <swephexp.h>

#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <algorithm>
#include <array>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <map>
#include <set>

#include "uikit/image/image.repository.h"
#include "astro/chart/aspect_data.calculator.h"
#include "astro/chart/chart_data.calculator.h"
#include "astro/chart/chart_view_options.h"
#include "astro/chart/factor.h"
#include "astro/chart/house_system.h"
#include "astro/chart/luminary_set.h"
#include "astro/chart/render_data.calculator.h"
#include "astro/chart/weight_data.h"
#include "astro/settings/default_configuration.h"
#include "astro/settings/default_theme.h"
#include "core/utils/logger.h"
#include "astro/sweph/ephemeris.h"
#include "astro/timezone/timezone.h"

namespace {

constexpr double latitude = 52.52;
constexpr double longitude = 13.405;
const QString zone = QStringLiteral("Europe/Berlin");
constexpr int momentCount = 4096;

struct TMoment {
  TAstroDateTime wallClock;
  double julianDay;
};

const std::vector<TMoment>& moments() {
  static const std::vector<TMoment> list = [] {
    std::vector<TMoment> result;
    const TAstroDateTime start(1990, 6, 15, 14, 30);
    for (int i = 0; i < momentCount; ++i) {
      const TAstroDateTime wallClock = start.addMinutes(int64_t(i) * 97);
      result.push_back({wallClock, TEphemeris::getJulianDay(wallClockToUtc(wallClock, zone))});
    }
    return result;
  }();
  return list;
}

std::shared_ptr<TImageRepository> images() {
  static const auto repository = std::make_shared<TImageRepository>();
  return repository;
}

int fullChart(const TAstroDateTime& wallClock) {
  const THoroscopeConfiguration& configuration = defaultHoroscopeConfiguration();
  const TChartData chart =
      TChartDataCalculator::calculateChartData(
          {.dateTime = wallClock, .timezone = zone, .latitude = latitude, .longitude = longitude},
          configuration);
  const TAspectData aspectData =
      TAspectDataCalculator::calculateAspectData(configuration, chart, chart, TChartType::natal, true);
  const TWeightData weights = TWeightDataCalculator::calculateWeightData(chart, configuration);

  // As the chart screen asks for them: every drawing record in one call, the pictures all cached.
  const TRenderDataCalculator render(images(), configuration, defaultHoroscopeThemeLight());
  std::optional<TRenderData> data = render.cachedRenderData(chart, chart, aspectData);
  // The first chart loads the pictures that the canvas images' preload does not hold.
  if (!data) data = render.calculateRenderData(chart, chart, aspectData).takeResult();
  return int(data->aspects.size() + data->aspectGrid.instances.size() + weights.weights.size());
}

int chartDataOnly(const TAstroDateTime& wallClock) {
  const TChartData chart = TChartDataCalculator::calculateChartData(
      {.dateTime = wallClock, .timezone = zone, .latitude = latitude, .longitude = longitude},
      defaultHoroscopeConfiguration());
  return int(chart.planets.size() + chart.houses.size());
}

// What the chart asks of the library: a Julian day, one position per luminary, the house cusps. Fails when the
// library did not read its files (its analytical fallback is cheaper: no floor of the same work).
int bareCalls(const TMoment& moment, const std::vector<int>& bodies, char houseSystem) {
  const TAstroDateTime& t = moment.wallClock;
  int sum = int(swe_julday(t.year(), t.month(), t.day(), t.hour() + t.minute() / 60.0, SE_GREG_CAL));
  double result[6];
  char error[AS_MAXCH];
  int fromFiles = SEFLG_SWIEPH;
  for (int body : bodies) {
    const int flags = swe_calc_ut(moment.julianDay, body, SEFLG_SWIEPH | SEFLG_SPEED, result, error);
    fromFiles &= flags;
    sum += flags;
  }
  if (!(fromFiles & SEFLG_SWIEPH)) throw std::runtime_error("The bare calls did not read the ephemeris files");
  double cusps[13];
  double axes[10];
  sum += swe_houses(moment.julianDay, latitude, longitude, houseSystem, cusps, axes);
  return sum;
}

// A thread of its own, whose library state (the library keeps it per thread: open files, the parts of them it
// holds, its caches of the last moment) no other case touches; each job is timed there, so the hand-over is not
// counted. The bare calls run on one that our code never used, pointed at the same files.
class TTimedThread {
 public:
  explicit TTimedThread(std::function<void()> setUp = {})
      : m_thread([this, setUp = std::move(setUp)] {
          if (setUp) setUp();
          loop();
        }) {}
  ~TTimedThread() {
    {
      const std::lock_guard lock(m_mutex);
      m_stop = true;
    }
    m_wake.notify_all();
    m_thread.join();
  }

  std::chrono::steady_clock::duration run(std::function<void()> job) {
    std::unique_lock lock(m_mutex);
    m_job = std::move(job);
    m_wake.notify_all();
    m_wake.wait(lock, [this] { return !m_job; });
    return m_elapsed;
  }

 private:
  void loop() {
    std::unique_lock lock(m_mutex);
    for (;;) {
      m_wake.wait(lock, [this] { return m_stop || m_job; });
      if (m_stop) return;
      const auto start = std::chrono::steady_clock::now();
      m_job();
      m_elapsed = std::chrono::steady_clock::now() - start;
      m_job = nullptr;
      m_wake.notify_all();
    }
  }

  std::mutex m_mutex;
  std::condition_variable m_wake;
  std::function<void()> m_job;
  std::chrono::steady_clock::duration m_elapsed{};
  bool m_stop = false;
  std::thread m_thread;
};

void pointBareLibraryAtFiles() {
  const QByteArray files = QFile::encodeName(qEnvironmentVariable("MERIDOVA_DATA_DIR") + QStringLiteral("/ephe_files"));
  swe_set_ephe_path(files.constData());
}

// The three in one loop, alternating, so that the load of the machine weighs on all alike. Each runs on a thread
// of its own, as a chart shown after another is the next on its thread: with new moments each takes the moment
// 97 minutes after its last one (the three a quarter of the list apart, so none finds another's results in the
// library's cache), and none thrashes the others' library state.
void BM_ChartVersusBareCalls(benchmark::State& state) {
  const bool newMoment = state.range(0) != 0;
  const bool afterIdle = state.range(0) == 2;
  // Long enough for an idle core to be halted; every case waits the same.
  const auto idle = [afterIdle] {
    if (afterIdle) std::this_thread::sleep_for(std::chrono::microseconds(300));
  };
  const THoroscopeConfiguration& configuration = defaultHoroscopeConfiguration();
  std::vector<int> bodies;
  // Each body once, as a plain binding would ask for it.
  for (const TLuminary* luminary : shownLuminaries(configuration).values()) {
    const int body = luminary->getHeavenlyBody(configuration);
    if (std::find(bodies.begin(), bodies.end(), body) == bodies.end()) bodies.push_back(body);
  }
  const char houseSystem = chartViewOptions().getHouseSystem(configuration).letter();
  using Clock = std::chrono::steady_clock;
  Clock::duration full{};
  Clock::duration data{};
  Clock::duration bare{};
  int i = 0;
  TTimedThread bareThread(pointBareLibraryAtFiles);
  TTimedThread dataThread;
  for (auto _ : state) {
    idle();
    const Clock::time_point start = Clock::now();
    benchmark::DoNotOptimize(fullChart(moments()[size_t(i)].wallClock));
    full += Clock::now() - start;
    const TMoment& other = moments()[size_t(newMoment ? (i + momentCount / 2) % momentCount : i)];
    idle();
    bare += bareThread.run([&] { benchmark::DoNotOptimize(bareCalls(other, bodies, houseSystem)); });
    const TMoment& third = moments()[size_t(newMoment ? (i + momentCount / 4) % momentCount : i)];
    idle();
    data += dataThread.run([&] { benchmark::DoNotOptimize(chartDataOnly(third.wallClock)); });
    if (newMoment) i = (i + 1) % momentCount;
  }
  const auto microseconds = [&state](Clock::duration total) {
    return std::chrono::duration<double, std::micro>(total).count() / double(state.iterations());
  };
  state.counters["full_us"] = microseconds(full);
  state.counters["bare_us"] = microseconds(bare);
  state.counters["ratio"] = microseconds(full) / microseconds(bare);
  state.counters["data_us"] = microseconds(data);
  state.counters["data_ratio"] = microseconds(data) / microseconds(bare);
}
BENCHMARK(BM_ChartVersusBareCalls)->ArgName("new_moment")->Arg(0)->Arg(1);
// Mostly waiting: timed by the clock, so that it runs about as long as the others.
BENCHMARK(BM_ChartVersusBareCalls)->ArgName("new_moment")->Arg(2)->UseRealTime()->MinTime(2.0);

// Prints the usual table, then the figures of each case (the medians when run with repetitions).
class TRatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
      if (!median && run.run_type != Run::RT_Iteration) continue;
      const std::string name = run.run_name.str();
      if (!median && m_medians.count(name)) continue;
      if (median) m_medians.insert(name);
      m_figures[name] = {run.counters.at("full_us"), run.counters.at("bare_us"), run.counters.at("ratio"),
                         run.counters.at("data_us"), run.counters.at("data_ratio")};
    }
    ConsoleReporter::ReportRuns(runs);
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    for (const auto& [name, figures] : m_figures) {
      const char* caseName = name.find("new_moment:2") != std::string::npos   ? "new moment after idling"
                             : name.find("new_moment:1") != std::string::npos ? "new moment per chart   "
                                                                               : "same moment again      ";
      std::printf("%s: full chart %.1f us, chart data %.1f us; floor (bare ephemeris calls of the shown bodies and "
                  "houses) %.1f us; ratios %.2f and %.2f (goal for the full chart <= 1.3)\n",
                  caseName, figures[0], figures[3], figures[1],
                  figures[2], figures[4]);
    }
  }

 private:
  std::map<std::string, std::array<double, 5>> m_figures;
  std::set<std::string> m_medians;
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
  // The decoded pictures come back through the event loop.
  QFuture<void> preload = images()->preloadCanvasImages();
  while (!preload.isFinished()) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  preload.waitForFinished();
  moments();

  benchmark::Initialize(&argc, argv);
  TRatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
