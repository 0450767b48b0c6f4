// Names of objects that belong to no family.
#pragma once

#include "core/locale/translatable.h"

#define T_OTHER_STRINGS(X) X(chart_options, "Chart Options", "Chart-Optionen")

T_DECLARE_STRINGS(TOtherStrings, T_OTHER_STRINGS)
