// The shown chart as every chart reader sees it: nothing, or a horoscope (with an optional transit horoscope)
// with its calculated data and ready draw records. A selected state marks a fresh selection once; every later
// publication of the same chart is a plain loaded state.
#pragma once

#include <QList>
#include <QString>
#include <optional>
#include <variant>

#include "astro/chart/aspect_data.h"
#include "astro/chart/chart_data.h"
#include "astro/chart/render_data.h"
#include "astro/chart/weight_data.h"
#include "features/horoscopes/horoscopes.h"
#include "astro/settings/horoscope_settings.h"

struct TChartEmptyState {
  bool operator==(const TChartEmptyState&) const = default;
};

struct TChartLoadedState {
  THoroscope horoscope;
  std::optional<THoroscope> transitHoroscope;  // stays while the natal view is shown
  THoroscopeConfiguration horoscopeConfiguration;
  THoroscopeTheme horoscopeTheme;
  TChartData mainChartData;
  std::optional<TChartData> secondaryChartData;  // exactly while the transit view is shown
  // The main chart within itself, or against the transit chart while it is shown.
  TAspectData aspectData;
  // The transit chart within itself, from its last calculation; survives the natal view.
  std::optional<TAspectData> transitAspectData;
  TWeightData weightData;
  bool isTimerOpen = false;
  QList<TPlanetRenderData> natalPlanets;
  std::optional<QList<TPlanetRenderData>> transitPlanets;
  QList<THouseRenderData> houses;  // empty without houses
  QList<TSignRenderData> signs;
  QList<TAxisRenderData> axes;  // empty without houses
  TChartViewOptionsRenderData viewOptions;
  QList<TAspectRenderData> aspects;
  TAspectGridRenderData aspectGrid;

  // Always a plain loaded state: a selected state loses its marker.
  TChartLoadedState copyWith(bool isTimerOpen) const;
  // A clock horoscope shown without transit chart.
  bool isClockChart() const;
  // The subtitle: the type of the horoscope, or with a transit chart the type of the transit horoscope.
  TTranslatable getTypeName() const;

  bool operator==(const TChartLoadedState&) const = default;
};

struct TChartSelectedState : TChartLoadedState {
  bool isShared = false;  // opened from a share link

  bool operator==(const TChartSelectedState&) const = default;
};

// States of different kinds are never equal.
using TChartState = std::variant<TChartEmptyState, TChartLoadedState, TChartSelectedState>;

// The loaded chart of a loaded or selected state; null for the empty state.
const TChartLoadedState* loadedChart(const TChartState& state);
inline bool isChartLoaded(const TChartState& state) { return loadedChart(state) != nullptr; }
inline bool isChartSelected(const TChartState& state) { return std::holds_alternative<TChartSelectedState>(state); }
