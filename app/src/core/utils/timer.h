// Timers of the user interface. In the program a TTimer is a QTimer; while a TManualClock exists (tests),
// every TTimer started meanwhile runs on that clock instead, so timed behaviour is checked by advancing the
// clock rather than by waiting.
#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <functional>
#include <vector>

class TManualClock;

class TTimer : public QObject {
  Q_OBJECT
 public:
  explicit TTimer(QObject* parent = nullptr);
  ~TTimer() override;

  void setSingleShot(bool singleShot) { m_singleShot = singleShot; }
  bool isSingleShot() const { return m_singleShot; }
  void setInterval(int milliseconds) { m_interval = qMax(0, milliseconds); }
  int interval() const { return m_interval; }

  // (Re)starts; a running timer starts over.
  void start();
  void start(int milliseconds);
  void stop();
  bool isActive() const;
  // Milliseconds until the next timeout; -1 when not running.
  int remainingTime() const;

  // A one-shot timer owned by `context`: the callback runs once after the delay unless the context is
  // destroyed first; the timer deletes itself after firing. Keep the pointer to stop it earlier.
  static TTimer* singleShot(int milliseconds, QObject* context, std::function<void()> callback);

 signals:
  void timeout();

 private:
  friend class TManualClock;
  void fire();

  QTimer* m_qtimer = nullptr;
  TManualClock* m_clock = nullptr;  // set while running on a manual clock
  qint64 m_due = 0;                 // due time on the manual clock
  int m_interval = 0;
  bool m_singleShot = false;
};

// A clock that tests advance by hand. Only one exists at a time; timers started before it keep real time.
class TManualClock {
 public:
  TManualClock();
  ~TManualClock();
  TManualClock(const TManualClock&) = delete;
  TManualClock& operator=(const TManualClock&) = delete;

  static TManualClock* current();

  qint64 now() const { return m_now; }
  // Moves time forward, firing every timer that comes due on the way in the order of its due time
  // (timers started by a firing timer included).
  void advance(int milliseconds);

 private:
  friend class TTimer;
  void add(TTimer* timer);
  void remove(TTimer* timer);

  qint64 m_now = 0;
  std::vector<QPointer<TTimer>> m_timers;
};
