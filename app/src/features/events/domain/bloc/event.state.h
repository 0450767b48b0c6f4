// The state of the events list: the events loaded so far (oldest first), the selection, the time range, paging
// and the first and last moment of the table. Its kind tells what published it.
#pragma once

#include <optional>

#include "astro/dates/astro_date.h"
#include "features/horoscopes/horoscopes.h"

enum class TEventStateKind {
  initial,      // nothing asked yet
  plain,        // made by copyWith from a state that was not loaded
  loading,      // the first page is under way
  loadingMore,  // a further page is under way
  loaded,       // a page arrived (or a page load failed and the list stayed)
  error,        // no connection, or a page could not be fetched; the events loaded so far stay
};

// Why the list shows an error.
enum class TEventListError { none, noInternetConnection, loadFailed };

struct TEventState : TBaseHoroscopeState {
  using Kind = TEventStateKind;
  static constexpr int defaultPageSize = 20;

  Kind kind = Kind::initial;
  std::optional<TAstroDateTime> startTime;  // local
  std::optional<TAstroDateTime> endTime;    // local
  int currentPage = 0;
  int pageSize = defaultPageSize;
  int totalCount = 0;
  bool hasMore = false;
  bool isLoadingMoreEvents = false;
  std::optional<TAstroDateTime> firstEventDate;
  std::optional<TAstroDateTime> lastEventDate;
  TEventListError error = TEventListError::none;

  // Start of today to the end of the same date one month later, nothing loaded.
  static TEventState initial();
  // The first page is under way: no events, loading.
  static TEventState loadingFrom(const TEventState& state);
  // The state with the error added.
  static TEventState errorFrom(const TEventState& state, TEventListError error);

  // A loaded state stays loaded; any other becomes plain. A reset flag clears that bound.
  TEventState copyWith(std::optional<QList<THoroscope>> selectedHoroscopes = std::nullopt,
                       std::optional<TAstroDateTime> startTime = std::nullopt,
                       std::optional<TAstroDateTime> endTime = std::nullopt,
                       std::optional<bool> isLoadingMoreEvents = std::nullopt, bool resetStartTime = false,
                       bool resetEndTime = false) const;

  bool isInitial() const { return kind == Kind::initial; }
  bool isLoading() const { return kind == Kind::loading; }
  bool isError() const { return kind == Kind::error; }

  bool operator==(const TEventState&) const = default;
};
