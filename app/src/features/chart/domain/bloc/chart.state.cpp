/*
 * Answers what kind of chart is shown from the optional parts of the loaded state, and lets
 * readers treat loaded and selected states alike.
 */
#include "features/chart/domain/bloc/chart.state.h"

TChartLoadedState TChartLoadedState::copyWith(bool timerOpen) const {
  TChartLoadedState next = *this;  // slices off the selection marker
  next.isTimerOpen = timerOpen;
  return next;
}

bool TChartLoadedState::isClockChart() const {
  return !transitPlanets && horoscope.horoscopeType() == THoroscopeType::clock;
}

TTranslatable TChartLoadedState::getTypeName() const {
  // transitPlanets decides the view, because transitHoroscope stays set in the natal view.
  if (!transitPlanets) return horoscope.horoscopeType().getName();
  return transitHoroscope ? transitHoroscope->horoscopeType().getName() : TTranslatable();
}

const TChartLoadedState* loadedChart(const TChartState& state) {
  if (const auto* loaded = std::get_if<TChartLoadedState>(&state)) return loaded;
  // get_if matches the exact alternative, so the derived state needs its own lookup.
  return std::get_if<TChartSelectedState>(&state);
}
