// Small helpers around QFuture, the form every asynchronous operation takes.
#pragma once

#include <QFuture>
#include <QPromise>
#include <exception>
#include <stdexcept>
#include <utility>

template <class T>
QFuture<T> readyFuture(T value) {
  return QtFuture::makeReadyFuture(std::move(value));
}

inline QFuture<void> readyFuture() { return QtFuture::makeReadyFuture(); }

template <class T>
QFuture<T> failedFuture(std::exception_ptr error) {
  return QtFuture::makeExceptionalFuture<T>(std::move(error));
}

template <class T, class E>
QFuture<T> failedFuture(E error) {
  return QtFuture::makeExceptionalFuture<T>(std::make_exception_ptr(std::move(error)));
}

// Calls the function that starts an operation; a throw becomes a failed future, so callers meet every
// failure in one place.
template <class T, class F>
QFuture<T> guarded(F&& start) {
  try {
    return start();
  } catch (...) {
    return failedFuture<T>(std::current_exception());
  }
}

// The failure of a finished future (a cancelled one counts as failed), or null when it succeeded.
template <class T>
std::exception_ptr errorOf(QFuture<T>& future) {
  try {
    future.waitForFinished();
  } catch (...) {
    return std::current_exception();
  }
  if (future.isCanceled()) return std::make_exception_ptr(std::runtime_error("The operation was cancelled"));
  return nullptr;
}
