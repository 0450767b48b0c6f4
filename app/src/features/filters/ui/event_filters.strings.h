// Texts of the event filters.
#pragma once

#include "core/locale/translatable.h"

// One X entry per text: the key, then English, then German. The list produces nothing until a
// macro is passed in as X. Each line but the last needs its closing backslash, and a line comment
// inside the list would swallow the entries after it, because lines are joined before comments are
// removed. Commas within the quotes do not split an entry, but the comma between the two languages
// must stay: without it the neighbouring literals count as a single argument and the entry is one
// short. Keys must be unique within the list, while texts may repeat, as the ingress and movement
// planet messages do.
#define T_EVENT_FILTERS_STRINGS(X)                                                                          \
  X(title, "Event Filters", "Ereignisfilter") \
  X(title_add, "Add Event Filter", "Ereignisfilter hinzufügen") \
  X(title_edit, "Edit Event Filter", "Ereignisfilter bearbeiten") \
  X(add_filter, "Add filter", "Filter hinzufügen") \
  X(deselect_all, "Deselect all", "Alle abwählen") \
  X(any_of_x, "Any of these planets", "Einer dieser Planeten") \
  X(any_of_x_places, "In any of these places", "In einem dieser Orte") \
  X(any_of_x_states, "In any of these states", "In einem dieser Zustände") \
  X(any_of_x_aspects, "In any of these aspects", "In einem dieser Aspekte") \
  X(any_of_x_exact_aspects, "In any of these exact aspects", "In einem dieser exakten Aspekte") \
  X(any_of_x_signs, "Ingress into any of these signs", "Eintritt in eines dieser Zeichen") \
  X(to_any_of_x, "To any of these planets", "Zu einem dieser Planeten") \
  X(to_any_of_x_movements, "Change into any of these movements", "Wechsel in eine dieser Bewegungen") \
  X(ingress_to_one_of_these_signs, "In entrance into one of these signs", "Beim Eintritt in eines dieser Zeichen") \
  X(in_this_movement, "In change to", "Beim Wechsel zu") \
  X(select_filter_type, "Select Filter Type", "Filtertyp wählen") \
  X(filter_type_aspects_title, "Exact Aspect", "Exakter Aspekt") \
  X(filter_type_aspects_description, "Search for exact aspects between planets", "Nach exakten Aspekten zwischen Planeten suchen") \
  X(filter_type_ingress_title, "Ingress", "Eintritt") \
  X(filter_type_ingress_description, "Search for planet entrance into specific signs", "Nach dem Eintritt von Planeten in bestimmte Zeichen suchen") \
  X(filter_type_movement_title, "Movement Change", "Bewegungswechsel") \
  X(filter_type_movement_description, "Search for planet movement changes", "Nach Bewegungswechseln von Planeten suchen") \
  X(filter_type_computed_aspect_title, "Aspects", "Aspekte") \
  X(filter_type_computed_aspect_description, "Filter events by aspects between planets", "Ereignisse nach Aspekten zwischen Planeten filtern") \
  X(filter_type_location_title, "Location", "Stellung") \
  X(filter_type_location_description, "Filter events by planet location in signs or houses", "Ereignisse nach der Stellung von Planeten in Zeichen oder Häusern filtern") \
  X(filter_type_state_title, "State", "Zustand") \
  X(filter_type_state_description, "Filter events by planet state (movement or dignity)", "Ereignisse nach dem Zustand von Planeten filtern (Bewegung oder Würde)") \
  X(exact_filters_section, "Find Events", "Ereignisse finden") \
  X(computed_filters_section, "Horoscope Filters", "Horoskopfilter") \
  X(validation_aspect_planet1_required, "At least one planet must be selected for Planet 1",                 \
    "Für Planet 1 muss mindestens ein Planet ausgewählt sein")                                              \
  X(validation_aspect_aspects_required, "At least one aspect must be selected",                              \
    "Mindestens ein Aspekt muss ausgewählt sein")                                                           \
  X(validation_aspect_planet2_required, "At least one planet must be selected for Planet 2",                 \
    "Für Planet 2 muss mindestens ein Planet ausgewählt sein")                                              \
  X(validation_ingress_planet_required, "At least one planet must be selected",                              \
    "Mindestens ein Planet muss ausgewählt sein")                                                           \
  X(validation_ingress_sign_required, "At least one sign must be selected",                                  \
    "Mindestens ein Zeichen muss ausgewählt sein")                                                          \
  X(validation_movement_planet_required, "At least one planet must be selected",                             \
    "Mindestens ein Planet muss ausgewählt sein")                                                           \
  X(validation_movement_movement_required, "At least one movement must be selected",                         \
    "Mindestens eine Bewegung muss ausgewählt sein")                                                        \
  X(description_1, "Event filters allow you to find specific astrological events such as exact aspects, planet ingresses into signs, or movement changes.", \
    "Mit Ereignisfiltern findest du bestimmte astrologische Ereignisse wie exakte Aspekte, Eintritte von Planeten in Zeichen oder Bewegungswechsel.") \
  X(description_2, "You can further narrow down these events by combining them with other horoscope filters.", \
    "Du kannst diese Ereignisse weiter eingrenzen, indem du sie mit anderen Horoskopfiltern kombinierst.") \
  X(description_3, "You can combine multiple filters using AND or OR logic. Filters can also be grouped together for more complex filtering. To group filters, long press a filter to start selection, add more filters, and then group them using the group icon in the app bar. ", \
    "Du kannst mehrere Filter mit UND- oder ODER-Logik verknüpfen. Filter lassen sich auch gruppieren, um komplexer zu filtern. Um Filter zu gruppieren, drücke lange auf einen Filter, um die Auswahl zu beginnen, wähle weitere Filter aus und gruppiere sie dann mit dem Gruppensymbol in der App-Leiste. ")

// Makes the keys available as TEventFiltersStrings::key, which the type selection page passes
// where a TTranslatable is expected, so renaming a key means changing its users too. Keys are
// scoped to this type: filter_type_aspects_title reads "Exact Aspect" here and "Aspects" in
// THoroscopeFiltersStrings. Within this list, filter_type_aspects_title belongs to the exact kind
// and filter_type_computed_aspect_title, "Aspects", to the computed one. A key need not match its
// wording either: computed_filters_section reads "Horoscope Filters". The validation texts cover
// the exact kinds, with three for aspect and two each for ingress and movement.
T_DECLARE_STRINGS(TEventFiltersStrings, T_EVENT_FILTERS_STRINGS)
