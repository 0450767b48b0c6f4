// The zoomable chart wheel: the largest square that fits, painted from the chart state's draw records, with
// zoom from 1 to 4 (wheel, trackpad, pinch) and panning by dragging. The zoom and pan stay while the chart
// changes (a time step keeps them) and go with the widget.
#pragma once

#include <QPointF>
#include <QPointer>
#include <QSizeF>
#include <QWidget>
#include <optional>

#include "features/chart/ui/painters/chart.painter.h"

class ChartNotifier;

// The zoom and pan of a view: a content point p shows at translation + scale x p.
struct TViewerTransform {
  static constexpr double kMinScale = 1.0;
  static constexpr double kMaxScale = 4.0;

  double scale = 1;
  QPointF translation;

  QPointF map(const QPointF& content) const { return translation + content * scale; }
  bool operator==(const TViewerTransform&) const = default;
};

// The content is the whole view with the square of side `side` in its centre; the view may travel over that
// content enlarged by (w - side) / 2 at the left and right and (h - side) / 2 at the top and bottom, so at
// zoom 1 the square can be dragged until its edge meets the view's edge. Clamps the zoom to 1..4 too.
TViewerTransform clampViewerTransform(TViewerTransform transform, const QSizeF& view, double side);
// Zooms by `factor` about the view point `focus` (which stays where it is), then clamps.
TViewerTransform zoomViewerTransform(const TViewerTransform& transform, double factor, const QPointF& focus,
                                     const QSizeF& view, double side);

class TChartViewer : public QWidget {
  Q_OBJECT
 public:
  explicit TChartViewer(ChartNotifier* chart = nullptr, QWidget* parent = nullptr);

  const TViewerTransform& transform() const { return m_transform; }
  void setTransform(const TViewerTransform& transform);
  // The side of the square the wheel is drawn in.
  double side() const;
  // The square in the view's coordinates at zoom 1.
  QRectF squareRect() const;
  // Whether the chart state holds a chart to draw.
  bool hasChart() const { return m_painter.has_value(); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  bool event(QEvent* event) override;

 private:
  // A new painter over the state's records; only a new state or a new zoom factor makes one.
  void rebuildPainter();

  QPointer<ChartNotifier> m_chart;
  std::optional<TChartPainter> m_painter;
  TViewerTransform m_transform;
  std::optional<QPointF> m_dragFrom;
};
