// Texts of the chart screen and its time controls.
#pragma once

#include "core/locale/translatable.h"

// Lists the texts as rows of a name, the English text and the German text, from which
// T_DECLARE_STRINGS below makes TChartPageStrings. In the time units a bar separates the singular
// from the plural, as in "Day|Days". Each row except the last must end in a backslash, or the
// macro stops there.
#define T_CHART_PAGE_STRINGS(X)                                         \
  X(minute, "Minute|Minutes", "Minute|Minuten")                         \
  X(hour, "Hour|Hours", "Stunde|Stunden")                               \
  X(day, "Day|Days", "Tag|Tage")                                        \
  X(week, "Week|Weeks", "Woche|Wochen")                                 \
  X(month, "Month|Months", "Monat|Monate")                              \
  X(year, "Year|Years", "Jahr|Jahre")                                   \
  X(unknown_location, "Unknown location", "Unbekannter Standort")       \
  X(fullscreen, "Fullscreen", "Vollbild")                               \
  X(exit_fullscreen, "Exit fullscreen", "Vollbild verlassen")           \
  X(time_control, "Time control", "Zeitsteuerung")                      \
  X(nothing_saved, "No stored horoscope is open, so this time was not saved.",                          \
    "Es ist kein gespeichertes Horoskop geöffnet, daher wurde diese Zeit nicht gespeichert.")

T_DECLARE_STRINGS(TChartPageStrings, T_CHART_PAGE_STRINGS)
