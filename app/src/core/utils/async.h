// Small helpers around QFuture, the form every asynchronous operation takes.
#pragma once

#include <QCoreApplication>
#include <QFuture>
#include <QFutureWatcher>
#include <QObject>
#include <QPointer>
#include <QPromise>
#include <QThread>
#include <exception>
#include <memory>
#include <stdexcept>
#include <type_traits>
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

// The same outcome as `work`, a future that a worker thread finishes, but finished on the UI thread, where
// continuations are attached: Qt 6.4 runs a continuation twice when it is attached on one thread while another
// thread is finishing the future. A watcher on the UI thread (its notices are posted under the future's lock)
// hands the values, failure or cancellation over. Nothing may block the UI thread on the returned future.
template <class T>
QFuture<T> finishedOnUiThread(QFuture<T> work) {
  QCoreApplication* app = QCoreApplication::instance();
  if (!app) return work;  // no UI thread to finish on: a program without an application
  auto promise = std::make_shared<QPromise<T>>();
  promise->start();
  QFuture<T> result = promise->future();
  // A child of the application: work still running when it goes ends the returned future cancelled.
  auto* watcher = new QFutureWatcher<T>();
  if (QThread::currentThread() == app->thread()) {
    watcher->setParent(app);
  } else {
    watcher->moveToThread(app->thread());
    QMetaObject::invokeMethod(app, [watcher, app] { watcher->setParent(app); }, Qt::QueuedConnection);
  }
  QObject::connect(watcher, &QFutureWatcherBase::finished, watcher, [watcher, promise] {
    QFuture<T> done = watcher->future();
    try {
      done.waitForFinished();  // a failure (Qt counts it as a cancellation too) is thrown here
      if (done.isCanceled()) {
        promise->future().cancel();
      } else if constexpr (!std::is_void_v<T>) {
        for (const T& value : done.results()) promise->addResult(value);
      }
    } catch (...) {
      promise->setException(std::current_exception());
    }
    promise->finish();
    watcher->deleteLater();
  });
  watcher->setFuture(std::move(work));
  return result;
}

namespace TAsyncDetail {

// What a continuation returns when called with the finished future (or its value, or nothing for void).
template <class T, class F>
auto callContinuation(F& f, QFuture<T>& done) {
  if constexpr (std::is_invocable_v<F&, QFuture<T>>) {
    return f(done);
  } else if constexpr (std::is_void_v<T>) {
    done.waitForFinished();  // passes a failure on
    return f();
  } else {
    return f(done.result());
  }
}

}  // namespace TAsyncDetail

// Continues on the UI thread with the finished future while `context` lives; `f` takes the future (its failure
// included), its value, or nothing. What `f` returns or throws settles the returned future. Once the context is
// gone, the continuation is dropped and the returned future ends cancelled: callers take that as nothing to do.
// A cancelled future reaches no `f`, not even one that takes the future: the returned future ends cancelled too.
// Unlike QFuture::then(context, f), which asserts on a context destroyed while the work runs, an owner may go
// at any time. Runs at once, inside the call, when the future has already finished on the UI thread.
template <class T, class F>
auto continueWhileAlive(QFuture<T> future, QObject* context, F f) {
  using R = decltype(TAsyncDetail::callContinuation<T>(f, future));
  auto promise = std::make_shared<QPromise<R>>();
  promise->start();
  QFuture<R> result = promise->future();
  future.then(QtFuture::Launch::Sync, [guard = QPointer<QObject>(context), promise, f = std::move(f)](QFuture<T> done) mutable {
    // The guard is read on the UI thread only, where the context is destroyed.
    auto run = [guard, promise = std::move(promise), f = std::move(f), done]() mutable {
      if (!guard) return;  // the promise ends cancelled with its last owner
      try {
        if constexpr (std::is_void_v<R>) {
          TAsyncDetail::callContinuation<T>(f, done);
        } else {
          promise->addResult(TAsyncDetail::callContinuation<T>(f, done));
        }
      } catch (...) {
        promise->setException(std::current_exception());
      }
      promise->finish();
    };
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) return;  // the application is gone, and with it every context
    if (QThread::currentThread() == app->thread()) {
      run();
    } else {
      QMetaObject::invokeMethod(app, std::move(run), Qt::QueuedConnection);
    }
  });
  return result;
}

// Handles a failure of `future` like QFuture::onFailed, but passes a cancellation on untouched: Qt's onFailed
// on a cancelled future of a value (a continuation whose owner went) reads a result that is not there and
// crashes. `handler` takes nothing (std::current_exception() names the failure) or the std::exception; what it
// returns or throws settles the returned future. Use it for every failure handler of a future with a value.
template <class T, class H>
QFuture<T> onFailure(QFuture<T> future, H handler) {
  return future.then(QtFuture::Launch::Sync, [handler = std::move(handler)](QFuture<T> done) mutable -> T {
    try {
      if constexpr (std::is_void_v<T>) done.waitForFinished();
      else return done.result();
    } catch (const std::exception& error) {
      if constexpr (std::is_invocable_v<H&, const std::exception&>) return handler(error);
      else return handler();
    } catch (...) {
      if constexpr (std::is_invocable_v<H&, const std::exception&>) throw;
      else return handler();
    }
  });
}

// QFuture::onFailed(context, handler) for a future without a value, without Qt's assert on a context that went
// while the work ran: the handler (std::current_exception() names the failure) runs while `context` lives; once
// it is gone the returned future ends cancelled.
template <class H>
QFuture<void> onFailureWhileAlive(QFuture<void> future, QObject* context, H handler) {
  return continueWhileAlive(std::move(future), context, [handler = std::move(handler)](QFuture<void> done) mutable {
    try {
      done.waitForFinished();
    } catch (...) {
      handler();
    }
  });
}

namespace TAsyncDetail {

template <class Step>
struct TRepeat {
  QPromise<void> promise;
  Step step;
};

template <class Step>
void repeatFrom(QObject* context, std::shared_ptr<TRepeat<Step>> loop, int index) {
  if (loop->promise.isCanceled()) {
    loop->promise.finish();
    return;
  }
  QFuture<bool> stepped = guarded<bool>([&] { return loop->step(index); });
  // The pending step's continuation is the loop's only owner: an abandoned loop is freed with it.
  continueWhileAlive(stepped, context, [context, loop, index](QFuture<bool> done) {
    if (auto error = errorOf(done)) {
      loop->promise.setException(error);
      loop->promise.finish();
    } else if (done.result()) {
      repeatFrom(context, loop, index + 1);
    } else {
      loop->promise.finish();
    }
  });
}

}  // namespace TAsyncDetail

// Runs `step(0)`, `step(1)`, … one after another while `context` lives; each answers QFuture<bool>, true to go
// on. The returned future finishes when a step answers false and fails with the first failing step; it ends
// cancelled when the context goes, and a caller may cancel it (the loop stops before its next step).
template <class Step>
QFuture<void> repeatWhileAlive(QObject* context, Step step) {
  auto loop = std::make_shared<TAsyncDetail::TRepeat<Step>>(TAsyncDetail::TRepeat<Step>{QPromise<void>(), std::move(step)});
  loop->promise.start();
  QFuture<void> result = loop->promise.future();
  TAsyncDetail::repeatFrom(context, std::move(loop), 0);
  return result;
}
