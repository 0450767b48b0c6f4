// General texts used across screens.
#pragma once

#include "core/locale/translatable.h"

// Each row gives the enumerator, the English text and the German text, in that order; a row with
// another number of arguments does not compile. The texts are read as UTF-8, so the umlauts need
// this file saved in that encoding. A placeholder such as {from} must be spelt alike in both
// languages, because it is filled by name and an unknown name prints "null". A "|" in a text would
// split it into singular and plural when it is read through tp(). Put no // comment between the
// rows: the trailing backslashes would join the following rows to it.
#define T_GENERAL_STRINGS(X)                                                                                 \
  X(empty, "", "")                                                                                           \
  X(app_name, "Meridova", "Meridova")                                                                        \
  X(company_name, "Zevrin Okkal", "Zevrin Okkal")                                                            \
  X(ok, "OK", "OK")                                                                                          \
  X(yes, "Yes", "Ja")                                                                                        \
  X(no, "No", "Nein")                                                                                        \
  X(cancel, "Cancel", "Abbrechen")                                                                           \
  X(save, "Save", "Speichern")                                                                               \
  X(delete_, "Delete", "Löschen")                                                                            \
  X(edit, "Edit", "Bearbeiten")                                                                              \
  X(share_export, "Share / Export", "Teilen / Exportieren")                                                  \
  X(reset, "Reset", "Zurücksetzen")                                                                          \
  X(create, "Create", "Erstellen")                                                                           \
  X(copy, "Copy", "Kopieren")                                                                                \
  X(change, "Change", "Ändern")                                                                              \
  X(apply, "Apply", "Anwenden")                                                                              \
  X(return_to_login, "Return to Login", "Zurück zum Login")                                                  \
  X(return_to_app, "Return to App", "Zurück zur App")                                                        \
  X(more, "More", "Mehr")                                                                                    \
  X(options, "Options", "Optionen")                                                                          \
  X(value, "Value", "Wert")                                                                                  \
  X(share, "Share", "Teilen")                                                                                \
  X(retry, "Retry", "Erneut versuchen")                                                                      \
  X(description, "Description", "Beschreibung")                                                              \
  X(name, "Name", "Name")                                                                                    \
  X(email, "Email", "Email")                                                                                 \
  X(search, "Search", "Suchen")                                                                              \
  X(close, "Close", "Schließen")                                                                             \
  X(show_info, "Show Info", "Info anzeigen")                                                                 \
  X(hide_info, "Hide Info", "Info ausblenden")                                                               \
  X(modified, "Modified", "Geändert")                                                                        \
  X(dark_mode, "Dark mode", "Dunkles Design")                                                                \
  X(light_mode, "Light mode", "Helles Design")                                                               \
  X(select_date, "Select Date", "Datum auswählen")                                                           \
  X(year, "Year", "Jahr")                                                                                    \
  X(era, "Era", "Zeitrechnung")                                                                              \
  X(month, "Month", "Monat")                                                                                 \
  X(day, "Day", "Tag")                                                                                       \
  X(bce, "BCE", "v. Chr.")                                                                                   \
  X(ce, "CE", "n. Chr.")                                                                                     \
  X(invalid_year, "Please enter a valid year (greater than 0)", "Bitte gib ein gültiges Jahr ein (größer als 0)") \
  X(invalid_day, "Invalid day for the selected month", "Ungültiger Tag für den gewählten Monat")             \
  X(available_year_range, "Available: {from} – {to}", "Verfügbar: {from} – {to}")                            \
  X(year_out_of_range, "Year out of allowed range", "Jahr außerhalb des erlaubten Bereichs")

// Expands the list twice, once into the enumerators and once into the table rows, so an
// enumerator's number is also the index of its row. Counting from 0, ok is 3 and yes is 4, and
// rows[4] holds "yes", "Yes", "Ja". Rows can therefore be moved or inserted freely, but renaming
// one changes the id() built from it, such as "TGeneralStrings.yes". The underscore in delete_ is
// there because delete is a C++ keyword, and it shows in the id as well. The value empty shows no
// text, yet it does not compare equal to a default TTranslatable, which is dynamic and has no row.
T_DECLARE_STRINGS(TGeneralStrings, T_GENERAL_STRINGS)

#define T_VALIDATOR_STRINGS(X)                                                                                     \
  X(email_required, "Please enter your email", "Bitte gib deine E-Mail-Adresse ein")                               \
  X(email_invalid, "Please enter a valid email", "Bitte gib eine gültige E-Mail-Adresse ein")                      \
  X(password_required, "Please enter your password", "Bitte gib dein Passwort ein")                                \
  X(password_invalid, "Password must be at least 8 characters long", "Passwort muss mindestens 8 Zeichen lang sein") \
  X(confirm_password_required, "Please confirm your password", "Bitte bestätige dein Passwort")                    \
  X(confirm_password_invalid, "Passwords do not match", "Passwörter stimmen nicht überein")                        \
  X(field_required, "Field is required", "Feld ist erforderlich")                                                  \
  X(max_number_of_characters, "Field must be at most {number} characters long",                                    \
    "Feld darf höchstens {number} Zeichen lang sein")                                                              \
  X(min_number_of_characters, "Field must be at least {number} characters long",                                   \
    "Feld muss mindestens {number} Zeichen lang sein")

T_DECLARE_STRINGS(TValidatorStrings, T_VALIDATOR_STRINGS)
