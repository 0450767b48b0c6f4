// The state of the horoscope list: the shown horoscopes (filtered, searched, sorted), the selection, the sort
// and the search. Its kind tells what published it; an added or updated state also carries the horoscope.
#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

#include "features/horoscopes/data/horoscope.model.h"

enum class THoroscopeSortCriteria { name, lastName, timestamp, sunSign, ascendantSign };
enum class THoroscopeSortDirection { ascending, descending };

// What every list of horoscopes shows; also the base of the events state.
struct TBaseHoroscopeState {
  QList<THoroscope> horoscopes;
  QList<THoroscope> selectedHoroscopes;

  bool operator==(const TBaseHoroscopeState&) const = default;
};

enum class THoroscopeStateKind {
  plain,       // made by copyWith from a loading, added, updated or plain state
  loading,     // the list has not arrived, or a filter change is under way
  loaded,      // a list was processed while no configuration was known
  calculated,  // a list was processed with chart data, or recalculated for a new configuration
  added,       // after addHoroscope
  updated,     // after updateHoroscope
};

struct THoroscopeState : TBaseHoroscopeState {
  using Kind = THoroscopeStateKind;

  THoroscopeSortCriteria sortCriteria = THoroscopeSortCriteria::name;
  THoroscopeSortDirection sortDirection = THoroscopeSortDirection::ascending;
  QString searchQuery;
  bool isSearching = false;
  Kind kind = Kind::plain;
  // Added and updated states: the horoscope and the local time of the write, with a number of its own so
  // that two writes of the same horoscope are always two states.
  std::optional<THoroscope> horoscope;
  QDateTime time;
  quint64 serial = 0;

  // Empty lists, sorted by name ascending, not searching.
  static THoroscopeState loading() { return withKind({}, Kind::loading); }
  // The fields of `state` under another kind (no horoscope).
  static THoroscopeState withKind(const THoroscopeState& state, Kind kind);
  // `state` (with an empty selection) as the result of a write of `horoscope`, now.
  static THoroscopeState written(const THoroscopeState& state, Kind kind, const THoroscope& horoscope);

  // Loaded and calculated states keep their kind; any other becomes plain.
  THoroscopeState copyWith(std::optional<QList<THoroscope>> horoscopes = std::nullopt,
                           std::optional<QList<THoroscope>> selectedHoroscopes = std::nullopt,
                           std::optional<THoroscopeSortCriteria> sortCriteria = std::nullopt,
                           std::optional<THoroscopeSortDirection> sortDirection = std::nullopt,
                           std::optional<QString> searchQuery = std::nullopt,
                           std::optional<bool> isSearching = std::nullopt) const;

  bool isLoading() const { return kind == Kind::loading; }

  bool operator==(const THoroscopeState&) const = default;
};
