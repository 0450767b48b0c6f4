// A pie chart of weight shares: a ring of sections around a small hole, each sized in proportion to its
// value, with a short title in its middle. Draws from its inputs only, like the wheel painters.
#pragma once

#include <QColor>
#include <QLineF>
#include <QList>
#include <QRectF>
#include <functional>
#include <QPainterPath>
#include <QPointF>
#include <QSizeF>
#include <QString>

class QPainter;

struct TPieSection {
  double value = 0;
  QColor color;
  QString title;
  double radius = 40;  // thickness of the ring from the hole outwards

  bool operator==(const TPieSection&) const = default;
};

// Where a section's title goes: inside its slice when it fits there, else beside the ring with a leader
// line to the slice, else nowhere (no room in the area, or it would overlap another title).
struct TPieLabel {
  enum class Placement { none, inside, outside };
  Placement placement = Placement::none;
  QRectF box;
  QLineF leader;

  bool operator==(const TPieLabel&) const = default;
};

class TWeightPiePainter {
 public:
  // Angles are degrees clockwise from three o'clock; `sectionsSpace` is the gap between neighbours.
  // Titles beside the ring stand on the surface around the pie and take `outsideColor`.
  TWeightPiePainter(QList<TPieSection> sections, double centerSpaceRadius, double sectionsSpace = 1,
                    double startDegreeOffset = 0, QColor emptyColor = QColor(128, 128, 128, 60),
                    QColor outsideColor = Qt::black);

  // Centred in the area; every value 0 (or negative) draws one plain ring in the empty colour, untitled.
  void paint(QPainter& canvas, const QSizeF& size) const;

  // Start and sweep of each section, in the order given; all zero when the values sum to 0.
  QList<std::pair<double, double>> sectionAngles() const;
  // The section's filled shape around that centre, with half the gap cut off on either side.
  QPainterPath sectionPath(int index, const QPointF& center) const;
  // Where the section's title is centred: halfway through the ring at the middle of its sweep.
  QPointF titleCenter(int index, const QPointF& center) const;
  double total() const;
  // Every section's title place, for a pie centred in `area`; `textSize` measures a title.
  QList<TPieLabel> labelPlacements(const QSizeF& area, const std::function<QSizeF(const QString&)>& textSize) const;

 private:
  QList<TPieSection> m_sections;
  double m_centerSpaceRadius;
  double m_sectionsSpace;
  double m_startDegreeOffset;
  QColor m_emptyColor;
  QColor m_outsideColor;
};
