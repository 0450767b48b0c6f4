/*
 * Draws the chart wheel and turns drags, wheel turns and pinches into a zoom and pan. Each input
 * computes a new transform and passes it to setTransform(), which clamps it, renews the painter if
 * the zoom changed and asks for a repaint. The chart notifier renews the painter too but leaves
 * the transform alone. Painting reads just the stored painter and transform.
 */
#include "features/chart/ui/chart_viewer.widget.h"

#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

#include "core/errors/general_error.strings.h"
#include "features/chart/domain/bloc/chart.notifier.h"
#include "uikit/design/design_context.h"
#include "uikit/widgets/provided.h"
#include "uikit/widgets/draggable_scroll.h"

// Example for a view of 800 x 600 with side 600: marginX is 100 and marginY is 0. At zoom 1 the x
// translation may run from -100 to 100 and y stays 0; at zoom 2 x runs from -1000 to 200 and y
// from -600 to 0.
TViewerTransform clampViewerTransform(TViewerTransform transform, const QSizeF& view, double side) {
  transform.scale = std::clamp(transform.scale, TViewerTransform::kMinScale, TViewerTransform::kMaxScale);
  const double s = transform.scale;
  // The boundary in content coordinates; the view [0, w] must stay inside its image s x boundary + t.
  const double marginX = std::max(0.0, (view.width() - side) / 2);
  const double marginY = std::max(0.0, (view.height() - side) / 2);
  const double maxX = s * marginX;
  const double minX = view.width() - s * (view.width() + marginX);
  const double maxY = s * marginY;
  const double minY = view.height() - s * (view.height() + marginY);
  // std::clamp needs its lower bound not to exceed the upper one. At zoom 1 without a margin both
  // are equal, and the inner min keeps rounding from swapping them.
  transform.translation.setX(std::clamp(transform.translation.x(), std::min(minX, maxX), maxX));
  transform.translation.setY(std::clamp(transform.translation.y(), std::min(minY, maxY), maxY));
  return transform;
}

TViewerTransform zoomViewerTransform(const TViewerTransform& transform, double factor, const QPointF& focus,
                                     const QSizeF& view, double side) {
  TViewerTransform next = transform;
  // The zoom is limited before the translation is worked out. At zoom 4 a further zoom in
  // therefore leaves the picture still instead of shifting it.
  next.scale = std::clamp(transform.scale * factor, TViewerTransform::kMinScale, TViewerTransform::kMaxScale);
  // The content point under the focus stays under it.
  const QPointF content = (focus - transform.translation) / transform.scale;
  // Doubling from zoom 1 with no translation about (200, 100) gives (200, 100) - 2 x (200, 100) =
  // (-200, -100). The clamp that follows may still move the focus near the edges.
  next.translation = focus - content * next.scale;
  return clampViewerTransform(next, view, side);
}

TChartViewer::TChartViewer(ChartNotifier* chart, QWidget* parent)
    : QWidget(parent), m_chart(&providedOr(chart, chartProvider)) {
  setAttribute(Qt::WA_AcceptTouchEvents);
  // Move events then arrive only while a mouse button is held.
  setMouseTracking(false);
  // A drag pans the chart.
  TDraggableScrollBehavior::keepDrags(this);
  connect(m_chart, &TNotifierBase::changed, this, [this] {
    rebuildPainter();
    update();
  });
  rebuildPainter();
}

double TChartViewer::side() const { return std::min(width(), height()); }

QRectF TChartViewer::squareRect() const {
  const double a = side();
  return {(width() - a) / 2, (height() - a) / 2, a, a};
}

// Compares after clamping, so dragging on against an edge causes no repaint.
void TChartViewer::setTransform(const TViewerTransform& transform) {
  const TViewerTransform next = clampViewerTransform(transform, size(), side());
  if (next == m_transform) return;
  const bool zoomChanged = next.scale != m_transform.scale;
  m_transform = next;
  if (zoomChanged) rebuildPainter();  // the painter picks sharper symbol pictures by the zoom
  update();
}

// Without a loaded chart the painter is cleared, which makes hasChart() false and lets paintEvent
// show the error text.
void TChartViewer::rebuildPainter() {
  const TChartLoadedState* chart = m_chart ? loadedChart(m_chart->state()) : nullptr;
  if (!chart) {
    m_painter.reset();
    return;
  }
  m_painter.emplace(chart->aspects, chart->axes, chart->houses, chart->natalPlanets, chart->transitPlanets,
                    m_transform.scale, devicePixelRatioF(), chart->signs, chart->viewOptions);
}

void TChartViewer::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  if (!m_painter) {
    painter.setPen(TDesignContext::theme(this).colorScheme.onSurface);
    painter.drawText(rect(), Qt::AlignCenter, TTranslatable(TGeneralErrorStrings::internal).tr());
    return;
  }
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF square = squareRect();
  // The order matches TViewerTransform::map(): the point is scaled first and then moved. The
  // square's corner is applied inside the zoom because it belongs to the content.
  painter.translate(m_transform.translation);
  painter.scale(m_transform.scale, m_transform.scale);
  painter.translate(square.topLeft());
  m_painter->paint(painter, square.size());
}

void TChartViewer::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // A new size changes the pan limits. The zoom is already within its range and stays the same, so
  // the painter is not rebuilt here.
  m_transform = clampViewerTransform(m_transform, size(), side());
}

void TChartViewer::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    m_dragFrom = event->position();
    setCursor(Qt::ClosedHandCursor);
  }
}

void TChartViewer::mouseMoveEvent(QMouseEvent* event) {
  if (!m_dragFrom) return;
  TViewerTransform next = m_transform;
  next.translation += event->position() - *m_dragFrom;
  // Moves on even when the pan was clamped, so the chart follows at once when the drag turns back
  // from an edge.
  m_dragFrom = event->position();
  setTransform(next);
}

void TChartViewer::mouseReleaseEvent(QMouseEvent*) {
  m_dragFrom.reset();
  unsetCursor();
}

void TChartViewer::wheelEvent(QWheelEvent* event) {
  // Wheels and trackpad scrolling both zoom; a notch of 120 is about 10 %.
  QPoint delta = event->pixelDelta();
  // Pixel deltas are preferred, with 50 pixels as one step. Two notches of 120 give 2 steps and a
  // factor of 1.1 x 1.1 = 1.21. The horizontal delta counts only if the vertical one is 0.
  double steps = delta.isNull() ? event->angleDelta().y() / 120.0 : delta.y() / 50.0;
  if (steps == 0) steps = (delta.isNull() ? event->angleDelta().x() / 120.0 : delta.x() / 50.0);
  if (steps == 0) return;
  setTransform(zoomViewerTransform(m_transform, std::pow(1.1, steps), event->position(), size(), side()));
  event->accept();
}

bool TChartViewer::event(QEvent* event) {
  if (event->type() == QEvent::NativeGesture) {
    auto* gesture = static_cast<QNativeGestureEvent*>(event);
    if (gesture->gestureType() == Qt::ZoomNativeGesture) {
      // The gesture's value is the change in scale, so 0.05 zooms by a factor of 1.05 and a
      // negative value zooms out.
      setTransform(zoomViewerTransform(m_transform, 1 + gesture->value(), gesture->position(), size(), side()));
      return true;
    }
  }
  return QWidget::event(event);
}
