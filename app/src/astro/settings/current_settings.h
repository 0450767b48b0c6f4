// The configuration and theme the application currently works with. Their state holders install
// themselves as the source once they exist; until then the built-ins are current (the light theme).
#pragma once

#include <functional>

#include "astro/settings/horoscope_settings.h"

THoroscopeConfiguration currentHoroscopeConfiguration();
THoroscopeTheme currentHoroscopeTheme();

// An empty function restores the built-in.
void setCurrentHoroscopeConfigurationSource(std::function<THoroscopeConfiguration()> source);
void setCurrentHoroscopeThemeSource(std::function<THoroscopeTheme()> source);
