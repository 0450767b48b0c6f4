// Shared helpers of the test programs.
#pragma once

#include <mutex>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFuture>
#include <QString>
#include <QStringList>
#include <functional>
#include <source_location>
#include <stdexcept>
#include <gtest/gtest.h>
#include <type_traits>

#include "core/utils/logger.h"

// The one deadline every wait of the suite shares: generous, since CI's machine may be loaded or have two
// cores. MERIDOVA_TEST_TIME_SCALE multiplies it for slower machines (sanitizers, stress runs).
int testDeadlineMs();
// Shortens the deadline while it lives: for tests of the waits themselves.
class TTestDeadlineOverride {
 public:
  explicit TTestDeadlineOverride(int deadlineMs);
  ~TTestDeadlineOverride();

 private:
  int m_previous;
};

// Thrown when a future has not finished by the deadline: the test fails there, instead of blocking on a future
// that needs the event loop nobody spins any more. Its text says where the wait was.
class TTestTimeout : public std::runtime_error {
 public:
  TTestTimeout(int timeoutMs, const std::source_location& where);
};

// Spins the event loop until the future has finished and returns it; fails the test at the deadline.
template <class T>
QFuture<T> waitFor(QFuture<T> future, std::source_location where = std::source_location::current()) {
  const int deadline = testDeadlineMs();
  QElapsedTimer timer;
  timer.start();
  while (!future.isFinished()) {
    if (timer.elapsed() >= deadline) throw TTestTimeout(deadline, where);
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  return future;
}

// The future's value once it finished (spinning the event loop); a failure fails the test by its exception.
template <class T>
T await(QFuture<T> future, std::source_location where = std::source_location::current()) {
  waitFor(future, where);
  if constexpr (std::is_void_v<T>) {
    future.waitForFinished();
  } else {
    return future.result();
  }
}

// The failure's text once the future finished, or "" when it succeeded.
template <class T>
QString failureOf(QFuture<T> future, std::source_location where = std::source_location::current()) {
  waitFor(future, where);
  try {
    future.waitForFinished();
  } catch (const std::exception& e) {
    return QString::fromUtf8(e.what());
  }
  return {};
}

// Spins the event loop until the condition holds or the deadline passes; returns the condition. A wait that
// times out prints what it waited for (`what`, else the place of the call).
bool waitUntil(const std::function<bool()>& condition, const char* what = nullptr,
               std::source_location where = std::source_location::current());

// Lets the events already posted (and those they post in turn, up to a few rounds) run, without waiting for
// time to pass: for checking that something did NOT happen once the work that could cause it was handled.
void drainEvents();

// Collects every log entry written while it lives.
class TLogCapture {
 public:
  TLogCapture();
  ~TLogCapture();
  const std::vector<TLogEntry>& entries() const { return m_entries; }
  // "channel|LEVEL|message" lines, for compact assertions.
  QStringList lines() const;
  bool contains(const QString& textPart) const;

 private:
  int m_id;
  // Worker threads log too.
  mutable std::mutex m_mutex;
  std::vector<TLogEntry> m_entries;
};

// A fresh temporary folder, set as the application-support directory for the test's life.
class TTempDataDir {
 public:
  TTempDataDir();
  ~TTempDataDir();
  QString path() const { return m_path; }

 private:
  QString m_path;
  QString m_previous;
};
