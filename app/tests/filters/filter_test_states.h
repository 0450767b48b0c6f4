// The loaded configuration and theme states the horoscope list needs before it lists anything.
#pragma once

#include "astro/settings/default_configuration.h"
#include "astro/settings/default_theme.h"
#include "core/utils/notifier.h"
#include "features/settings/domain/bloc/horoscope_configuration.state.h"
#include "features/settings/domain/bloc/horoscope_theme.state.h"

// Starts out loaded, with the default configuration given both as the one-element list and as the
// single configuration.
class TFilterTestConfiguration : public TNotifier<THoroscopeConfigurationState> {
 public:
  TFilterTestConfiguration()
      : TNotifier(THoroscopeConfigurationState::loaded({defaultHoroscopeConfiguration()}, defaultHoroscopeConfiguration())) {}
};

// Here the single theme comes first and the list second, the reverse of the argument order above.
// Light is the single theme and also stands in the list beside dark.
class TFilterTestTheme : public TNotifier<THoroscopeThemeState> {
 public:
  TFilterTestTheme()
      : TNotifier(THoroscopeThemeState::loaded(defaultHoroscopeThemeLight(),
                                               {defaultHoroscopeThemeLight(), defaultHoroscopeThemeDark()})) {}
};
