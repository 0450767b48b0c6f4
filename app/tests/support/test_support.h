// Shared helpers of the test programs.
#pragma once

#include <mutex>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFuture>
#include <QString>
#include <QStringList>
#include <functional>
#include <stdexcept>
#include <gtest/gtest.h>
#include <type_traits>

#include "core/utils/logger.h"

// Thrown when a future has not finished within its time limit: the test fails there, instead of blocking on
// a future that needs the event loop nobody spins any more.
class TTestTimeout : public std::runtime_error {
 public:
  explicit TTestTimeout(int timeoutMs);
};

// Spins the event loop until the future has finished and returns it; fails the test at the time limit.
template <class T>
QFuture<T> waitFor(QFuture<T> future, int timeoutMs = 20000) {
  QElapsedTimer timer;
  timer.start();
  while (!future.isFinished()) {
    if (timer.elapsed() >= timeoutMs) throw TTestTimeout(timeoutMs);
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  return future;
}

// The future's value once it finished (spinning the event loop); a failure fails the test by its exception.
template <class T>
T await(QFuture<T> future, int timeoutMs = 20000) {
  waitFor(future, timeoutMs);
  if constexpr (std::is_void_v<T>) {
    future.waitForFinished();
  } else {
    return future.result();
  }
}

// The failure's text once the future finished, or "" when it succeeded.
template <class T>
QString failureOf(QFuture<T> future, int timeoutMs = 20000) {
  waitFor(future, timeoutMs);
  try {
    future.waitForFinished();
  } catch (const std::exception& e) {
    return QString::fromUtf8(e.what());
  }
  return {};
}

// Spins the event loop until the condition holds or the time limit passes; returns the condition.
bool waitUntil(const std::function<bool()>& condition, int timeoutMs = 20000);
// Spins the event loop for the given time.
void spin(int milliseconds);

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
