// Texts of the chart information panel.
#pragma once

#include "core/locale/translatable.h"

// Each row holds an identifier, the English text and the German text; the table becomes the
// strings of TChartInfoStrings below.
#define T_CHART_INFO_STRINGS(X)                                      \
  X(save_as_horoscope, "Save as Horoscope", "Als Horoskop speichern") \
  X(show_less, "Show less", "Weniger anzeigen")                      \
  X(show_more, "Show more", "Mehr anzeigen")

T_DECLARE_STRINGS(TChartInfoStrings, T_CHART_INFO_STRINGS)
