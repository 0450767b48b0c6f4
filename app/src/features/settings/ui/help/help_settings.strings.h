// Texts of the help screen and of the app information screen.
#pragma once

#include "core/locale/translatable.h"

// Builds two sets of texts from tables in which a row gives an id, the English wording and the
// German one; T_DECLARE_STRINGS turns each table into a type of its own. The rows are joined by
// the backslash at their end, so a // comment inside a table would swallow the rows after it.
#define T_HELP_SETTINGS_STRINGS(X)                                                         \
  X(title, "Help", "Hilfe")                                                                \
  X(help, "Help", "Hilfe")                                                                 \
  X(contact_us, "Contact Us", "Kontaktiere uns")                                           \
  X(terms_and_conditions, "Terms and Conditions", "Allgemeine Geschäftsbedingungen")       \
  X(privacy_policy, "Privacy Policy", "Datenschutzerklärung")                              \
  X(impressum, "Legal Notice", "Impressum")                                                \
  X(app_info, "App Info", "App-Info")
// app_info here and title in the next table carry the same words, so a new wording has to be
// entered in both.
T_DECLARE_STRINGS(THelpSettingsStrings, T_HELP_SETTINGS_STRINGS)

#define T_APP_INFO_STRINGS(X)                                                              \
  X(title, "App Info", "App-Info")                                                         \
  X(version, "Version", "Version")                                                         \
  X(licenses, "Licenses", "Lizenzen")                                                      \
  X(new_version_available, "New version available", "Neue Version verfügbar")
T_DECLARE_STRINGS(TAppInfoStrings, T_APP_INFO_STRINGS)
