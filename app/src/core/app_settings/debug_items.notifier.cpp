/*
 * Keeps one flag that starts from the stored setting; a toggle publishes the flipped value, then
 * stores it without waiting for the write.
 */
#include "core/app_settings/debug_items.notifier.h"

#include "core/app_settings/app_settings.repository.h"
#include "core/providers/core_providers.h"

// The base reads from settings before the member takes it over, as bases are initialized first.
TDebugItemsEnabledNotifier::TDebugItemsEnabledNotifier(std::shared_ptr<TAppSettingsRepository> settings, QObject* parent)
    : TNotifier(settings->getDebugItemsEnabled(), parent), m_settings(std::move(settings)) {}

void TDebugItemsEnabledNotifier::toggle() {
  setState(!state());
  m_settings->setDebugItemsEnabled(state());
}

const TProvider<TDebugItemsEnabledNotifier> debugItemsEnabledProvider{
    "debugItemsEnabledProvider", [](TServiceContainer& c) {
      return std::make_shared<TDebugItemsEnabledNotifier>(c.readShared(appSettingsRepositoryProvider));
    }};
