#include "password_queue.h"

#include <algorithm>
#include <optional>

TPasswordQueue::TPasswordQueue(int places, int perClient, int atOnce)
    : m_places(std::max(1, places)), m_perClient(std::max(1, perClient)), m_atOnce(std::max(1, atOnce)) {}

int TPasswordQueue::places(const QString& client) const {
  const auto it = m_clients.constFind(client);
  return it == m_clients.cend() ? 0 : it->places();
}

bool TPasswordQueue::add(const QString& client, TWork work) {
  if (places(client) >= m_perClient) return false;
  std::optional<TWork> displaced;
  if (m_held >= m_places) {
    const auto holder = roomFor(client);
    if (holder == m_clients.end()) return false;
    displaced = std::move(holder->waiting.back().work);
    holder->waiting.pop_back();
    --m_held;
  }
  auto it = m_clients.find(client);
  if (it == m_clients.end()) {
    // New, or back after a pause: just ahead of those that have had a turn, behind others come so.
    it = m_clients.insert(client, TClient{});
    it->turn = m_round - 1;
    it->queued = ++m_sequence;
  } else if (it->waiting.empty()) {
    // Its work running had its turn: the next comes in this round at the earliest, behind those waiting for theirs.
    it->turn = std::max(it->turn, m_round);
    it->queued = ++m_sequence;
  }
  it->waiting.push_back({std::move(work), ++m_sequence});
  ++m_held;
  dispatch();
  if (displaced && displaced->refuse) displaced->refuse();
  return true;
}

void TPasswordQueue::finished(const QString& client) {
  --m_running;
  --m_held;
  const auto it = m_clients.find(client);
  if (it != m_clients.end() && --it->running <= 0 && it->waiting.empty()) m_clients.erase(it);
  dispatch();
}

QHash<QString, TPasswordQueue::TClient>::iterator TPasswordQueue::roomFor(const QString& newcomer) {
  const int wouldHold = places(newcomer) + 1;
  auto most = m_clients.end();
  for (auto it = m_clients.begin(); it != m_clients.end(); ++it) {
    if (it->waiting.empty() || it->places() <= wouldHold) continue;
    // Of equal holders, the one whose newest work came last gives it up.
    if (most == m_clients.end() || it->places() > most->places() ||
        (it->places() == most->places() && it->waiting.back().arrival > most->waiting.back().arrival)) {
      most = it;
    }
  }
  return most;
}

void TPasswordQueue::dispatch() {
  while (m_running < m_atOnce) {
    auto next = m_clients.end();
    for (auto it = m_clients.begin(); it != m_clients.end(); ++it) {
      if (it->waiting.empty()) continue;
      if (next == m_clients.end() || it->turn < next->turn || (it->turn == next->turn && it->queued < next->queued)) next = it;
    }
    if (next == m_clients.end()) return;
    TWork work = std::move(next->waiting.front().work);
    next->waiting.pop_front();
    ++next->running;
    ++m_running;
    m_round = std::max(m_round, next->turn);
    // Behind every client still waiting for its turn of this round.
    ++next->turn;
    next->queued = ++m_sequence;
    if (work.start) work.start();
  }
}
