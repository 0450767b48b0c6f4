/*
 * Provides the settings screens' session by wrapping the shared authentication notifier in a
 * TAuthenticationSettingsSession.
 */
#include "features/settings/domain/settings_session.h"

const TProvider<TSettingsSession> settingsSessionProvider{
    "settingsSessionProvider", [](TServiceContainer& c) -> std::shared_ptr<TSettingsSession> {
      return std::make_shared<TAuthenticationSettingsSession>(c.readShared(authenticationProvider));
    }};
