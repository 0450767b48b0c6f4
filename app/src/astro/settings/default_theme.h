// The built-in light and dark themes: what a user starts with in each mode, and what answers every option
// a user theme of the same mode does not set.
#pragma once

#include "astro/settings/horoscope_settings.h"

// Each builds a new copy (201 settings). The objects must be registered.
THoroscopeTheme getDefaultHoroscopeThemeLight();
THoroscopeTheme getDefaultHoroscopeThemeDark();

// The built-in themes of the run, each built on first use and kept.
const THoroscopeTheme& defaultHoroscopeThemeLight();
const THoroscopeTheme& defaultHoroscopeThemeDark();
