// Texts of the event filters.
#pragma once

#include "core/locale/translatable.h"

#define T_EVENT_FILTERS_STRINGS(X)                                                                          \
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
    "Mindestens eine Bewegung muss ausgewählt sein")

T_DECLARE_STRINGS(TEventFiltersStrings, T_EVENT_FILTERS_STRINGS)
