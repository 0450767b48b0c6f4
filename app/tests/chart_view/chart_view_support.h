// Shared by the chart view tests: charts from the ephemeris, their draw records, and small records to paint.
#pragma once

#include <QImage>
#include <QPainter>
#include <QList>
#include <optional>

#include "astro/chart/chart_data.h"
#include "astro/chart/render_data.h"
#include "features/chart/ui/painters/canvas_context.h"
#include "features/horoscopes/data/horoscope.model.h"
#include "astro/settings/horoscope_settings.h"

class TAstroDateTime;

// Sets up the ephemeris once for the program; a test that calculates charts itself calls it first.
void ensureEphemeris();

// A horoscope of the type at Berlin's coordinates, read in the given zone.
THoroscope makeChartHoroscope(const QString& name, const TAstroDateTime& timeStamp,
                              THoroscopeType type = THoroscopeType::natal,
                              const QString& timezone = QStringLiteral("Europe/Berlin"));

// A chart from the ephemeris under the built-in configuration; houses when a place is given.
TChartData chartAt(const TAstroDateTime& universalTime, std::optional<std::pair<double, double>> latitudeLongitude);

// The draw records the chart screen gets for a chart, with a transit chart around it when given.
TRenderData renderDataOf(const TChartData& natal, const std::optional<TChartData>& transit,
                         const THoroscopeTheme& theme);

// A picture that fills its whole square: tinted, it paints the record's colour.
TDynamicImage solidImage();
TPlanetRenderData planetAt(double longitude, bool isRetrograde = false);
TAxisRenderData axisAt(double longitude, bool isMain = false);

// View options with every colour transparent and every label switched off: a test turns on what it looks at.
TChartViewOptionsRenderData blankViewOptions();

// A canvas with the wheel's geometry for a sub-painter: a transparent image of that size, its painter and
// the shared line paint.
class TCanvasFixture {
 public:
  explicit TCanvasFixture(QSize size = {400, 400}, bool withTransitRing = false);
  const TCanvasContext& context() const { return m_context; }
  QImage& image() { return m_image; }
  // Ends painting so that the image can be read.
  const QImage& finished();

 private:
  QImage m_image;
  QPainter m_painter;
  TChartPaint m_paint;
  TCanvasContext m_context;
};

// A transparent image of that size (device pixel ratio 1).
QImage blankImage(int width, int height);
// The pixels that are not fully transparent.
int inkCount(const QImage& image);
