// A pie chart of weight shares: a ring of sections around a small hole, each sized in proportion to its
// value, with a short title in its middle. Draws from its inputs only, like the wheel painters.
#pragma once

#include <QColor>
#include <QList>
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

class TWeightPiePainter {
 public:
  // Angles are degrees clockwise from three o'clock; `sectionsSpace` is the gap between neighbours.
  TWeightPiePainter(QList<TPieSection> sections, double centerSpaceRadius, double sectionsSpace = 1,
                    double startDegreeOffset = 0, QColor emptyColor = QColor(128, 128, 128, 60));

  // Centred in the area; every value 0 (or negative) draws one plain ring in the empty colour, untitled.
  void paint(QPainter& canvas, const QSizeF& size) const;

  // Start and sweep of each section, in the order given; all zero when the values sum to 0.
  QList<std::pair<double, double>> sectionAngles() const;
  // The section's filled shape around that centre, with half the gap cut off on either side.
  QPainterPath sectionPath(int index, const QPointF& center) const;
  // Where the section's title is centred: halfway through the ring at the middle of its sweep.
  QPointF titleCenter(int index, const QPointF& center) const;
  double total() const;

 private:
  QList<TPieSection> m_sections;
  double m_centerSpaceRadius;
  double m_sectionsSpace;
  double m_startDegreeOffset;
  QColor m_emptyColor;
};
