// Renders wheels and grids of real charts to PNG files for a look by eye:
//   MERIDOVA_CHART_RENDER_DIR=/tmp/charts build/bin/chart_view_tests --gtest_filter='RenderSheet.*'
// Without the variable the test still paints everything once (no file is written).
#include <gtest/gtest.h>

#include <QDir>
#include <QPainter>

#include "chart_view_support.h"
#include "astro/chart/factor.h"
#include "features/chart/ui/painters/aspect_grid.painter.h"
#include "features/chart/ui/painters/chart.painter.h"
#include "astro/settings/default_theme.h"
#include "astro/dates/astro_date.h"

namespace {

// One picture to produce; the name becomes the stem of the file names.
struct TRenderSheet {
  QString name;
  TRenderData data;
};

// Side is in logical units. The image holds side times the ratio in pixels, and setting the ratio
// on it lets the painter keep logical coordinates: 500 at ratio 2 is drawn as 500 wide into 1000
// pixels.
QImage paintSheetWheel(const TRenderData& data, int side, double devicePixelRatio) {
  QImage image(QSize(side, side) * devicePixelRatio, QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(devicePixelRatio);
  // A new QImage has undefined contents, so it is filled before painting.
  image.fill(data.viewOptions.surfaceColor);
  QPainter painter(&image);
  TChartPainter::fromRenderData(data, 1, devicePixelRatio).paint(painter, QSizeF(side, side));
  return image;
}

QImage paintSheetGrid(const TRenderData& data, int width, double devicePixelRatio) {
  const TAspectGridRenderData& grid = data.aspectGrid;
  // A natal grid is square. With transits, the height follows the ratio of transit to natal items,
  // which keeps the cells square: width 600 with 10 natal and 12 transit items gives 720. The
  // division is done in double, since integers would cut 12 / 10 to 1. It needs at least one natal
  // item.
  const int height = grid.transitItems.isEmpty()
                         ? width
                         : int(width * double(grid.transitItems.size()) / double(grid.natalItems.size()));
  QImage image(QSize(width, height) * devicePixelRatio, QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(devicePixelRatio);
  image.fill(data.viewOptions.surfaceColor);
  QPainter painter(&image);
  TAspectGridPainter(grid, devicePixelRatio).paint(painter, QSizeF(width, height));
  return image;
}

TEST(RenderSheet, NatalAndTransitWheelsInBothThemes) {
  const std::pair<double, double> berlin{52.52, 13.405};
  // A stellium in Capricorn with two retrograde planets, and a transit chart crowding the same signs.
  const TChartData stellium = chartAt(TAstroDateTime::utc(1990, 1, 12, 8, 30), berlin);
  const TChartData crowdedTransit = chartAt(TAstroDateTime::utc(2020, 1, 12, 12, 0), std::nullopt);
  const TChartData plainNatal = chartAt(TAstroDateTime::utc(1985, 6, 20, 16, 45), std::pair{51.5, -0.12});
  const TChartData plainTransit = chartAt(TAstroDateTime::utc(2024, 9, 3, 9, 0), std::nullopt);

  QList<TRenderSheet> sheets;
  // Each theme adds four sheets, eight in all, and its name in the file name keeps them from
  // overwriting one another.
  for (const auto& [themeName, theme] : {std::pair{QStringLiteral("light"), defaultHoroscopeThemeLight()},
                                         std::pair{QStringLiteral("dark"), defaultHoroscopeThemeDark()}}) {
    sheets.append({"natal_" + themeName, renderDataOf(plainNatal, std::nullopt, theme)});
    sheets.append({"transit_" + themeName, renderDataOf(plainNatal, plainTransit, theme)});
    sheets.append({"crowded_natal_" + themeName, renderDataOf(stellium, std::nullopt, theme)});
    sheets.append({"crowded_transit_" + themeName, renderDataOf(stellium, crowdedTransit, theme)});
  }

  const QString folder = qEnvironmentVariable("MERIDOVA_CHART_RENDER_DIR");
  if (!folder.isEmpty()) QDir().mkpath(folder);
  for (const TRenderSheet& sheet : sheets) {
    // Wheel and grid are painted before the folder is looked at, so both painters run even when
    // nothing is saved.
    const QImage wheel = paintSheetWheel(sheet.data, 1024, 1);
    const QImage grid = paintSheetGrid(sheet.data, 600, 2);
    EXPECT_GT(inkCount(wheel), 0);
    if (folder.isEmpty()) continue;
    wheel.save(folder + "/" + sheet.name + ".png");
    grid.save(folder + "/" + sheet.name + "_grid.png");
    // Half the logical size at double the ratio shows how symbols and lines hold up in a small
    // view.
    paintSheetWheel(sheet.data, 500, 2).save(folder + "/" + sheet.name + "_small.png");
  }
}

}  // namespace
