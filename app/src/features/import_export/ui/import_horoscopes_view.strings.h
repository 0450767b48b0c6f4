// Texts of the horoscope import screen, and of the question whether to add a horoscope from a link.
#pragma once

#include "core/locale/translatable.h"

// Each row gives a key, the English text and the German text, and X decides what the rows become.
// A row has to keep the same {placeholders} in both languages, for example {read}, {offered} and
// {skipped} in `summary`. Each row but the last ends in a backslash, which joins the next row to
// the same macro; a `//` comment between the rows would therefore swallow the rows after it.
#define T_IMPORT_HOROSCOPES_VIEW_STRINGS(X)                                                                     \
  X(title, "Import Horoscopes", "Horoskope importieren")                                                         \
  X(import, "Import", "Importieren")                                                                             \
  X(no_horoscopes, "No horoscopes available to import", "Keine Horoskope zum Importieren verfügbar")             \
  X(error, "Error importing horoscopes", "Fehler beim Importieren der Horoskope")                                \
  X(add_horoscope, "Add horoscope", "Horoskop hinzufügen")                                                       \
  X(add_horoscope_content, "Do you want to add this horoscope to your library?",                                 \
    "Möchtest du dieses Horoskop zu deiner Bibliothek hinzufügen?")                                            \
  X(reading, "Reading the files… {percent} %", "Dateien werden gelesen … {percent} %")                          \
  X(storing, "Storing the horoscopes… {percent} %", "Horoskope werden gespeichert … {percent} %")               \
  X(summary, "Records read: {read} · to import: {offered} · skipped: {skipped}",                                 \
    "Gelesene Einträge: {read} · zu importieren: {offered} · übersprungen: {skipped}")                          \
  X(skipped_line, "Skipped, line {line} of {file}: {text} ({reason})",                                           \
    "Übersprungen, Zeile {line} von {file}: {text} ({reason})")                                                 \
  X(file_offsets, "Kept at the file's own time-zone offset: {count}",                                            \
    "Mit der Zeitzonen-Abweichung der Datei übernommen: {count}")                                               \
  X(windows1252, "Read as Windows-1252: {files}", "Als Windows-1252 gelesen: {files}")                           \
  X(imported, "Horoscopes imported: {count}", "Importierte Horoskope: {count}")

// Turns the list into TImportHoroscopesViewStrings, where each key is reached by its name. The
// configuration and theme import screens also take their button label from `import` here, so
// renaming or rewording that key changes them too.
T_DECLARE_STRINGS(TImportHoroscopesViewStrings, T_IMPORT_HOROSCOPES_VIEW_STRINGS)
