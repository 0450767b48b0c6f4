/*
 * Turns weighted sections into ring slices, finds room for their titles and draws both. The angles
 * from sectionAngles() feed the rest: sectionPath() cuts a slice's shape from them, titleCenter()
 * finds its middle, and labelPlacements() tests titles against those shapes before trying a spot
 * beside the ring. paint() draws the slices first and the titles afterwards, so that no slice
 * covers a title. Nothing is cached: angles and shapes are worked out again from the sections on
 * each call.
 */
#include "features/chart/ui/painters/weight_pie.painter.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QtMath>
#include <algorithm>
#include <cmath>

namespace {

// Screen y grows downwards, so growing angles run clockwise: 0 lies right of the centre, 90
// straight below it.
QPointF weightPiePoint(const QPointF& center, double radius, double degrees) {
  const double radians = qDegreesToRadians(degrees);
  return center + QPointF(radius * std::cos(radians), radius * std::sin(radians));
}

// A band `width` wide along the ray from the centre at that angle (screen coordinates: clockwise).
QPainterPath weightPieRayBand(const QPointF& center, double degrees, double length, double width) {
  const double radians = qDegreesToRadians(degrees);
  const QPointF along(std::cos(radians), std::sin(radians));
  // The ray's direction turned by a quarter and scaled to half the width. At 0 degrees and width 2
  // this is (0, 1), so the band reaches 1 to either side of the ray.
  const QPointF across(-along.y() * width / 2, along.x() * width / 2);
  const QPointF end = center + along * length;
  QPainterPath band;
  band.moveTo(center + across);
  band.lineTo(end + across);
  band.lineTo(end - across);
  band.lineTo(center - across);
  band.closeSubpath();
  return band;
}

}  // namespace

TWeightPiePainter::TWeightPiePainter(QList<TPieSection> sections, double centerSpaceRadius, double sectionsSpace,
                                     double startDegreeOffset, QColor emptyColor, QColor outsideColor)
    : m_sections(std::move(sections)),
      m_centerSpaceRadius(centerSpaceRadius),
      m_sectionsSpace(sectionsSpace),
      m_startDegreeOffset(startDegreeOffset),
      m_emptyColor(emptyColor),
      m_outsideColor(outsideColor) {}

// Negative values count as 0 here and in sectionAngles(); both must treat them alike, or the
// sweeps would not add up to 360.
double TWeightPiePainter::total() const {
  double sum = 0;
  for (const TPieSection& section : m_sections) sum += std::max(0.0, section.value);
  return sum;
}

QList<std::pair<double, double>> TWeightPiePainter::sectionAngles() const {
  QList<std::pair<double, double>> angles;
  const double sum = total();
  double start = m_startDegreeOffset;
  for (const TPieSection& section : m_sections) {
    // Values 1 and 3 give sweeps of 90 and 270. The test of the sum avoids a division by zero, and
    // a section without a share still gets an entry, so indices match m_sections.
    const double sweep = sum > 0 ? 360.0 * std::max(0.0, section.value) / sum : 0;
    angles.append({start, sweep});
    start += sweep;
  }
  return angles;
}

// The index must be valid for m_sections, since at() does not accept one out of range.
QPainterPath TWeightPiePainter::sectionPath(int index, const QPointF& center) const {
  const auto [start, sweep] = sectionAngles().at(index);
  const TPieSection& section = m_sections.at(index);
  const double inner = m_centerSpaceRadius;
  const double outer = inner + section.radius;
  QPainterPath ring;
  // A full circle is built from two ellipses; the arcs below would join the outer and inner edge
  // by a line at the start angle.
  if (sweep >= 360) {
    ring.addEllipse(center, outer, outer);
    QPainterPath hole;
    hole.addEllipse(center, inner, inner);
    return ring.subtracted(hole);
  }
  // QPainterPath counts angles counter-clockwise; the pie runs clockwise on screen.
  const QRectF outerRect(center.x() - outer, center.y() - outer, 2 * outer, 2 * outer);
  const QRectF innerRect(center.x() - inner, center.y() - inner, 2 * inner, 2 * inner);
  // Out along the outer edge, then back along the inner one in the opposite direction; arcTo()
  // adds the straight side between them. Without a hole the slice ends in the centre point
  // instead.
  ring.arcMoveTo(outerRect, -start);
  ring.arcTo(outerRect, -start, -sweep);
  if (inner > 0)
    ring.arcTo(innerRect, -(start + sweep), sweep);
  else
    ring.lineTo(center);
  ring.closeSubpath();
  // Only a pie of several sections has seams to open.
  int visible = 0;
  for (const auto& angle : sectionAngles())
    if (angle.second > 0) ++visible;
  if (m_sectionsSpace > 0 && visible > 1) {
    // Each band is centred on a seam, so both neighbours lose half of it: a gap of 1 takes 0.5
    // from each. The extra 1 in length carries the cut past the curved outer edge.
    ring = ring.subtracted(weightPieRayBand(center, start, outer + 1, m_sectionsSpace));
    ring = ring.subtracted(weightPieRayBand(center, start + sweep, outer + 1, m_sectionsSpace));
  }
  return ring;
}

QPointF TWeightPiePainter::titleCenter(int index, const QPointF& center) const {
  const auto [start, sweep] = sectionAngles().at(index);
  // With a hole of 10 and a ring 40 thick, the title sits 30 from the centre.
  return weightPiePoint(center, m_centerSpaceRadius + m_sections.at(index).radius / 2, start + sweep / 2);
}

// Works in two passes over the sections. Earlier sections have priority in the second one, because
// each box placed there narrows the room for those after it.
QList<TPieLabel> TWeightPiePainter::labelPlacements(const QSizeF& area,
                                                   const std::function<QSizeF(const QString&)>& textSize) const {
  const QPointF center(area.width() / 2, area.height() / 2);
  const QRectF bounds(QPointF(0, 0), area);
  const QList<std::pair<double, double>> angles = sectionAngles();
  // One entry per section, starting as none; a section that is skipped or finds no room just keeps
  // that value.
  QList<TPieLabel> labels(m_sections.size());
  QList<QRectF> taken;
  const auto centred = [](const QPointF& at, const QSizeF& size) {
    return QRectF(at.x() - size.width() / 2, at.y() - size.height() / 2, size.width(), size.height());
  };
  // Inside first, in order; the outside ones then take the room that is left.
  for (int i = 0; i < m_sections.size(); ++i) {
    if (angles[i].second <= 0 || m_sections[i].title.isEmpty()) continue;
    const QRectF box = centred(titleCenter(i, center), textSize(m_sections[i].title));
    // The title needs 1 of air on every side, so the corners of the enlarged box are tested while
    // the plain box is stored.
    const QRectF margin = box.adjusted(-1, -1, 1, 1);
    const QPainterPath slice = sectionPath(i, center);
    if (slice.contains(margin.topLeft()) && slice.contains(margin.topRight()) && slice.contains(margin.bottomLeft()) &&
        slice.contains(margin.bottomRight())) {
      labels[i] = {TPieLabel::Placement::inside, box, {}};
      taken.append(box);
    }
  }
  // The leader starts 3 beyond the ring and is 8 long.
  constexpr double kGap = 3, kLeader = 8;
  for (int i = 0; i < m_sections.size(); ++i) {
    if (angles[i].second <= 0 || m_sections[i].title.isEmpty() || labels[i].placement != TPieLabel::Placement::none)
      continue;
    const QSizeF size = textSize(m_sections[i].title);
    const double middle = angles[i].first + angles[i].second / 2;
    const double outer = m_centerSpaceRadius + m_sections[i].radius;
    const QPointF end = weightPiePoint(center, outer + kGap + kLeader, middle);
    // The box's nearest side touches the leader's end: its centre is half its extent further out along the ray.
    const double radians = qDegreesToRadians(middle);
    // Half the box's extent measured along the ray: a box of 40 by 20 gives 20 at 0 degrees and 10
    // at 90.
    const double reach = std::abs(std::cos(radians)) * size.width() / 2 + std::abs(std::sin(radians)) * size.height() / 2;
    const QRectF box = centred(weightPiePoint(center, outer + kGap + kLeader + reach + 1, middle), size);
    bool free = bounds.contains(box);
    for (const QRectF& other : taken) free = free && !other.adjusted(-1, -1, 1, 1).intersects(box);
    if (!free) continue;
    labels[i] = {TPieLabel::Placement::outside, box, QLineF(weightPiePoint(center, outer + kGap, middle), end)};
    taken.append(box);
  }
  return labels;
}

void TWeightPiePainter::paint(QPainter& canvas, const QSizeF& size) const {
  const QPointF center(size.width() / 2, size.height() / 2);
  canvas.save();
  canvas.setRenderHint(QPainter::Antialiasing);
  canvas.setPen(Qt::NoPen);

  // Without a positive value there are no slices. The plain ring borrows the first section's
  // thickness, or 40 when the list is empty, and this early exit needs its own restore().
  if (total() <= 0) {
    const double outer = m_centerSpaceRadius + (m_sections.isEmpty() ? 40 : m_sections.first().radius);
    QPainterPath ring;
    ring.addEllipse(center, outer, outer);
    QPainterPath hole;
    hole.addEllipse(center, m_centerSpaceRadius, m_centerSpaceRadius);
    canvas.setBrush(m_emptyColor);
    canvas.drawPath(ring.subtracted(hole));
    canvas.restore();
    return;
  }

  const QList<std::pair<double, double>> angles = sectionAngles();
  for (int i = 0; i < m_sections.size(); ++i) {
    if (angles[i].second <= 0) continue;
    canvas.setBrush(m_sections[i].color);
    canvas.drawPath(sectionPath(i, center));
  }

  // The font is set before measuring, so the boxes from labelPlacements() fit the text drawn
  // below.
  QFont font = canvas.font();
  font.setPixelSize(16);
  font.setBold(true);
  canvas.setFont(font);
  const QFontMetricsF metrics(font);
  const QList<TPieLabel> labels = labelPlacements(
      size, [&metrics](const QString& title) { return QSizeF(metrics.horizontalAdvance(title), metrics.height()); });
  for (int i = 0; i < m_sections.size(); ++i) {
    const TPieLabel& label = labels[i];
    if (label.placement == TPieLabel::Placement::outside) {
      // NoPen still applies from the slices, so line and text each need a pen of their own.
      canvas.setPen(QPen(m_sections[i].color, 1.5));
      canvas.drawLine(label.leader);
      canvas.setPen(m_outsideColor);
      canvas.drawText(label.box, Qt::AlignCenter, m_sections[i].title);
      continue;
    }
    if (label.placement != TPieLabel::Placement::inside) continue;
    // A soft black shadow (blur 2, no offset) keeps the white title readable on light sections.
    canvas.setPen(QColor(0, 0, 0, 70));
    // Eight translucent copies, each shifted by 1, add up to a darker rim where they overlap.
    for (const QPointF& offset : {QPointF(-1, 0), QPointF(1, 0), QPointF(0, -1), QPointF(0, 1), QPointF(-1, -1),
                                  QPointF(1, 1), QPointF(-1, 1), QPointF(1, -1)})
      canvas.drawText(label.box.translated(offset), Qt::AlignCenter, m_sections[i].title);
    canvas.setPen(Qt::white);
    canvas.drawText(label.box, Qt::AlignCenter, m_sections[i].title);
  }
  canvas.restore();
}
