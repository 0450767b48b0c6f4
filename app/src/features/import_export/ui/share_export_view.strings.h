// Texts of the share and export page and of the flows it starts: the app and web links, the link lifetime
// dialog, the created-link dialog, and the AAF export's dialogs about dates before the Common Era.
#pragma once

#include "core/locale/translatable.h"

// Holds the page's wording as one table, in which each row carries a key, the English text and the
// German text. The table is a macro that takes another macro, X, and applies it to the rows, so
// key and translations stay together and one expansion can turn the rows into declarations. A row
// therefore needs exactly three arguments; a long text is split into adjacent literals without
// commas, which the compiler joins. Every row but the last ends in a backslash, because the first
// line without one ends the table. The key `export_` has its underscore because `export` is a C++
// keyword.
#define T_SHARE_EXPORT_VIEW_STRINGS(X)                                                                           \
  X(title, "Share / Export", "Teilen / Exportieren")                                                             \
  X(create_import_link, "Create Import Link", "Import-Link erstellen")                                           \
  X(create_link, "Create App Link", "App-Link erstellen")                                                        \
  X(link_description, "Create a link to open this horoscope in the Meridova app",                                \
    "Erstelle einen Link um dieses Horoskop in der Meridova-App zu öffnen")                                      \
  X(create_web_link, "Create Web Link", "Web-Link erstellen")                                                    \
  X(web_link_description, "Create a link to a website with this horoscope",                                      \
    "Erstelle einen Link zu einer Website mit diesem Horoskop")                                                  \
  X(creating_web_link, "Creating web link…", "Web-Link wird erstellt…")                                          \
  X(web_link_valid_until, "Valid until", "Gültig bis")                                                           \
  X(web_link_failed, "Failed to create web link. Please try again.",                                             \
    "Web-Link konnte nicht erstellt werden. Bitte versuche es erneut.")                                          \
  X(web_link_session_ttl, "Session expired. Please sign in again for durations over 30 days.",                   \
    "Sitzung abgelaufen. Bitte melde dich erneut an für eine Gültigkeit über 30 Tage.")                          \
  X(duration_title, "Link Duration", "Link-Gültigkeit")                                                          \
  X(duration_hours, "Hours", "Stunden")                                                                          \
  X(duration_days, "Days", "Tage")                                                                               \
  X(duration_weeks, "Weeks", "Wochen")                                                                           \
  X(duration_months, "Months", "Monate")                                                                         \
  X(duration_years, "Years", "Jahre")                                                                            \
  X(duration_invalid, "Enter a valid number.", "Gib eine gültige Zahl ein.")                                     \
  X(duration_max_exceeded, "Maximum is {max}.", "Maximum ist {max}.")                                            \
  X(changes_share_warning_title, "Unsaved Changes", "Ungespeicherte Änderungen")                                 \
  X(changes_share_warning_message, "There are unsaved changes in this horoscope. Do you want to share them as well?", \
    "Es gibt ungespeicherte Änderungen in diesem Horoskop. Möchtest du sie auch teilen?")                       \
  X(link_created, "Link created", "Link erstellt")                                                               \
  X(link_copied_to_clipboard, "Link copied to clipboard.", "Link in die Zwischenablage kopiert.")                \
  X(export_, "Export", "Exportieren")                                                                             \
  X(create_pdf, "Create PDF", "PDF erstellen")                                                                   \
  X(print, "Print", "Drucken")                                                                                   \
  X(export_aaf, "Export as AAF", "Als AAF exportieren")                                                          \
  X(aaf_bce_error_title, "Cannot Export as AAF", "AAF-Export nicht möglich")                                     \
  X(aaf_bce_error_message,                                                                                       \
    "This entry has a BCE date. The AAF format does not support dates before the Common Era.",                   \
    "Dieser Eintrag hat ein Datum v. Chr. Das AAF-Format unterstützt keine Daten vor unserer Zeitrechnung.")    \
  X(aaf_bce_all_excluded_message,                                                                                \
    "All selected entries have BCE dates and cannot be exported as AAF. The AAF format does not support dates "  \
    "before the Common Era.",                                                                                    \
    "Alle ausgewählten Einträge haben Daten v. Chr. und können nicht als AAF exportiert werden. Das AAF-Format " \
    "unterstützt keine Daten vor unserer Zeitrechnung.")                                                         \
  X(aaf_bce_warning_title, "Some Entries Cannot Be Exported", "Einige Einträge können nicht exportiert werden")  \
  X(aaf_bce_warning_message,                                                                                     \
    "The following entries have BCE dates and cannot be exported as AAF. The remaining entries will be "         \
    "exported.",                                                                                                 \
    "Die folgenden Einträge haben Daten v. Chr. und können nicht als AAF exportiert werden. Die übrigen "         \
    "Einträge werden exportiert.")                                                                               \
  X(continue_export, "Continue", "Fortfahren")                                                                   \
  X(file_saved, "File saved.", "Datei gespeichert.")

// The table is passed by name, without arguments, so that the declaring macro can supply its own
// X. Code reads the rows as members, for example `TShareExportViewStrings::link_created`, so a
// renamed or removed key stops the build wherever it is used. Placeholders have no such check:
// `{max}` in `duration_max_exceeded` is filled by the lifetime dialog through an argument named
// `max`, and the name must stay the same in both languages and in that call. With a limit of 90
// days the English text reads "Maximum is 3 Months."
T_DECLARE_STRINGS(TShareExportViewStrings, T_SHARE_EXPORT_VIEW_STRINGS)
