// Texts of general failures shown to the user.
#pragma once

#include "core/locale/translatable.h"

// Gives each text a name, its English wording and its German wording, in that order; the macro
// passed in as X decides what a row turns into. Rows are joined by a trailing backslash on every
// line but the last, so a new last row needs one added to the line before it. A // comment between
// the rows would swallow those after it, because lines are spliced before comments are removed.
// Long texts are split into adjacent literals, which the compiler joins, so the space at the break
// has to stay inside one of them. The {count} placeholder stands in both languages and must be
// spelled alike.
#define T_GENERAL_ERROR_STRINGS(X)                                                                   \
  X(internal, "An error occurred.", "Ein Fehler ist aufgetreten.")                                   \
  X(no_internet_connection, "No internet connection. Please connect to the internet and try again.", \
    "Keine Internetverbindung. Bitte stelle eine Verbindung her und versuche es erneut.")       \
  X(sync_changes_discarded,                                                                         \
    "Some offline changes could not be synced and were discarded (permissions/validation).",       \
    "Einige Offline-Änderungen konnten nicht synchronisiert werden und wurden verworfen "           \
    "(Berechtigungen/Validierung).")                                                                \
  X(sync_pending_changes_question,                                                                  \
    "{count} changes have not been uploaded yet and would be lost. Discard them anyway?",           \
    "{count} Änderungen wurden noch nicht hochgeladen und gingen verloren. Trotzdem verwerfen?")     \
  X(sync_pending_changes_kept,                                                                      \
    "Some changes have not been uploaded yet, so nothing was removed. Please try again when online.", \
    "Einige Änderungen wurden noch nicht hochgeladen, daher wurde nichts entfernt. Bitte versuche es " \
    "erneut, wenn du online bist.") \
  X(page_not_found, "Page Not Found", "Seite nicht gefunden")                                        \
  X(page_not_found_description, "The page you are looking for does not exist.",                     \
    "Die gesuchte Seite existiert nicht.")                                                           \
  X(access_denied, "Access Denied", "Zugriff verweigert")                                            \
  X(access_denied_description, "You do not have permission to access this feature.",                 \
    "Du hast keine Berechtigung, diese Funktion zu nutzen.")                                         \
  X(bug_report_sent, "Bug report sent. Thank you!", "Fehlerbericht gesendet. Danke!")                 \
  X(startup_failed, "Meridova could not start.", "Meridova konnte nicht starten.")                    \
  X(invalid_link, "Invalid link.", "Ungültiger Link.")

// Has to come after the list. The list's name is handed over without parentheses, so it is not
// expanded here and T_DECLARE_STRINGS can apply it to an X of its own.
T_DECLARE_STRINGS(TGeneralErrorStrings, T_GENERAL_ERROR_STRINGS)
