// Delivery of a stream's values that writers can hold back: while at least one pause is open, values wait,
// and when the last pause ends they arrive in their order. Pauses nest.
#pragma once

#include <QList>
#include <functional>

template <class T>
class THeldEmissions {
 public:
  explicit THeldEmissions(std::function<void(const T&)> deliver) : m_deliver(std::move(deliver)) {}

  void push(T value) {
    if (m_pauses > 0) {
      m_held.append(std::move(value));
      return;
    }
    m_deliver(value);
  }

  void pause() { ++m_pauses; }

  void resume() {
    if (m_pauses == 0) return;
    if (--m_pauses > 0) return;
    // A delivery may pause again: what is left then waits for that pause's end.
    while (m_pauses == 0 && !m_held.isEmpty()) m_deliver(m_held.takeFirst());
  }

  // The subscription ended: what it held is dropped.
  void dropHeld() { m_held.clear(); }

  int pauses() const { return m_pauses; }
  qsizetype heldCount() const { return m_held.size(); }

 private:
  std::function<void(const T&)> m_deliver;
  QList<T> m_held;
  int m_pauses = 0;
};
