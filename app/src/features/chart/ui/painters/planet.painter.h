// One ring of factors: a tick at every factor's true longitude and its symbol with its label. Close factors
// are grouped; a group's symbols alternate between two rows and fan out on each row, and what still collides
// (labels, neighbouring fans) is spread apart along its row.
#pragma once

#include <QList>

#include "features/chart/ui/painters/chart_sub_painter_base.painter.h"

// Where a record's symbol goes: on the circle of `radius` at `symbolLongitude` (its tick stays at the
// record's own longitude).
struct TPlanetPlacement {
  TFactorRef record;
  double symbolLongitude = 0;
  double radius = 0;  // the row's radius; an axis symbol sits on 1.02 x it
};

class TPlanetPainter : public TChartSubPainterBase {
 public:
  using TChartSubPainterBase::TChartSubPainterBase;

  // Edges of a ring's ticks, its two rows and the fan step.
  struct Ring {
    double innerEdge = 0;
    double outerEdge = 0;
    double firstRow = 0;
    double secondRow = 0;
    double fanStep = 0;  // degrees
    // How near to and how far from the wheel's centre a symbol with its label may reach: the natal ring
    // stays between the house numbers and its ticks, the transit ring between its ticks and the canvas's
    // edge.
    double minReach = 0;
    double maxReach = 0;
  };
  Ring ring(bool isTransit) const;

  // The natal ring takes the planets; the transit ring the axes and the planets of the transit chart. Labels
  // are kept off the house cusps where there is room (natal ring).
  void paintPlanets(const QList<TAxisRenderData>& axes, const QList<TPlanetRenderData>& planets, bool isTransit,
                    const QList<double>& houseCusps = {}) const;

  // Runs of records (sorted by longitude) each no more than 8° from the one before; a run that ends within
  // 8° of the first run's start, across 0°, is put in front of the first run.
  static QList<QList<TFactorRef>> getConjunctionGroups(const QList<TFactorRef>& sorted);

  // Rows and fans of the groups, before any spreading.
  QList<TPlanetPlacement> placePlanets(const QList<TFactorRef>& records, bool isTransit) const;
  // The placements moved apart along their rows until no symbol or label overlaps another, each pair only as
  // far as it must; placements that do not collide stay where they are. A symbol keeps to its record's side of
  // the axis lines at `barriers` unless the room between them is too small; last, labels that cross an axis
  // line or one of the lines at `softLines` (cusps) move off it by a few degrees where that makes no collision.
  QList<TPlanetPlacement> spreadPlacements(QList<TPlanetPlacement> placements, bool isTransit,
                                           const QList<double>& barriers = {},
                                           const QList<double>& softLines = {}) const;
  // Where the symbol of a placement is drawn, label corrections included.
  QPointF symbolCenter(const TPlanetPlacement& placement, bool isTransit) const;

 private:
  // What a record's symbol and label cover, relative to where its symbol is asked for.
  struct Footprint {
    double radiusFactor = 1;  // axes sit a little further out
    QPointF shift;            // symbol and label centred together on the asked point
    double nudge = 0;         // then moved this far along the ray from the wheel's centre
    QPointF labelOffset;      // the label's top-left corner from the symbol's centre
    QSizeF labelSize;         // empty without a label
    double extent = 0;        // the farthest any part reaches from the symbol's centre, gaps included
  };
  Footprint footprint(const TFactorRef& record, bool isTransit) const;
  QPointF centerOf(const Footprint& footprint, double longitude, double radius, const Ring& ring) const;
  // Nearest and farthest distance from the wheel's centre of the symbol's ink and its label.
  std::pair<double, double> reach(const Footprint& footprint, const QPointF& center) const;
  // Whether two symbols with their labels come closer than a small gap.
  bool collide(const Footprint& a, const QPointF& centerA, const Footprint& b, const QPointF& centerB) const;
  bool crosses(const Footprint& f, const QPointF& center, const QLineF& line) const;

  void _placeSinglePlanet(QList<TPlanetPlacement>& out, const TFactorRef& record, double radius) const;
  void _placePlanetConjunction(QList<TPlanetPlacement>& out, bool isTransit, const QList<TFactorRef>& group) const;
  void _placePlanetConjunctionPart(QList<TPlanetPlacement>& out, bool isTransit, const QList<TFactorRef>& part,
                                   double rowRadius) const;
};
