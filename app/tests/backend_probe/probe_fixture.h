// Probing the backend stand-in from outside: raw connections, stream clients and parallel requests.
#pragma once

#include "support/backend_process.h"
#include "support/backend_stream.h"
#include "support/test_support.h"

#include <QFile>
#include <QJsonArray>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTcpSocket>
#include <QUrlQuery>
#include <QUuid>
#include <memory>

inline QByteArray json(const QJsonObject& o) { return QJsonDocument(o).toJson(QJsonDocument::Compact); }
inline QByteArray json(const QJsonArray& a) { return QJsonDocument(a).toJson(QJsonDocument::Compact); }

inline QString newId() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

// Sign-ups carry the test device's code challenge (TBackendProcess::signUpVerifier completes them).
inline QByteArray credentials(const QString& email, const QString& password) {
  return json(QJsonObject{{QStringLiteral("email"), email}, {QStringLiteral("password"), password},
                          {QStringLiteral("code_challenge"), TBackendProcess::signUpChallenge()}});
}

// An account made through the mailed link, with a role when one is named.
struct TProbeAccount {
  QString token;
  QString id;
};

inline TProbeAccount probeAccount(const TBackendProcess& backend, const QString& email, const QString& role) {
  const QJsonObject session = backend.createUser(email);
  if (!role.isEmpty()) EXPECT_TRUE(backend.grantRole(email, role));
  return {session.value(QStringLiteral("access_token")).toString(),
          session.value(QStringLiteral("user")).toObject().value(QStringLiteral("id")).toString()};
}

// On PostgreSQL a second server process over the same database and data folder, as a service runs several; none
// on SQLite, which one process serves.
inline std::unique_ptr<TBackendProcess> secondProcessOf(const TBackendProcess& backend) {
  if (!TBackendProcess::usesPostgres()) return nullptr;
  auto second = std::make_unique<TBackendProcess>(TBackendOptions{.sameStorageAs = &backend});
  EXPECT_TRUE(second->isRunning()) << second->error().toStdString();
  return second;
}

// A bare TCP connection to the server, for what a well-behaved client never sends.
struct TRawConnection {
  // from: the client address it comes from (any when empty).
  explicit TRawConnection(const QUrl& url, const QString& from = {}) {
    if (!from.isEmpty()) socket.bind(QHostAddress(from));
    socket.connectToHost(QStringLiteral("127.0.0.1"), quint16(url.port()));
    waitUntil([this] { return socket.state() == QAbstractSocket::ConnectedState || socket.state() == QAbstractSocket::UnconnectedState; },
              "the connection");
  }
  void send(const QByteArray& bytes) {
    socket.write(bytes);
    socket.flush();
  }
  // Whether the server closed the connection (by the suite's deadline).
  bool closes(const char* what = "the server to close the connection") {
    return waitUntil([this] {
      received += socket.readAll();
      return socket.state() == QAbstractSocket::UnconnectedState;
    }, what);
  }
  // The status of the first answer, 0 when the connection closed without one.
  int firstStatus() {
    waitUntil([this] {
      received += socket.readAll();
      return received.contains("\r\n\r\n") || socket.state() == QAbstractSocket::UnconnectedState;
    }, "the first answer");
    return received.startsWith("HTTP/1.1 ") ? received.mid(9, 3).toInt() : 0;
  }

  QTcpSocket socket;
  QByteArray received;
};

// Requests sent together, as several clients would; answers in the order sent.
inline QList<TBackendReply> sendTogether(const TBackendProcess& backend, const QList<QPair<QString, QByteArray>>& posts) {
  QNetworkAccessManager network;
  QList<QNetworkReply*> replies;
  for (const auto& [path, body] : posts) {
    QNetworkRequest request(backend.url().resolved(QUrl(path)));
    request.setRawHeader("apikey", backend.anonKey().toLatin1());
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    replies << network.post(request, body);
  }
  waitUntil([&] { return std::all_of(replies.begin(), replies.end(), [](QNetworkReply* r) { return r->isFinished(); }); });
  QList<TBackendReply> out;
  for (QNetworkReply* r : replies) {
    out << TBackendReply{r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), r->readAll(), {}};
    r->deleteLater();
  }
  return out;
}

// A sanitized build: the server runs several times slower.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitizedBuild = true;
#else
constexpr bool kSanitizedBuild = false;
#endif
// Under AddressSanitizer the server's memory is mostly the sanitizer's: it holds freed blocks back for a while,
// so a peak says nothing of what the server keeps. The bounds are checked in the normal build.
constexpr bool kPeaksTellTheServersMemory = !kSanitizedBuild;

// A field of the server process's /proc status in bytes: VmHWM, its peak since the last resetPeakMemory, or VmRSS.
inline qint64 serverMemory(const TBackendProcess& backend, const char* field = "VmHWM:") {
  QFile status(QStringLiteral("/proc/%1/status").arg(backend.processId()));
  if (!status.open(QIODevice::ReadOnly)) return 0;
  for (const QByteArray& line : status.readAll().split('\n'))
    if (line.startsWith(field)) return line.mid(qsizetype(strlen(field))).trimmed().split(' ').first().toLongLong() * 1024;
  return 0;
}
inline qint64 peakMemory(const TBackendProcess& backend) { return serverMemory(backend); }

// The peak starts again from the memory the server holds now (its start-up peak would hide any growth below it).
inline qint64 resetPeakMemory(const TBackendProcess& backend) {
  QFile clear(QStringLiteral("/proc/%1/clear_refs").arg(backend.processId()));
  EXPECT_TRUE(clear.open(QIODevice::WriteOnly) && clear.write("5") == 1) << "the server's peak memory cannot be reset";
  clear.close();
  return peakMemory(backend);
}
