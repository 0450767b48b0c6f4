// Start of the program, from launching it to the moment its window answers input (the application loaded and
// its first screen drawn, a key press posted then delivered: "input-ms"), against the floor measured in the same run: a
// minimal Qt window program (minimal_window), shown and answering input the same way, started alternately with
// it. Goal: at most 2 times the floor. Also printed, against the same floor: the host's first frame (its empty
// window, drawn before the application is loaded) and the time until the root has been drawn and start-up has
// finished, for a fresh installation (an empty data folder) and for a second start over the same folder.
// Usage: startup_bench [--rounds N]
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <map>
#include <vector>

namespace {

// Milliseconds from the launch until each of the lines the program prints ("first-frame-ms", "started-ms",
// "input-ms").
std::map<QByteArray, double> launch(const QString& program, const QString& dataDir) {
  QProcess process;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("MERIDOVA_DATA_DIR"), dataDir);
  environment.insert(QStringLiteral("MERIDOVA_REPORT_FIRST_FRAME"), QStringLiteral("1"));
  environment.insert(QStringLiteral("MERIDOVA_QUIET_LOG"), QStringLiteral("1"));
  if (!environment.contains(QStringLiteral("QT_QPA_PLATFORM")))
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  process.setProcessEnvironment(environment);
  std::map<QByteArray, double> seen;
  QElapsedTimer timer;
  timer.start();
  process.start(program, {});
  QByteArray pending;
  while (process.state() != QProcess::NotRunning || process.bytesAvailable() > 0) {
    if (!process.waitForReadyRead(20000) && process.bytesAvailable() == 0) break;
    const double now = double(timer.nsecsElapsed()) / 1e6;
    pending += process.readAllStandardOutput();
    for (qsizetype end = pending.indexOf('\n'); end >= 0; end = pending.indexOf('\n')) {
      const QByteArray line = pending.left(end);
      pending.remove(0, end + 1);
      const QByteArray key = line.split(' ').first();
      if (!key.isEmpty() && !seen.count(key)) seen[key] = now;
    }
  }
  process.waitForFinished(5000);
  return seen;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

void printFigure(const char* what, double figure, double floor) {
  std::printf("%-52s %8.1f ms   floor %8.1f ms   ratio %5.2f\n", what, figure, floor, floor > 0 ? figure / floor : 0.0);
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  const QStringList arguments = QCoreApplication::arguments();
  const qsizetype roundsAt = arguments.indexOf(QStringLiteral("--rounds"));
  const int rounds = roundsAt >= 0 && roundsAt + 1 < arguments.size() ? arguments[roundsAt + 1].toInt() : 15;
  const QString here = QCoreApplication::applicationDirPath();
  const QString meridova = here + QStringLiteral("/../host/meridova");
  const QString minimal = here + QStringLiteral("/minimal_window");

  std::vector<double> floor, floorFrame, freshFrame, freshStarted, freshInput, againFrame, againStarted, againInput;
  for (int round = 0; round < rounds; ++round) {
    // Alternately, so that both meet the same load of the machine.
    QTemporaryDir empty, data;
    for (int twice = 0; twice < 2; ++twice) {
      auto minimalRun = launch(minimal, empty.path());
      floor.push_back(minimalRun["input-ms"]);
      floorFrame.push_back(minimalRun["first-frame-ms"]);
      auto run = launch(meridova, data.path());
      if (!run.count("input-ms")) {
        std::fprintf(stderr, "the program's window did not answer input\n");
        return 1;
      }
      (twice == 0 ? freshFrame : againFrame).push_back(run["first-frame-ms"]);
      (twice == 0 ? freshStarted : againStarted).push_back(run["started-ms"]);
      (twice == 0 ? freshInput : againInput).push_back(run["input-ms"]);
    }
  }
  std::printf("Start-up, %d rounds, %d cores (medians, from the launch); floor: a minimal Qt window shown and answering "
              "input\n",
              rounds, QThread::idealThreadCount());
  const double f = median(floor);
  printFigure("window answers input, fresh installation", median(freshInput), f);
  printFigure("window answers input, second start", median(againInput), f);
  printFigure("root drawn and start-up done, fresh installation", median(freshStarted), f);
  printFigure("root drawn and start-up done, second start", median(againStarted), f);
  printFigure("host's empty window drawn, fresh installation", median(freshFrame), f);
  printFigure("minimal window's first frame", median(floorFrame), f);
  return 0;
}
