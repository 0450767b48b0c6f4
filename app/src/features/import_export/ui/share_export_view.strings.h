// Texts of the AAF export: its dialogs about dates before the Common Era and its confirmation.
#pragma once

#include "core/locale/translatable.h"

#define T_SHARE_EXPORT_VIEW_STRINGS(X)                                                                           \
  X(aaf_bce_error_title, "Cannot Export as AAF", "AAF-Export nicht möglich")                                     \
  X(aaf_bce_error_message,                                                                                       \
    "This entry has a BCE date. The AAF format does not support dates before the Common Era.",                   \
    "Dieser Eintrag hat ein Datum v. Chr. Das AAF-Format unterstützt keine Daten vor unserer Zeitrechnung.")    \
  X(aaf_bce_all_excluded_message,                                                                                \
    "All selected entries have BCE dates and cannot be exported as AAF. The AAF format does not support dates "  \
    "before the Common Era.",                                                                                    \
    "Alle ausgewählten Einträge haben Daten v. Chr. und können nicht als AAF exportiert werden. Das AAF-Format " \
    "unterstützt keine Daten vor unserer Zeitrechnung.")                                                         \
  X(aaf_bce_warning_title, "Some Entries Cannot Be Exported", "Einige Einträge können nicht exportiert werden")  \
  X(aaf_bce_warning_message,                                                                                     \
    "The following entries have BCE dates and cannot be exported as AAF. The remaining entries will be "         \
    "exported.",                                                                                                 \
    "Die folgenden Einträge haben Daten v. Chr. und können nicht als AAF exportiert werden. Die übrigen "         \
    "Einträge werden exportiert.")                                                                               \
  X(continue_export, "Continue", "Fortfahren")                                                                   \
  X(file_saved, "File saved.", "Datei gespeichert.")                                                             \
  X(import_link_description, "Create a link for import in Meridova", "Erstelle einen Link für den Import in Meridova")

T_DECLARE_STRINGS(TShareExportViewStrings, T_SHARE_EXPORT_VIEW_STRINGS)
