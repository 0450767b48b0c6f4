#include "http_server.h"

#include "backend.h"
#include "sync_stream.h"
#include "table_registry.h"

#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponse>
#include <QJsonDocument>
#include <QJsonObject>
#include <QWebSocket>
#include <QtHttpServer/qhttpserverresponder.h>

namespace {

QString methodName(QHttpServerRequest::Method method) {
  switch (method) {
    case QHttpServerRequest::Method::Get: return QStringLiteral("GET");
    case QHttpServerRequest::Method::Put: return QStringLiteral("PUT");
    case QHttpServerRequest::Method::Delete: return QStringLiteral("DELETE");
    case QHttpServerRequest::Method::Post: return QStringLiteral("POST");
    case QHttpServerRequest::Method::Head: return QStringLiteral("HEAD");
    case QHttpServerRequest::Method::Options: return QStringLiteral("OPTIONS");
    case QHttpServerRequest::Method::Patch: return QStringLiteral("PATCH");
    default: return QStringLiteral("OTHER");
  }
}

}  // namespace

// One open change-notice stream: a caller watching a table.
struct THttpFrontend::TWatch {
  std::unique_ptr<QWebSocket> socket;
  QByteArray apiKey;
  QByteArray authorization;
  QString table;
  bool subscribed = false;
};

THttpFrontend::THttpFrontend(TBackend& backend, QObject* parent)
    : QObject(parent),
      m_backend(backend),
      m_server(std::make_unique<QHttpServer>()),
      m_syncStreams(std::make_unique<TSyncStreams>(backend)) {
  m_server->setMissingHandler([this](const QHttpServerRequest& request, QHttpServerResponder&& responder) {
    TRequest r;
    r.method = methodName(request.method());
    r.path = request.url().path(QUrl::FullyDecoded);
    r.query = request.query();
    for (const auto& [name, value] : request.headers()) r.headers.insert(name.toLower(), value);
    r.body = request.body();
    const TReply reply = m_backend.handle(r);
    QHttpServerResponse response(reply.contentType, reply.body, QHttpServerResponse::StatusCode(reply.status));
    for (const auto& [name, value] : reply.headers) response.addHeader(name, value);
    response.write(std::move(responder));
  });
  // Qt HttpServer 6.4 upgrades a WebSocket request only when a route takes it (and answers nothing).
  m_server->route(QStringLiteral("/realtime/v1/websocket"), [](QHttpServerResponder&&) {});
  m_server->route(QStringLiteral("/sync/v1/stream"), [](QHttpServerResponder&&) {});
  connect(m_server.get(), &QHttpServer::newWebSocketConnection, this, &THttpFrontend::acceptWebSocket);
  connect(&m_backend, &TBackend::tableChanged, this, [this](const QString& table, const QSet<QString>& owners) {
    const TTableDef* def = findTable(table);
    for (auto& watch : m_watches) {
      if (watch->table != table || !watch->subscribed) continue;
      const auto caller = m_backend.callerOf(watch->apiKey, watch->authorization);
      if (!caller) {
        watch->socket->close(QWebSocketProtocol::CloseCodePolicyViolated, QStringLiteral("Session ended"));
        continue;
      }
      const bool relevant = def->access == TTableAccess::publicReadStaffWrite || owners.isEmpty() ||
                            owners.contains(caller->userId) ||
                            (def->access == TTableAccess::ownerReadStaffWrite && m_backend.isStaff(caller->userId));
      if (relevant) watch->socket->sendTextMessage(QStringLiteral(R"({"event":"change","table":"%1"})").arg(table));
    }
  });
}

THttpFrontend::~THttpFrontend() = default;

quint16 THttpFrontend::listen(const QHostAddress& address, quint16 port) { return m_server->listen(address, port); }

void THttpFrontend::acceptWebSocket() {
  while (m_server->hasPendingWebSocketConnections()) {
    auto watch = std::make_unique<TWatch>();
    watch->socket = m_server->nextPendingWebSocketConnection();
    if (watch->socket->requestUrl().path() == QLatin1String("/sync/v1/stream")) {
      m_syncStreams->accept(std::move(watch->socket));
      continue;
    }
    QWebSocket* socket = watch->socket.get();
    const QUrl url = socket->requestUrl();
    const QUrlQuery query(url);
    watch->apiKey = query.queryItemValue(QStringLiteral("apikey"), QUrl::FullyDecoded).toLatin1();
    watch->table = query.queryItemValue(QStringLiteral("table"), QUrl::FullyDecoded);
    QString reason;
    const auto caller = m_backend.callerOf(watch->apiKey, {}, &reason);
    if (url.path() != QLatin1String("/realtime/v1/websocket") || !caller || !findTable(watch->table)) {
      socket->close(QWebSocketProtocol::CloseCodePolicyViolated, caller ? QStringLiteral("Unknown table") : reason);
      socket->deleteLater();
      watch->socket.release();
      continue;
    }
    // The client's first message names its session ({"access_token": ...}); notices start after it.
    TWatch* w = watch.get();
    connect(socket, &QWebSocket::textMessageReceived, this, [this, w](const QString& message) {
      if (w->subscribed) return;
      const QString token = QJsonDocument::fromJson(message.toUtf8()).object().value(QStringLiteral("access_token")).toString();
      w->authorization = token.isEmpty() ? QByteArray() : "Bearer " + token.toLatin1();
      QString why;
      if (!m_backend.callerOf(w->apiKey, w->authorization, &why)) {
        w->socket->close(QWebSocketProtocol::CloseCodePolicyViolated, why);
        return;
      }
      w->subscribed = true;
      w->socket->sendTextMessage(QStringLiteral(R"({"event":"subscribed","table":"%1"})").arg(w->table));
    });
    connect(socket, &QWebSocket::disconnected, this, [this, socket] {
      for (auto it = m_watches.begin(); it != m_watches.end(); ++it) {
        if ((*it)->socket.get() == socket) {
          (*it)->socket.release()->deleteLater();
          m_watches.erase(it);
          break;
        }
      }
    });
    m_watches.push_back(std::move(watch));
  }
}
