#include "features/chart/ui/painters/planet.painter.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>
#include <tuple>

namespace {

constexpr double kPlanetGroupThreshold = 8;  // degrees

// The signed difference to - from, in (-180, 180].
double planetSignedDelta(double from, double to) {
  double d = std::fmod(to - from, 360.0);
  if (d > 180) d -= 360;
  if (d <= -180) d += 360;
  return d;
}

// std::hypot is careful about overflow and slow; these lengths are a few thousand pixels at most.
double planetVectorLength(const QPointF& d) { return std::sqrt(d.x() * d.x() + d.y() * d.y()); }

double planetDistanceToSegment(const QPointF& p, const QLineF& line) {
  const QPointF d = line.p2() - line.p1();
  const double lengthSquared = d.x() * d.x() + d.y() * d.y();
  double t = lengthSquared == 0 ? 0 : QPointF::dotProduct(p - line.p1(), d) / lengthSquared;
  t = std::clamp(t, 0.0, 1.0);
  const QPointF q = line.p1() + t * d;
  return planetVectorLength(p - q);
}

bool planetSegmentMeetsRect(const QLineF& line, const QRectF& rect) {
  if (rect.contains(line.p1()) || rect.contains(line.p2())) return true;
  const QLineF edges[] = {{rect.topLeft(), rect.topRight()},
                          {rect.topRight(), rect.bottomRight()},
                          {rect.bottomRight(), rect.bottomLeft()},
                          {rect.bottomLeft(), rect.topLeft()}};
  for (const QLineF& edge : edges)
    if (line.intersects(edge, nullptr) == QLineF::BoundedIntersection) return true;
  return false;
}

double planetDistanceToRect(const QPointF& p, const QRectF& r) {
  const double dx = std::max({r.left() - p.x(), 0.0, p.x() - r.right()});
  const double dy = std::max({r.top() - p.y(), 0.0, p.y() - r.bottom()});
  return std::sqrt(dx * dx + dy * dy);
}

}  // namespace

TPlanetPainter::Ring TPlanetPainter::ring(bool isTransit) const {
  const TCanvasContext& c = canvasContext;
  const double s = c.symbolSize();
  Ring ring;
  if (isTransit) {
    ring.innerEdge = c.outerRadius;
    ring.outerEdge = c.outerRadius + c.tickLength;
    ring.firstRow = ring.outerEdge + 0.75 * s;
    ring.secondRow = ring.firstRow + 1.3 * s;
    ring.fanStep = 6;
    ring.minReach = ring.outerEdge + 0.1 * s;
    ring.maxReach = c.size / 2 - 1;
  } else {
    ring.innerEdge = c.zodiacInnerRadius - c.tickLength;
    ring.outerEdge = c.zodiacInnerRadius;
    ring.firstRow = ring.innerEdge - 0.75 * s;
    ring.secondRow = ring.firstRow - 1.3 * s;
    ring.fanStep = 8;
    const double houseNumbers = viewOptions.houseNumbersVisible ? c.aspectRadius * 1.07 + c.houseNumberSize / 2
                                                                : c.aspectRadius;
    ring.minReach = houseNumbers + 0.1 * s;
    ring.maxReach = ring.innerEdge - 0.1 * s;
  }
  return ring;
}

QList<QList<TFactorRef>> TPlanetPainter::getConjunctionGroups(const QList<TFactorRef>& sorted) {
  QList<QList<TFactorRef>> groups;
  for (const TFactorRef& record : sorted) {
    if (!groups.isEmpty() && getDistance(groups.last().last().position(), record.position()) <= kPlanetGroupThreshold)
      groups.last().append(record);
    else
      groups.append({record});
  }
  if (groups.size() >= 2 &&
      getDistance(groups.first().first().position(), groups.last().last().position()) <= kPlanetGroupThreshold) {
    QList<TFactorRef> merged = groups.takeLast();
    merged.append(groups.first());
    groups.first() = merged;
  }
  return groups;
}

void TPlanetPainter::paintPlanets(const QList<TAxisRenderData>& axes, const QList<TPlanetRenderData>& planets,
                                  bool isTransit, const QList<double>& houseCusps) const {
  TChartPaint& p = paint();
  p.strokeWidth = getStrokeWidth(1.5);  // in force for every tick, and after the ring for the aspect end ticks
  p.style = TChartPaint::Style::stroke;

  QList<TFactorRef> records;
  if (isTransit)
    for (const TAxisRenderData& axis : axes) records.append(axis);
  for (const TPlanetRenderData& planet : planets) records.append(planet);
  if (records.isEmpty()) return;

  const Ring edges = ring(isTransit);
  // The axis lines cross the natal ring; the transit ring holds the axes' own symbols.
  QList<double> barriers;
  if (!isTransit && viewOptions.axesVisible)
    for (const TAxisRenderData& axis : axes) barriers.append(axis.position);
  const QList<TPlanetPlacement> placements =
      spreadPlacements(placePlanets(records, isTransit), isTransit, barriers, isTransit ? QList<double>() : houseCusps);
  for (const TPlanetPlacement& placement : placements) {
    const double l = placement.record.position();
    p.color = placement.record.data->color;
    strokeLine(point(l, edges.outerEdge), point(l, edges.innerEdge));
  }
  const double s = canvasContext.symbolSize();
  for (const TPlanetPlacement& placement : placements)
    paintPlanetSymbol(placement.record, symbolCenter(placement, isTransit), s, s);
}

QList<TPlanetPlacement> TPlanetPainter::placePlanets(const QList<TFactorRef>& records, bool isTransit) const {
  QList<TFactorRef> sorted = records;
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const TFactorRef& a, const TFactorRef& b) { return a.position() < b.position(); });
  QList<TPlanetPlacement> out;
  const Ring edges = ring(isTransit);
  for (const QList<TFactorRef>& group : getConjunctionGroups(sorted)) {
    if (group.size() == 1)
      _placeSinglePlanet(out, group.first(), edges.firstRow);
    else
      _placePlanetConjunction(out, isTransit, group);
  }
  return out;
}

void TPlanetPainter::_placeSinglePlanet(QList<TPlanetPlacement>& out, const TFactorRef& record,
                                        double radius) const {
  out.append({record, record.position(), radius});
}

void TPlanetPainter::_placePlanetConjunction(QList<TPlanetPlacement>& out, bool isTransit,
                                             const QList<TFactorRef>& group) const {
  QList<TFactorRef> even;
  QList<TFactorRef> odd;
  for (qsizetype i = 0; i < group.size(); ++i) (i % 2 == 0 ? even : odd).append(group[i]);
  // An axis among the odd places takes the first row, so that it stays close to the rim.
  const bool axisInOdd = std::any_of(odd.begin(), odd.end(), [](const TFactorRef& r) { return r.axis != nullptr; });
  const Ring edges = ring(isTransit);
  const std::pair<const QList<TFactorRef>*, double> rows[] = {
      {axisInOdd ? &odd : &even, edges.firstRow},
      {axisInOdd ? &even : &odd, edges.secondRow},
  };
  for (const auto& [list, radius] : rows) {
    for (const QList<TFactorRef>& part : getConjunctionGroups(*list)) {
      if (part.size() == 1)
        _placeSinglePlanet(out, part.first(), radius);
      else
        _placePlanetConjunctionPart(out, isTransit, part, radius);
    }
  }
}

void TPlanetPainter::_placePlanetConjunctionPart(QList<TPlanetPlacement>& out, bool isTransit,
                                                 const QList<TFactorRef>& part, double rowRadius) const {
  if (part.isEmpty()) return;
  const double n = double(part.size());
  const double start = part.first().position();
  const double span = getDistance(part.last().position(), start);
  const double step = ring(isTransit).fanStep;
  // Symbols `step` apart, the run centred on the middle of the part's own span.
  for (qsizetype i = 0; i < part.size(); ++i)
    out.append({part[i], start - ((n - 1) * step - span) / 2 + double(i) * step, rowRadius});
}

TPlanetPainter::Footprint TPlanetPainter::footprint(const TFactorRef& record, bool isTransit) const {
  Footprint f;
  f.radiusFactor = record.axis ? 1.02 : 1;
  const QPointF origin = canvasContext.center;
  f.shift = adjustSymbolCenterForText(origin, record) - origin;
  f.nudge = record.axis ? 8 : isTransit ? 4 : -4;
  const QRectF label = labelBox(origin, record);
  const double s = canvasContext.symbolSize();
  f.extent = 0.5 * s;
  if (!label.isNull()) {
    f.labelOffset = label.topLeft() - origin;
    f.labelSize = label.size();
    const QRectF relative(f.labelOffset, f.labelSize);
    for (const QPointF& corner : {relative.topLeft(), relative.topRight(), relative.bottomLeft(), relative.bottomRight()})
      f.extent = std::max(f.extent, planetVectorLength(corner));
  }
  f.extent += 0.3 * s;
  return f;
}

QPointF TPlanetPainter::centerOf(const Footprint& f, double longitude, double radius, const Ring& ring) const {
  const QPointF origin = canvasContext.center;
  const auto outward = [&origin](const QPointF& p, double distance) {
    const QPointF d = p - origin;
    const double l = planetVectorLength(d);
    return l == 0 ? p : p + d * (distance / l);
  };
  QPointF center = outward(point(longitude, radius * f.radiusFactor) + f.shift, f.nudge);
  // Kept inside the ring's room: pulled in from its outer limit, then pushed out from its inner one (the
  // house numbers and the ticks matter more than the ticks of the sign ring). A move along the ray changes
  // the reach by about as much; a second step mends the rest.
  auto [nearest, farthest] = reach(f, center);
  for (int pass = 0; pass < 2 && farthest > ring.maxReach; ++pass) {
    center = outward(center, ring.maxReach - farthest);
    std::tie(nearest, farthest) = reach(f, center);
  }
  for (int pass = 0; pass < 2 && nearest < ring.minReach; ++pass) {
    center = outward(center, ring.minReach - nearest);
    std::tie(nearest, farthest) = reach(f, center);
  }
  return center;
}

std::pair<double, double> TPlanetPainter::reach(const Footprint& f, const QPointF& center) const {
  const QPointF origin = canvasContext.center;
  const double disc = 0.45 * canvasContext.symbolSize();
  const double distance = planetVectorLength(center - origin);
  double nearest = distance - disc;
  double farthest = distance + disc;
  if (!f.labelSize.isEmpty()) {
    const QRectF label(center + f.labelOffset, f.labelSize);
    nearest = std::min(nearest, label.contains(origin) ? 0.0 : planetDistanceToRect(origin, label));
    for (const QPointF& corner : {label.topLeft(), label.topRight(), label.bottomLeft(), label.bottomRight()})
      farthest = std::max(farthest, planetVectorLength(corner - origin));
  }
  return {nearest, farthest};
}

QPointF TPlanetPainter::symbolCenter(const TPlanetPlacement& placement, bool isTransit) const {
  return centerOf(footprint(placement.record, isTransit), placement.symbolLongitude, placement.radius,
                  ring(isTransit));
}

bool TPlanetPainter::collide(const Footprint& a, const QPointF& centerA, const Footprint& b,
                             const QPointF& centerB) const {
  const double s = canvasContext.symbolSize();
  // Glyphs are round-ish and leave a margin in their square: a disc of 0.9 s stands for the ink.
  const double disc = 0.45 * s;
  const double gap = 0.08 * s;
  // Labels side by side would read as one text: they keep a wider gap.
  const double labelGap = 0.3 * s;
  const QRectF labelA = a.labelSize.isEmpty() ? QRectF() : QRectF(centerA + a.labelOffset, a.labelSize);
  const QRectF labelB = b.labelSize.isEmpty() ? QRectF() : QRectF(centerB + b.labelOffset, b.labelSize);
  const double apart = planetVectorLength(centerA - centerB);
  if (apart > a.extent + b.extent) return false;  // too far apart for any part to meet
  if (apart < 2 * disc + gap) return true;
  if (!labelB.isNull() && planetDistanceToRect(centerA, labelB) < disc + 1.5 * gap) return true;
  if (!labelA.isNull() && planetDistanceToRect(centerB, labelA) < disc + 1.5 * gap) return true;
  if (!labelA.isNull() && !labelB.isNull()) {
    const double h = labelGap / 2;
    return labelA.adjusted(-h, -h, h, h).intersects(labelB.adjusted(-h, -h, h, h));
  }
  return false;
}

bool TPlanetPainter::crosses(const Footprint& f, const QPointF& center, const QLineF& line) const {
  const double s = canvasContext.symbolSize();
  const double gap = 0.08 * s + getStrokeWidth(1.5);
  if (planetDistanceToSegment(center, line) < 0.45 * s + gap) return true;
  if (f.labelSize.isEmpty()) return false;
  return planetSegmentMeetsRect(line, QRectF(center + f.labelOffset, f.labelSize).adjusted(-gap, -gap, gap, gap));
}

QList<TPlanetPlacement> TPlanetPainter::spreadPlacements(QList<TPlanetPlacement> placements, bool isTransit,
                                                         const QList<double>& barriers,
                                                         const QList<double>& softLines) const {
  const qsizetype n = placements.size();
  if (n == 0) return placements;
  QList<Footprint> footprints;
  footprints.reserve(n);
  for (const TPlanetPlacement& placement : placements) footprints.append(footprint(placement.record, isTransit));
  const Ring edges = ring(isTransit);
  const double s = canvasContext.symbolSize();
  constexpr int maxRounds = 200;
  constexpr double maxSeparation = 90;

  const auto collideAt = [&](const QList<TPlanetPlacement>& p, qsizetype i, double li, qsizetype j, double lj) {
    return collide(footprints[i], centerOf(footprints[i], li, p[i].radius, edges), footprints[j],
                   centerOf(footprints[j], lj, p[j].radius, edges));
  };
  const auto anyCollision = [&](const QList<TPlanetPlacement>& p) {
    for (qsizetype i = 0; i < n; ++i)
      for (qsizetype j = i + 1; j < n; ++j)
        if (collideAt(p, i, p[i].symbolLongitude, j, p[j].symbolLongitude)) return true;
    return false;
  };
  // A symbol stays on its record's side of every axis line, its ink clear of the line, and where there is
  // room its label too: the least angle from each line that clears it, found once per record and line.
  const auto inkMargin = [&](qsizetype i) {
    return std::asin(std::min(1.0, (0.5 * s + getStrokeWidth(1.5)) / placements[i].radius)) * 180 / std::numbers::pi;
  };
  QList<double> labelMargins(n * barriers.size());
  for (qsizetype i = 0; i < n; ++i) {
    for (qsizetype b = 0; b < barriers.size(); ++b) {
      const double barrier = barriers[b];
      const double side = planetSignedDelta(barrier, placements[i].record.position()) >= 0 ? 1 : -1;
      const QLineF line(point(barrier, canvasContext.aspectRadius), point(barrier, canvasContext.zodiacInnerRadius));
      const auto crossesAt = [&](double d) {
        return crosses(footprints[i], centerOf(footprints[i], barrier + side * d, placements[i].radius, edges), line);
      };
      double low = inkMargin(i);
      double high = low;
      if (crossesAt(low)) {
        while (crossesAt(high) && high < 45) high *= 1.5;
        for (int step = 0; step < 8; ++step) {
          const double middle = (low + high) / 2;
          (crossesAt(middle) ? low : high) = middle;
        }
      }
      labelMargins[i * barriers.size() + b] = high;
    }
  }
  bool clearLabels = true;
  const auto keepSide = [&](TPlanetPlacement& placement, qsizetype i) {
    const double ink = inkMargin(i);
    for (qsizetype b = 0; b < barriers.size(); ++b) {
      const double barrier = barriers[b];
      const double margin = clearLabels ? labelMargins[i * barriers.size() + b] : ink;
      const double d = planetSignedDelta(barrier, placement.symbolLongitude);
      if (std::abs(d) > maxSeparation) continue;
      const bool after = planetSignedDelta(barrier, placement.record.position()) >= 0;
      if (after && d < margin) placement.symbolLongitude = barrier + margin;
      if (!after && d > -margin) placement.symbolLongitude = barrier - margin;
    }
  };
  // Pairwise, round after round: a pair that collides moves apart symmetrically by the least angle that
  // separates it; moving one pair may make the next collide, so the rounds go on until none does.
  const auto separate = [&](QList<TPlanetPlacement>& p, bool keepSides) {
    if (keepSides)
      for (qsizetype i = 0; i < n; ++i) keepSide(p[i], i);
    // Centres only change when their placement moves.
    QList<QPointF> centers;
    centers.reserve(n);
    for (qsizetype i = 0; i < n; ++i) centers.append(centerOf(footprints[i], p[i].symbolLongitude, p[i].radius, edges));
    const auto update = [&](qsizetype i) {
      centers[i] = centerOf(footprints[i], p[i].symbolLongitude, p[i].radius, edges);
    };
    // The least extra angle after which the pair, moved as collidesAfter tries it, no longer collides.
    // A little more than that, so that the pair does not touch again at once (fewer rounds).
    const auto leastSeparating = [&](const std::function<bool(double)>& collidesAfter) {
      double low = 0;
      double high = 0.5;
      while (collidesAfter(high) && high < maxSeparation) high *= 2;
      for (int step = 0; step < 10; ++step) {
        const double middle = (low + high) / 2;
        (collidesAfter(middle) ? low : high) = middle;
      }
      return high * 1.05 + 0.05;
    };
    // Held by the lines, a section that is too full never settles: give up on it early.
    const int rounds = keepSides ? maxRounds / 5 : maxRounds;
    for (int round = 0; round < rounds; ++round) {
      bool moved = false;
      for (qsizetype i = 0; i < n; ++i) {
        for (qsizetype j = i + 1; j < n; ++j) {
          double& li = p[i].symbolLongitude;
          double& lj = p[j].symbolLongitude;
          const double d = planetSignedDelta(li, lj);
          if (std::abs(d) > maxSeparation || !collide(footprints[i], centers[i], footprints[j], centers[j])) continue;
          // Keep the order of the true longitudes when the symbols coincide.
          double direction = d > 0 ? 1 : d < 0 ? -1 : 0;
          if (direction == 0)
            direction = planetSignedDelta(p[i].record.position(), p[j].record.position()) < 0 ? -1 : 1;
          const double both = leastSeparating(
              [&](double extra) { return collideAt(p, i, li - direction * extra / 2, j, lj + direction * extra / 2); });
          li -= direction * both / 2;
          lj += direction * both / 2;
          if (keepSides) {
            keepSide(p[i], i);
            keepSide(p[j], j);
            // One of them held by a line: the other one takes the rest of the way.
            if (collideAt(p, i, li, j, lj)) {
              lj += direction * leastSeparating([&](double extra) {
                return collideAt(p, i, li, j, lj + direction * extra);
              });
              keepSide(p[j], j);
            }
            if (collideAt(p, i, li, j, lj)) {
              li -= direction * leastSeparating([&](double extra) {
                return collideAt(p, i, li - direction * extra, j, lj);
              });
              keepSide(p[i], i);
            }
          }
          update(i);
          update(j);
          moved = true;
        }
      }
      if (!moved) return true;
    }
    return !anyCollision(p);
  };

  // Where the axis lines leave too little room between them, symbols may cross them: no symbol on another.
  // Labels clear of the lines first; where that leaves too little room, only the symbols.
  bool settled = false;
  for (const bool labels : {true, false}) {
    if (barriers.isEmpty()) break;
    clearLabels = labels;
    QList<TPlanetPlacement> sided = placements;
    if (separate(sided, true)) {
      placements = sided;
      settled = true;
      break;
    }
  }
  if (!settled) separate(placements, false);

  // Labels off the lines, towards the side of the record's own longitude, where that makes no new
  // collision.
  QList<QLineF> lines;
  for (const QList<double>* list : {&barriers, &softLines})
    for (const double longitude : *list)
      lines.append(QLineF(point(longitude, canvasContext.aspectRadius), point(longitude, canvasContext.zodiacInnerRadius)));
  const auto crossesAny = [&](qsizetype i, double li) {
    const QPointF center = centerOf(footprints[i], li, placements[i].radius, edges);
    return std::any_of(lines.begin(), lines.end(), [&](const QLineF& line) { return crosses(footprints[i], center, line); });
  };
  for (qsizetype i = 0; i < n; ++i) {
    double& li = placements[i].symbolLongitude;
    if (!crossesAny(i, li)) continue;
    for (const double step : {0.25, 0.5, 1.0, 1.5, 2.0, 3.0, 4.0, 6.0}) {
      // Towards the record's own longitude first, then away from it.
      const double towards = planetSignedDelta(li, placements[i].record.position()) < 0 ? -1 : 1;
      bool done = false;
      for (const double direction : {towards, -towards}) {
        const double candidate = li + direction * step;
        // Never over a line: a symbol stays on the side it is on.
        bool free = !crossesAny(i, candidate) &&
                    std::all_of(barriers.begin(), barriers.end(), [&](double barrier) {
                      return (planetSignedDelta(barrier, candidate) >= 0) == (planetSignedDelta(barrier, li) >= 0);
                    });
        for (qsizetype j = 0; free && j < n; ++j)
          free = j == i || !collideAt(placements, i, candidate, j, placements[j].symbolLongitude);
        if (free) {
          li = candidate;
          done = true;
          break;
        }
      }
      if (done) break;
    }
  }
  return placements;
}
