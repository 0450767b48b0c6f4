// Start of a fresh installation: from launching the program to its first drawn frame, each run over an
// empty data folder (no preferences, no database, no keys). Goal: under 500 ms.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

namespace {

QString meridovaProgram() {
  const QString here = QCoreApplication::applicationDirPath();
  return here + QStringLiteral("/../host/meridova");
}

void BM_FreshStartToFirstFrame(benchmark::State& state) {
  for (auto _ : state) {
    QTemporaryDir data;
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("MERIDOVA_DATA_DIR"), data.path());
    environment.insert(QStringLiteral("MERIDOVA_REPORT_FIRST_FRAME"), QStringLiteral("1"));
    environment.insert(QStringLiteral("MERIDOVA_QUIET_LOG"), QStringLiteral("1"));
    if (!environment.contains(QStringLiteral("QT_QPA_PLATFORM")))
      environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    process.setProcessEnvironment(environment);
    QElapsedTimer timer;
    timer.start();
    process.start(meridovaProgram(), {});
    QByteArray output;
    while (!output.contains("first-frame-ms") && process.waitForReadyRead(20000)) output += process.readAllStandardOutput();
    const double elapsed = double(timer.nsecsElapsed()) / 1e9;
    process.waitForFinished(5000);
    if (!output.contains("first-frame-ms")) {
      state.SkipWithError("the program showed no frame");
      return;
    }
    state.SetIterationTime(elapsed);
  }
}
BENCHMARK(BM_FreshStartToFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
