/*
 * Paints the whole wheel by running the sub-painters one after another over the same canvas. Each
 * paint computes a fresh geometry and a local TChartPaint, and every sub-painter holds a copy of
 * the context whose pointers lead to that one paint. The call order therefore fixes both what
 * covers what and which settings the next part inherits.
 */
#include "features/chart/ui/painters/chart.painter.h"

#include <QPainter>

#include "features/chart/ui/painters/aspect.painter.h"
#include "features/chart/ui/painters/axis.painter.h"
#include "features/chart/ui/painters/house.painter.h"
#include "features/chart/ui/painters/layout.painter.h"
#include "features/chart/ui/painters/planet.painter.h"
#include "features/chart/ui/painters/sign.painter.h"

TChartPainter::TChartPainter(QList<TAspectRenderData> aspects, QList<TAxisRenderData> axes,
                             QList<THouseRenderData> houses, QList<TPlanetRenderData> natalPlanets,
                             std::optional<QList<TPlanetRenderData>> transitPlanets, double scale,
                             double devicePixelRatio, QList<TSignRenderData> signs,
                             TChartViewOptionsRenderData viewOptions)
    : m_aspects(std::move(aspects)),
      m_axes(std::move(axes)),
      m_houses(std::move(houses)),
      m_natalPlanets(std::move(natalPlanets)),
      m_transitPlanets(std::move(transitPlanets)),
      m_scale(scale),
      m_devicePixelRatio(devicePixelRatio),
      m_signs(std::move(signs)),
      m_viewOptions(std::move(viewOptions)) {}

TChartPainter TChartPainter::fromRenderData(const TRenderData& data, double scale, double devicePixelRatio) {
  return TChartPainter(data.aspects, data.axes, data.houses, data.natalPlanets, data.transitPlanets, scale,
                       devicePixelRatio, data.signs, data.viewOptions);
}

void TChartPainter::paint(QPainter& canvas, const QSizeF& size) const {
  // geometry subtracts these margins, so a smaller canvas would give zero or negative radii.
  if (size.width() <= 20 || size.height() <= 10) return;
  // A present but empty list still counts as a transit ring and shrinks the wheel.
  const bool withTransitRing = m_transitPlanets.has_value();

  TCanvasContext context = TCanvasContext::geometry(size, withTransitRing, m_scale, m_devicePixelRatio);
  TChartPaint paint{m_viewOptions.lineColor, context.strokeUnit()};
  // Must be set before the sub-painters are built: they copy the context, and their constructor
  // reads the canvas's resolution for the label font.
  context.canvas = &canvas;
  context.paint = &paint;

  canvas.save();
  canvas.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
  const TLayoutPainter layout(context, m_viewOptions);
  const THousePainter houses(context, m_viewOptions);
  const TAxisPainter axes(context, m_viewOptions);
  const TSignPainter signs(context, m_viewOptions);
  const TPlanetPainter planets(context, m_viewOptions);
  const TAspectPainter aspects(context, m_viewOptions);

  layout.paintCircles();
  // Without houses the axis lines are left out too, although paintPlanets still receives the axes.
  if (!m_houses.isEmpty()) {
    houses.paintHouses(m_houses);
    axes.paintAxes(m_axes, withTransitRing);
  }
  signs.paintSignBackgrounds(m_signs);
  layout.paintSeparators();
  QList<double> cusps;
  for (const THouseRenderData& house : m_houses) cusps.append(house.cusp);
  planets.paintPlanets(m_axes, m_natalPlanets, false, cusps);
  if (withTransitRing) planets.paintPlanets(m_axes, *m_transitPlanets, true);
  // Has to follow the planets, whose stroke width the aspect end ticks take over.
  aspects.paintAspects(m_aspects);
  signs.paintSignSymbols(m_signs);
  if (m_viewOptions.innerCircleVisible) layout.paintInnerCircle();
  canvas.restore();
}
