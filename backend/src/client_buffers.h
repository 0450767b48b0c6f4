// What the server holds in memory for its clients, within one budget (the settings' body_memory_bytes): request
// bodies being received (reserved at their announced length before they are read), what a stream socket may hold
// of its client's messages (reserved while it is open), and the replies and stream messages not yet sent.
// A connection holding more than maxUnsentBytes unsent is held back: it is sent and read nothing more until its
// client has read them. When room is needed, held-back connections are closed, the fullest first.
#pragma once

#include <QHash>
#include <QObject>
#include <functional>

class QTcpSocket;
class QWebSocket;

class TClientBuffers : public QObject {
 public:
  static constexpr qint64 maxUnsentBytes = 256 * 1024;

  explicit TClientBuffers(qint64 budget, QObject* parent = nullptr);

  // Reserves the bytes, closing held-back connections to make room; false (nothing reserved) when there is none.
  bool reserve(qint64 bytes);
  void release(qint64 bytes);
  // Counts the connection's unsent bytes until it is forgotten; close ends it at once when its room is needed.
  void follow(QTcpSocket* socket, std::function<void()> close);
  void follow(QWebSocket* socket, std::function<void()> close);
  void forget(QObject* connection);
  // After a write to the connection (or anything that makes its side of the server write): its unsent bytes
  // counted anew, and over the budget other held-back connections closed.
  void wrote(QObject* connection);
  // Whether a connection with this many unsent bytes is held back.
  static bool holdsBack(qint64 unsent) { return unsent > maxUnsentBytes; }
  qint64 used() const { return m_used; }

 private:
  struct TFollowed {
    std::function<qint64()> unsent;
    std::function<void()> close;
    qint64 counted = 0;
  };
  bool add(QObject* connection, std::function<qint64()> unsent, std::function<void()> close);
  void recount(QObject* connection);
  void makeRoom(qint64 bytes, const QObject* spared);

  qint64 m_budget;
  qint64 m_used = 0;
  QHash<QObject*, TFollowed> m_followed;
};
