// Texts of the horoscope list, its app bar and dialogs, and the messages of the list's data operations.
#pragma once

#include "core/locale/translatable.h"

// Lists the texts as X entries, each a key with its English and then its German text, from which
// T_DECLARE_STRINGS makes THoroscopesViewStrings. A bar parts the singular from the plural:
// titleFor in the delete dialog takes "Delete horoscope" for a count of 1 and "Delete horoscopes"
// for 2. A word in braces is a placeholder, such as {name}, which the caller fills by that name,
// so both languages have to spell it alike. Adjacent literals join without a gap, so a text broken
// over two lines carries its space inside one of the pieces.
#define T_HOROSCOPES_VIEW_STRINGS(X)                                                                              \
  X(title, "Horoscopes", "Horoskope")                                                                              \
  X(sort, "Sort", "Sortieren")                                                                                     \
  X(search, "Search", "Suchen")                                                                                    \
  X(filter, "Filter", "Filter")                                                                                    \
  X(delete_, "Delete", "Löschen")                                                                                  \
  X(edit, "Edit", "Bearbeiten")                                                                                    \
  X(deselect_all, "Deselect all", "Alle abwählen")                                                                 \
  X(clear_search, "Clear search", "Suche löschen")                                                                 \
  X(delete_horoscope, "Delete horoscope|Delete horoscopes", "Horoskop löschen|Horoskope löschen")                  \
  X(delete_selected_horoscopes_confirmation, "Are you sure you want to delete the selected horoscopes?",           \
    "Bist du sicher, dass du die ausgewählten Horoskope löschen möchtest?")                                       \
  X(delete_all_horoscopes_confirmation, "Are you sure you want to delete all horoscopes?",                         \
    "Bist du sicher, dass du alle Horoskope löschen möchtest?")                                                   \
  X(delete_horoscope_confirmation, "Are you sure you want to delete the horoscope of {name}?",                     \
    "Bist du sicher, dass du das Horoskop von {name} löschen möchtest?")                                          \
  X(add_horoscope, "Add horoscope", "Horoskop hinzufügen")                                                         \
  X(add_shared_horoscope_question, "Do you want to add this horoscope to your library?",                         \
    "Möchtest du dieses Horoskop zu deiner Bibliothek hinzufügen?")                                               \
  X(add_random_horoscope, "Add random horoscope", "Zufälliges Horoskop hinzufügen")                                \
  X(click_to_add_horoscope, "Click + to create a horoscope", "Klicke auf + um ein Horoskop zu erstellen")          \
  X(n_filters_applied, "{n} filter active|{n} filters active", "{n} Filter aktiv|{n} Filter aktiv")                \
  X(import_horoscopes, "Import horoscopes", "Horoskope importieren")                                               \
  X(export_all_horoscopes, "Export all horoscopes", "Alle Horoskope exportieren")                                  \
  X(delete_all_horoscopes, "Delete all horoscopes", "Alle Horoskope löschen")                                      \
  X(error_loading_horoscopes, "Error loading horoscopes. Please try again.",                                       \
    "Fehler beim Laden der Horoskope. Bitte versuche es erneut.")                                                  \
  X(database_some_items_hidden, "Some items couldn't be opened and were hidden.",                                  \
    "Einige Elemente konnten nicht geöffnet werden und wurden ausgeblendet.")                                      \
  X(database_locked_title, "Database locked on this device", "Datenbank auf diesem Gerät gesperrt")                \
  X(database_locked_description,                                                                                   \
    "The data appears to be from a different device or is corrupted and cannot be opened.",                        \
    "Die Daten scheinen von einem anderen Gerät zu stammen oder sind beschädigt und können nicht geöffnet werden.") \
  X(encryption_key_unavailable_description,                                                                        \
    "The database is locked. Please go online to unlock it. If the problem persists, please contact us.",          \
    "Die Datenbank ist gesperrt. Bitte gehe online, um sie zu entsperren. Wenn das Problem weiterhin besteht, "     \
    "kontaktiere uns bitte.")                                                                                      \
  X(synced_database_locked_description,                                                                            \
    "Your data is currently inaccessible. Please reset the local cache to re-download your data. If the problem "  \
    "persists, please contact us.",                                                                                \
    "Deine Daten sind aktuell nicht zugänglich. Bitte lösche den lokalen Cache, um deine Daten erneut "            \
    "herunterzuladen. Wenn das Problem weiterhin besteht, kontaktiere uns bitte.")                                 \
  X(delete_cache, "Delete cache", "Cache löschen")                                                                 \
  X(reset_database, "Reset database", "Datenbank zurücksetzen")                                                    \
  X(delete_inaccessible_data, "Delete inaccessible data", "Nicht zugängliche Daten löschen")                       \
  X(delete_inaccessible_data_confirmation,                                                                         \
    "Are you sure you want to delete your inaccessible data? If not, contact us instead.",                         \
    "Bist du sicher, dass du deine nicht zugänglichen Daten löschen möchtest? Wenn nicht, kontaktiere uns "        \
    "stattdessen.")                                                                                                \
  X(horoscope_deleted, "Horoscope deleted", "Horoskop gelöscht")                                                   \
  X(horoscopes_deleted, "Horoscopes deleted", "Horoskope gelöscht")                                                \
  X(horoscope_created, "Horoscope created", "Horoskop erstellt")                                                   \
  X(horoscope_updated, "Horoscope updated", "Horoskop aktualisiert")                                               \
  X(chart_not_calculated, "Chart could not be calculated", "Horoskop konnte nicht berechnet werden")            \
  X(reset_database_confirmation,                                                                                   \
    "Are you sure you want to reset the database? All data on this device will be deleted.",                      \
    "Bist du sicher, dass du die Datenbank zurücksetzen möchtest? Alle Daten auf diesem Gerät werden gelöscht.")   \
  X(horoscope_not_stored, "This horoscope is not saved in your list, so it cannot be changed or deleted.",         \
    "Dieses Horoskop ist nicht in deiner Liste gespeichert und kann daher nicht geändert oder gelöscht werden.")

// Each key becomes a C++ identifier here: delete_ has its underscore because delete is a keyword.
// Code reads the texts as THoroscopesViewStrings::key, so a key renamed in the list must be
// renamed at its uses too. When adding entries, keep the backslash as the last character of every
// line but the final one, and put no // comment inside the list: lines are joined before comments
// are removed, so it would swallow the entries after it.
T_DECLARE_STRINGS(THoroscopesViewStrings, T_HOROSCOPES_VIEW_STRINGS)
