// Texts of the horoscope form and its sheets.
#pragma once

#include "core/locale/translatable.h"

// Holds each text once as a row of an X-macro: the identifier used in code, the English wording
// and the German wording. The list generates nothing by itself; the declaration below hands it on,
// and the form, its coordinate fields and the degrees sheet then name the texts as members of
// THoroscopesStrings. Words in braces are placeholders that are filled by name, so a row must
// spell them alike in both languages: the timezone field passes the key "zone" for {zone}. Every
// line but the last needs its trailing backslash, because the macro ends at the first line without
// one.
#define T_HOROSCOPES_STRINGS(X)                                                        \
  X(name, "Name", "Name")                                                              \
  X(last_name, "Last Name", "Nachname")                                                \
  X(description, "Description", "Beschreibung")                                        \
  X(notes, "Notes", "Notizen")                                                         \
  X(time_unknown, "Time unknown", "Zeit unbekannt")                                    \
  X(date_time, "Date & Time", "Datum & Zeit")                                          \
  X(location_unknown, "Location unknown", "Ort unbekannt")                             \
  X(online_location_search, "Online location search", "Online-Ortssuche")              \
  X(location, "Location", "Ort")                                                       \
  X(latitude, "Latitude", "Breitengrad")                                               \
  X(longitude, "Longitude", "Längengrad")                                              \
  X(date, "Date", "Datum")                                                             \
  X(time, "Time", "Zeit")                                                              \
  X(timezone, "Timezone", "Zeitzone")                                                  \
  X(degrees, "Degrees", "Grad")                                                        \
  X(minutes, "Minutes", "Minuten")                                                     \
  X(seconds, "Seconds", "Sekunden")                                                    \
  X(x_to_y, "{x} to {y}", "{x} bis {y}")                                               \
  X(no_timezones_found, "No timezones found", "Keine Zeitzonen gefunden")              \
  X(enter_notes_here, "Enter your notes here...", "Notizen hier eingeben...")          \
  X(max_5000_characters, "Maximum 5000 characters", "Maximal 5000 Zeichen")                    \
  X(latitude_beyond_90, "A latitude can be at most 90°", "Ein Breitengrad kann höchstens 90° sein")     \
  X(longitude_beyond_180, "A longitude can be at most 180°", "Ein Längengrad kann höchstens 180° sein") \
  X(timezone_unknown, "Unknown time zone {zone}, please choose one",                            \
    "Unbekannte Zeitzone {zone}, bitte wähle eine aus")                                          \
  X(pick_place_or_enter_coordinates, "Pick a place from the list or enter coordinates",          \
    "Wähle einen Ort aus der Liste oder gib Koordinaten ein")

// Turns the rows into THoroscopesStrings. The identifier of a row becomes the member's name, so
// renaming or removing a row breaks its users at compile time, while a changed wording needs no
// change elsewhere.
T_DECLARE_STRINGS(THoroscopesStrings, T_HOROSCOPES_STRINGS)
