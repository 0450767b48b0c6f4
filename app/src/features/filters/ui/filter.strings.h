// Texts both filter families share.
#pragma once

#include "core/locale/translatable.h"

// The keys and_ and or_ end in an underscore because "and" and "or" are operator tokens in C++ and
// cannot be identifiers. filter_deleted and filters_deleted stay separate although their German
// texts are equal, since the English ones differ.
#define T_FILTER_STRINGS(X)                              \
  X(filter_created, "Filter created", "Filter erstellt") \
  X(filter_updated, "Filter updated", "Filter aktualisiert") \
  X(filter_deleted, "Filter deleted", "Filter gelöscht") \
  X(filters_deleted, "Filters deleted", "Filter gelöscht") \
  X(include, "Include", "Einschließen") \
  X(exclude, "Exclude", "Ausschließen") \
  X(delete_filter, "Delete filter", "Filter löschen") \
  X(delete_filter_confirmation, "Are you sure you want to delete this filter?", "Möchtest du diesen Filter wirklich löschen?") \
  X(and_, "AND", "UND") \
  X(or_, "OR", "ODER") \
  X(group, "Group", "Gruppieren") \
  X(ungroup, "Ungroup", "Gruppierung aufheben")

T_DECLARE_STRINGS(TFilterStrings, T_FILTER_STRINGS)
