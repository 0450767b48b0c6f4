// The backend stand-in started by a benchmark: a free port, a temporary data folder with the given settings, and
// SQLite there or the PostgreSQL database named; stopped when destroyed.
#pragma once

#include "http_client.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <tuple>

// The value given to a command-line option ("--case slow": "slow"); null when the option is not given, empty when
// it has no value.
inline QString benchOption(const char* name) {
  const QStringList arguments = QCoreApplication::arguments();
  const qsizetype at = arguments.indexOf(QLatin1String(name));
  return at < 0 ? QString() : arguments.value(at + 1, QStringLiteral(""));
}

struct TBenchServer {
  // sameDataAs: another server over the same data folder (its secrets, its settings) and database.
  explicit TBenchServer(const QByteArray& settings, const QString& database = {}, const TBenchServer* sameDataAs = nullptr) {
    const QString dataDir = sameDataAs ? sameDataAs->data.path() : data.path();
    if (!sameDataAs) {
      QFile file(QDir(dataDir).filePath(QStringLiteral("settings.json")));
      file.open(QIODevice::WriteOnly);
      file.write(settings);
      file.close();
    }
    QStringList arguments{QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--data-dir"), dataDir};
    if (!database.isEmpty()) arguments << QStringLiteral("--database") << database;
    // Another build of the server may be measured (MERIDOVA_BENCH_BACKEND: its program).
    const QString program = qEnvironmentVariable("MERIDOVA_BENCH_BACKEND");
    process.start(program.isEmpty() ? QCoreApplication::applicationDirPath() + QStringLiteral("/../backend/meridova-backend") : program, arguments);
    QByteArray printed;
    static const QRegularExpression listening(QStringLiteral("listening on http://127\\.0\\.0\\.1:(\\d+)"));
    static const QRegularExpression key(QStringLiteral("anon key (\\S+)"));
    while (port == 0 && process.waitForReadyRead(30000)) {
      printed += process.readAllStandardOutput();
      if (const auto m = key.match(QString::fromLatin1(printed)); m.hasMatch()) anonKey = m.captured(1).toLatin1();
      if (const auto m = listening.match(QString::fromLatin1(printed)); m.hasMatch()) port = quint16(m.captured(1).toUInt());
    }
  }
  ~TBenchServer() {
    process.kill();
    process.waitForFinished();
  }
  // A field of /proc/<pid>/status in MiB (VmRSS: now, VmHWM: the peak).
  double memoryMiB(const char* field) const {
    QFile status(QStringLiteral("/proc/%1/status").arg(process.processId()));
    status.open(QIODevice::ReadOnly);
    for (const QByteArray& line : status.readAll().split('\n'))
      if (line.startsWith(field)) return line.mid(qsizetype(strlen(field)) + 1).trimmed().split(' ').first().toDouble() / 1024;
    return 0;
  }
  // Starts the peak (VmHWM) again from the memory held now, and returns it: a start-up peak hides smaller growth.
  double resetPeakMiB() const {
    QFile clear(QStringLiteral("/proc/%1/clear_refs").arg(process.processId()));
    if (clear.open(QIODevice::WriteOnly)) clear.write("5");
    clear.close();
    return memoryMiB("VmHWM:");
  }
  // One request, answered before it returns: status, body and the milliseconds it took.
  std::tuple<int, QByteArray, double> call(const QByteArray& request, const QString& from = {}) const {
    TBenchClient client(from, port);
    int status = 0;
    QByteArray body;
    QElapsedTimer clock;
    clock.start();
    client.send(request, [&](int s, const QByteArray& b) {
      status = s;
      body = b;
    });
    while (status == 0 && clock.elapsed() < 120000) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
    return {status, body, double(clock.nsecsElapsed()) / 1e6};
  }
  QByteArray signUp(const QString& email) const {
    const auto [status, body, ms] = call(benchRequest("POST", "/auth/v1/signup", anonKey,
                                                      QJsonDocument(QJsonObject{{QStringLiteral("email"), email},
                                                                                {QStringLiteral("password"), QStringLiteral("password1")}})
                                                          .toJson(QJsonDocument::Compact)));
    return QJsonDocument::fromJson(body).object().value(QStringLiteral("access_token")).toString().toLatin1();
  }

  QTemporaryDir data;
  QProcess process;
  quint16 port = 0;
  QByteArray anonKey;
};
