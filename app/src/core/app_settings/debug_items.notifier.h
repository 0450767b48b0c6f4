// Whether debug and feedback items are shown; on until the user turns them off.
#pragma once

#include <memory>

#include "core/providers/service_container.h"
#include "core/utils/notifier.h"

class TAppSettingsRepository;

class TDebugItemsEnabledNotifier : public TNotifier<bool> {
  Q_OBJECT
 public:
  explicit TDebugItemsEnabledNotifier(std::shared_ptr<TAppSettingsRepository> settings, QObject* parent = nullptr);

  // Flips the flag at once and stores it.
  void toggle();

 private:
  std::shared_ptr<TAppSettingsRepository> m_settings;
};

extern const TProvider<TDebugItemsEnabledNotifier> debugItemsEnabledProvider;
