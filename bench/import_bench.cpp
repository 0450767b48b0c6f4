// The AAF import of 10,000 records into a guest's database: the file read, decoded and offered, then every
// record stored through the horoscope list's state holder. Floor, measured in the same run: the file's bytes
// read and the same number of horoscopes written straight through the repository. Goal: the whole import
// under 5 s.
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QThread>
#include <cstdio>
#include <random>

#include "astro/chart/object.h"
#include "core/crash_reporting/crash_reporting.h"
#include "core/errors/error.service.h"
#include "core/message/message.repository.h"
#include "core/utils/logger.h"
#include "features/horoscopes/data/horoscope.repository.h"
#include "features/horoscopes/domain/bloc/horoscope.notifier.h"
#include "features/import_export/import_export.h"
#include "support/list_fixture.h"

namespace {

constexpr int kImportBenchCount = 10000;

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
  std::printf("Cores %d (the machine is shared: other builds may run beside this)\n", QThread::idealThreadCount());

  std::mt19937 random(29);
  const QList<THoroscope> people = inventHoroscopes(kImportBenchCount, fourCityPeople(), [&random] { return unsigned(random()); });
  const QString path = dataDir.filePath("people.aaf");
  {
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(aafExportText(people).toUtf8());
  }

  TBenchListStore store;
  store.startList(std::make_shared<TBenchConfiguration>());
  auto errors = std::make_shared<TErrorService>(std::make_shared<TMessageRepository>());

  // Floor: the bytes read, and as many horoscopes written straight through the repository.
  QElapsedTimer floorTimer;
  floorTimer.start();
  {
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    const QByteArray bytes = file.readAll();
    if (bytes.isEmpty()) return 1;
  }
  store.store(people);
  const double floorMs = double(floorTimer.nsecsElapsed()) / 1e6;

  ImportHoroscopesNotifier importer(errors);
  QElapsedTimer timer;
  timer.start();
  benchWait(importer.open(path, std::nullopt));
  const double readMs = double(timer.nsecsElapsed()) / 1e6;
  const auto* loaded = std::get_if<TImportHoroscopesLoadedState>(&importer.state());
  if (!loaded || loaded->allHoroscopes.size() != kImportBenchCount) {
    std::printf("The file did not read back as %d horoscopes\n", kImportBenchCount);
    return 1;
  }
  const bool stored = benchWait(importer.importHoroscopes(store.notifier.get(), QString()));
  const double importMs = double(timer.nsecsElapsed()) / 1e6;
  if (!stored) {
    std::printf("The import failed\n");
    return 1;
  }
  std::printf("Import of %d AAF records (read, decode, offer %.0f ms, then store): %.0f ms (goal < 5000 ms); floor "
              "(bytes read + repository writes) %.0f ms; ratio %.2f\n",
              kImportBenchCount, readMs, importMs, floorMs, importMs / floorMs);
  return importMs < 5000 ? 0 : 2;
}
