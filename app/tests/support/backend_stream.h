// A client of the backend stand-in's streams: change notices of a table (/realtime/v1/websocket) or the
// sync stream (/sync/v1/stream). It names its session in the first message and keeps what arrives.
#pragma once

#include "support/backend_process.h"
#include "support/test_support.h"

#include <QUrlQuery>
#include <QWebSocket>
#include <optional>

class TBackendStream : public QObject {
 public:
  // No table: the sync stream from the checkpoint after. No token: the client never names a session.
  TBackendStream(const TBackendProcess& backend, std::optional<QString> accessToken, const QString& table = {}, qint64 after = 0) {
    QUrl url = backend.url();
    url.setScheme(QStringLiteral("ws"));
    if (table.isEmpty()) {
      url.setPath(QStringLiteral("/sync/v1/stream"));
      url.setQuery(QStringLiteral("after=%1").arg(after));
    } else {
      url.setPath(QStringLiteral("/realtime/v1/websocket"));
      url.setQuery(QUrlQuery{{QStringLiteral("apikey"), backend.anonKey()}, {QStringLiteral("table"), table}});
    }
    connect(&socket, &QWebSocket::connected, this, [this, accessToken] {
      if (!accessToken) return;
      socket.sendTextMessage(
          QString::fromUtf8(QJsonDocument(QJsonObject{{QStringLiteral("access_token"), *accessToken}}).toJson(QJsonDocument::Compact)));
    });
    connect(&socket, &QWebSocket::textMessageReceived, this,
            [this](const QString& m) { messages << QJsonDocument::fromJson(m.toUtf8()).object(); });
    connect(&socket, &QWebSocket::disconnected, this, [this] {
      closed = true;
      closeCode = socket.closeCode();
    });
    socket.open(url);
  }
  // Subscribed (change notices) or caught up (sync stream); false when the stream closed instead.
  bool waitReady() {
    waitUntil([this] { return closed || isReady(); });
    return isReady() && !closed;
  }
  int notices() const {
    return int(std::count_if(messages.begin(), messages.end(),
                             [](const QJsonObject& m) { return m.value(QStringLiteral("event")).toString() == QLatin1String("change"); }));
  }

  QWebSocket socket;
  QList<QJsonObject> messages;
  bool closed = false;
  int closeCode = 0;

 private:
  bool isReady() const {
    return std::any_of(messages.begin(), messages.end(), [](const QJsonObject& m) {
      return m.value(QStringLiteral("event")).toString() == QLatin1String("subscribed") || m.value(QStringLiteral("complete")).toBool();
    });
  }
};
