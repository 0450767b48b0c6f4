/*
 * Builds the list's successive states as values: each function fills or copies a TEventState and
 * returns it, so a state already published is not altered.
 */
#include "features/events/domain/bloc/event.state.h"

TEventState TEventState::initial() {
  const TAstroDateTime now = TAstroDateTime::currentLocal();
  TEventState state;
  state.startTime = TAstroDateTime(now.year(), now.month(), now.day());
  // The same date a month later; a day the month lacks is carried into the next one by the calendar.
  state.endTime = TAstroDateTime(now.year(), now.month() + 1, now.day(), 23, 59, 59, 999, 999);
  return state;
}

TEventState TEventState::loadingFrom(const TEventState& state) {
  TEventState next = state;
  next.kind = Kind::loading;
  next.horoscopes.clear();
  // Set for the first page too, so canLoadMore() refuses a further page meanwhile. The range, the
  // selection and the table's dates are carried over.
  next.isLoadingMoreEvents = true;
  next.error = TEventListError::none;
  return next;
}

TEventState TEventState::errorFrom(const TEventState& state, TEventListError error) {
  TEventState next = state;
  next.kind = Kind::error;
  next.error = error;
  return next;
}

TEventState TEventState::copyWith(std::optional<QList<THoroscope>> selectedHoroscopes,
                                  std::optional<TAstroDateTime> startTime, std::optional<TAstroDateTime> endTime,
                                  std::optional<bool> isLoadingMoreEvents, bool resetStartTime,
                                  bool resetEndTime) const {
  TEventState next = *this;
  // The error field is copied along, so a plain state made from a failed one still tells of the
  // failure.
  if (kind != Kind::loaded) next.kind = Kind::plain;
  if (selectedHoroscopes) next.selectedHoroscopes = std::move(*selectedHoroscopes);
  if (startTime) next.startTime = startTime;
  if (endTime) next.endTime = endTime;
  if (isLoadingMoreEvents) next.isLoadingMoreEvents = *isLoadingMoreEvents;
  // Runs after the assignments, so a reset wins over a date given in the same call.
  if (resetStartTime) next.startTime.reset();
  if (resetEndTime) next.endTime.reset();
  return next;
}
