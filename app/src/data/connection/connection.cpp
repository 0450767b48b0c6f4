#include "data/connection/connection.h"

#include "core/config/backend_address.h"

#include <QPromise>
#include <QTcpSocket>
#include <QTimer>
#include <memory>

TConnection::TConnection(QUrl probe, int timeoutMs)
    : m_probe(probe.isEmpty() ? backendUrl() : std::move(probe)), m_timeoutMs(timeoutMs) {}

TConnection::~TConnection() = default;

QFuture<bool> TConnection::hasInternetAccess() {
  if (!m_probes) m_probes = std::make_unique<QObject>();
  auto promise = std::make_shared<QPromise<bool>>();
  promise->start();
  auto future = promise->future();
  // The socket holds the promise through its connections; deleting it with the connection cancels the probe.
  auto* socket = new QTcpSocket(m_probes.get());
  auto* timer = new QTimer(socket);
  timer->setSingleShot(true);
  auto done = std::make_shared<bool>(false);
  auto finish = [promise, socket, done](bool reachable) {
    if (*done) return;
    *done = true;
    // Out of the connection's hands before anyone hears the answer: a listener may drop the connection.
    socket->setParent(nullptr);
    socket->abort();
    socket->deleteLater();
    promise->addResult(reachable);
    promise->finish();
  };
  QObject::connect(socket, &QTcpSocket::connected, socket, [finish] { finish(true); });
  QObject::connect(socket, &QTcpSocket::errorOccurred, socket, [finish] { finish(false); });
  QObject::connect(timer, &QTimer::timeout, socket, [finish] { finish(false); });
  const int port = m_probe.port(m_probe.scheme() == QLatin1String("https") ? 443 : 80);
  timer->start(m_timeoutMs);
  socket->connectToHost(m_probe.host(), quint16(port));
  return future;
}
