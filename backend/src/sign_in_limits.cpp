/*
 * Keeps the start times of attempts in two sliding windows, by address and by client: begin()
 * refuses or records in both, and succeeded() takes the record back.
 */
#include "sign_in_limits.h"

TSignInLimits::TSignInLimits() { m_clock.start(); }

qint64 TSignInLimits::TWindow::wait(const QString& key, qint64 now) {
  auto it = attempts.find(key);
  if (it == attempts.end()) return 0;
  while (!it->isEmpty() && it->first() <= now - milliseconds) it->removeFirst();
  if (it->isEmpty()) {
    attempts.erase(it);
    return 0;
  }
  if (it->size() < limit) return 0;
  // Rounded up to whole seconds: 1 ms left gives (1 + 999) / 1000 = 1, not the 0 that would admit
  // the attempt.
  return (it->first() + milliseconds - now + 999) / 1000;
}

qint64 TSignInLimits::begin(const QString& emailKey, const QString& client) {
  const qint64 now = m_clock.elapsed();
  // Windows of addresses nobody tries again are swept now and then.
  for (auto* window : {&m_perAddress, &m_perClient}) {
    if (window->attempts.size() < 4096) continue;
    // Called only for its pruning; keys() returns a copy, so wait() may erase entries during the
    // loop.
    for (const QString& key : window->attempts.keys()) window->wait(key, now);
  }
  const qint64 wait = std::max(m_perAddress.wait(emailKey, now), m_perClient.wait(client, now));
  if (wait > 0) return wait;
  m_perAddress.attempts[emailKey].append(now);
  m_perClient.attempts[client].append(now);
  return 0;
}

void TSignInLimits::succeeded(const QString& emailKey, const QString& client) {
  for (auto* window : {&m_perAddress, &m_perClient}) {
    auto it = window->attempts.find(window == &m_perAddress ? emailKey : client);
    if (it == window->attempts.end() || it->isEmpty()) continue;
    it->removeLast();
    if (it->isEmpty()) window->attempts.erase(it);
  }
}
