#include <gtest/gtest.h>

#include <QPainter>

#include "chart_view_support.h"
#include "features/chart/ui/painters/aspect_grid.painter.h"
#include "support/test_support.h"

namespace {

QColor gridItemColor(int index) { return QColor::fromRgba(QColor::fromHsv((index * 37) % 360, 200, 200).rgba()); }

// Items in distinct colours with pictures that fill their squares.
TAspectGridRenderData gridRecord(int natal, int transit, QList<TAspectGridInstanceRenderData> instances) {
  TAspectGridRenderData data;
  for (int i = 0; i < natal; ++i) data.natalItems.append({solidImage(), gridItemColor(i)});
  for (int j = 0; j < transit; ++j) data.transitItems.append({solidImage(), gridItemColor(100 + j)});
  for (int k = 0; k < 4; ++k) data.aspectItems.append({solidImage(), gridItemColor(200 + k)});
  data.instances = std::move(instances);
  data.natalTitle = asTranslatable(QStringLiteral("N"));
  data.transitTitle = asTranslatable(QStringLiteral("T"));
  return data;
}

QImage paintGridImage(TAspectGridPainter& painter, QSize size) {
  QImage image = blankImage(size.width(), size.height());
  QPainter canvas(&image);
  painter.paint(canvas, QSizeF(size));
  return image;
}

QColor gridColourAt(const QImage& image, double x, double y) { return QColor::fromRgba(image.pixel(int(x), int(y))); }

TEST(AspectGridPainter, NatalTriangle) {
  // Twelve factors on 360 pixels: cells of 30, symbols of 22.5 inset by 3.75.
  TAspectGridPainter painter(gridRecord(12, 0, {{.row = 3, .column = 0, .aspectIndex = 2}}), 1);
  const QImage image = paintGridImage(painter, {360, 360});
  EXPECT_DOUBLE_EQ(painter.getStrokeWidth(), 360.0 / 1400);
  for (int i = 0; i < 12; ++i) {
    EXPECT_EQ(gridColourAt(image, i * 30 + 15, i * 30 + 15), gridItemColor(i)) << i;
    EXPECT_EQ(qAlpha(image.pixel(i * 30 + 2, i * 30 + 15)), 0) << i;  // the inset
  }
  // The cell of column 0 and row 3 shows the third aspect.
  EXPECT_EQ(gridColourAt(image, 15, 3 * 30 + 15), gridItemColor(202));
  // A staircase: cells left of the diagonal are boxed, the diagonal cells are open at the top and right,
  // the last one has no bottom line.
  EXPECT_GT(qAlpha(image.pixel(45, 150)), 0);       // left edge of column 1 in row 5
  EXPECT_EQ(qAlpha(image.pixel(5 * 30 + 15, 150)), 0);  // top of diagonal cell 5
  EXPECT_EQ(qAlpha(image.pixel(6 * 30, 5 * 30 + 15)), 0);  // right of diagonal cell 5
  EXPECT_GT(qAlpha(image.pixel(10 * 30 + 15, 359)), 0);
  EXPECT_EQ(qAlpha(image.pixel(11 * 30 + 15, 359)), 0);

  TAspectGridPainter thick(gridRecord(12, 0, {}), 2, 2);
  paintGridImage(thick, {360, 360});
  EXPECT_DOUBLE_EQ(thick.getStrokeWidth(), 2 * 360.0 / 1400);

  TAspectGridPainter empty(gridRecord(0, 0, {}), 1);
  EXPECT_EQ(inkCount(paintGridImage(empty, {360, 360})), 0);
}

TEST(AspectGridPainter, TransitRectangle) {
  // 12 natal columns and 10 transit rows in 390 x 325: c = min(390 / 13, 325 / 11) = 325 / 11.
  TAspectGridPainter painter(gridRecord(12, 10, {{.row = 4, .column = 2, .aspectIndex = 1}}), 1);
  const QImage image = paintGridImage(painter, {390, 325});
  const double c = 325.0 / 11;
  const double e = c / 8;
  for (int i = 0; i < 12; ++i) {
    EXPECT_EQ(gridColourAt(image, i * c + c / 2, 1), gridItemColor(i)) << i;  // top-aligned header
    EXPECT_EQ(qAlpha(image.pixel(int(i * c + c / 2), int(0.75 * c + 1))), 0) << i;
  }
  for (int j = 0; j < 10; ++j) EXPECT_EQ(gridColourAt(image, 12 * c + c / 2, (j + 1) * c + c / 2), gridItemColor(100 + j)) << j;
  EXPECT_EQ(gridColourAt(image, 2 * c + c / 2, 5 * c + c / 2), gridItemColor(201));
  // The corner cell holds the diagonal and both titles.
  int cornerInk = 0;
  for (int y = 1; y < int(c) - 1; ++y)
    for (int x = int(12 * c) + 1; x < int(13 * c) - 1; ++x) cornerInk += qAlpha(image.pixel(x, y)) > 0;
  EXPECT_GT(cornerInk, int(c) * 2);
  // Headers and the transit column are not boxed; the cells are.
  EXPECT_EQ(qAlpha(image.pixel(int(c), int(c / 2))), 0);
  EXPECT_EQ(qAlpha(image.pixel(int(12 * c + e / 2), int(3.5 * c))), 0);
  EXPECT_GT(qAlpha(image.pixel(int(c), int(1.5 * c))), 0);
  EXPECT_GT(qAlpha(image.pixel(int(11.5 * c), int(11 * c - 0.5))), 0);
}

TEST(AspectGridPainter, TracesOnlyWhenTheKindOfGridChanges) {
  const TAspectGridRenderData natal = gridRecord(3, 0, {{.row = 1, .column = 0, .aspectIndex = 0}});
  const TAspectGridRenderData transit = gridRecord(3, 2, {});
  const auto paint = [](const TAspectGridRenderData& data) {
    TAspectGridPainter painter(data, 1);
    paintGridImage(painter, {100, 100});
  };
  paint(natal);
  TLogCapture log;
  paint(natal);
  paint(transit);
  paint(transit);
  paint(natal);
  const QStringList traces = log.lines().filter("[PAINT]");
  EXPECT_EQ(traces, (QStringList{"ui|DEBUG|[PAINT] AspectGrid: isTransit=true, natal=3, transit=2, instances=0",
                                 "ui|DEBUG|[PAINT] AspectGrid: isTransit=false, natal=3, transit=0, instances=1"}));
}

}  // namespace
