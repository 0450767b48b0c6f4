#include "client_buffers.h"

#include <QTcpSocket>
#include <QWebSocket>

TClientBuffers::TClientBuffers(qint64 budget, QObject* parent) : QObject(parent), m_budget(budget) {}

bool TClientBuffers::reserve(qint64 bytes) {
  makeRoom(bytes, nullptr);
  if (m_used + bytes > m_budget) return false;
  m_used += bytes;
  return true;
}

void TClientBuffers::release(qint64 bytes) { m_used -= bytes; }

void TClientBuffers::follow(QTcpSocket* socket, std::function<void()> close) {
  if (add(socket, [socket] { return socket->bytesToWrite(); }, std::move(close)))
    connect(socket, &QTcpSocket::bytesWritten, this, [this, socket] { recount(socket); });
}

void TClientBuffers::follow(QWebSocket* socket, std::function<void()> close) {
  if (!add(socket, [socket] { return socket->bytesToWrite(); }, std::move(close))) return;
  connect(socket, &QWebSocket::bytesWritten, this, [this, socket] { recount(socket); });
  connect(socket, &QWebSocket::disconnected, this, [this, socket] { forget(socket); });
}

bool TClientBuffers::add(QObject* connection, std::function<qint64()> unsent, std::function<void()> close) {
  const bool added = !m_followed.contains(connection);
  TFollowed& followed = m_followed[connection];
  followed.unsent = std::move(unsent);
  followed.close = std::move(close);
  recount(connection);
  return added;
}

void TClientBuffers::forget(QObject* connection) {
  const auto it = m_followed.find(connection);
  if (it == m_followed.end()) return;
  m_used -= it->counted;
  m_followed.erase(it);
  connection->disconnect(this);
}

void TClientBuffers::recount(QObject* connection) {
  const auto it = m_followed.find(connection);
  if (it == m_followed.end()) return;
  const qint64 unsent = it->unsent();
  m_used += unsent - it->counted;
  it->counted = unsent;
}

void TClientBuffers::wrote(QObject* connection) {
  recount(connection);
  makeRoom(0, connection);
}

void TClientBuffers::makeRoom(qint64 bytes, const QObject* spared) {
  while (m_used + bytes > m_budget) {
    // A client that does not read what it was sent gives up its room first: the fullest held-back one goes.
    QObject* fullest = nullptr;
    qint64 most = maxUnsentBytes;
    for (auto it = m_followed.begin(); it != m_followed.end(); ++it) {
      if (it.key() == spared) continue;
      const qint64 unsent = it->unsent();
      if (unsent > most) {
        most = unsent;
        fullest = it.key();
      }
    }
    if (!fullest) return;
    // Closing frees its unsent bytes; it is forgotten first, so that whatever closing sets off finds it gone.
    const std::function<void()> close = m_followed.value(fullest).close;
    forget(fullest);
    close();
  }
}
