// Texts of the orbs settings screens.
#pragma once

#include "core/locale/translatable.h"

// Each X entry gives a key, the English text and the German text, in that order. The table is a
// single macro, so each line but the last must end in a backslash with nothing after it, and a //
// comment inside would swallow the entries that follow. Commas within the quoted texts do not
// split the arguments.
#define T_ORBS_SETTINGS_STRINGS(X)                                                                            \
  X(title, "Orbs", "Orbs")                                                                                    \
  X(description, "Here you can configure the orbs for every planet, for both natal chart and transits.",     \
    "Hier kannst du die Orbs für alle Planeten konfigurieren, sowohl für das Grundhoroskop als auch für Transite.") \
  X(description_orb_calculation,                                                                              \
    "Click on Orb Calculation to specify which orb of two planets is used for the calculation of an aspect between them.", \
    "Klicke auf Orb-Berechnung um zu festzulegen, welcher Orb von zwei Planeten für die Berechnung eines Aspekts zwischen ihnen verwendet wird.") \
  X(legend, "Legend:", "Legende:")                                                                            \
  X(edit_by_planet, "Edit by planet", "Nach Planet bearbeiten")                                               \
  X(edit_by_aspect, "Edit by aspect", "Nach Aspekt bearbeiten")                                               \
  X(orb_calculation, "Orb Calculation", "Orb-Berechnung")                                                     \
  X(orb_calculation_lower_value, "Lower Value", "Kleinerer Wert")                                             \
  X(orb_calculation_mean_value, "Mean Value", "Mittelwert")                                                   \
  X(orb_calculation_higher_value, "Higher Value", "Größerer Wert")

// Passes the table by name, without arguments, so that the declaring macro can expand it with its
// own X. The keys become the names code refers to, so renaming one breaks its users.
T_DECLARE_STRINGS(TOrbsSettingsStrings, T_ORBS_SETTINGS_STRINGS)
