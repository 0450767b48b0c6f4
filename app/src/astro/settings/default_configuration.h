// The built-in configuration: what every user starts with, and what answers every option a user
// configuration does not set.
#pragma once

#include "astro/settings/horoscope_settings.h"

// Builds a new copy (2,425 settings). The objects must be registered.
THoroscopeConfiguration getDefaultHoroscopeConfiguration();

// The one built-in configuration of the run, built on first use and kept.
const THoroscopeConfiguration& defaultHoroscopeConfiguration();
