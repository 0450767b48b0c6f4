// The horoscope list with 10,000 stored horoscopes: the first list (read and open, calculate on the worker pool,
// sort), a configuration change (every chart calculated anew on the pool), and re-sorting and searching the
// cached list. Floors, measured in the same run and written without our code: the bare Swiss Ephemeris calls
// of those charts on one thread, in the order of their moments (the order the list's pool calculates in, which
// the library's cache makes cheaper), divided by the cores; for the first list also one raw SQLite SELECT of
// 10,000 rows of the same shape and one ChaCha20-Poly1305 open (libsodium) per sealed value. Goals: the first
// list at most 3 times its floor, the recalculation at most 2 times; a re-sort or a search under 20 ms.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QThread>
#include <thread>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <random>
#include <sodium.h>
#include <sqlite3.h>
#include <swephexp.h>

#include "core/crash_reporting/crash_reporting.h"
#include "astro/chart/aspect_data.calculator.h"
#include "astro/chart/chart_data.calculator.h"
#include "astro/chart/chart_view_options.h"
#include "astro/chart/house_system.h"
#include "features/horoscopes/data/horoscope.repository.h"
#include "features/horoscopes/domain/bloc/horoscope.notifier.h"
#include "astro/chart/factor.h"
#include "astro/chart/luminary_set.h"
#include "astro/timezone/timezone.h"
#include "astro/settings/default_configuration.h"
#include "support/list_fixture.h"
#include "core/utils/logger.h"
#include "astro/sweph/ephemeris.h"

namespace {

constexpr int horoscopeCount = 10000;

double cpuMs(clockid_t clock) {
  timespec now{};
  clock_gettime(clock, &now);
  return double(now.tv_sec) * 1e3 + double(now.tv_nsec) * 1e-6;
}

// Names from syllables, moments from 1900 to 2020, a handful of places and zones; the same list every run.
QList<THoroscope> sampleHoroscopes() {
  static const TInventedPeople people{
      .syllables = {"an", "be", "ca", "do", "el", "fi", "ga", "ho", "is", "ju", "ka", "lo", "ma",
                    "ne", "ol", "pa", "qu", "ri", "sa", "ta", "ul", "vi", "wo", "xe", "yo", "zu"},
      .places = {{"Berlin", "Europe/Berlin", 52.52, 13.405},
                 {"New York", "America/New_York", 40.7128, -74.006},
                 {"Tokyo", "Asia/Tokyo", 35.6762, 139.6503},
                 {"Sydney", "Australia/Sydney", -33.8688, 151.2093},
                 {"Mumbai", "UTC +05:30", 19.076, 72.8777}},
      .unknownTimeOneIn = 20,
      .unknownPlaceOneIn = 50};
  std::mt19937 random(13);
  return inventHoroscopes(horoscopeCount, people, [&random] { return unsigned(random()); });
}

// The floor's store: the rows of the horoscope table as stored, ten fields each sealed with ChaCha20-Poly1305
// (a version byte, the nonce, the sealed text with its tag; base64), bound to owner, table, column and row.
constexpr const char* kFloorSealed[] = {"name", "last_name", "description", "location", "timezone",
                                        "time_stamp", "latitude", "longitude", "time_unknown", "location_unknown"};
constexpr size_t kFloorNonce = crypto_aead_chacha20poly1305_ietf_NPUBBYTES;
constexpr size_t kFloorTag = crypto_aead_chacha20poly1305_ietf_ABYTES;
const QByteArray kFloorOwner = QByteArrayLiteral("00000000-0000-0000-0000-000000000000");

QByteArray floorAad(const char* column, const QByteArray& id) { return kFloorOwner + ":horoscopes:" + column + ':' + id; }

void writeFloorStore(const QString& path, const QList<THoroscope>& horoscopes, const unsigned char* key) {
  sqlite3* db = nullptr;
  sqlite3_open(path.toUtf8().constData(), &db);
  sqlite3_exec(db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
  QByteArray create = "CREATE TABLE horoscopes (id TEXT PRIMARY KEY, user_id TEXT, created_at TEXT, updated_at TEXT";
  for (const char* column : kFloorSealed) create += QByteArray(", ") + column + "_enc TEXT";
  sqlite3_exec(db, (create + ')').constData(), nullptr, nullptr, nullptr);
  sqlite3_stmt* insert = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO horoscopes VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?)", -1, &insert, nullptr);
  sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
  for (const THoroscope& h : horoscopes) {
    const QByteArray id = h.id().toUtf8();
    const QByteArray plain[] = {h.name().toUtf8(), h.lastName().value_or(QString()).toUtf8(),
                                h.description().value_or(QString()).toUtf8(), h.location().toUtf8(), h.timezone().toUtf8(),
                                h.timeStamp().toIso8601String().toUtf8(), QByteArray::number(h.latitude()),
                                QByteArray::number(h.longitude()), h.timeUnknown() ? "true" : "false",
                                h.locationUnknown() ? "true" : "false"};
    QByteArray fields[14] = {id, kFloorOwner, h.createdAt().toIso8601String().toUtf8(), h.updatedAt().toIso8601String().toUtf8()};
    for (int i = 0; i < 10; ++i) {
      QByteArray box(qsizetype(1 + kFloorNonce + kFloorTag) + plain[i].size(), Qt::Uninitialized);
      auto* out = reinterpret_cast<unsigned char*>(box.data());
      out[0] = 1;
      randombytes_buf(out + 1, kFloorNonce);
      const QByteArray aad = floorAad(kFloorSealed[i], id);
      crypto_aead_chacha20poly1305_ietf_encrypt(out + 1 + kFloorNonce, nullptr,
                                                reinterpret_cast<const unsigned char*>(plain[i].constData()), size_t(plain[i].size()),
                                                reinterpret_cast<const unsigned char*>(aad.constData()), size_t(aad.size()),
                                                nullptr, out + 1, key);
      fields[4 + i] = box.toBase64();
    }
    for (int i = 0; i < 14; ++i) sqlite3_bind_text(insert, i + 1, fields[i].constData(), int(fields[i].size()), SQLITE_TRANSIENT);
    sqlite3_step(insert);
    sqlite3_reset(insert);
  }
  sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_finalize(insert);
  sqlite3_close(db);
}

// The floor of reading and opening the list: one SELECT of every row, each sealed value decoded and opened.
// Wall-clock milliseconds; throws when a value does not open.
double readFloorStoreMs(const QString& path, const unsigned char* key) {
  QElapsedTimer timer;
  timer.start();
  sqlite3* db = nullptr;
  sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
  sqlite3_stmt* select = nullptr;
  sqlite3_prepare_v2(db, "SELECT * FROM horoscopes", -1, &select, nullptr);
  int rows = 0;
  size_t opened = 0;
  std::vector<unsigned char> box(4096);
  std::vector<unsigned char> plain(4096);
  while (sqlite3_step(select) == SQLITE_ROW) {
    ++rows;
    const QByteArray id(reinterpret_cast<const char*>(sqlite3_column_text(select, 0)), sqlite3_column_bytes(select, 0));
    for (int i = 0; i < 10; ++i) {
      const char* text = reinterpret_cast<const char*>(sqlite3_column_text(select, 4 + i));
      size_t length = 0;
      if (sodium_base642bin(box.data(), box.size(), text, size_t(sqlite3_column_bytes(select, 4 + i)), nullptr, &length, nullptr,
                            sodium_base64_VARIANT_ORIGINAL) != 0)
        throw std::runtime_error("A sealed value of the floor is not base64");
      const QByteArray aad = floorAad(kFloorSealed[i], id);
      unsigned long long plainLength = 0;
      if (crypto_aead_chacha20poly1305_ietf_decrypt(plain.data(), &plainLength, nullptr, box.data() + 1 + kFloorNonce,
                                                    length - 1 - kFloorNonce, reinterpret_cast<const unsigned char*>(aad.constData()),
                                                    size_t(aad.size()), box.data() + 1, key) != 0)
        throw std::runtime_error("A sealed value of the floor does not open");
      opened += plainLength;
    }
  }
  sqlite3_finalize(select);
  sqlite3_close(db);
  benchmark::DoNotOptimize(opened);
  if (rows != horoscopeCount) throw std::runtime_error("The floor's store lacks rows");
  return double(timer.nsecsElapsed()) / 1e6;
}

// A guest's database holding the sample horoscopes, and the list holder over it.
struct TListFixture : TBenchListStore {
  std::shared_ptr<TBenchConfiguration> configuration = std::make_shared<TBenchConfiguration>();
  THoroscopeConfiguration wholeSigns = defaultHoroscopeConfiguration().copyWith(QStringLiteral("whole-signs"));
  double firstListMs = 0;
  double readListMs = 0;
  double firstListCpuMs = 0;
  double rawReadMs = 0;

  TListFixture() {
    const QList<THoroscope> horoscopes = sampleHoroscopes();
    store(horoscopes);
    unsigned char key[crypto_aead_chacha20poly1305_ietf_KEYBYTES];
    crypto_aead_chacha20poly1305_ietf_keygen(key);
    const QString floorPath = qEnvironmentVariable("MERIDOVA_DATA_DIR") + QStringLiteral("/floor.db");
    writeFloorStore(floorPath, horoscopes, key);
    chartViewOptions().setHouseSystem(wholeSigns, TEqualHouseSystem::whole());
    configuration->load(defaultHoroscopeConfiguration());
    // For comparison, our own reading: the live list's first delivery, read and opened.
    {
      QElapsedTimer read;
      read.start();
      std::unique_ptr<THoroscopesWatch> watch = repository->listenToHoroscopes();
      qsizetype delivered = -1;
      QObject::connect(watch.get(), &THoroscopesWatch::horoscopesChanged, watch.get(),
                       [&delivered](const QList<THoroscope>& list) { delivered = list.size(); });
      if (!benchWaitUntil([&delivered] { return delivered == horoscopeCount; })) throw std::runtime_error("No list");
      readListMs = double(read.elapsed());
    }
    QElapsedTimer timer;
    timer.start();
    const double processStart = cpuMs(CLOCK_PROCESS_CPUTIME_ID);
    startList(configuration);
    if (!waitForList(horoscopeCount)) throw std::runtime_error("The list did not arrive");
    firstListMs = double(timer.elapsed());
    firstListCpuMs = cpuMs(CLOCK_PROCESS_CPUTIME_ID) - processStart;
    rawReadMs = readFloorStoreMs(floorPath, key);
  }
};

TListFixture& fixture() {
  static TListFixture instance;
  return instance;
}

int workers() { return std::max(1, QThread::idealThreadCount()); }

// The CPU time of the bare calls of the list's charts on this thread (CPU time, so that other work on a shared
// machine does not inflate the floor), per horoscope: a Julian day, each body the list's charts
// hold once, the houses when time and place are known. The universal moments are worked out beforehand.
// With `inTime` the charts are taken in the order of their moments, as the list's pool takes them.
double bareSerialMsPerList(const THoroscopeConfiguration& configuration, bool inTime = false) {
  QList<THoroscope> horoscopes = fixture().notifier->allHoroscopes();
  if (inTime)
    std::stable_sort(horoscopes.begin(), horoscopes.end(),
                     [](const THoroscope& a, const THoroscope& b) { return a.timeStamp() < b.timeStamp(); });
  std::vector<int> bodies;
  for (const TLuminary* luminary : fixture().notifier->listBodies().values()) {
    const int body = luminary->getHeavenlyBody(configuration);
    if (std::find(bodies.begin(), bodies.end(), body) == bodies.end()) bodies.push_back(body);
  }
  const char houseSystem = chartViewOptions().getHouseSystem(configuration).letter();
  std::vector<TAstroDateTime> moments;
  for (const THoroscope& h : horoscopes) {
    try {
      moments.push_back(wallClockToUtc(h.timeStamp(), h.timezone()));
    } catch (const std::exception&) {
      moments.push_back(h.timeStamp());
    }
  }
  // On a thread our code never used: a thread's leftover vector state (glibc's AVX-512 copies) slows the
  // library's SSE code there, which would inflate the floor.
  double ms = 0;
  std::exception_ptr failure;
  std::thread([&] {
    try {
      // The library's state is per thread: the files our program reads, named here, not through our code.
      static const QByteArray files = QFile::encodeName(qEnvironmentVariable("MERIDOVA_DATA_DIR") + QStringLiteral("/ephe_files"));
      swe_set_ephe_path(files.constData());
      const double cpuStart = cpuMs(CLOCK_THREAD_CPUTIME_ID);
      double sum = 0;
      double values[6];
      char error[AS_MAXCH];
      double cusps[13];
      double axes[10];
      int fromFiles = SEFLG_SWIEPH;
      for (qsizetype i = 0; i < horoscopes.size(); ++i) {
        const TAstroDateTime& t = moments[size_t(i)];
        const double day = swe_julday(t.year(), t.month(), t.day(), t.hour() + t.minute() / 60.0, SE_GREG_CAL);
        for (int body : bodies) {
          fromFiles &= swe_calc_ut(day, body, SEFLG_SWIEPH | SEFLG_SPEED, values, error);
          sum += values[0];
        }
        const THoroscope& h = horoscopes[i];
        if (!h.timeUnknown() && !h.locationUnknown()) {
          swe_houses(day, h.latitude(), h.longitude(), houseSystem, cusps, axes);
          sum += cusps[1];
        }
      }
      benchmark::DoNotOptimize(sum);
      ms = cpuMs(CLOCK_THREAD_CPUTIME_ID) - cpuStart;
      // Without the files the library falls back to its cheaper analytical theory: no floor of the same work.
      if (!(fromFiles & SEFLG_SWIEPH)) throw std::runtime_error("The bare calls did not read the ephemeris files");
    } catch (...) {
      failure = std::current_exception();
    }
  }).join();
  if (failure) std::rethrow_exception(failure);
  return ms;
}

// The same charts as the list calculates them (chart and aspects), on this thread, in the order of their moments
// as the list's pool takes them: CPU time.
double serialCalculationMs(const THoroscopeConfiguration& configuration) {
  QList<THoroscope> horoscopes = fixture().notifier->allHoroscopes();
  std::stable_sort(horoscopes.begin(), horoscopes.end(),
                   [](const THoroscope& a, const THoroscope& b) { return a.timeStamp() < b.timeStamp(); });
  const TLuminarySet bodies = fixture().notifier->listBodies();
  const double cpuStart = cpuMs(CLOCK_THREAD_CPUTIME_ID);
  for (const THoroscope& h : horoscopes) {
    try {
      benchmark::DoNotOptimize(THoroscopeDataCache::calculate(h, configuration, bodies));
    } catch (const std::exception&) {
    }
  }
  return cpuMs(CLOCK_THREAD_CPUTIME_ID) - cpuStart;
}

// A configuration change: every chart of the list is calculated on the pool and cached anew, then filtered and
// sorted; timed until the calculated list is published. Its floor is measured right after each change.
void BM_RecalculateAll(benchmark::State& state) {
  TListFixture& f = fixture();
  bool whole = false;
  double totalMs = 0;
  double floorMs = 0;
  double cpuTotalMs = 0;
  double bareTotalMs = 0;
  for (auto _ : state) {
    whole = !whole;
    const THoroscopeConfiguration& next = whole ? f.wholeSigns : defaultHoroscopeConfiguration();
    QElapsedTimer timer;
    timer.start();
    const double processStart = cpuMs(CLOCK_PROCESS_CPUTIME_ID);
    f.configuration->load(next);
    if (!benchWaitUntil([&f] { return !f.notifier->isCalculating() && f.notifier->state().kind == THoroscopeStateKind::calculated; }))
      throw std::runtime_error("The recalculation did not end");
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    cpuTotalMs += cpuMs(CLOCK_PROCESS_CPUTIME_ID) - processStart;
    state.SetIterationTime(ms / 1000);
    totalMs += ms;
    const double bare = bareSerialMsPerList(next, true);
    bareTotalMs += bare;
    floorMs += bare / workers();
  }
  const double n = double(state.iterations());
  state.counters["recalculate_ms"] = totalMs / n;
  state.counters["floor_ms"] = floorMs / n;
  state.counters["ratio"] = totalMs / floorMs;
  const double serial = serialCalculationMs(defaultHoroscopeConfiguration());
  const double bare = bareSerialMsPerList(defaultHoroscopeConfiguration(), true);
  std::printf("The list's calculation on one thread in the order of the moments: %.0f ms CPU, bare calls in that order %.0f ms CPU, "
              "ratio %.2f; bare calls in list order %.0f ms CPU\n",
              serial, bare, serial / bare, bareSerialMsPerList(defaultHoroscopeConfiguration()));
  std::printf("Recalculating %d horoscopes: %.0f ms; floor (bare calls in the order of the moments %.0f ms CPU / %d cores) "
              "%.0f ms; ratio %.2f (goal <= 2). CPU of the whole process meanwhile %.0f ms, %.2f times the bare calls\n",
              horoscopeCount, totalMs / n, bareTotalMs / n, workers(), floorMs / n, totalMs / floorMs, cpuTotalMs / n,
              cpuTotalMs / bareTotalMs);
}
BENCHMARK(BM_RecalculateAll)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(4);

void BM_Resort(benchmark::State& state) {
  TListFixture& f = fixture();
  const auto criteria = THoroscopeSortCriteria(state.range(0));
  for (auto _ : state) {
    f.notifier->updateSortCriteria(criteria);  // each call turns the direction
    benchmark::DoNotOptimize(f.notifier->state().horoscopes.size());
  }
}
BENCHMARK(BM_Resort)
    ->ArgName("criteria")
    ->DenseRange(int(THoroscopeSortCriteria::name), int(THoroscopeSortCriteria::ascendantSign))
    ->Unit(benchmark::kMillisecond);

void BM_Search(benchmark::State& state) {
  TListFixture& f = fixture();
  f.notifier->updateSortCriteria(THoroscopeSortCriteria::sunSign);
  f.notifier->updateIsSearching(true);
  const QStringList queries{"a", "an", "Ma", "zu", "qui", "", "Lo"};
  qsizetype i = 0;
  for (auto _ : state) {
    f.notifier->updateSearchQuery(queries[i++ % queries.size()]);
    benchmark::DoNotOptimize(f.notifier->state().horoscopes.size());
  }
  f.notifier->updateIsSearching(false);
}
BENCHMARK(BM_Search)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  qputenv("MERIDOVA_QUIET_LOG", "1");
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // The database and the ephemeris files live in a folder of the run, never the user's support directory.
  QTemporaryDir dataDir;
  qputenv("MERIDOVA_DATA_DIR", dataDir.path().toUtf8());
  QGuiApplication application(argc, argv);
  setGlobalLogger(std::make_shared<TLogger>());
  setCrashReporting(std::make_shared<TCrashReportingStandIn>(QString()));
  TObject::ensureObjectsInitialized();
  benchWait(TEphemeris().initialize());
  if (sodium_init() < 0) return 1;
  std::printf("Cores %d (the machine is shared: other builds may run beside this)\n", workers());
  const double firstListMs = fixture().firstListMs;
  const double bareMs = bareSerialMsPerList(defaultHoroscopeConfiguration(), true);
  const double firstListFloorMs = fixture().rawReadMs + bareMs / workers();
  std::printf("First list of %d horoscopes (read, open, calculate, sort): %.0f ms; floor (raw SQLite SELECT and "
              "ChaCha20-Poly1305 opens %.0f ms + bare calls in the order of the moments %.0f ms CPU / %d cores) %.0f ms; "
              "ratio %.2f (goal <= 3); CPU of the whole process %.0f ms\n",
              horoscopeCount, firstListMs, fixture().rawReadMs, bareMs, workers(), firstListFloorMs,
              firstListMs / firstListFloorMs, fixture().firstListCpuMs);
  std::printf("Our reading and opening of the list alone (the live list's first delivery): %.0f ms; floor %.0f ms; ratio %.2f\n",
              fixture().readListMs, fixture().rawReadMs, fixture().readListMs / fixture().rawReadMs);

  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  setCrashReporting(nullptr);
  return 0;
}
