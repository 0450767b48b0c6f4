/*
 * Tracks which operations are loading, by key, plus one global flag. A keyed load ends through
 * stopLoading, called either directly or by the timer that startLoading sets, and both starting
 * and stopping a key clear its old error. Changes are made on copies of the sets and published
 * through setState.
 */
#include "core/loading/loading.notifier.h"

#include "core/utils/logger.h"

#include <QTimer>

LoadingNotifier::LoadingNotifier(QObject* parent) : TNotifier(TLoadingInitial(), parent) {}

void LoadingNotifier::startLoading(const QString& key, int durationMs) {
  // A second start of a running key only logs a warning; it neither extends the time nor sets
  // another timer.
  if (state().loadings.contains(key)) {
    logger().domain().w(QStringLiteral("Loading already started: ") + key);
    return;
  }
  auto loadings = state().loadings;
  loadings.insert(key);
  auto errors = state().errors;
  errors.remove(key);
  setState(state().copyWith(loadings, errors));
  // The key is captured by value because the caller's reference may be gone when the timer fires.
  // Passing this as context drops the call if the notifier is destroyed first.
  QTimer::singleShot(durationMs, this, [this, key] { stopLoading(key); });
}

void LoadingNotifier::stopLoading(const QString& key) {
  // Lets the timer fire harmlessly when the key is no longer loading: no new state is set.
  if (!state().loadings.contains(key)) return;
  auto loadings = state().loadings;
  loadings.remove(key);
  auto errors = state().errors;
  errors.remove(key);
  setState(state().copyWith(loadings, errors));
}

// No timer is started here, unlike for a key, so the caller has to pair this with
// stopGlobalLoading.
void LoadingNotifier::startGlobalLoading() { setState(state().copyWith(std::nullopt, std::nullopt, true)); }
void LoadingNotifier::stopGlobalLoading() { setState(state().copyWith(std::nullopt, std::nullopt, false)); }

const TProvider<LoadingNotifier> loadingProvider{
    "loadingProvider", [](TServiceContainer&) { return std::make_shared<LoadingNotifier>(); }};
