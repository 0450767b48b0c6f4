// Texts of the help settings.
#pragma once

#include "core/locale/translatable.h"

#define T_HELP_SETTINGS_STRINGS(X) X(contact_us, "Contact Us", "Kontaktiere uns")
T_DECLARE_STRINGS(THelpSettingsStrings, T_HELP_SETTINGS_STRINGS)
