// The built-in light and dark themes: what a user starts with in each mode, and what answers every option
// a user theme of the same mode does not set.
#pragma once

#include "astro/settings/horoscope_settings.h"
#include "core/locale/translatable.h"

#define T_DEFAULT_THEME_STRINGS(X)                           \
  X(light_theme, "Meridova (Light)", "Meridova (Hell)")      \
  X(dark_theme, "Meridova (Dark)", "Meridova (Dunkel)")
T_DECLARE_STRINGS(TDefaultThemeStrings, T_DEFAULT_THEME_STRINGS)

// Each builds a new copy (201 settings). The objects must be registered.
THoroscopeTheme getDefaultHoroscopeThemeLight();
THoroscopeTheme getDefaultHoroscopeThemeDark();

// The built-in themes of the run, each built on first use and kept.
const THoroscopeTheme& defaultHoroscopeThemeLight();
const THoroscopeTheme& defaultHoroscopeThemeDark();

// The theme's name as shown: the built-in themes' names in the language of the day, a user's as typed.
TTranslatable themeDisplayName(const THoroscopeTheme& theme);
