/*
 * Drives each TTimer from one of two sources, picked anew at every start(): the current
 * TManualClock if there is one, else a QTimer created on first use. Both end in fire(), which
 * emits timeout(). m_clock is set just while the timer is listed with a clock, so stop() and both
 * destructors must keep the two in step.
 */
#include "core/utils/timer.h"

#include <algorithm>

namespace {
TManualClock* g_clock = nullptr;
}

TTimer::TTimer(QObject* parent) : QObject(parent) {}

TTimer::~TTimer() {
  if (m_clock) m_clock->remove(this);
}

void TTimer::start(int milliseconds) {
  setInterval(milliseconds);
  start();
}

void TTimer::start() {
  stop();
  if (TManualClock* clock = TManualClock::current()) {
    m_clock = clock;
    m_due = clock->now() + m_interval;
    clock->add(this);
    return;
  }
  if (!m_qtimer) {
    m_qtimer = new QTimer(this);
    m_qtimer->setTimerType(Qt::PreciseTimer);
    connect(m_qtimer, &QTimer::timeout, this, &TTimer::fire);
  }
  m_qtimer->setSingleShot(m_singleShot);
  m_qtimer->start(m_interval);
}

void TTimer::stop() {
  if (m_clock) {
    m_clock->remove(this);
    m_clock = nullptr;
  }
  if (m_qtimer) m_qtimer->stop();
}

bool TTimer::isActive() const { return m_clock != nullptr || (m_qtimer && m_qtimer->isActive()); }

int TTimer::remainingTime() const {
  if (m_clock) return int(qMax<qint64>(0, m_due - m_clock->now()));
  if (m_qtimer && m_qtimer->isActive()) return m_qtimer->remainingTime();
  return -1;
}

void TTimer::fire() {
  // Stopped before the signal, so a slot sees the timer inactive and may start it again.
  if (m_singleShot) stop();
  emit timeout();
}

TTimer* TTimer::singleShot(int milliseconds, QObject* context, std::function<void()> callback) {
  auto* timer = new TTimer(context);
  timer->setSingleShot(true);
  connect(timer, &TTimer::timeout, timer, [timer, callback = std::move(callback)] {
    // Scheduled before the callback, since the callback may destroy the context and the timer with
    // it.
    timer->deleteLater();
    callback();
  });
  timer->start(milliseconds);
  return timer;
}

TManualClock::TManualClock() {
  Q_ASSERT(!g_clock);
  g_clock = this;
}

TManualClock::~TManualClock() {
  for (const QPointer<TTimer>& timer : m_timers) {
    // Timers still waiting become inactive; they do not go on in real time.
    if (timer) timer->m_clock = nullptr;
  }
  g_clock = nullptr;
}

TManualClock* TManualClock::current() { return g_clock; }

void TManualClock::add(TTimer* timer) { m_timers.emplace_back(timer); }

void TManualClock::remove(TTimer* timer) {
  std::erase_if(m_timers, [timer](const QPointer<TTimer>& t) { return t.isNull() || t.data() == timer; });
}

void TManualClock::advance(int milliseconds) {
  const qint64 target = m_now + qMax(0, milliseconds);
  for (;;) {
    std::erase_if(m_timers, [](const QPointer<TTimer>& t) { return t.isNull(); });
    TTimer* next = nullptr;
    for (const QPointer<TTimer>& t : m_timers) {
      if (t->m_due <= target && (!next || t->m_due < next->m_due)) next = t.data();
    }
    if (!next) break;
    m_now = qMax(m_now, next->m_due);
    // Rearmed before firing, so a slot can still stop or restart it. With a repeating 10 ms timer
    // started at 0, advance(25) fires at 10 and 20, leaves it due at 30 and ends at 25.
    if (!next->m_singleShot) next->m_due = m_now + qMax(1, next->m_interval);  // a zero interval still moves on
    next->fire();
  }
  m_now = target;
}
