// Texts of general failures shown to the user.
#pragma once

#include "ui/locale/translatable.h"

// Each entry gives the identifier, the English text and the German text, in this order. Every line
// but the last needs its closing backslash, or the list ends early.
#define T_GENERAL_ERROR_STRINGS(X)                                                                   \
  X(internal, "An error occurred.", "Ein Fehler ist aufgetreten.")                                   \
  X(no_internet_connection, "No internet connection. Please connect to the internet and try again.", \
    "Keine Internetverbindung. Bitte stelle eine Verbindung her und versuche es erneut.")

T_DECLARE_STRINGS(TGeneralErrorStrings, T_GENERAL_ERROR_STRINGS)
