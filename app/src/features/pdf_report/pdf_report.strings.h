// Texts of the chart report's selection dialog and of saving and printing it.
#pragma once

#include "core/locale/translatable.h"

// The texts are kept as one list of rows, and the macro named by X is applied to each row with an
// identifier, the English text and the German text. A placeholder such as {reason} stands in both
// languages, so a change to one text needs the same change in the other. Every row but the last
// ends in a backslash, which keeps the list one macro.
#define T_PDF_REPORT_STRINGS(X)                                                                                   \
  X(create_pdf, "Create PDF", "PDF erstellen")                                                                   \
  X(print, "Print", "Drucken")                                                                                   \
  X(select_content, "Select Content", "Inhalte auswählen")                                                       \
  X(horoscope_data, "Horoscope Data", "Horoskopdaten")                                                           \
  X(generating_pdf, "Generating PDF...", "PDF wird erstellt...")                                                 \
  X(pdf_generation_failed, "PDF generation failed. Please try again.",                                           \
    "PDF-Erstellung fehlgeschlagen. Bitte versuche es erneut.")                                                  \
  X(file_saved, "File saved.", "Datei gespeichert.")                                                             \
  X(file_save_failed, "The file could not be saved: {reason}", "Die Datei konnte nicht gespeichert werden: {reason}") \
  X(print_failed, "Printing failed.", "Drucken fehlgeschlagen.")

// The list goes in by name; code then reads an entry as TPdfReportStrings::select_content, for
// example.
T_DECLARE_STRINGS(TPdfReportStrings, T_PDF_REPORT_STRINGS)
