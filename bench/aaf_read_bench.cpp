// Reading AAF files whose one record carries many lines: 80,000 tags of its own (0.8 MB), 40,000 comment lines
// (3 MB), 40,000 lines of a list field and 250,000 tag lines without a colon (20 MB). Floor, measured in the same
// run: the same bytes read line by line with QFile. Also the longest stretch between two progress reports, the
// time a Cancel may wait at most.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <functional>

#include "core/utils/logger.h"
#include "features/import_export/data/aaf_file.h"

namespace {

constexpr int kAafBenchRuns = 3;

QByteArray aafBenchFile(int lines, const std::function<QByteArray(int)>& line) {
  QByteArray text = "#A93:Doe,Jane,*,5.3.1980,7:05,Hamburg,*\n#B93:*,*,*,01he00:00,*\n";
  for (int i = 0; i < lines; ++i) text += line(i) + '\n';
  return text;
}

// Best of the runs, in milliseconds.
double aafBenchBest(const std::function<void()>& work) {
  double best = 1e300;
  for (int run = 0; run < kAafBenchRuns; ++run) {
    QElapsedTimer timer;
    timer.start();
    work();
    best = std::min(best, double(timer.nsecsElapsed()) / 1e6);
  }
  return best;
}

bool aafBenchCase(const QString& path, const char* what, const QByteArray& text) {
  {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size()) return false;
  }
  qsizetype records = 0;
  double longestGapMs = 0;
  const double readMs = aafBenchBest([&] {
    TAAFReadSummary summary;
    QElapsedTimer sinceReport;
    sinceReport.start();
    TAAFFileReader::read(path, summary, [](TAAFData&&) {}, [&](qint64, qint64) {
      longestGapMs = std::max(longestGapMs, double(sinceReport.nsecsElapsed()) / 1e6);
      sinceReport.restart();
      return true;
    });
    records = summary.read - summary.skipped;
  });
  qsizetype floorLines = 0;
  const double floorMs = aafBenchBest([&] {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return;
    floorLines = 0;
    while (!file.atEnd()) floorLines += file.readLine().isEmpty() ? 0 : 1;
  });
  if (records != 1 || floorLines < 2) {
    std::printf("%s: read %lld records, %lld lines\n", what, qlonglong(records), qlonglong(floorLines));
    return false;
  }
  std::printf("%s (%.1f MB, %lld lines): %.1f ms; floor (the bytes read line by line) %.1f ms; ratio %.1f; "
              "longest stretch between progress reports (a Cancel's wait) %.1f ms\n",
              what, double(text.size()) / 1e6, qlonglong(floorLines), readMs, floorMs, readMs / floorMs, longestGapMs);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("MERIDOVA_QUIET_LOG", "1");
  QCoreApplication application(argc, argv);
  setGlobalLogger(std::make_shared<TLogger>());
  QTemporaryDir dir;
  const QString path = dir.filePath("one-record.aaf");
  const bool ok =
      aafBenchCase(path, "One record, 80,000 tags of its own",
                   aafBenchFile(80000, [](int i) { return "#T" + QByteArray::number(i) + ":v"; })) &&
      aafBenchCase(path, "One record, 40,000 comment lines",
                   aafBenchFile(40000, [](int i) { return "#COM:" + QByteArray(69, char('a' + i % 26)); })) &&
      aafBenchCase(path, "One record, 40,000 list lines",
                   aafBenchFile(40000, [](int i) { return "#LPOS:" + QByteArray::number(i % 360) + ".5,12.25,1"; })) &&
      aafBenchCase(path, "One record, 250,000 tag lines without a colon",
                   aafBenchFile(250000, [](int i) { return "#NOCOLON " + QByteArray(70, char('a' + i % 26)); }));
  return ok ? 0 : 1;
}
