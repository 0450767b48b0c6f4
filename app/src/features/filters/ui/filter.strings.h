// Texts both filter families share.
#pragma once

#include "core/locale/translatable.h"

#define T_FILTER_STRINGS(X)                              \
  X(filter_created, "Filter created", "Filter erstellt") \
  X(filter_updated, "Filter updated", "Filter aktualisiert") \
  X(filter_deleted, "Filter deleted", "Filter gelöscht") \
  X(filters_deleted, "Filters deleted", "Filter gelöscht")

T_DECLARE_STRINGS(TFilterStrings, T_FILTER_STRINGS)
