// Plain drawing records of the chart wheel and the aspect grid: painting needs no configuration, theme or
// registry. Positions and sizes are ecliptic degrees.
#pragma once

#include <QColor>
#include <QList>
#include <QString>
#include <optional>

#include "core/image/dynamic_image.h"
#include "core/locale/translatable.h"
#include "core/utils/math/range.h"

struct TFactorRenderData {
  double position = 0;
  QColor color;
  TDynamicImage image;

  bool operator==(const TFactorRenderData&) const = default;
};

struct TPlanetRenderData : TFactorRenderData {
  bool isRetrograde = false;

  bool operator==(const TPlanetRenderData&) const = default;
};

struct TAxisRenderData : TFactorRenderData {
  bool isMain = false;  // the ascendant or the midheaven
  QString label;        // "AC", "MC", "DC", "IC"

  bool operator==(const TAxisRenderData&) const = default;
};

struct THouseRenderData {
  double cusp = 0;
  double nextCusp = 0;  // house 12 is followed by house 1
  double size = 0;      // nextCusp - cusp, in [0, 360)
  QColor color;
  QColor backgroundColor;
  TDynamicImage image;

  bool operator==(const THouseRenderData&) const = default;
};

struct TSignRenderData {
  TRange range;  // 30 (n - 1) to 30 n for sign n
  QColor color;
  QColor backgroundColor;
  TDynamicImage image;

  bool operator==(const TSignRenderData&) const = default;
};

struct TAspectRenderData {
  double position1 = 0;  // the first factor in the first chart
  double position2 = 0;  // the second factor in the second chart
  QColor color;
  double strength = 0;
  bool isConjunction = false;

  bool operator==(const TAspectRenderData&) const = default;
};

struct TAspectGridItemRenderData {
  TDynamicImage image;
  QColor color;

  bool operator==(const TAspectGridItemRenderData&) const = default;
};

// One cell of the grid. The natal factors are the columns; the rows are the transit factors of a transit
// grid, else the natal factors again.
struct TAspectGridInstanceRenderData {
  int row = 0;          // the second factor's index
  int column = 0;       // the first factor's index in natalItems
  int aspectIndex = 0;  // index in aspectItems

  bool operator==(const TAspectGridInstanceRenderData&) const = default;
};

struct TAspectGridRenderData {
  QList<TAspectGridItemRenderData> natalItems;
  QList<TAspectGridItemRenderData> transitItems;  // empty for a single chart
  QList<TAspectGridItemRenderData> aspectItems;
  QList<TAspectGridInstanceRenderData> instances;
  // One letter each, painted in the language of the moment: N or G (natal), T (transits).
  TTranslatable natalTitle;
  TTranslatable transitTitle;
  bool isDark = false;

  bool operator==(const TAspectGridRenderData&) const = default;
};

struct TChartViewOptionsRenderData {
  bool houseNumbersVisible = true;
  bool axesVisible = true;
  bool innerCircleVisible = true;
  bool retrogradationVisible = true;
  bool planetPositionsVisible = true;
  QColor signCircleColor;
  QColor planetCircleColor;
  QColor aspectCircleColor;
  QColor innerCircleColor;
  // The wheel is turned by this many degrees; not reduced to [0, 360).
  double alignmentOffset = 360;
  QColor surfaceColor;
  QColor lineColor;

  bool operator==(const TChartViewOptionsRenderData&) const = default;
};

struct TRenderData {
  TChartViewOptionsRenderData viewOptions;
  QList<TPlanetRenderData> natalPlanets;
  std::optional<QList<TPlanetRenderData>> transitPlanets;  // only with a transit chart
  QList<THouseRenderData> houses;
  QList<TSignRenderData> signs;
  QList<TAxisRenderData> axes;
  QList<TAspectRenderData> aspects;
  TAspectGridRenderData aspectGrid;

  bool operator==(const TRenderData&) const = default;
};
