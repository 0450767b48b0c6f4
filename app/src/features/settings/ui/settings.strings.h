// Texts of the settings screens.
#pragma once

#include "core/locale/translatable.h"

#define T_SETTINGS_STRINGS(X) X(title, "Settings", "Einstellungen") X(language, "Language", "Sprache")

T_DECLARE_STRINGS(TSettingsStrings, T_SETTINGS_STRINGS)
