#include <gtest/gtest.h>

#include <QPainter>

#include "chart_view_support.h"
#include "features/chart/ui/painters/chart.painter.h"
#include "features/chart/ui/painters/chart_sub_painter_base.painter.h"

namespace {

const QColor kChartTestAxisColor(0xFF0000FF);
const QColor kChartTestSurface(0xFFFFFFFF);

// Twelve signs on an opaque surface without backgrounds, twelve 30° houses and one axis at 15°.
struct Wheel {
  QList<TSignRenderData> signs;
  QList<THouseRenderData> houses;
  QList<TAxisRenderData> axes;
  TChartViewOptionsRenderData options = blankViewOptions();

  Wheel() {
    for (int n = 0; n < 12; ++n) {
      signs.append({{30.0 * n, 30.0 * (n + 1)}, Qt::black, Qt::transparent, {}});
      houses.append({30.0 * n, 30.0 * (n + 1), 30, Qt::black, Qt::transparent, {}});
    }
    TAxisRenderData axis = axisAt(15);
    axis.color = kChartTestAxisColor;
    axes.append(axis);
    options.surfaceColor = kChartTestSurface;
  }

  QImage paint(QSize size, bool withHouses = true) const {
    QImage image = blankImage(size.width(), size.height());
    QPainter painter(&image);
    TChartPainter(QList<TAspectRenderData>(), axes, withHouses ? houses : QList<THouseRenderData>(),
                  QList<TPlanetRenderData>(), std::nullopt, 1, 1, signs, options)
        .paint(painter, QSizeF(size));
    return image;
  }
};

QColor wheelColourAt(const QImage& image, double longitude, double radius, const TChartViewOptionsRenderData& options) {
  const TCanvasContext geometry = TCanvasContext::geometry(QSizeF(image.size()), false);
  const TChartSubPainterBase base(geometry, options);
  const QPointF p = base.point(longitude, radius * geometry.outerRadius);
  return QColor::fromRgba(image.pixel(int(p.x()), int(p.y())));
}

TEST(ChartPainter, TooSmallACanvasStaysEmpty) {
  const Wheel wheel;
  for (const QSize size : {QSize(20, 400), QSize(400, 10), QSize(0, 0)})
    EXPECT_EQ(inkCount(wheel.paint(size.expandedTo(QSize(1, 1)))), 0) << size.width() << "x" << size.height();
  EXPECT_GT(inkCount(wheel.paint(QSize(21, 11))), 0);
}

TEST(ChartPainter, AxesCrossTheHouseRingAndTheRimButNotTheSignRing) {
  Wheel wheel;
  wheel.options.axesVisible = true;
  const QSize size(1400, 1400);  // lines of whole pixels
  QImage image = wheel.paint(size);
  // Radii in units of R; t = 0.03 R.
  EXPECT_EQ(wheelColourAt(image, 15, 0.65, wheel.options), kChartTestAxisColor);  // house ring
  EXPECT_EQ(wheelColourAt(image, 15, 0.9, wheel.options), kChartTestSurface);     // covered by the sign backgrounds
  EXPECT_EQ(wheelColourAt(image, 15, 1.045, wheel.options), kChartTestAxisColor);  // outside the rim, up to R + 2 t

  // Hidden axes leave a tick across the rim only.
  wheel.options.axesVisible = false;
  image = wheel.paint(size);
  EXPECT_EQ(wheelColourAt(image, 15, 0.65, wheel.options), kChartTestSurface);
  EXPECT_EQ(wheelColourAt(image, 15, 1.03, wheel.options), kChartTestAxisColor);

  // Without houses there are no axes at all.
  wheel.options.axesVisible = true;
  image = wheel.paint(size, false);
  EXPECT_EQ(wheelColourAt(image, 15, 0.65, wheel.options), kChartTestSurface);
  EXPECT_NE(wheelColourAt(image, 15, 1.045, wheel.options), kChartTestAxisColor);
}

}  // namespace
