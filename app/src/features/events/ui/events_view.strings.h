// Texts of the events screen.
#pragma once

#include "core/locale/translatable.h"

// Lists the texts of the events screen as one table, where a row gives the identifier, the English
// text and the German text, and the table takes the macro X that is applied to each row. Every row
// but the last ends in a backslash, since a missing one would cut the table short.
#define T_EVENTS_VIEW_STRINGS(X)                                                                  \
  X(title, "Events", "Ereignisse")                                                                \
  X(astro_clock, "Astro-Clock", "Astro-Uhr")                                                      \
  X(deselect_all, "Deselect all", "Auswahl aufheben")                                             \
  X(start_date, "Start Date", "Startdatum")                                                       \
  X(end_date, "End Date", "Enddatum")                                                             \
  X(all_events_loaded, "All events loaded", "Alle Ereignisse geladen")                            \
  X(no_events_found, "No events found", "Keine Ereignisse gefunden")                              \
  X(n_filters_applied, "{n} filter active|{n} filters active", "{n} Filter aktiv|{n} Filter aktiv") \
  X(loading_failed, "The events could not be loaded.", "Die Ereignisse konnten nicht geladen werden.")

// Expands the table into TEventsViewStrings, so a new text needs just a row above.
T_DECLARE_STRINGS(TEventsViewStrings, T_EVENTS_VIEW_STRINGS)
