// The state of the horoscope import: loading, the horoscopes on offer with the ones picked, an error, or done.
#pragma once

#include <QList>
#include <QString>
#include <optional>
#include <variant>

#include "features/import_export/data/aaf_file.h"

#include "features/horoscopes/horoscopes.h"

// While files are read or the picks stored: how far (0 to 1) when known. The work can be cancelled.
struct TImportHoroscopesLoadingState {
  std::optional<double> progress;
  bool storing = false;
  bool operator==(const TImportHoroscopesLoadingState&) const = default;
};

struct TImportHoroscopesLoadedState {
  QList<THoroscope> allHoroscopes;
  // In pick order.
  QList<THoroscope> selectedHoroscopes;
  // What the files held: records read, skipped (the first few with why) and kept at the file's offset.
  TAAFReadSummary summary;

  bool isSelected(const THoroscope& horoscope) const { return selectedHoroscopes.contains(horoscope); }
  TImportHoroscopesLoadedState copyWith(QList<THoroscope> selected) const {
    return {allHoroscopes, std::move(selected), summary};
  }
  bool operator==(const TImportHoroscopesLoadedState&) const = default;
};

struct TImportHoroscopesErrorState {
  // "import_parse_error" (reading or decoding failed), "import_error" (storing failed), "No file selected".
  QString errorKey;
  bool operator==(const TImportHoroscopesErrorState&) const = default;
};

struct TImportHoroscopesSuccessState {
  bool operator==(const TImportHoroscopesSuccessState&) const = default;
};

using TImportHoroscopesState = std::variant<TImportHoroscopesLoadingState, TImportHoroscopesLoadedState,
                                            TImportHoroscopesErrorState, TImportHoroscopesSuccessState>;
