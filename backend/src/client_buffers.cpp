#include "client_buffers.h"

#include "stream_socket.h"

#include <QTcpSocket>
#include <algorithm>

namespace {

// The parts of the budget (see the header): one holder's share, the stream sockets' part, and how little a holder
// holds to use the last quarter.
qint64 shareOf(qint64 budget) { return budget / 4; }
qint64 streamsPartOf(qint64 budget) { return budget / 2; }
qint64 anonymousStreamsPartOf(qint64 budget) { return budget / 4; }
qint64 lightOf(qint64 budget) { return budget / 64; }
qint64 openToAllOf(qint64 budget) { return budget - budget / 4; }

}  // namespace

bool TMemoryBudget::fits(const TMemoryHolder& holder, qint64 bytes, TKind kind) const {
  if (m_used + bytes > m_budget) return false;
  if (kind != TKind::request && m_streams + bytes > streamsPartOf(m_budget)) return false;
  if (kind == TKind::anonymousStream && m_anonymousStreams + bytes > anonymousStreamsPartOf(m_budget)) return false;
  const qint64 address = m_byAddress.value(holder.address) + bytes;
  const qint64 account = holder.account.isEmpty() ? 0 : m_byAccount.value(holder.account) + bytes;
  if (std::max(address, account) > shareOf(m_budget)) return false;
  return std::max(address, account) <= lightOf(m_budget) || m_used + bytes <= openToAllOf(m_budget);
}

bool TMemoryBudget::take(const TMemoryHolder& holder, qint64 bytes, TKind kind, bool force) {
  if (bytes <= 0) return true;
  const std::lock_guard lock(m_mutex);
  if (!force && !fits(holder, bytes, kind)) return false;
  m_used += bytes;
  if (kind != TKind::request) m_streams += bytes;
  if (kind == TKind::anonymousStream) m_anonymousStreams += bytes;
  m_byAddress[holder.address] += bytes;
  if (!holder.account.isEmpty()) m_byAccount[holder.account] += bytes;
  return true;
}

void TMemoryBudget::give(const TMemoryHolder& holder, qint64 bytes, TKind kind) {
  if (bytes <= 0) return;
  const std::lock_guard lock(m_mutex);
  m_used -= bytes;
  if (kind != TKind::request) m_streams -= bytes;
  if (kind == TKind::anonymousStream) m_anonymousStreams -= bytes;
  const auto giveBack = [bytes](QHash<QString, qint64>& counts, const QString& key) {
    const auto it = counts.find(key);
    if (it != counts.end() && (*it -= bytes) <= 0) counts.erase(it);
  };
  giveBack(m_byAddress, holder.address);
  if (!holder.account.isEmpty()) giveBack(m_byAccount, holder.account);
}

bool TMemoryBudget::anonymousStreamsHaveRoom(qint64 bytes) const {
  const std::lock_guard lock(m_mutex);
  return m_anonymousStreams + bytes <= anonymousStreamsPartOf(m_budget);
}

qint64 TMemoryBudget::used() const {
  const std::lock_guard lock(m_mutex);
  return m_used;
}

bool TMemoryHold::grow(qint64 bytes, bool force) {
  const std::lock_guard lock(m_mutex);
  if (!m_budget->take(m_holder, bytes, m_kind, force)) return false;
  m_bytes += std::max<qint64>(0, bytes);
  return true;
}

void TMemoryHold::release() {
  const std::lock_guard lock(m_mutex);
  m_budget->give(m_holder, std::exchange(m_bytes, 0), m_kind);
}

qint64 TMemoryHold::bytes() const {
  const std::lock_guard lock(m_mutex);
  return m_bytes;
}

TClientBuffers::TClientBuffers(qint64 budget, QObject* parent) : QObject(parent), m_budget(std::make_shared<TMemoryBudget>(budget)) {}

std::shared_ptr<TMemoryHold> TClientBuffers::reserve(const TMemoryHolder& holder, qint64 bytes, TMemoryBudget::TKind kind) {
  auto hold = std::make_shared<TMemoryHold>(m_budget, holder, kind);
  if (hold->grow(bytes)) return hold;
  makeRoom(holder, bytes, kind);
  return hold->grow(bytes) ? hold : nullptr;
}

void TClientBuffers::follow(QTcpSocket* socket, const QString& address, std::function<void()> close) {
  if (add(socket, address, [socket] { return socket->bytesToWrite(); }, [socket] { socket->flush(); }, std::move(close)))
    connect(socket, &QTcpSocket::bytesWritten, this, [this, socket] { recount(socket); });
}

std::shared_ptr<TMemoryHold> TClientBuffers::reserveStreamPlace(const QString& address, qint64 bytes) {
  const TMemoryHolder holder{address, {}};
  if (auto hold = reserve(holder, bytes, TMemoryBudget::TKind::anonymousStream)) return hold;
  // Another address's socket gives way only for the anonymous sockets' part: room short elsewhere is not theirs.
  while (!m_budget->anonymousStreamsHaveRoom(bytes) && evictAnonymousStream(address)) {
  }
  auto hold = std::make_shared<TMemoryHold>(m_budget, holder, TMemoryBudget::TKind::anonymousStream);
  return hold->grow(bytes) ? hold : nullptr;
}

bool TClientBuffers::evictAnonymousStream(const QString& address) {
  struct TAddressPlaces {
    int count = 0;
    QObject* oldest = nullptr;
    quint64 oldestPlaced = 0;
  };
  QHash<QString, TAddressPlaces> places;
  for (auto it = m_followed.cbegin(); it != m_followed.cend(); ++it) {
    if (!it->place || !it->holder.account.isEmpty()) continue;
    TAddressPlaces& of = places[it->holder.address];
    ++of.count;
    if (!of.oldest || it->placed < of.oldestPlaced) {
      of.oldest = it.key();
      of.oldestPlaced = it->placed;
    }
  }
  const TAddressPlaces newcomer = places.value(address);
  auto most = places.cend();
  for (auto it = places.cbegin(); it != places.cend(); ++it)
    if (most == places.cend() || it->count > most->count) most = it;
  if (most == places.cend() || most->count <= newcomer.count + 1) return false;
  // Forgotten first, so that its place is free at once and whatever closing sets off finds it gone.
  QObject* evicted = most->oldest;
  const TFollowed followed = m_followed.value(evicted);
  forget(evicted);
  (followed.evict ? followed.evict : followed.close)();
  return true;
}

void TClientBuffers::follow(TStreamSocket* socket, const QString& address, std::function<void()> close, std::shared_ptr<TMemoryHold> place,
                            std::function<void()> evict) {
  if (!add(socket, address, [socket] { return socket->bytesToWrite(); }, [socket] { socket->flush(); }, std::move(close))) return;
  TFollowed& followed = m_followed[socket];
  followed.place = std::move(place);
  followed.evict = std::move(evict);
  followed.placed = ++m_places;
  connect(socket, &TStreamSocket::bytesWritten, this, [this, socket] { recount(socket); });
  connect(socket, &TStreamSocket::answered, this, [this, socket] { recount(socket); });
  connect(socket, &TStreamSocket::disconnected, this, [this, socket] { forget(socket); });
}

bool TClientBuffers::add(QObject* connection, const QString& address, std::function<qint64()> unsent, std::function<void()> flush,
                         std::function<void()> close) {
  const bool added = !m_followed.contains(connection);
  TFollowed& followed = m_followed[connection];
  if (added) {
    followed.holder = {address, {}};
    followed.progressed.start();
  }
  followed.unsent = std::move(unsent);
  followed.flush = std::move(flush);
  followed.close = std::move(close);
  recount(connection);
  return added;
}

void TClientBuffers::forget(QObject* connection) {
  const auto it = m_followed.find(connection);
  if (it == m_followed.end()) return;
  m_budget->give(it->holder, it->counted, TMemoryBudget::TKind::request);
  if (it->place) it->place->release();
  m_followed.erase(it);
  connection->disconnect(this);
}

bool TClientBuffers::nameAccount(QObject* connection, const QString& account) {
  const auto it = m_followed.find(connection);
  if (it == m_followed.end() || it->holder.account == account) return true;
  const TMemoryHolder named{it->holder.address, account};
  if (it->place) {
    // Its anonymous place is given up first, so that it does not count twice; taken back when there is no room.
    const qint64 bytes = it->place->bytes();
    auto place = std::make_shared<TMemoryHold>(m_budget, named, TMemoryBudget::TKind::stream);
    it->place->release();
    if (!place->grow(bytes)) {
      it->place->grow(bytes, true);
      return false;
    }
    it->place = std::move(place);
  }
  m_budget->give(it->holder, it->counted, TMemoryBudget::TKind::request);
  it->holder = named;
  m_budget->take(it->holder, it->counted, TMemoryBudget::TKind::request, true);
  return true;
}

void TClientBuffers::recount(QObject* connection) {
  const auto it = m_followed.find(connection);
  if (it == m_followed.end()) return;
  const qint64 unsent = it->unsent();
  // What is unsent is in memory already: counted whatever the rules say.
  if (unsent > it->counted) m_budget->take(it->holder, unsent - it->counted, TMemoryBudget::TKind::request, true);
  else m_budget->give(it->holder, it->counted - unsent, TMemoryBudget::TKind::request);
  if (unsent < it->counted || !holdsBack(unsent)) it->progressed.start();
  it->counted = unsent;
}

void TClientBuffers::wrote(QObject* connection, const std::shared_ptr<TMemoryHold>& answered) {
  recount(connection);
  if (answered) answered->release();
}

bool TClientBuffers::stalled(QObject* connection) {
  const auto it = m_followed.find(connection);
  it->flush();
  recount(connection);
  return it->progressed.elapsed() >= stalledMs;
}

void TClientBuffers::makeRoom(const TMemoryHolder& holder, qint64 bytes, TMemoryBudget::TKind kind) {
  // A client that stopped reading what it was sent gives up its room: the fullest such connection goes first, as
  // long as the reservation still finds none.
  for (;;) {
    QObject* fullest = nullptr;
    qint64 most = maxUnsentBytes;
    for (auto it = m_followed.begin(); it != m_followed.end(); ++it) {
      const qint64 unsent = it->unsent();
      if (unsent > most && it->progressed.elapsed() >= stalledMs) {
        most = unsent;
        fullest = it.key();
      }
    }
    // What the event loop has not written for a while may have waited for the loop rather than for its client.
    if (fullest && !stalled(fullest)) continue;
    if (!fullest) return;
    // Closing frees its unsent bytes; it is forgotten first, so that whatever closing sets off finds it gone.
    const std::function<void()> close = m_followed.value(fullest).close;
    forget(fullest);
    close();
    // Whether it made enough room is told by a reservation of the same bytes, given back at once.
    TMemoryHold probe(m_budget, holder, kind);
    if (probe.grow(bytes)) return;
  }
}
