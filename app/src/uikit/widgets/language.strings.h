// Texts of the language choice.
#pragma once

#include "core/locale/translatable.h"

// The language names are each in their own language only, so that a user finds theirs whatever is shown.
#define T_LANGUAGE_STRINGS(X)                                                                                \
  X(language, "Language", "Sprache")                                                                         \
  X(language_en, "English", "English")                                                                       \
  X(language_de, "Deutsch", "Deutsch")

T_DECLARE_STRINGS(TLanguageStrings, T_LANGUAGE_STRINGS)
