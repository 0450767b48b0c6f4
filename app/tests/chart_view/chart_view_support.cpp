/*
 * Builds the charts, draw records and canvases that the chart view tests work on. A global test
 * environment prepares the object registry and the fonts before the first test runs. chartAt turns
 * a universal time into a chart, setting up the ephemeris on the way, and renderDataOf turns one
 * or two such charts into draw records. Tests that need no ephemeris combine planetAt, axisAt and
 * blankViewOptions with a TCanvasFixture: they paint through its context, then call finished
 * before reading pixels.
 */
#include "chart_view_support.h"

#include <QPainter>

#include "uikit/image/image.repository.h"
#include "astro/chart/aspect_data.calculator.h"
#include "astro/chart/chart_data.calculator.h"
#include "astro/chart/object.h"
#include "astro/chart/render_data.calculator.h"
#include "astro/settings/default_configuration.h"
#include "support/test_support.h"
#include "uikit/design/fonts.h"
#include "astro/dates/astro_date.h"
#include "astro/sweph/ephemeris.h"

namespace {

// The registry and the bundled fonts before any test; the labels are measured in the app's font.
class ChartViewEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    TObject::ensureObjectsInitialized();
    TFonts::load();
  }
};
// Registration happens while the program's globals are initialised, so SetUp is in place before
// the tests start. GoogleTest takes ownership of the environment and deletes it; nothing here may
// do so.
const auto* const chartViewEnvironment = ::testing::AddGlobalTestEnvironment(new ChartViewEnvironment);

// Created at the first call and then shared, so repeated renderDataOf calls work with one
// repository.
std::shared_ptr<TImageRepository> images() {
  static const auto repository = std::make_shared<TImageRepository>();
  return repository;
}

}  // namespace

void ensureEphemeris() {
  // A function-local static runs the lambda at the first call and skips it afterwards. If the
  // lambda throws, the static stays uninitialised and the next call tries again.
  static const bool ready = [] {
    TEphemeris ephemeris;
    await(ephemeris.initialize());
    return true;
  }();
  (void)ready;
}

THoroscope makeChartHoroscope(const QString& name, const TAstroDateTime& timeStamp, THoroscopeType type,
                              const QString& timezone) {
  return THoroscope({.horoscopeType = type,
                     .name = name,
                     .timeStamp = timeStamp,
                     .timezone = timezone,
                     .location = QStringLiteral("Berlin"),
                     .latitude = 52.52,
                     .longitude = 13.405,
                     .timeUnknown = false,
                     .locationUnknown = false,
                     .userId = QStringLiteral("00000000-0000-0000-0000-000000000000")});
}

TChartData chartAt(const TAstroDateTime& universalTime, std::optional<std::pair<double, double>> latitudeLongitude) {
  ensureEphemeris();
  // Without a place the coordinates become 0, 0, which is also a real place; locationUnknown below
  // is what tells the two apart.
  const auto [latitude, longitude] = latitudeLongitude.value_or(std::pair(0.0, 0.0));
  return TChartDataCalculator::calculateChartData({.dateTime = universalTime,
                                                   .latitude = latitude,
                                                   .longitude = longitude,
                                                   .locationUnknown = !latitudeLongitude},
                                                  defaultHoroscopeConfiguration());
}

TRenderData renderDataOf(const TChartData& natal, const std::optional<TChartData>& transit,
                         const THoroscopeTheme& theme) {
  const THoroscopeConfiguration& configuration = defaultHoroscopeConfiguration();
  const TRenderDataCalculator calculator(images(), configuration, theme);
  // Without a transit chart the natal chart is compared with itself. The reference binds to one of
  // the caller's charts, so nothing is copied.
  const TChartData& second = transit ? *transit : natal;
  // Computed once and passed to both the aspect lines and the aspect grid, which therefore
  // describe the same pair of charts.
  const TAspectData aspects =
      TAspectDataCalculator::calculateAspectData(configuration, natal, second,
                                                 transit ? TChartType::transit : TChartType::natal, !transit);
  TRenderData data;
  data.viewOptions = calculator.calculateViewOptionsRenderData(natal);
  data.natalPlanets = await(calculator.calculatePlanetRenderData(natal, TChartType::natal));
  // Without a transit chart this list keeps its default. View options, houses, signs and axes come
  // from the natal chart in either case.
  if (transit) data.transitPlanets = await(calculator.calculatePlanetRenderData(*transit, TChartType::transit));
  data.houses = await(calculator.calculateHouseRenderData(natal));
  data.signs = await(calculator.calculateSignRenderData(natal));
  data.axes = await(calculator.calculateAxisRenderData(natal));
  data.aspects = calculator.calculateAspectRenderData(natal, second, aspects);
  data.aspectGrid = await(calculator.calculateAspectGridRenderData(natal, second, aspects));
  return data;
}

TDynamicImage solidImage() {
  QImage square(16, 16, QImage::Format_ARGB32);
  square.fill(Qt::black);  // the screen tint turns black into the record's colour
  return TDynamicImage::single(square);
}

TPlanetRenderData planetAt(double longitude, bool isRetrograde) {
  TPlanetRenderData record;
  record.position = longitude;
  record.color = Qt::red;
  record.image = solidImage();
  record.isRetrograde = isRetrograde;
  return record;
}

TAxisRenderData axisAt(double longitude, bool isMain) {
  TAxisRenderData record;
  record.position = longitude;
  record.color = Qt::blue;
  record.image = solidImage();
  record.isMain = isMain;
  return record;
}

// Fields not set here, such as alignmentOffset, keep the defaults of the type.
TChartViewOptionsRenderData blankViewOptions() {
  TChartViewOptionsRenderData options;
  options.houseNumbersVisible = false;
  options.axesVisible = false;
  options.innerCircleVisible = false;
  options.retrogradationVisible = false;
  options.planetPositionsVisible = false;
  options.signCircleColor = options.planetCircleColor = options.aspectCircleColor = Qt::transparent;
  options.innerCircleColor = options.surfaceColor = options.lineColor = Qt::transparent;
  return options;
}

QImage blankImage(int width, int height) {
  QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
  // A QImage created from a size has uninitialised pixels; without the fill, inkCount would count
  // leftovers.
  image.fill(Qt::transparent);
  return image;
}

int inkCount(const QImage& image) {
  int count = 0;
  // Faint antialiased edge pixels count as well: an alpha of 1 is enough.
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) count += qAlpha(image.pixel(x, y)) > 0;
  return count;
}

// Members are initialised in the order of their declaration, so the image exists before the
// painter opens on it, and the painter is destroyed before the image.
TCanvasFixture::TCanvasFixture(QSize size, bool withTransitRing)
    : m_image(blankImage(size.width(), size.height())),
      m_painter(&m_image),
      m_context(TCanvasContext::geometry(QSizeF(size), withTransitRing)) {
  m_painter.setRenderHint(QPainter::Antialiasing);
  // Set in the body because the width comes from the finished geometry: a 400 x 400 canvas has a
  // side of 380, and 380 / 1400 gives about 0.27.
  m_paint = {Qt::black, m_context.strokeUnit()};
  // The context keeps plain pointers to this fixture's own members, so it must not be used after
  // the fixture is gone.
  m_context.canvas = &m_painter;
  m_context.paint = &m_paint;
}

const QImage& TCanvasFixture::finished() {
  // The check allows repeated calls, since QPainter warns when an inactive painter is ended.
  // Painting through the context is over after the first call.
  if (m_painter.isActive()) m_painter.end();
  return m_image;
}
