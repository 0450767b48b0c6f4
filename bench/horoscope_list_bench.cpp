// The horoscope list screen with 10,000 stored horoscopes (or --count), as a user meets it: a re-sort by each
// criterion and a search (the list state's work plus the list redrawing what is on screen), scrolling, and the
// peak memory of the program with all of them listed. Each figure is printed beside its floor measured in the same run:
//   re-sort     floor: sorting the same 10,000 keys, worked out beforehand           goal: < 20 ms (median)
//   search      floor: finding the text in the 10,000 names, lower-cased beforehand  goal: < 20 ms (median)
//   scrolling   floor: the same page scroll over a list of about 100 rows            goal: the same cost
//   peak memory floor: the same program listing no horoscope                         printed
// Usage: horoscope_list_bench [--rounds N] [--count N] (10,000 unless given). The memory figures come from child
// runs of this program.
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QScrollBar>
#include <QThread>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <numeric>
#include <random>

#include "core/crash_reporting/crash_reporting.h"
#include "astro/chart/factor.h"
#include "astro/chart/place.h"
#include "features/horoscopes/domain/bloc/horoscope.notifier.h"
#include "features/horoscopes/ui/list/horoscope_list.model.h"
#include "features/horoscopes/ui/list/horoscope_list.widget.h"
#include "features/horoscopes/ui/list/horoscope_list_view.widget.h"
#include "astro/settings/default_configuration.h"
#include "support/list_fixture.h"
#include "uikit/design/design.h"
#include "core/utils/logger.h"
#include "astro/sweph/ephemeris.h"
#include "astro/timezone/timezone.h"

namespace {

int listBenchCount = 10000;  // --count N
using TListBenchClock = std::chrono::steady_clock;

// Invented people: names of two or three syllables, born 1900 to 2020 in one of four cities.
QList<THoroscope> listBenchHoroscopes(int count) {
  std::minstd_rand random(29);
  return inventHoroscopes(count, fourCityPeople(), [&random] { return unsigned(random()); });
}

// The list state holder over the guest's database, once it shows `count` calculated horoscopes.
void startListBench(TBenchListStore& store, int count) {
  auto configuration = std::make_shared<TBenchConfiguration>();
  configuration->load(defaultHoroscopeConfiguration());
  store.startList(configuration);
  if (!store.waitForList(count)) throw std::runtime_error("The list did not arrive");
}

long peakMemoryKb() {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray& line : status.readAll().split('\n')) {
    if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').first().toLong();
  }
  return -1;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

double millisecondsOf(const std::function<void()>& work) {
  const TListBenchClock::time_point start = TListBenchClock::now();
  work();
  return std::chrono::duration<double, std::milli>(TListBenchClock::now() - start).count();
}

void printFigure(const char* what, double figure, double floor, const char* unit) {
  std::printf("%-44s %10.2f %s   floor %10.2f %s   ratio %6.2f\n", what, figure, unit, floor, unit, floor > 0 ? figure / floor : 0.0);
}

// Child run: the list of whatever the data folder holds, shown in a window, scrolled to the end; prints the
// peak resident memory.
int listAndReportMemory(int count) {
  TBenchListStore store;
  startListBench(store, count);
  QWidget window;
  window.resize(1400, 900);
  auto* list = new THoroscopeList(store.notifier.get(), THoroscopeListEnvironment{}, &window);
  list->resize(window.size());
  window.show();
  QCoreApplication::processEvents();
  if (THoroscopeListView* view = list->listView()) {
    for (int step = 0; step < 20; ++step) {
      view->verticalScrollBar()->setValue(view->verticalScrollBar()->maximum() * step / 19);
      view->viewport()->repaint();
    }
  }
  std::printf("peak-kb %ld\n", peakMemoryKb());
  return 0;
}

// Runs this program as a child in `dataDir` and returns what it printed after `key`.
double childFigure(const QStringList& arguments, const QString& dataDir, const QByteArray& key) {
  QProcess child;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("MERIDOVA_DATA_DIR"), dataDir);
  child.setProcessEnvironment(environment);
  child.start(QCoreApplication::applicationFilePath(), arguments);
  child.waitForFinished(600000);
  for (const QByteArray& line : child.readAllStandardOutput().split('\n')) {
    if (line.startsWith(key)) return line.mid(key.size()).trimmed().toDouble();
  }
  return -1;
}

void memoryFigures() {
  QTemporaryDir empty, full;
  childFigure({QStringLiteral("--store"), QStringLiteral("0")}, empty.path(), {});
  childFigure({QStringLiteral("--store"), QString::number(listBenchCount)}, full.path(), {});
  const double floor = childFigure({QStringLiteral("--list"), QStringLiteral("0")}, empty.path(), "peak-kb");
  const double figure = childFigure({QStringLiteral("--list"), QString::number(listBenchCount)}, full.path(), "peak-kb");
  printFigure(qPrintable(QStringLiteral("peak memory, %1 listed (MB)").arg(listBenchCount)), figure / 1024, floor / 1024, "MB");
  std::printf("  per listed horoscope above the empty list: %.2f kB (goal at most 6 kB)\n", (figure - floor) / listBenchCount);
}

void timingFigures(int rounds) {
  TBenchListStore store;
  store.store(listBenchHoroscopes(listBenchCount));
  startListBench(store, listBenchCount);
  HoroscopeNotifier& notifier = *store.notifier;
  QWidget window;
  window.resize(1400, 900);
  auto* list = new THoroscopeList(&notifier, THoroscopeListEnvironment{}, &window);
  list->resize(window.size());
  window.show();
  QCoreApplication::processEvents();
  THoroscopeListView* view = list->listView();
  const auto redraw = [view] { view->viewport()->repaint(); };

  // The keys a sort by each criterion compares, worked out once: the floor sorts only these.
  const QList<THoroscope> all = notifier.state().horoscopes;
  QStringList names, lastNames;
  std::vector<int64_t> moments;
  std::vector<std::pair<int, int>> sunFirst, ascendantFirst;
  for (const THoroscope& h : all) {
    names << h.name().toLower();
    lastNames << h.lastName().value_or(QString()).toLower();
    moments.push_back(wallClockToUtc(h.timeStamp(), h.timezone()).microsecondsSinceEpoch());
    const TChartData* chart = notifier.dataCache().findChartData(h);
    const TSign* sun = chart ? TPlanet::sun().getSign(*chart) : nullptr;
    const TSign* ascendant = chart ? TAxisPoint::ascendant().getSign(*chart) : nullptr;
    const int s = sun ? sun->number() : -1, a = ascendant ? ascendant->number() : -1;
    sunFirst.emplace_back(s, a);
    ascendantFirst.emplace_back(a, s);
  }
  const auto sortFloor = [&](THoroscopeSortCriteria criteria) {
    std::vector<int> order(size_t(all.size()));
    std::iota(order.begin(), order.end(), 0);
    switch (criteria) {
      case THoroscopeSortCriteria::name: std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return names[a] < names[b]; }); break;
      case THoroscopeSortCriteria::lastName: std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return lastNames[a] < lastNames[b]; }); break;
      case THoroscopeSortCriteria::timestamp: std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return moments[a] > moments[b]; }); break;
      case THoroscopeSortCriteria::sunSign: std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return sunFirst[a] < sunFirst[b]; }); break;
      case THoroscopeSortCriteria::ascendantSign: std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return ascendantFirst[a] < ascendantFirst[b]; }); break;
    }
    return order.front();
  };

  const char* const labels[] = {"re-sort by name", "re-sort by last name", "re-sort by date", "re-sort by Sun sign", "re-sort by Ascendant sign"};
  for (int c = 0; c <= int(THoroscopeSortCriteria::ascendantSign); ++c) {
    const auto criteria = THoroscopeSortCriteria(c);
    std::vector<double> figure, floor;
    for (int round = 0; round < rounds; ++round) {
      // Each call turns the direction or changes the criterion: every one is a new order.
      figure.push_back(millisecondsOf([&] {
        notifier.updateSortCriteria(criteria);
        redraw();
      }));
      floor.push_back(millisecondsOf([&] { volatile int first = sortFloor(criteria); (void)first; }));
    }
    printFigure(labels[c], median(figure), median(floor), "ms");
    std::vector<double> stateOnly, drawOnly;
    for (int round = 0; round < rounds; ++round) {
      stateOnly.push_back(millisecondsOf([&] { notifier.updateSortCriteria(criteria); }));
      drawOnly.push_back(millisecondsOf([&] { redraw(); }));
    }
    std::printf("  (of which the list state %.2f ms, redrawing the rows on screen %.2f ms)\n", median(stateOnly), median(drawOnly));
  }

  notifier.updateIsSearching(true);
  const QStringList queries{QStringLiteral("a"), QStringLiteral("an"), QStringLiteral("ma"), QStringLiteral("zu"),
                            QStringLiteral("kalo"), QString(), QStringLiteral("lo")};
  std::vector<double> figure, floor;
  for (int round = 0; round < rounds * int(queries.size()); ++round) {
    const QString& query = queries[round % queries.size()];
    figure.push_back(millisecondsOf([&] {
      notifier.updateSearchQuery(query);
      redraw();
    }));
    floor.push_back(millisecondsOf([&] {
      int found = 0;
      for (qsizetype i = 0; i < names.size(); ++i) found += names[i].contains(query) || lastNames[i].contains(query);
      volatile int kept = found;
      (void)kept;
    }));
  }
  printFigure(qPrintable(QStringLiteral("search of the %1 names").arg(listBenchCount)), median(figure), median(floor), "ms");

  // Scrolling page by page over all 10,000 and over the about 100 rows a narrow search leaves.
  const auto scrolling = [&](const QString& query) {
    notifier.updateSearchQuery(query);
    redraw();
    std::vector<double> steps;
    QScrollBar* bar = view->verticalScrollBar();
    for (int step = 0; step < rounds * 4; ++step) {
      steps.push_back(millisecondsOf([&] {
        bar->setValue(bar->value() + bar->pageStep() > bar->maximum() ? 0 : bar->value() + bar->pageStep());
        redraw();
      }));
    }
    return std::pair(median(steps), list->model()->rowCount());
  };
  const auto [few, fewRows] = scrolling(QStringLiteral("anbe"));
  const auto [many, manyRows] = scrolling(QString());
  std::printf("(scrolling: %d rows against %d rows)\n", manyRows, fewRows);
  printFigure("scroll a page and redraw", many, few, "ms");
  notifier.updateIsSearching(false);
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("MERIDOVA_QUIET_LOG", "1");
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QTemporaryDir dataDir;
  if (qEnvironmentVariableIsEmpty("MERIDOVA_DATA_DIR")) qputenv("MERIDOVA_DATA_DIR", dataDir.path().toUtf8());
  QApplication application(argc, argv);
  setGlobalLogger(std::make_shared<TLogger>());
  setCrashReporting(std::make_shared<TCrashReportingStandIn>(QString()));
  auto design = std::make_shared<TDesign>();
  setGlobalDesign(design);
  benchWait(design->initialize());
  benchWait(initializeTimeZones());
  TObject::ensureObjectsInitialized();
  benchWait(TEphemeris().initialize());

  const QStringList arguments = QCoreApplication::arguments();
  const auto option = [&arguments](const char* name) {
    const qsizetype at = arguments.indexOf(QLatin1String(name));
    return at >= 0 && at + 1 < arguments.size() ? std::optional<int>(arguments[at + 1].toInt()) : std::nullopt;
  };
  int code = 0;
  if (const auto count = option("--count")) listBenchCount = *count;
  if (const auto count = option("--store")) {
    TBenchListStore().store(listBenchHoroscopes(*count));
  } else if (const auto count = option("--list")) {
    code = listAndReportMemory(*count);
  } else {
    std::printf("Horoscope list, %d horoscopes, %d cores (medians)\n", listBenchCount, QThread::idealThreadCount());
    timingFigures(option("--rounds").value_or(15));
    memoryFigures();
  }
  setCrashReporting(nullptr);
  return code;
}
