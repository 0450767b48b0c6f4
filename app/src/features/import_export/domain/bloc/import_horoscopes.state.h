// The state of the horoscope import: loading, the horoscopes on offer with the ones picked, an error, or done.
#pragma once

#include <QList>
#include <QString>
#include <variant>

#include "features/horoscopes/horoscopes.h"

struct TImportHoroscopesLoadingState {
  bool operator==(const TImportHoroscopesLoadingState&) const = default;
};

struct TImportHoroscopesLoadedState {
  QList<THoroscope> allHoroscopes;
  // In pick order.
  QList<THoroscope> selectedHoroscopes;

  bool isSelected(const THoroscope& horoscope) const { return selectedHoroscopes.contains(horoscope); }
  TImportHoroscopesLoadedState copyWith(QList<THoroscope> selected) const { return {allHoroscopes, std::move(selected)}; }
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
