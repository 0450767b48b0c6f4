// What the configuration and theme state holders share: they read their store only while the update gate
// lets the build go on, start afresh for every signed-in user, and hold the store's lists back while they
// write, so that no list of a half-done write is handled.
#pragma once

#include <QElapsedTimer>
#include <QFuture>
#include <QTimer>
#include <functional>
#include <memory>

#include "core/update_gate/version_ok.notifier.h"
#include "core/errors/error.service.h"
#include "features/authentication/authentication.h"
#include "core/utils/async.h"
#include "core/utils/held_emissions.h"
#include "core/utils/notifier.h"

template <class S, class R>
class TSettingsStoreNotifier : public TNotifier<S> {
 public:
  // While a pause is open the store's lists wait; they arrive in order when the last pause ends.
  void pauseListeners() { m_held.pause(); }
  void resumeListeners() { m_held.resume(); }

 protected:
  TSettingsStoreNotifier(S initial, std::shared_ptr<TErrorService> errorService,
                         std::shared_ptr<TNotifier<TAuthenticationState>> authentication,
                         std::shared_ptr<VersionOkNotifier> versionOk, QObject* parent)
      : TNotifier<S>(std::move(initial), parent),
        m_err(std::move(errorService)),
        m_authentication(std::move(authentication)),
        m_versionOk(std::move(versionOk)),
        m_held([this](const QList<R>& list) { onList(list); }) {}

  // The last step of the holder's constructor: the first build, and a new one for every other user id and
  // every decision of the update gate.
  void start() {
    QObject::connect(m_authentication.get(), &TNotifierBase::changed, this, [this] {
      if (m_authentication->state().user.id != m_userId) build();
    });
    QObject::connect(m_versionOk.get(), &TNotifierBase::changed, this, [this] { build(); });
    build();
  }

  // Makes the first state and, with the gate open, schedules listen().
  virtual void build() = 0;
  // Reads the current record again and calls subscribe() on a later turn.
  virtual void listen() = 0;
  // A list of the store arrived (and no write holds it back).
  virtual void onList(const QList<R>& list) = 0;
  virtual void onError(const QString& error) = 0;

  // Ends what the previous build started; with the gate open, listen() follows on a later turn.
  void beginBuild() {
    m_userId = m_authentication->state().user.id;
    ++m_build;
    stopWatching();
    if (m_versionOk->state().isOk()) later([this] { listen(); });
  }

  // Runs the step on a later turn, unless another build has begun by then.
  void later(std::function<void()> step) {
    QTimer::singleShot(0, this, [this, build = m_build, step = std::move(step)] {
      if (build == m_build) step();
    });
  }

  void stopWatching() {
    m_watch.reset();
    m_held.dropHeld();
  }

  // Follows the store's watch: `listChanged` is its signal with each new list.
  template <class W>
  void watch(std::unique_ptr<W> watch, void (W::*listChanged)(const QList<R>&)) {
    QObject::connect(watch.get(), listChanged, this, [this](const QList<R>& list) { m_held.push(list); });
    QObject::connect(watch.get(), &W::failed, this, [this](const QString& error) { onError(error); });
    m_watch = std::move(watch);
  }

  // The write runs inside the error service (reported to crash reporting) with the store's lists held back
  // until it has ended, whatever its outcome.
  QFuture<void> pausedWrite(std::function<QFuture<void>()> write) {
    TTryCallAsyncOptions<void> options;
    options.reportToSentry = true;
    pauseListeners();
    return continueWhileAlive(m_err->tryCallAsync(std::move(write), std::move(options)), this,
                              [this](QFuture<bool>) { resumeListeners(); });
  }

  void startLoadingTime() { m_loadingTime.start(); }
  qint64 loadingTimeMs() const { return m_loadingTime.elapsed(); }

  std::shared_ptr<TErrorService> m_err;

 private:
  std::shared_ptr<TNotifier<TAuthenticationState>> m_authentication;
  std::shared_ptr<VersionOkNotifier> m_versionOk;
  QString m_userId;
  int m_build = 0;  // a step scheduled by an earlier build does nothing
  std::unique_ptr<QObject> m_watch;
  THeldEmissions<QList<R>> m_held;
  QElapsedTimer m_loadingTime;
};
