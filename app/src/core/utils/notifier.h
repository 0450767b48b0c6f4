// State holders: a QObject owning an immutable state value, announcing each new state with changed().
#pragma once

#include <QObject>

class TNotifierBase : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;

 signals:
  // Emitted after a new (different) state was published; read it with state().
  void changed();
};

template <class S>
class TNotifier : public TNotifierBase {
 public:
  using State = S;

  explicit TNotifier(S initial, QObject* parent = nullptr) : TNotifierBase(parent), m_state(std::move(initial)) {}

  const S& state() const { return m_state; }

 protected:
  // Publishes the state; an equal state is not published again.
  void setState(S next) {
    if (next == m_state) return;
    m_state = std::move(next);
    emit changed();
  }

  // Publishes the state even when it equals the current one: for a user's action that listeners must see again
  // (the same horoscope tapped twice opens its chart twice).
  void announceState(S next) {
    m_state = std::move(next);
    emit changed();
  }

 private:
  S m_state;
};
