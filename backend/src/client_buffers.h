// What the server holds in memory for its clients, within one budget (the settings' body_memory_bytes): a request
// from its body's announcement (reserved at the announced length before it is read) until it is answered, what its
// work holds on a database thread while it runs (the server's own, in no client's share), a read's answer from its
// making on a database thread until it is sent, what a stream socket may hold of its client's messages (reserved
// while it is open), and the replies and stream messages not yet sent.
// Nobody takes it all: one client address, and one account, hold at most a quarter of it; stream sockets half, of
// which those that name no session (anonymous, or not yet named) hold at most a quarter of the budget, so that a
// signed-in user's stream always finds its place; and the last quarter is left to those holding little (at most a
// sixty-fourth), so that a client with a request or two finds room whatever others hold. Past that a reservation
// is refused, and the request answered "503". When the anonymous sockets' part is full, a new one takes the place
// of the oldest of the address holding the most of them, as long as that address holds more than the newcomer's.
// A connection holding more than maxUnsentBytes unsent is held back: it is sent and read nothing more until its
// client has read them. When room is needed, held-back connections whose clients have stopped reading are closed,
// the fullest first; a client that reads, however slowly, keeps its answer.
#pragma once

#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <functional>
#include <memory>
#include <mutex>

class QTcpSocket;
class TStreamSocket;

// Whose memory it is: a client address, and the account when one is known.
struct TMemoryHolder {
  QString address;
  QString account;
};

// The counts of the budget, shared with the holds (which may outlive the server's connections) and safe on any
// thread.
class TMemoryBudget {
 public:
  // A stream socket's place counts as anonymous until the socket names its session.
  enum class TKind { request, stream, anonymousStream };
  explicit TMemoryBudget(qint64 budget) : m_budget(budget) {}
  // Counts the bytes when the rules above leave room (with force, whatever they say); false: nothing counted.
  bool take(const TMemoryHolder& holder, qint64 bytes, TKind kind, bool force = false);
  void give(const TMemoryHolder& holder, qint64 bytes, TKind kind);
  qint64 used() const;
  qint64 budget() const { return m_budget; }
  // Whether the part of stream sockets that name no session has room for that many more bytes.
  bool anonymousStreamsHaveRoom(qint64 bytes) const;

 private:
  bool fits(const TMemoryHolder& holder, qint64 bytes, TKind kind) const;
  const qint64 m_budget;
  mutable std::mutex m_mutex;
  qint64 m_used = 0;
  qint64 m_streams = 0;
  qint64 m_anonymousStreams = 0;
  QHash<QString, qint64> m_byAddress;
  QHash<QString, qint64> m_byAccount;
};

// Bytes held under the budget by one request (or stream socket): it grows and shrinks as its request goes on, from
// any thread, and gives back what it holds when released or destroyed.
class TMemoryHold {
 public:
  TMemoryHold(std::shared_ptr<TMemoryBudget> budget, TMemoryHolder holder, TMemoryBudget::TKind kind)
      : m_budget(std::move(budget)), m_holder(std::move(holder)), m_kind(kind) {}
  ~TMemoryHold() { release(); }
  TMemoryHold(const TMemoryHold&) = delete;
  TMemoryHold& operator=(const TMemoryHold&) = delete;
  // Holds that many more bytes; false (nothing more held) when there is no room. force: held whatever the rules say
  // (what is in memory already).
  bool grow(qint64 bytes, bool force = false);
  void release();
  qint64 bytes() const;
  const TMemoryHolder& holder() const { return m_holder; }
  const std::shared_ptr<TMemoryBudget>& budget() const { return m_budget; }

 private:
  const std::shared_ptr<TMemoryBudget> m_budget;
  const TMemoryHolder m_holder;
  const TMemoryBudget::TKind m_kind;
  mutable std::mutex m_mutex;
  qint64 m_bytes = 0;
};

class TClientBuffers : public QObject {
 public:
  static constexpr qint64 maxUnsentBytes = 256 * 1024;
  // An answer this small is sent whatever room there is: it costs less than the connection it goes on.
  static constexpr qint64 smallAnswerBytes = 16 * 1024;
  // A held-back connection whose client has read nothing of it for this long has stopped reading; a stream socket
  // whose client has taken nothing of what waits for it for this long is closed (TStreamSocket).
  static constexpr qint64 stalledMs = 5000;

  explicit TClientBuffers(qint64 budget, QObject* parent = nullptr);

  // A hold of the bytes for the holder, closing held-back connections that stalled to make room; none when there
  // is no room.
  std::shared_ptr<TMemoryHold> reserve(const TMemoryHolder& holder, qint64 bytes, TMemoryBudget::TKind kind = TMemoryBudget::TKind::request);
  // An anonymous stream socket's place for the address (see above: another address's oldest may make room).
  std::shared_ptr<TMemoryHold> reserveStreamPlace(const QString& address, qint64 bytes);
  // Counts the connection's unsent bytes against its client address until it is forgotten; close ends it at once
  // when its room is needed. A stream socket keeps its place until then; evict closes it when another address's
  // socket takes that place.
  void follow(QTcpSocket* socket, const QString& address, std::function<void()> close);
  void follow(TStreamSocket* socket, const QString& address, std::function<void()> close, std::shared_ptr<TMemoryHold> place = nullptr,
              std::function<void()> evict = nullptr);
  void forget(QObject* connection);
  // The connection's account, once known: its unsent bytes count against that account's share too, and a stream
  // socket's place moves out of the anonymous part into its account's share. False (nothing changed) when that
  // share or the streams' part has no room for it.
  bool nameAccount(QObject* connection, const QString& account);
  // After a write to the connection (or anything that makes its side of the server write): its unsent bytes
  // counted anew. answered: the hold of the request just answered, given back now that its answer is counted as
  // unsent.
  void wrote(QObject* connection, const std::shared_ptr<TMemoryHold>& answered = nullptr);
  // Whether a connection with this many unsent bytes is held back.
  static bool holdsBack(qint64 unsent) { return unsent > maxUnsentBytes; }
  qint64 used() const { return m_budget->used(); }

 private:
  struct TFollowed {
    TMemoryHolder holder;
    std::function<qint64()> unsent;
    std::function<void()> flush;  // writes what the system takes now
    std::function<void()> close;
    qint64 counted = 0;
    QElapsedTimer progressed;  // since its unsent bytes last went down (or it was followed)
    std::shared_ptr<TMemoryHold> place;  // a stream socket's
    std::function<void()> evict;
    quint64 placed = 0;  // when it took its place, for the oldest
  };
  bool add(QObject* connection, const QString& address, std::function<qint64()> unsent, std::function<void()> flush,
           std::function<void()> close);
  bool stalled(QObject* connection);
  void recount(QObject* connection);
  void makeRoom(const TMemoryHolder& holder, qint64 bytes, TMemoryBudget::TKind kind);
  // Closes the oldest anonymous stream socket of the address holding the most of them, if it holds more than the
  // address would with one more; false when none was closed.
  bool evictAnonymousStream(const QString& address);

  std::shared_ptr<TMemoryBudget> m_budget;
  QHash<QObject*, TFollowed> m_followed;
  quint64 m_places = 0;
};
