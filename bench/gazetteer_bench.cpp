// The stand-in's place list: loading it (reading, unpacking and indexing the shipped file, as the server does at
// start) and searching it (the texts below, each as the place field sends it). Floors, same run: reading and
// unpacking the same file's bytes; for the searches, a bare scan of the unpacked bytes for each text in lower
// case. Goal: load and search each within twice the figures of the list that knew only the places' own names
// (bench/README.md).
// Usage: gazetteer_bench [FILE]: another place list than the one in backend/data.
#include <QCoreApplication>
#include <QFile>
#include <QThread>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

#include "gazetteer.h"

namespace {

template <class F>
double gazetteerBenchMs(F&& work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

double gazetteerBenchMedian(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

QByteArray gazetteerBenchUnpacked(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return qUncompress(file.readAll());
}

// Every place of the text in the bytes, as a search without an index would find them.
qsizetype gazetteerBenchScan(const QByteArray& bytes, const QByteArray& text) {
  qsizetype found = 0;
  const char* at = bytes.constData();
  const char* end = at + bytes.size();
  while (const void* hit = memmem(at, size_t(end - at), text.constData(), size_t(text.size()))) {
    ++found;
    at = static_cast<const char*>(hit) + text.size();
  }
  return found;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  const QString path = argc > 1 ? QString::fromLocal8Bit(argv[1])
                                : QStringLiteral(MERIDOVA_SOURCE_DIR "/backend/data/gazetteer.tsv.z");
  if (gazetteerBenchUnpacked(path).isEmpty()) {
    std::fprintf(stderr, "No place list at %s\n", qPrintable(path));
    return 1;
  }
  std::printf("place list %s, %d cores\n", qPrintable(path), QThread::idealThreadCount());

  std::vector<double> load, loadFloor;
  qsizetype places = 0;
  for (int round = 0; round < 7; ++round) {
    load.push_back(gazetteerBenchMs([&] {
      TGazetteer gazetteer(path);
      places = gazetteer.size();
    }));
    loadFloor.push_back(gazetteerBenchMs([&] { gazetteerBenchUnpacked(path); }));
  }
  const double l = gazetteerBenchMedian(load);
  const double lf = gazetteerBenchMedian(loadFloor);
  std::printf("load (%lld places): figure %.1f ms, floor %.1f ms, ratio %.2f\n", static_cast<long long>(places), l, lf, l / lf);

  // Whole names, names being typed (one with an accent), names in other languages, and nothing to find.
  const QStringList texts = {QStringLiteral("Berlin"), QStringLiteral("Ber"),     QStringLiteral("München"),
                             QStringLiteral("Wien"),   QStringLiteral("Genf"),    QStringLiteral("Warszawa"),
                             QStringLiteral("San"),    QStringLiteral("b"),       QStringLiteral("New York"),
                             QStringLiteral("Springfield"), QStringLiteral("Zürich"), QStringLiteral("Köl"),
                             QStringLiteral("xqzv")};
  TGazetteer gazetteer(path);
  gazetteer.size();
  const QByteArray bytes = gazetteerBenchUnpacked(path);
  std::vector<double> search, searchFloor;
  qsizetype suggestions = 0;
  qsizetype hits = 0;
  for (int round = 0; round < 21; ++round) {
    search.push_back(gazetteerBenchMs([&] {
      for (const QString& text : texts) suggestions += gazetteer.search(text).size();
    }));
    searchFloor.push_back(gazetteerBenchMs([&] {
      for (const QString& text : texts) hits += gazetteerBenchScan(bytes, text.toLower().toUtf8());
    }));
  }
  const double s = gazetteerBenchMedian(search) / double(texts.size());
  const double sf = gazetteerBenchMedian(searchFloor) / double(texts.size());
  std::printf("search (mean of %lld texts): figure %.2f ms, floor %.2f ms, ratio %.2f\n", static_cast<long long>(texts.size()),
              s, sf, s / sf);
  for (const QString& text : texts) {
    std::vector<double> one;
    for (int round = 0; round < 11; ++round) one.push_back(gazetteerBenchMs([&] { gazetteer.search(text); }));
    std::printf("  %-12s %.2f ms\n", qPrintable(text), gazetteerBenchMedian(one));
  }
  return suggestions > 0 && hits > 0 ? 0 : 1;
}
