#pragma once

#include "core/loading/loading.state.h"
#include "core/utils/notifier.h"

class LoadingNotifier : public TNotifier<TLoadingState> {
  Q_OBJECT
 public:
  explicit LoadingNotifier(QObject* parent = nullptr);

  // Marks the key as loading and stops it after the duration (unless the owner stops it first).
  void startLoading(const QString& key, int durationMs);
  void stopLoading(const QString& key);
  void startGlobalLoading();
  void stopGlobalLoading();
  bool isLoading(const QString& key) const { return state().loadings.contains(key); }
};

#include "core/providers/service_container.h"
extern const TProvider<LoadingNotifier> loadingProvider;
