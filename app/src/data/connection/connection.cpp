#include "data/connection/connection.h"

#include "core/config/backend_address.h"

#include <QPromise>
#include <QTcpSocket>
#include <QTimer>
#include <memory>

TConnection::TConnection(QUrl probe, int timeoutMs)
    : m_probe(probe.isEmpty() ? backendUrl() : std::move(probe)), m_timeoutMs(timeoutMs) {}

QFuture<bool> TConnection::hasInternetAccess() {
  auto promise = std::make_shared<QPromise<bool>>();
  promise->start();
  auto future = promise->future();
  auto* socket = new QTcpSocket();
  auto* timer = new QTimer(socket);
  timer->setSingleShot(true);
  auto done = std::make_shared<bool>(false);
  auto finish = [promise, socket, done](bool reachable) {
    if (*done) return;
    *done = true;
    promise->addResult(reachable);
    promise->finish();
    socket->abort();
    socket->deleteLater();
  };
  QObject::connect(socket, &QTcpSocket::connected, socket, [finish] { finish(true); });
  QObject::connect(socket, &QTcpSocket::errorOccurred, socket, [finish] { finish(false); });
  QObject::connect(timer, &QTimer::timeout, socket, [finish] { finish(false); });
  const int port = m_probe.port(m_probe.scheme() == QLatin1String("https") ? 443 : 80);
  timer->start(m_timeoutMs);
  socket->connectToHost(m_probe.host(), quint16(port));
  return future;
}
