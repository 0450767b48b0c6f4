// Texts of the horoscope filter screens.
#pragma once

#include "core/locale/translatable.h"

// Entries hold key, English and German, in that order. The long descriptions are split into
// neighbouring literals that the compiler joins without adding anything, so each piece carries its
// own trailing space: "such as planet " followed by "positions" would otherwise read
// "planetpositions". Only the comma after the last English piece starts the German text. The x in
// the keys is not a placeholder, as the texts have no slot to fill. The counts are fixed wording
// as well, with "Any 2" beside "Zwei beliebige", so offering another count takes an entry of its
// own.
#define T_HOROSCOPE_FILTERS_STRINGS(X)                                                                           \
  X(title, "Horoscope Filters", "Horoskopfilter")                                                                \
  X(title_add, "Add Horoscope Filter", "Horoskopfilter hinzufügen")                                              \
  X(title_edit, "Edit Horoscope Filter", "Horoskopfilter bearbeiten")                                            \
  X(add_filter, "Add filter", "Filter hinzufügen")                                                               \
  X(all_of_x, "All of these planets", "Alle diese Planeten")                                                     \
  X(any_of_x, "Any of these planets", "Einer dieser Planeten")                                                   \
  X(any_2_of_x, "Any 2 of these planets", "Zwei beliebige dieser Planeten")                                      \
  X(any_3_of_x, "Any 3 of these planets", "Drei beliebige dieser Planeten")                                      \
  X(any_4_of_x, "Any 4 of these planets", "Vier beliebige dieser Planeten")                                      \
  X(any_5_of_x, "Any 5 of these planets", "Fünf beliebige dieser Planeten")                                      \
  X(any_of_x_places, "In any of these places", "In einem dieser Orte")                                           \
  X(all_of_x_places, "In all of these places", "In allen diesen Orten")                                          \
  X(any_of_x_states, "In any of these states", "In einem dieser Zustände")                                       \
  X(all_of_x_states, "In all of these states", "In allen diesen Zuständen")                                      \
  X(any_of_x_aspects, "In any of these aspects", "In einem dieser Aspekte")                                      \
  X(to_any_of_x, "To any of these planets", "Zu einem dieser Planeten")                                          \
  X(select_filter_type, "Select Filter Type", "Filtertyp wählen")                                                \
  X(filter_type_places_title, "Places", "Orte")                                                                  \
  X(filter_type_places_description, "Filter by planets that are inside a certain place (sign or house)",        \
    "Nach Planeten filtern, die an einem bestimmten Ort stehen (Zeichen oder Haus)")                            \
  X(filter_type_states_title, "States", "Zustände")                                                              \
  X(filter_type_states_description, "Filter by planets that are in a certain state (movement or dignity)",      \
    "Nach Planeten filtern, die in einem bestimmten Zustand sind (Bewegung oder Würde)")                        \
  X(filter_type_aspects_title, "Aspects", "Aspekte")                                                             \
  X(filter_type_aspects_description, "Filter by planets that have certain aspects to other planets",            \
    "Nach Planeten filtern, die bestimmte Aspekte zu anderen Planeten haben")                                   \
  X(description_1,                                                                                               \
    "Horoscope filters allow you to filter your horoscope list by specific astrological criteria such as planet " \
    "positions, aspects, or movement directions.",                                                               \
    "Mit Horoskopfiltern kannst du deine Horoskopliste nach bestimmten astrologischen Kriterien wie "            \
    "Planetenstellungen, Aspekten oder Bewegungsrichtungen filtern.")                                            \
  X(description_2,                                                                                               \
    "You can combine multiple filters using AND or OR logic. Filters can also be grouped together for more "     \
    "complex filtering. To group filters, long press a filter to start selection, add more filters, and then "   \
    "group them using the group icon in the app bar. ",                                                          \
    "Du kannst mehrere Filter mit UND- oder ODER-Logik verknüpfen. Filter lassen sich auch gruppieren, um "      \
    "komplexer zu filtern. Um Filter zu gruppieren, drücke lange auf einen Filter, um die Auswahl zu beginnen, " \
    "wähle weitere Filter aus und gruppiere sie dann mit dem Gruppensymbol in der App-Leiste. ")

// The type is separate from TEventFiltersStrings, so keys such as title, add_filter and any_of_x
// can exist in both and be worded independently. An edit here leaves the event texts as they are:
// to_any_of_x and select_filter_type read the same in both lists today and need changing twice to
// stay alike. The type selection page takes its heading and the titles and descriptions of its
// three cards from this type, so those keys must keep their names or be renamed there too. Each
// kind needs both a title and a description, because the card constructor takes the two together.
T_DECLARE_STRINGS(THoroscopeFiltersStrings, T_HOROSCOPE_FILTERS_STRINGS)
