#include <gtest/gtest.h>

#include <cmath>

#include "chart_view_support.h"
#include "features/chart/ui/painters/planet.painter.h"
#include "astro/settings/default_theme.h"
#include "astro/dates/astro_date.h"

namespace {

QList<TPlanetRenderData> planetRecordsAt(const QList<double>& longitudes) {
  QList<TPlanetRenderData> planets;
  for (double l : longitudes) planets.append(planetAt(l));
  return planets;
}

QList<TFactorRef> planetRefs(const QList<TPlanetRenderData>& planets) {
  QList<TFactorRef> records;
  for (const TPlanetRenderData& planet : planets) records.append(planet);
  return records;
}

double reducedLongitude(double longitude) { return std::fmod(std::fmod(longitude, 360.0) + 360.0, 360.0); }

TEST(PlanetPainter, ConjunctionGroupsChainAndWrapAroundZero) {
  const struct {
    QList<double> sorted;
    QList<QList<double>> groups;
  } cases[] = {
      {{10, 15, 22, 40, 357}, {{10, 15, 22}, {40}, {357}}},  // 357 and 10 are 13° apart
      {{2, 40, 355}, {{355, 2}, {40}}},                      // 355 and 2 are 7° apart: merged, 355 first
      {{0, 8, 16, 24.5}, {{0, 8, 16}, {24.5}}},              // exactly 8° still joins, and it chains
      {{6, 350, 358}, {{350, 358, 6}}},
      {{100}, {{100}}},
      {{}, {}},
  };
  for (const auto& c : cases) {
    const QList<TPlanetRenderData> planets = planetRecordsAt(c.sorted);
    QList<QList<double>> groups;
    for (const QList<TFactorRef>& group : TPlanetPainter::getConjunctionGroups(planetRefs(planets))) {
      groups.append(QList<double>());
      for (const TFactorRef& record : group) groups.last().append(record.position());
    }
    EXPECT_EQ(groups, c.groups) << testing::PrintToString(c.sorted);
  }
}

TEST(PlanetPainter, CloseGroupsAlternateRowsAndFanOut) {
  TCanvasFixture natalCanvas;
  TCanvasFixture transitCanvas({400, 400}, true);
  const TPlanetPainter natal(natalCanvas.context(), blankViewOptions());
  const TPlanetPainter transit(transitCanvas.context(), blankViewOptions());
  const TPlanetPainter::Ring natalRing = natal.ring(false);
  const TPlanetPainter::Ring transitRing = transit.ring(true);

  // Ring geometry: the natal rows lie inside the ticks, the transit rows outside the wheel.
  const TCanvasContext& n = natalCanvas.context();
  EXPECT_NEAR(natalRing.firstRow, 0.8 * n.outerRadius - n.tickLength - 0.75 * n.symbolSize(), 1e-9);
  EXPECT_NEAR(natalRing.secondRow, natalRing.firstRow - 1.3 * n.symbolSize(), 1e-9);
  const TCanvasContext& t = transitCanvas.context();
  EXPECT_NEAR(transitRing.firstRow, t.outerRadius + t.tickLength + 0.75 * t.symbolSize(), 1e-9);
  EXPECT_NEAR(transitRing.secondRow, transitRing.firstRow + 1.3 * t.symbolSize(), 1e-9);

  struct Expected {
    double position;
    double symbol;
    int row;  // 1 or 2
  };
  const struct {
    QList<double> positions;
    QList<Expected> placements;
  } cases[] = {
      // Even (10, 22) are 12° apart: both single on the first row; 15 single on the second.
      {{22, 10, 15}, {{10, 10, 1}, {22, 22, 1}, {15, 15, 2}}},
      // (10, 17): n 2, span 7, step 8 -> 9.5 and 17.5; (14, 20) -> 13 and 21.
      {{10, 14, 17, 20}, {{10, 9.5, 1}, {17, 17.5, 1}, {14, 13, 2}, {20, 21, 2}}},
      // Across 0°: (356, 2) and (359, 5), each 6° wide, fanned 8° apart about their middles.
      {{2, 5, 356, 359}, {{356, 355, 1}, {2, 3, 1}, {359, 358, 2}, {5, 6, 2}}},
      {{200}, {{200, 200, 1}}},
  };
  for (const auto& c : cases) {
    const QList<TPlanetRenderData> planets = planetRecordsAt(c.positions);
    const QList<TPlanetPlacement> placements = natal.placePlanets(planetRefs(planets), false);
    ASSERT_EQ(placements.size(), c.placements.size()) << testing::PrintToString(c.positions);
    for (qsizetype i = 0; i < placements.size(); ++i) {
      const Expected& e = c.placements[i];
      EXPECT_DOUBLE_EQ(placements[i].record.position(), e.position);
      EXPECT_NEAR(reducedLongitude(placements[i].symbolLongitude), e.symbol, 1e-9) << e.position;
      EXPECT_DOUBLE_EQ(placements[i].radius, e.row == 1 ? natalRing.firstRow : natalRing.secondRow) << e.position;
    }
    // Nothing collides here: the spreading leaves the fans as they are.
    const QList<TPlanetPlacement> spread = natal.spreadPlacements(placements, false);
    for (qsizetype i = 0; i < spread.size(); ++i)
      EXPECT_DOUBLE_EQ(spread[i].symbolLongitude, placements[i].symbolLongitude);
  }

  // The transit ring takes the axes; an axis at an odd place of a group takes the first row.
  const QList<TPlanetRenderData> planets = planetRecordsAt({10, 14});
  const TAxisRenderData ascendant = axisAt(12, true);
  const QList<TPlanetPlacement> placements = transit.placePlanets({planets[0], ascendant, planets[1]}, true);
  ASSERT_EQ(placements.size(), 3);
  EXPECT_EQ(placements[0].record.axis, &ascendant);
  EXPECT_DOUBLE_EQ(placements[0].radius, transitRing.firstRow);
  // (10, 14) on the second row: n 2, span 4, step 6 -> 9 and 15.
  EXPECT_DOUBLE_EQ(placements[1].symbolLongitude, 9);
  EXPECT_DOUBLE_EQ(placements[2].symbolLongitude, 15);
  EXPECT_DOUBLE_EQ(placements[2].radius, transitRing.secondRow);
}

// Where the symbols and labels of a ring end up, and whether any two of them overlap: the ink of a symbol
// is taken as a disc of 0.8 s, a label as its laid-out box.
struct TDrawnPlanet {
  QPointF center;
  QRectF label;
};

QList<TDrawnPlanet> drawnPlanetRing(const TPlanetPainter& painter, const QList<TFactorRef>& records, bool isTransit,
                       const QList<double>& barriers = {}) {
  QList<TDrawnPlanet> drawn;
  for (const TPlanetPlacement& p :
       painter.spreadPlacements(painter.placePlanets(records, isTransit), isTransit, barriers)) {
    const QPointF center = painter.symbolCenter(p, isTransit);
    drawn.append({center, painter.labelBox(center, p.record)});
  }
  return drawn;
}

double drawnDistanceToRect(const QPointF& p, const QRectF& r) {
  const double dx = std::max({r.left() - p.x(), 0.0, p.x() - r.right()});
  const double dy = std::max({r.top() - p.y(), 0.0, p.y() - r.bottom()});
  return std::hypot(dx, dy);
}

int drawnOverlaps(const QList<TDrawnPlanet>& drawn, double symbolSize) {
  const double ink = 0.4 * symbolSize;
  int count = 0;
  for (qsizetype i = 0; i < drawn.size(); ++i) {
    for (qsizetype j = i + 1; j < drawn.size(); ++j) {
      const TDrawnPlanet& a = drawn[i];
      const TDrawnPlanet& b = drawn[j];
      const bool touch = std::hypot(a.center.x() - b.center.x(), a.center.y() - b.center.y()) < 2 * ink ||
                         (!b.label.isNull() && drawnDistanceToRect(a.center, b.label) < ink) ||
                         (!a.label.isNull() && drawnDistanceToRect(b.center, a.label) < ink) ||
                         (!a.label.isNull() && !b.label.isNull() && a.label.intersects(b.label));
      count += touch;
    }
  }
  return count;
}

TChartViewOptionsRenderData labelledViewOptions() {
  TChartViewOptionsRenderData options = blankViewOptions();
  options.planetPositionsVisible = true;
  options.retrogradationVisible = true;
  options.houseNumbersVisible = true;
  options.axesVisible = true;
  return options;
}

TEST(PlanetPainter, CrowdedRingsSpreadUntilNothingOverlaps) {
  // Fourteen bodies within 30°, some retrograde, across 0° Aries: every symbol carries a long label.
  QList<TPlanetRenderData> crowd;
  for (int i = 0; i < 14; ++i) crowd.append(planetAt(reducedLongitude(345 + i * 2.2), i % 3 == 0));

  for (const QSize size : {QSize(400, 400), QSize(1024, 1024)}) {
    for (const bool isTransit : {false, true}) {
      TCanvasFixture canvas(size, isTransit);
      const TPlanetPainter painter(canvas.context(), labelledViewOptions());
      QList<TFactorRef> records = planetRefs(crowd);
      const TAxisRenderData ascendant = axisAt(5, true);
      if (isTransit) records.prepend(ascendant);
      SCOPED_TRACE(testing::Message() << size.width() << (isTransit ? " transit" : " natal"));

      // The fans alone leave labels on top of each other.
      QList<TDrawnPlanet> unspread;
      for (const TPlanetPlacement& p : painter.placePlanets(records, isTransit)) {
        const QPointF center = painter.symbolCenter(p, isTransit);
        unspread.append({center, painter.labelBox(center, p.record)});
      }
      EXPECT_GT(drawnOverlaps(unspread, canvas.context().symbolSize()), 0);
      EXPECT_EQ(drawnOverlaps(drawnPlanetRing(painter, records, isTransit), canvas.context().symbolSize()), 0);
    }
  }
}

TEST(PlanetPainter, SymbolsKeepToTheirSideOfAnAxisLine) {
  TCanvasFixture canvas({1024, 1024});
  const TPlanetPainter painter(canvas.context(), labelledViewOptions());
  // Three bodies just before the ascendant at 100° and two just after it: the spreading pushes them apart,
  // but none of them is drawn across the axis line.
  const QList<TPlanetRenderData> planets = planetRecordsAt({95, 97, 99.5, 100.5, 102});
  const double ascendant = 100;
  const QList<TPlanetPlacement> placements =
      painter.spreadPlacements(painter.placePlanets(planetRefs(planets), false), false, {ascendant});
  for (const TPlanetPlacement& p : placements) {
    EXPECT_EQ(p.symbolLongitude > ascendant, p.record.position() > ascendant) << p.record.position();
  }
  QList<TDrawnPlanet> drawn;
  for (const TPlanetPlacement& p : placements) {
    const QPointF center = painter.symbolCenter(p, false);
    drawn.append({center, painter.labelBox(center, p.record)});
  }
  EXPECT_EQ(drawnOverlaps(drawn, canvas.context().symbolSize()), 0);
}

TEST(PlanetPainter, RealStelliumsDrawWithoutOverlaps) {
  // A Capricorn stellium with two retrograde planets, and transits crowding the same degrees.
  const TChartData natal = chartAt(TAstroDateTime::utc(1990, 1, 12, 8, 30), std::pair{52.52, 13.405});
  const TChartData transit = chartAt(TAstroDateTime::utc(2020, 1, 12, 12, 0), std::nullopt);
  for (const THoroscopeTheme* theme : {&defaultHoroscopeThemeLight(), &defaultHoroscopeThemeDark()}) {
    const TRenderData data = renderDataOf(natal, transit, *theme);
    TCanvasFixture canvas({1024, 1024}, true);
    const TPlanetPainter painter(canvas.context(), data.viewOptions);
    QList<double> axes;
    for (const TAxisRenderData& axis : data.axes) axes.append(axis.position);
    QList<TFactorRef> transitRecords;
    for (const TAxisRenderData& axis : data.axes) transitRecords.append(axis);
    for (const TPlanetRenderData& planet : *data.transitPlanets) transitRecords.append(planet);
    const double s = canvas.context().symbolSize();
    EXPECT_EQ(drawnOverlaps(drawnPlanetRing(painter, planetRefs(data.natalPlanets), false, axes), s), 0);
    EXPECT_EQ(drawnOverlaps(drawnPlanetRing(painter, transitRecords, true), s), 0);
  }
}

}  // namespace
