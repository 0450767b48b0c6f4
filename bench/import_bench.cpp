// The AAF import of 100,000 records into a guest's database: the file read line by line on a worker, decoded
// and offered, then the records sealed on workers and stored part by part in one transaction; then the stored
// list read back as the horoscope list does after an import. Floor, measured in the same run: the
// file's bytes read, and as many rows inserted straight through SQLite in one transaction, each private field
// sealed with libsodium as the store seals it. Also the process's peak memory, before and after the import, and
// while storing beside the records on offer.
#include <sodium.h>
#include <sqlite3.h>

#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <random>

#include "astro/chart/object.h"
#include "core/crash_reporting/crash_reporting.h"
#include "core/errors/error.service.h"
#include "core/message/message.repository.h"
#include "core/utils/logger.h"
#include "features/horoscopes/data/horoscope.repository.h"
#include "features/horoscopes/domain/bloc/horoscope.notifier.h"
#include "features/import_export/import_export_pages.h"
#include "support/list_fixture.h"

namespace {

constexpr int kImportBenchCount = 100000;

// A line of /proc/self/status ("VmHWM", the peak resident memory; "VmRSS", the resident memory now) in MiB.
double importMemoryMiB(const char* key) {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) return -1;
  const QByteArray prefix = QByteArray(key) + ':';
  for (const QByteArray& line : status.readAll().split('\n'))
    if (line.startsWith(prefix)) return line.mid(prefix.size()).trimmed().split(' ').first().toDouble() / 1024.0;
  return -1;
}

// Starts the peak over from the memory resident now.
void importResetPeak() {
  QFile clear(QStringLiteral("/proc/self/clear_refs"));
  if (clear.open(QIODevice::WriteOnly)) clear.write("5");
}

QList<THoroscope> importPeople() {
  std::mt19937 random(29);
  return inventHoroscopes(kImportBenchCount, fourCityPeople(), [&random] { return unsigned(random()); });
}

// One sealed field as the store keeps it: nonce and box, in base64.
QByteArray importSeal(const QByteArray& plain, const unsigned char* key) {
  QByteArray box(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + plain.size(), Qt::Uninitialized);
  auto* out = reinterpret_cast<unsigned char*>(box.data());
  randombytes_buf(out, crypto_secretbox_NONCEBYTES);
  crypto_secretbox_easy(out + crypto_secretbox_NONCEBYTES, reinterpret_cast<const unsigned char*>(plain.constData()),
                        plain.size(), out, key);
  return box.toBase64();
}

// The floor's store: one transaction of plain inserts, ten sealed fields a row.
bool importFloorInsert(const QString& path, const QList<THoroscope>& people) {
  sqlite3* db = nullptr;
  if (sqlite3_open(path.toUtf8().constData(), &db) != SQLITE_OK) return false;
  sqlite3_exec(db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
  sqlite3_exec(db,
               "CREATE TABLE horoscopes (id TEXT PRIMARY KEY, user_id TEXT, created_at TEXT, updated_at TEXT, "
               "name_enc TEXT, last_name_enc TEXT, description_enc TEXT, location_enc TEXT, timezone_enc TEXT, "
               "time_stamp_enc TEXT, latitude_enc TEXT, longitude_enc TEXT, time_unknown_enc TEXT, "
               "location_unknown_enc TEXT)",
               nullptr, nullptr, nullptr);
  unsigned char key[crypto_secretbox_KEYBYTES];
  crypto_secretbox_keygen(key);
  sqlite3_stmt* insert = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO horoscopes VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?)", -1, &insert, nullptr);
  sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
  for (const THoroscope& h : people) {
    const QByteArray fields[] = {h.id().toUtf8(), QByteArray("00000000-0000-0000-0000-000000000000"),
                                 h.createdAt().toIso8601String().toUtf8(), h.updatedAt().toIso8601String().toUtf8(),
                                 importSeal(h.name().toUtf8(), key), importSeal(h.lastName().value_or(QString()).toUtf8(), key),
                                 importSeal(h.description().value_or(QString()).toUtf8(), key),
                                 importSeal(h.location().toUtf8(), key), importSeal(h.timezone().toUtf8(), key),
                                 importSeal(h.timeStamp().toIso8601String().toUtf8(), key),
                                 importSeal(QByteArray::number(h.latitude()), key),
                                 importSeal(QByteArray::number(h.longitude()), key),
                                 importSeal(h.timeUnknown() ? "true" : "false", key),
                                 importSeal(h.locationUnknown() ? "true" : "false", key)};
    for (int i = 0; i < 14; ++i) sqlite3_bind_text(insert, i + 1, fields[i].constData(), int(fields[i].size()), SQLITE_TRANSIENT);
    if (sqlite3_step(insert) != SQLITE_DONE) return false;
    sqlite3_reset(insert);
  }
  const bool committed = sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
  sqlite3_finalize(insert);
  sqlite3_close(db);
  return committed;
}

// Runs the event loop until the condition holds, sleeping between events as the program's loop does: a loop
// that spun would take a core from the workers and the database thread. (processEvents with a time limit
// drops WaitForMoreEvents and spins.) The import's ticker wakes it at least every few milliseconds.
void importWaitUntil(const std::function<bool()>& condition) {
  while (!condition()) QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

template <class T>
T importWait(QFuture<T> future) {
  importWaitUntil([&future] { return future.isFinished(); });
  if constexpr (!std::is_void_v<T>) return future.result();
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("MERIDOVA_QUIET_LOG", "1");
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QTemporaryDir dataDir;
  qputenv("MERIDOVA_DATA_DIR", dataDir.path().toUtf8());
  QGuiApplication application(argc, argv);
  setGlobalLogger(std::make_shared<TLogger>());
  setCrashReporting(std::make_shared<TCrashReportingStandIn>(QString()));
  TObject::ensureObjectsInitialized();
  if (sodium_init() < 0) return 1;
  std::printf("Cores %d (the machine is shared: other builds may run beside this)\n", QThread::idealThreadCount());

  const QString path = dataDir.filePath("people.aaf");
  qint64 fileBytes = 0;
  {
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    fileBytes = file.write(aafExportText(importPeople()).toUtf8());
  }

  TBenchListStore store;
  store.startList(std::make_shared<TBenchConfiguration>());
  auto errors = std::make_shared<TErrorService>(std::make_shared<TMessageRepository>());
  const double residentBefore = importMemoryMiB("VmRSS");
  importResetPeak();

  double readMs = 0, importMs = 0, peak = 0, offered = 0, storingPeak = 0;
  // How long the event loop went without a turn while importing: what the window would not answer for.
  QElapsedTimer sinceTurn;
  qint64 longestGapMs = 0, readGapMs = 0, storeGapMs = 0, afterGapMs = 0;
  QTimer ticker;
  QObject::connect(&ticker, &QTimer::timeout, [&] {
    longestGapMs = std::max(longestGapMs, sinceTurn.restart());
  });
  {
    ImportHoroscopesNotifier importer(errors);
    QElapsedTimer timer;
    timer.start();
    sinceTurn.start();
    ticker.start(5);
    importWait(importer.open(path, std::nullopt));
    readMs = double(timer.nsecsElapsed()) / 1e6;
    const auto* loaded = std::get_if<TImportHoroscopesLoadedState>(&importer.state());
    if (!loaded || loaded->allHoroscopes.size() != kImportBenchCount) {
      std::printf("The file did not read back as %d horoscopes\n", kImportBenchCount);
      return 1;
    }
    // The offer (every record read, as the pick list shows it) stays while its picks are stored; storing
    // should add to it only what a few parts take, whatever the file's size.
    readGapMs = longestGapMs;
    longestGapMs = 0;
    peak = importMemoryMiB("VmHWM");
    offered = importMemoryMiB("VmRSS");
    importResetPeak();
    const bool stored = importWait(importer.importHoroscopes(store.notifier.get(), QString()));
    importMs = double(timer.nsecsElapsed()) / 1e6;
    storeGapMs = longestGapMs;
    longestGapMs = 0;
    // The window keeps answering after the success too, while the records on offer are let go (and the live
    // list starts over on the new rows): the gaps of the next turns.
    int turns = 0;
    const auto counted = QObject::connect(&ticker, &QTimer::timeout, [&turns] { ++turns; });
    importWaitUntil([&turns] { return turns >= 20; });
    QObject::disconnect(counted);
    ticker.stop();
    storingPeak = importMemoryMiB("VmHWM");
    afterGapMs = longestGapMs;
    peak = std::max(peak, storingPeak);
    if (!stored) {
      std::printf("The import failed\n");
      return 1;
    }
  }

  // The list's reload after the import: the stored rows read and opened again, as the horoscope list's live
  // list does after the commit.
  double reloadMs = 0;
  qint64 reloadGapMs = 0;
  {
    QElapsedTimer timer;
    timer.start();
    longestGapMs = 0;
    sinceTurn.restart();
    ticker.start(5);
    std::unique_ptr<THoroscopesWatch> watch = store.repository->listenToHoroscopes();
    qsizetype listed = -1;
    QList<THoroscope> kept;  // as the list keeps it: freed after the measurement
    QObject::connect(watch.get(), &THoroscopesWatch::horoscopesChanged, watch.get(),
                     [&listed, &kept](const QList<THoroscope>& list) {
                       listed = list.size();
                       kept = list;
                     });
    benchWaitUntil([&listed] { return listed >= 0; });
    reloadMs = double(timer.nsecsElapsed()) / 1e6;
    ticker.stop();
    reloadGapMs = longestGapMs;
    if (listed != kImportBenchCount) {
      std::printf("The list read back %lld horoscopes\n", qlonglong(listed));
      return 1;
    }
  }

  // Floor: the bytes read, and the rows sealed and inserted in one transaction.
  const QList<THoroscope> people = importPeople();
  QElapsedTimer floorTimer;
  floorTimer.start();
  {
    QFile in(path);
    in.open(QIODevice::ReadOnly);
    if (in.readAll().isEmpty()) return 1;
  }
  if (!importFloorInsert(dataDir.filePath("floor.db"), people)) {
    std::printf("The floor's inserts failed\n");
    return 1;
  }
  const double floorMs = double(floorTimer.nsecsElapsed()) / 1e6;

  std::printf("Import of %d AAF records (%.1f MB; read, decode, offer %.0f ms, then seal and store): %.0f ms; floor "
              "(bytes read + SQLite inserts in one transaction, fields sealed with libsodium) %.0f ms; ratio %.2f\n",
              kImportBenchCount, double(fileBytes) / 1e6, readMs, importMs, floorMs, importMs / floorMs);
  std::printf("Longest time without a turn of the event loop during the import: %lld ms (reading %lld ms, "
              "storing %lld ms); in the first turns after it (the offer let go, the list starting over) %lld ms\n",
              qlonglong(std::max(readGapMs, storeGapMs)), qlonglong(readGapMs), qlonglong(storeGapMs),
              qlonglong(afterGapMs));
  std::printf("The stored list read back (as the horoscope list does after the import): %.0f ms, longest time "
              "without a turn of the event loop %lld ms\n",
              reloadMs, qlonglong(reloadGapMs));
  std::printf("Memory: %.0f MiB resident before the import, peak %.0f MiB during it (%.0f MiB for the import); "
              "%.0f MiB with the records on offer, peak %.0f MiB while storing them (%.0f MiB above the offer)\n",
              residentBefore, peak, peak - residentBefore, offered, storingPeak, storingPeak - offered);
  return 0;
}
