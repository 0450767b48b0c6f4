/*
 * Builds each new list state as a copy of an earlier one: written and copyWith both go through
 * withKind, which strips the horoscope, time and serial of the last write, so copyWith does not
 * carry them on.
 */
#include "features/horoscopes/domain/bloc/horoscope.state.h"

#include <atomic>

THoroscopeState THoroscopeState::withKind(const THoroscopeState& state, Kind kind) {
  THoroscopeState next = state;
  next.kind = kind;
  next.horoscope.reset();
  next.time = {};
  next.serial = 0;
  return next;
}

THoroscopeState THoroscopeState::written(const THoroscopeState& state, Kind kind, const THoroscope& horoscope) {
  static std::atomic<quint64> writes{0};
  THoroscopeState next = withKind(state, kind);
  next.selectedHoroscopes.clear();
  next.horoscope = horoscope;
  next.time = QDateTime::currentDateTime();
  // One counter serves every state in the process and is raised before use: the first write gets
  // 1, 0 is left to states without a write, and two writes within the same millisecond still
  // compare unequal.
  next.serial = ++writes;
  return next;
}

THoroscopeState THoroscopeState::copyWith(std::optional<QList<THoroscope>> horoscopes,
                                          std::optional<QList<THoroscope>> selectedHoroscopes,
                                          std::optional<THoroscopeSortCriteria> sortCriteria,
                                          std::optional<THoroscopeSortDirection> sortDirection,
                                          std::optional<QString> searchQuery, std::optional<bool> isSearching) const {
  // An added state copied with a new selection turns plain, while a calculated one stays
  // calculated.
  const bool keepsKind = kind == Kind::loaded || kind == Kind::calculated;
  THoroscopeState next = withKind(*this, keepsKind ? kind : Kind::plain);
  if (horoscopes) next.horoscopes = std::move(*horoscopes);
  if (selectedHoroscopes) next.selectedHoroscopes = std::move(*selectedHoroscopes);
  if (sortCriteria) next.sortCriteria = *sortCriteria;
  if (sortDirection) next.sortDirection = *sortDirection;
  if (searchQuery) next.searchQuery = std::move(*searchQuery);
  if (isSearching) next.isSearching = *isSearching;
  return next;
}
