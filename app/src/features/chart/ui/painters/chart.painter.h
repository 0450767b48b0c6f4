// The chart wheel, drawn from a loaded chart's draw records alone: the same painter serves the chart view,
// images and the PDF report. It keeps nothing between paints.
#pragma once

#include <QList>
#include <QSizeF>
#include <optional>

#include "astro/chart/render_data.h"

class QPainter;

class TChartPainter {
 public:
  TChartPainter(QList<TAspectRenderData> aspects, QList<TAxisRenderData> axes, QList<THouseRenderData> houses,
                QList<TPlanetRenderData> natalPlanets, std::optional<QList<TPlanetRenderData>> transitPlanets,
                double scale, double devicePixelRatio, QList<TSignRenderData> signs,
                TChartViewOptionsRenderData viewOptions);
  // The painter of a chart's render data.
  static TChartPainter fromRenderData(const TRenderData& data, double scale, double devicePixelRatio);

  // Draws the wheel into the canvas's logical area of that size; nothing when the width is 20 or less or
  // the height 10 or less. `scale` (the host's zoom) and the pixel ratio only choose symbol pictures.
  void paint(QPainter& canvas, const QSizeF& size) const;

 private:
  QList<TAspectRenderData> m_aspects;
  QList<TAxisRenderData> m_axes;
  QList<THouseRenderData> m_houses;
  QList<TPlanetRenderData> m_natalPlanets;
  std::optional<QList<TPlanetRenderData>> m_transitPlanets;
  double m_scale;
  double m_devicePixelRatio;
  QList<TSignRenderData> m_signs;
  TChartViewOptionsRenderData m_viewOptions;
};
