// Texts of the position calculation settings screen.
#pragma once

#include "core/locale/translatable.h"

// The list is handed by name to a macro that supplies its own X, so each row needs the same three
// parts in this order: identifier, English text, German text. Each row but the last ends in a
// backslash; a row added without one would cut the list short there.
#define T_POSITION_CALCULATION_SETTINGS_STRINGS(X)                                                       \
  X(title, "Position Calculation", "Positions-Berechnung")                                               \
  X(position_calculation_mean_value, "Mean Value", "Mittelwert")                                         \
  X(position_calculation_true_value, "True Value", "Wahrer Wert")                                        \
  X(position_calculation_interpolated_value, "Interpolated Value", "Interpolierter Wert")                \
  X(description,                                                                                         \
    "Here you can configure the calculation of the moon node and lilith. For priapus, only the interpolated value is available.", \
    "Hier kannst du die Berechnung des Mondknotens und der Lilith konfigurieren. Für Priapus ist nur der interpolierte Wert verfügbar.")

T_DECLARE_STRINGS(TPositionCalculationSettingsStrings, T_POSITION_CALCULATION_SETTINGS_STRINGS)
