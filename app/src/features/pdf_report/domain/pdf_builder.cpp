/*
 * Turns a loaded chart into a PDF report in two phases. The first gathers a self-contained
 * payload: pictures are painted and tables filled on the calling thread, while PNG encoding and
 * icon tinting go to the thread pool. The second hands the payload to a worker that assembles the
 * document, and repeats that work on the main thread if the worker fails. Tables must be filled
 * before icons are listed, because the icon list is read from the symbol paths in the rows.
 * Colours from the chart's theme are exchanged for those of the report theme on copies, so the
 * chart state stays unchanged.
 */
#include "features/pdf_report/domain/pdf_builder.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <QUrl>
#include <QPromise>
#include <QtConcurrent/QtConcurrentMap>
#include <QtConcurrent/QtConcurrentRun>
#include <cmath>

#include "astro/chart/aspect.h"
#include "astro/chart/chart.strings.h"
#include "astro/chart/chart_view_options.h"
#include "astro/chart/factor.h"
#include "astro/chart/fundamental_type.h"
#include "astro/chart/place.h"
#include "astro/dates/date_time.extension.h"
#include "astro/format/position_format.h"
#include "core/locale/localization.h"
#include "core/locale/number_format.h"
#include "core/utils/app_paths.h"
#include "core/utils/app_urls.h"
#include "core/utils/async.h"
#include "core/utils/error_text.h"
#include "core/utils/logger.h"
#include "features/pdf_report/domain/pdf_document.h"
#include "uikit/design/imported/meridova.theme.h"
#include "uikit/image/color_filter.h"
#include "uikit/image/image_painter.h"

namespace {

using PdfColorMap = QHash<QRgb, QColor>;

// The key is the 32-bit RGBA value, so two QColor objects that store the same colour differently
// still match. A colour without an entry comes back unchanged.
QColor pdfMapColor(const PdfColorMap& map, const QColor& color) { return map.value(color.rgba(), color); }

// Rows, icon jobs and the payload's icon table are joined by this path string, so all of them must
// obtain it here with the same theme and symbol number.
QString pdfAssetPath(const TSymbolicObject& object, const THoroscopeTheme& theme, std::optional<int> symbolNr = {}) {
  return object.getSymbolPath(theme, symbolNr);
}

// Throws when the file cannot be opened. For fonts and the logo that ends the collecting; for a
// symbol, pdfIconBytes catches it and only that icon is lost.
QByteArray pdfLoadAsset(const QString& key) {
  QFile file(TAppPaths::assetFile(key));
  if (!file.open(QIODevice::ReadOnly)) throw std::runtime_error(("Cannot read asset " + key).toStdString());
  return file.readAll();
}

QString pdfTrace(qint64 ms) { return QString::number(ms); }

// A body the ephemeris files do not cover at the chart's moment (an asteroid long ago) has no position.
std::optional<double> pdfReportPositionOf(const TFactor& factor, const TChartData& chart) {
  // Only luminaries are tested for validity; the cast gives null for other factors, which go
  // straight to getPosition.
  if (dynamic_cast<const TLuminary*>(&factor) && !factor.isValid(chart)) return std::nullopt;
  return factor.getPosition(chart);
}

// Its row says so, as the positions panel does.
QString pdfReportPositionText(const TFactor& factor, const TChartData& chart, std::optional<double> position) {
  // The range message is limited to luminaries. Another factor without a position leaves the
  // wording to the formatter.
  if (!position && dynamic_cast<const TLuminary*>(&factor)) return TTranslatable(TChartStrings::outside_ephemeris_range).tr();
  return formatPlanetPosition(position);
}

}  // namespace

// An argument left empty keeps the present choice, while an explicit false switches the part off,
// because value_or looks at presence and not at the value. The result is filled by position, so
// the order here must follow the order of the struct's fields.
TPdfContentSelection TPdfContentSelection::copyWith(std::optional<bool> horoscopeData, std::optional<bool> chart,
                                                    std::optional<bool> positionList, std::optional<bool> aspectList,
                                                    std::optional<bool> aspectGrid, std::optional<bool> weights) const {
  return {horoscopeData.value_or(this->horoscopeData), chart.value_or(this->chart),
          positionList.value_or(this->positionList),   aspectList.value_or(this->aspectList),
          aspectGrid.value_or(this->aspectGrid),       weights.value_or(this->weights)};
}

THoroscopeTheme pdfReportTheme(const QList<THoroscopeTheme>& themes, const THoroscopeTheme& current) {
  // A light current theme is the user's choice of colours, changes included.
  if (current.isLight()) return current;
  // Under a dark current theme the first light theme of the list wins, so the order of the list
  // matters. If there is none, the dark theme is used after all.
  for (const THoroscopeTheme& theme : themes)
    if (theme.isLight()) return theme;
  return current;
}

namespace {

// With a background the picture is opaque: the document then stores no transparency mask, which halves the
// work of writing it.
QImage pdfPaintImage(const std::function<void(QPainter&, const QSizeF&)>& paint, const QSizeF& size, double ratio,
                     std::optional<QColor> background = std::nullopt) {
  // Sizes are rounded up so that a fraction of a pixel is not cut off: a height of 533.4 at ratio
  // 2 needs 1066.8 pixels and gets 1067.
  QImage image(int(std::ceil(size.width() * ratio)), int(std::ceil(size.height() * ratio)),
               background ? QImage::Format_RGB32 : QImage::Format_ARGB32_Premultiplied);
  // QImage reports a failed allocation or an impossible size as a null image, and painting on that
  // would silently give nothing. The check has to come before the fill and the painter.
  if (image.isNull()) throw std::runtime_error("The picture is too large.");
  // The memory of a new QImage is uninitialised, so the fill is needed even for a transparent
  // picture.
  image.fill(background.value_or(Qt::transparent));
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  // Painters work in logical units and do not see the ratio. At ratio 2 a painter given 1024 by
  // 1024 fills 2048 by 2048 pixels.
  painter.scale(ratio, ratio);
  paint(painter, size);
  return image;
}

// zlib's fastest level: the pictures only travel to the document writer, which decodes them at once, and the
// pixels are the same at every level; the default level took half as long again for a tenth fewer bytes.
constexpr int kPdfPngCompression = 20;  // of 100, zlib level 1 of 9

// Uses nothing but its argument, so it can run on any pool thread. A failed write throws, and when
// the call runs through QtConcurrent the exception reaches whoever asks the future for its result.
QByteArray pdfEncodePng(const QImage& image) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, "png");
  writer.setCompression(kPdfPngCompression);
  if (!writer.write(image)) throw std::runtime_error("The picture cannot be encoded.");
  return bytes;
}

// One symbol of the tables: its asset bytes, tinted when the report theme gives it a colour.
struct PdfIconJob {
  QString path;
  std::optional<QColor> color;
};

// Declared ahead because collectPayload calls it, while the definition follows the collectors at
// the end.
QList<PdfIconJob> pdfIconJobs(const TPdfPayload& payload, const THoroscopeTheme& theme);

// Runs on pool threads, one call for each symbol. A std::exception stops here with a warning and
// an empty result, so one unreadable symbol does not cost the whole report. Without a colour the
// file's bytes are passed on as they are, neither decoded nor encoded again.
std::optional<QByteArray> pdfIconBytes(const PdfIconJob& job) {
  try {
    const QByteArray bytes = pdfLoadAsset(job.path);
    if (!job.color) return bytes;
    const QImage image = QImage::fromData(bytes);
    if (image.isNull()) throw std::runtime_error("not a picture");
    const TColoredIconPainter painter(image, *job.color);
    // Ratio 1 keeps the pixel size of the source, and the missing background keeps the area around
    // the symbol transparent.
    return painterToImage([&painter](QPainter& canvas, const QSizeF& size) { painter.paint(canvas, size); },
                          image.size(), 1);
  } catch (const std::exception& error) {
    logger().ui().w(QStringLiteral("[PDF] failed to load/colorize icon: ") + job.path + QStringLiteral(" (") +
                    QString::fromUtf8(error.what()) + u')');
    return std::nullopt;
  }
}

}  // namespace

// Passes no background, so the PNG keeps its transparency, unlike the chart and grid pictures,
// which are painted on white.
QByteArray painterToImage(const std::function<void(QPainter&, const QSizeF&)>& paint, const QSizeF& size,
                          double ratio) {
  return pdfEncodePng(pdfPaintImage(paint, size, ratio));
}

// The tint is computed once, here, so painting is a plain draw of the finished picture.
TColoredIconPainter::TColoredIconPainter(const QImage& image, const QColor& color)
    : m_tinted(TColorFilter::fromMatrix(TImagePainter::createScreenColorFilter(color)).apply(image)) {}

// Stretches the picture to `size` without regard to its proportions, so the caller has to pass a
// fitting size.
void TColoredIconPainter::paint(QPainter& canvas, const QSizeF& size) const {
  canvas.drawImage(QRectF(QPointF(0, 0), size), m_tinted);
}

TPdfBuilder::TPdfBuilder(TChartLoadedState chart, TPdfContentSelection selection, THoroscopeTheme pdfTheme,
                         WorkerStart startWorker)
    : m_chart(std::move(chart)),
      m_selection(selection),
      m_theme(std::move(pdfTheme)),
      m_startWorker(std::move(startWorker)) {
  // A caller may supply its own way to start the worker; without one the document is assembled on
  // the thread pool.
  if (!m_startWorker)
    m_startWorker = [](const TPdfPayload& payload) {
      // The payload is captured by value, because the pool may still work on it after the
      // reference given to this function has ended.
      return finishedOnUiThread(QtConcurrent::run([payload] { return assemblePdf(payload); }));
    };
}

// The returned future finishes once, with the report or with an exception. A failure while
// collecting is final, whereas a failure of the worker leads to a second attempt here. The later
// steps capture copies and not `this`.
QFuture<TPdfReport> TPdfBuilder::build() const {
  logger().ui().d(QStringLiteral("[PDF] build() start"));
  QElapsedTimer timer;
  timer.start();
  // QPromise can be moved but not copied, and the failure helper and both continuations need it,
  // so they share it.
  auto promise = std::make_shared<QPromise<TPdfReport>>();
  promise->start();
  // Storing the exception does not complete the future; without finish() the caller would wait
  // forever.
  const auto fail = [promise](const std::exception_ptr& error) {
    promise->setException(error);
    promise->finish();
  };
  const WorkerStart startWorker = m_startWorker;
  QFuture<TPdfPayload> collected = guarded<TPdfPayload>([this] { return collectPayload(); });
  // The continuation takes the future and not its value, because Qt skips a continuation that
  // takes a value when the future has failed. With qApp as context it runs on the main thread. The
  // copied timer goes on counting from the start of build().
  collected.then(qApp, [promise, fail, startWorker, timer](QFuture<TPdfPayload> done) {
    if (const auto error = errorOf(done)) return fail(error);
    const TPdfPayload payload = done.result();
    logger().ui().d(QStringLiteral("[PDF] Phase 1 done in ") + pdfTrace(timer.elapsed()) + QStringLiteral("ms"));
    QElapsedTimer phase2;
    phase2.start();
    QFuture<QByteArray> worker = guarded<QByteArray>([&] { return startWorker(payload); });
    // Keeps its own copy of the payload, both for the fallback and for the report, which returns
    // payload and bytes together.
    worker.then(qApp, [promise, fail, payload, phase2](QFuture<QByteArray> assembled) {
      if (const auto error = errorOf(assembled)) {
        // The worker could not be used: the same document is made here.
        logger().ui().w(QStringLiteral("[PDF] Phase 2 failed: ") + errorText(error) +
                        QStringLiteral(", falling back to main thread"));
        QElapsedTimer fallback;
        fallback.start();
        try {
          // This blocks the main thread until the document is done. If it throws as well, that
          // second error is the one the caller receives.
          const QByteArray bytes = assemblePdf(payload);
          logger().ui().d(QStringLiteral("[PDF] Main-thread fallback done in ") + pdfTrace(fallback.elapsed()) +
                          QStringLiteral("ms (") + QString::number(bytes.size()) + QStringLiteral(" bytes)"));
          promise->addResult(TPdfReport{payload, bytes});
          promise->finish();
        } catch (...) {
          fail(std::current_exception());
        }
        return;
      }
      const QByteArray bytes = assembled.result();
      logger().ui().d(QStringLiteral("[PDF] Phase 2 done in ") + pdfTrace(phase2.elapsed()) + QStringLiteral("ms (") +
                      QString::number(bytes.size()) + QStringLiteral(" bytes)"));
      promise->addResult(TPdfReport{payload, bytes});
      promise->finish();
    });
  });
  return promise->future();
}

// Text, paintings and tables are made on the calling thread before this returns; the returned
// future waits only for encoding and icons. Parts that are not selected stay empty, which later
// steps take as absent.
QFuture<TPdfPayload> TPdfBuilder::collectPayload() const {
  QElapsedTimer timer;
  timer.start();
  TPdfPayload payload;
  logger().ui().d(QStringLiteral("[PDF] translating strings..."));
  payload.title = m_chart.horoscope.getFullName();
  payload.subtitle = TTranslatable(TChartStrings::natal_chart).tr();
  // The natal subtitle stays unless the chart is a transit and the transit horoscope is there.
  // Trimming removes the blank left behind by an empty name.
  if (isTransit() && m_chart.transitHoroscope)
    payload.subtitle =
        (TTranslatable(TChartStrings::transits).tr() + u' ' + m_chart.transitHoroscope->getFullName()).trimmed();
  // Only the host name of the homepage goes into the footer, and the English locale is fixed so
  // that the footer does not follow the interface language.
  payload.footerText = QUrl(websiteFallbackURL(QStringLiteral("homepage"), QLocale(QLocale::English))).host();
  logger().ui().d(QStringLiteral("[PDF] strings done (") + pdfTrace(timer.elapsed()) + QStringLiteral("ms)"));

  logger().ui().d(QStringLiteral("[PDF] loading fonts..."));
  // The font files travel inside the payload as bytes. Each of these reads throws on failure, so a
  // report is not made without its fonts or logo.
  payload.regularFont = pdfLoadAsset(QStringLiteral("assets/fonts/Montserrat/Montserrat_400Regular.ttf"));
  payload.boldFont = pdfLoadAsset(QStringLiteral("assets/fonts/Montserrat/Montserrat_700Bold.ttf"));
  payload.logo = pdfLoadAsset(QStringLiteral("assets/app/app_logo/app_logo.png"));
  logger().ui().d(QStringLiteral("[PDF] fonts+logo loaded (") + pdfTrace(timer.elapsed()) + QStringLiteral("ms)"));

  // The painters run here; each picture is encoded on the pool as soon as it is painted, beside the next
  // painter, and the icons are tinted there meanwhile.
  std::optional<QFuture<QByteArray>> chartPng;
  if (m_selection.chart) {
    logger().ui().d(QStringLiteral("[PDF] rendering chart..."));
    QImage chartImage;
    // The error is only logged here; the bare throw passes on the same exception with its type
    // intact.
    try {
      chartImage = renderChart();
    } catch (const std::exception& error) {
      logger().ui().e(QStringLiteral("[PDF] chart rendering FAILED: ") + QString::fromUtf8(error.what()));
      throw;
    }
    // QImage shares its pixels between copies, so handing the picture to the pool does not
    // duplicate them.
    chartPng = QtConcurrent::run(pdfEncodePng, chartImage);
    logger().ui().d(QStringLiteral("[PDF] chart rendered (") + pdfTrace(timer.elapsed()) + QStringLiteral("ms)"));
  }
  std::optional<QFuture<QByteArray>> gridPng;
  if (m_selection.aspectGrid) {
    logger().ui().d(QStringLiteral("[PDF] rendering aspect grid..."));
    QImage gridImage;
    // The grid's payload comes back with title and ratio but without picture bytes; these are
    // added once the encoding is done.
    payload.aspectGrid = collectAspectGrid(gridImage);
    gridPng = QtConcurrent::run(pdfEncodePng, gridImage);
    logger().ui().d(QStringLiteral("[PDF] aspect grid done (") + pdfTrace(timer.elapsed()) + QStringLiteral("ms)"));
  }
  logger().ui().d(QStringLiteral("[PDF] collecting data tables..."));
  if (m_selection.positionList) payload.positions = collectPositions();
  if (m_selection.aspectList) payload.aspects = collectAspectList();
  if (m_selection.weights) payload.weights = collectWeights();
  if (m_selection.horoscopeData) payload.horoscopeData = collectHoroscopeData();

  logger().ui().d(QStringLiteral("[PDF] loading icons..."));
  // Must follow the tables, since the jobs come from their rows. The list is built here, so the
  // pool receives plain paths and colours.
  const QList<PdfIconJob> jobs = pdfIconJobs(payload, m_theme);
  // The lambda owns copies of all it needs, so it does not depend on the builder. It is mutable
  // because it completes its own copy of the payload.
  return finishedOnUiThread(QtConcurrent::run([payload, chartPng, gridPng, jobs, timer]() mutable {
    // The results come back in the order of the jobs, which lets the loop below pair them by
    // index. Icons that failed are left out of the table.
    const QList<std::optional<QByteArray>> icons = QtConcurrent::blockingMapped(jobs, pdfIconBytes);
    for (int i = 0; i < jobs.size(); ++i)
      if (icons[i]) payload.icons.insert(jobs[i].path, *icons[i]);
    // Waiting runs an encoding that has not started yet on this thread; a failure is thrown here.
    if (chartPng) payload.chartImage = chartPng->result();
    // A grid encoding exists only when the grid part was selected, and then the payload's grid was
    // set as well, so the dereference holds.
    if (gridPng) payload.aspectGrid->image = gridPng->result();
    logger().ui().d(QStringLiteral("[PDF] ") + QString::number(payload.icons.size()) +
                    QStringLiteral(" icons loaded+colorized (") + pdfTrace(timer.elapsed()) + QStringLiteral("ms)"));
    return payload;
  }));
}

// Repaints the chart from the existing render data: positions and shapes stay, only colours
// change. Circles, signs and houses ask the report theme directly, while planets, axes and aspects
// are translated from their old colour.
QImage TPdfBuilder::renderChart() const {
  const TChartViewOptions& options = chartViewOptions();
  TChartViewOptionsRenderData view = m_chart.viewOptions;
  view.signCircleColor = options.getSignCircleColor(m_theme);
  view.planetCircleColor = options.getPlanetCircleColor(m_theme);
  view.aspectCircleColor = options.getAspectCircleColor(m_theme);
  view.innerCircleColor = options.getInnerCircleColor(m_theme);
  view.lineColor = options.getLineColor(m_theme);
  // Taken from the light scheme and not from the current one, to suit the white background of the
  // picture.
  view.surfaceColor = MaterialTheme::lightScheme().surface;

  QList<TSignRenderData> signs = m_chart.signs;
  const auto signObjects = TSign::instances();
  // Render data and sign objects are paired by index, so both lists must have the same order. The
  // double bound guards against lists of different length.
  for (int i = 0; i < signs.size() && i < signObjects.size(); ++i) {
    signs[i].color = signObjects.at(i)->getColor(m_theme);
    signs[i].backgroundColor = signObjects.at(i)->getBackgroundColor(m_theme);
  }
  QList<THouseRenderData> houses = m_chart.houses;
  const auto houseObjects = THouse::instances();
  for (int i = 0; i < houses.size() && i < houseObjects.size(); ++i) {
    houses[i].color = houseObjects.at(i)->getColor(m_theme);
    houses[i].backgroundColor = houseObjects.at(i)->getBackgroundColor(m_theme);
  }
  // The chart theme's colour of every luminary, axis point and aspect becomes the report theme's.
  PdfColorMap colors;
  for (const TLuminary* luminary : TLuminary::instances())
    colors.insert(luminary->getColor(m_chart.horoscopeTheme).rgba(), luminary->getColor(m_theme));
  for (const TAxisPoint* axis : TAxisPoint::instances())
    colors.insert(axis->getColor(m_chart.horoscopeTheme).rgba(), axis->getColor(m_theme));
  for (const TAspect* aspect : TAspect::instances())
    colors.insert(aspect->getColor(m_chart.horoscopeTheme).rgba(), aspect->getColor(m_theme));
  // Takes the list by value and returns the changed copy, so the planets in the chart state keep
  // their colours.
  const auto mapPlanets = [&colors](QList<TPlanetRenderData> planets) {
    for (auto& planet : planets) planet.color = pdfMapColor(colors, planet.color);
    return planets;
  };
  // Stays empty when the chart has no transit planets, so the painter can tell that from an empty
  // list.
  std::optional<QList<TPlanetRenderData>> transitPlanets;
  if (m_chart.transitPlanets) transitPlanets = mapPlanets(*m_chart.transitPlanets);
  QList<TAxisRenderData> axes = m_chart.axes;
  for (auto& axis : axes) axis.color = pdfMapColor(colors, axis.color);
  QList<TAspectRenderData> aspects = m_chart.aspects;
  for (auto& aspect : aspects) aspect.color = pdfMapColor(colors, aspect.color);

  const TChartPainter painter(aspects, axes, houses, mapPlanets(m_chart.natalPlanets), transitPlanets, 1, 2, signs,
                              view);
  // Painted at ratio 2, this gives an opaque picture of 2048 by 2048 pixels.
  return pdfPaintImage([&painter](QPainter& canvas, const QSizeF& size) { painter.paint(canvas, size); },
                       QSizeF(1024, 1024), 2, QColor(Qt::white));
}

// Delivers the painted grid through `image` and the rest as the return value, so that the caller
// can have the picture encoded in the background.
TPdfAspectGridPayload TPdfBuilder::collectAspectGrid(QImage& image) const {
  TAspectGridRenderData grid = m_chart.aspectGrid;
  PdfColorMap colors;
  for (const TFactor* factor : TFactor::instances())
    colors.insert(factor->getColor(m_chart.horoscopeTheme).rgba(), factor->getColor(m_theme));
  for (const TAspect* aspect : TAspect::instances())
    colors.insert(aspect->getColor(m_chart.horoscopeTheme).rgba(), aspect->getColor(m_theme));
  // Iterates over pointers so that the items of the local copy are changed, not copies of its
  // lists.
  for (auto* items : {&grid.natalItems, &grid.transitItems, &grid.aspectItems})
    for (auto& item : *items) item.color = pdfMapColor(colors, item.color);
  grid.isDark = false;
  // The width is fixed and the height follows the rows: 15 transit rows over 10 natal columns give
  // 800 * 15 / 10 = 1200 and a ratio of 1.5. As the width is a double, the product is too, and no
  // integer division cuts the result.
  const double width = 800;
  // A grid of transit rows without natal columns keeps the square.
  const double height = !grid.transitItems.isEmpty() && !grid.natalItems.isEmpty()
                            ? width * grid.transitItems.size() / grid.natalItems.size()
                            : width;
  TAspectGridPainter painter(grid, 2, 2);
  TPdfAspectGridPayload payload;
  payload.title = TTranslatable(TChartStrings::aspectarium).tr();
  image = pdfPaintImage([&painter](QPainter& canvas, const QSizeF& size) { painter.paint(canvas, size); },
                        QSizeF(width, height), 2, QColor(Qt::white));
  payload.ratio = height / width;
  return payload;
}

TPdfPositionListPayload TPdfBuilder::collectPositions() const {
  const TChartData& natal = m_chart.mainChartData;
  // Null unless the chart is a transit and has its second data set; the transit fields of the rows
  // are filled only when this pointer is set.
  const TChartData* transit = isTransit() && m_chart.secondaryChartData ? &*m_chart.secondaryChartData : nullptr;
  const bool hasHouses = natal.hasHouses();
  TPdfPositionListPayload payload;
  payload.title = TTranslatable(TChartStrings::positions).tr();
  payload.hasHouses = hasHouses;
  payload.isTransit = isTransit();

  // The groups and factors of the chart's positions panel.
  for (const TPositionCard& card : positionCards(m_chart.horoscopeConfiguration, natal, isTransit())) {
    TPdfFactorGroupPayload group{card.title.tr(), {}};
    for (const TFactor* factor : card.factors) {
      const auto* axisPoint = dynamic_cast<const TAxisPoint*>(factor);
      TPdfFactorRowPayload row;
      row.name = factor->name().tr();
      // A factor may have no sign, for instance when there is no position. Name and path then stay
      // empty, and pdfIconJobs skips empty paths.
      const TSign* sign = factor->getSign(natal);
      row.signName = sign ? sign->name().tr() : QString();
      row.signSymbolPath = sign ? pdfAssetPath(*sign, m_theme) : QString();
      // An axis point stands on its own house's cusp; the south node's position is already turned by 180 degrees.
      const std::optional<double> position = pdfReportPositionOf(*factor, natal);
      row.positionText = pdfReportPositionText(*factor, natal, position);
      row.symbolPath = pdfAssetPath(*factor, m_theme);
      if (hasHouses) {
        // With neither an axis point nor a position there is no house to look up, and the row gets
        // an empty path.
        const THouse* house = axisPoint ? &axisPoint->house() : (position ? THouse::getByPosition(position, natal) : nullptr);
        row.houseSymbolPath = house ? pdfAssetPath(*house, m_theme, 0) : QString();
      }
      if (transit) {
        const TSign* transitSign = factor->getSign(*transit);
        const std::optional<double> transitPosition = pdfReportPositionOf(*factor, *transit);
        row.transitSignName = transitSign ? transitSign->name().tr() : QString();
        row.transitSignSymbolPath = transitSign ? pdfAssetPath(*transitSign, m_theme) : QString();
        row.transitPositionText = pdfReportPositionText(*factor, *transit, transitPosition);
        if (hasHouses) {
          // The transit position is looked up in the natal houses, since the table shows where a
          // transiting factor falls in the natal chart. Axis points get no exception here: a
          // transit axis can stand in any natal house.
          const THouse* house = transitPosition ? THouse::getByPosition(transitPosition, natal) : nullptr;
          row.transitHouseSymbolPath = house ? pdfAssetPath(*house, m_theme, 0) : QString();
        }
      }
      group.rows.append(row);
    }
    payload.factorGroups.append(group);
  }

  // Without houses the group stays unset instead of becoming an empty table.
  if (hasHouses) {
    TPdfHouseGroupPayload houses{TTranslatable(TChartStrings::houses).tr(), {}};
    for (const THouse* house : THouse::instances()) {
      const TSign* sign = house->getSign(natal);
      houses.rows.append({house->name().tr(), sign ? sign->name().tr() : QString(),
                          formatPlanetPosition(house->getPosition(natal)), pdfAssetPath(*house, m_theme, 0),
                          sign ? pdfAssetPath(*sign, m_theme) : QString()});
    }
    payload.houseGroup = houses;
  }
  return payload;
}

TPdfAspectListPayload TPdfBuilder::collectAspectList() const {
  TPdfAspectListPayload payload;
  payload.title = TTranslatable(TChartStrings::aspect_list).tr();
  for (const TAspectInstance& instance : m_chart.aspectData.instances) {
    // Visibility depends on the configuration and the chart type, so the list can be shorter than
    // the stored aspects. If nothing passes, the payload has its title and no rows.
    if (!instance.isVisibleInAspectList(m_chart.horoscopeConfiguration, chartType())) continue;
    payload.rows.append({instance.factor1->name().tr(), instance.aspect->name().tr(), instance.factor2->name().tr(),
                         pdfAssetPath(*instance.factor1, m_theme), pdfAssetPath(*instance.aspect, m_theme),
                         pdfAssetPath(*instance.factor2, m_theme)});
  }
  return payload;
}

TPdfWeightsPayload TPdfBuilder::collectWeights() const {
  TPdfWeightsPayload payload;
  payload.title = TTranslatable(TChartStrings::weights).tr();
  const bool hasHouses = m_chart.mainChartData.hasHouses();
  const auto group = [this](const QString& label, const QList<const TFundamentalType*>& types, TPlaceType placeType) {
    TPdfWeightGroupPayload result{label, {}, {}};
    for (const TFundamentalType* type : types) {
      double value = m_chart.weightData.share(*type, placeType);
      // A share can be infinite or not a number, for example from a division by a zero total. It
      // counts as 0, so that legend and slice stay printable.
      if (!std::isfinite(value)) value = 0;
      const QColor color = type->getColor(m_theme);
      result.slices.append({value, color.redF(), color.greenF(), color.blueF()});
      // Rounds to tenths of a percent: 0.2537 becomes 253.7, then 254, and is shown as 25.4 in the
      // current language's number format. The slice keeps the exact value, so only the printed
      // figures can miss 100 in sum; three equal thirds print as 33.3 each.
      const double tenths = std::round(value * 1000);
      result.legend.append({type->name().tr(), formatDecimal(tenths / 10, 1, TLocalization::current()) + QStringLiteral(" %"),
                            pdfAssetPath(*type, m_theme), color.redF(), color.greenF(), color.blueF()});
    }
    return result;
  };
  for (const TWeightFamily& family : weightFamilies()) {
    TPdfWeightPairPayload pair;
    pair.familyLabel = family.title.tp(2);
    pair.signGroup = group(TTranslatable(TChartStrings::in_sign).tr(), family.types, TPlaceType::sign);
    // Sign weights are there for each family, house weights only for a chart with houses.
    if (hasHouses) pair.houseGroup = group(TTranslatable(TChartStrings::in_house).tr(), family.types, TPlaceType::house);
    payload.pairs.append(pair);
  }
  return payload;
}

TPdfHoroscopeDataPayload TPdfBuilder::collectHoroscopeData() const {
  const THoroscope& horoscope = m_chart.horoscope;
  TPdfHoroscopeDataPayload payload;
  payload.lines << TDateTimeExtension::toLocalizedAstroDisplayString(horoscope.timeStamp())
                << chartTimeText(horoscope.chartInput());
  // Place, coordinates and time zone go together: if the location is unknown, only the date and
  // time lines remain.
  if (!horoscope.locationUnknown()) {
    payload.lines << horoscope.location()
                  << latLngDecimalToDMS(horoscope.latitude(), true) + QStringLiteral("   ") +
                         latLngDecimalToDMS(horoscope.longitude(), false)
                  << horoscope.timezone();
  }
  return payload;
}

namespace {

// The symbols the tables use, each once in first-seen order, with the report theme's colour where it has one.
QList<PdfIconJob> pdfIconJobs(const TPdfPayload& payload, const THoroscopeTheme& theme) {
  // Colours by symbol path; a later object with the same path replaces the colour.
  QHash<QString, QColor> colors;
  // Collects a colour for each symbol path whether or not the report uses it; the rows decide
  // later which paths become jobs.
  const auto addColor = [&theme, &colors](const TSymbolicObject& object, std::optional<int> symbolNr = {}) {
    const QString path = pdfAssetPath(object, theme, symbolNr);
    if (!path.isEmpty()) colors.insert(path, object.getColor(theme));
  };
  for (const TFactor* factor : TFactor::instances()) addColor(*factor);
  for (const TSign* sign : TSign::instances()) addColor(*sign);
  // Houses are registered with symbol number 0, the same number the position rows use. With
  // another number the paths would differ and the house symbols would stay untinted.
  for (const THouse* house : THouse::instances()) addColor(*house, 0);
  for (const TAspect* aspect : TAspect::instances()) addColor(*aspect);
  for (const auto* type : elements()) addColor(*type);
  for (const auto* type : modalities()) addColor(*type);
  for (const auto* type : quadrants()) addColor(*type);
  for (const auto* type : polarities()) addColor(*type);

  QStringList paths;
  // Drops empty paths, which stand for a missing sign or house, and repeats, so that a symbol used
  // in many rows is loaded and tinted once.
  const auto use = [&paths](const QString& path) {
    if (!path.isEmpty() && !paths.contains(path)) paths.append(path);
  };
  if (payload.positions) {
    for (const auto& group : payload.positions->factorGroups)
      for (const auto& row : group.rows) {
        use(row.symbolPath);
        use(row.signSymbolPath);
        // House and transit paths are unset in rows of charts without them; the empty string that
        // replaces them is then dropped.
        use(row.houseSymbolPath.value_or(QString()));
        use(row.transitSignSymbolPath.value_or(QString()));
        use(row.transitHouseSymbolPath.value_or(QString()));
      }
    if (payload.positions->houseGroup)
      for (const auto& row : payload.positions->houseGroup->rows) {
        use(row.houseSymbolPath);
        use(row.signSymbolPath);
      }
  }
  if (payload.aspects)
    for (const auto& row : payload.aspects->rows) {
      use(row.factor1SymbolPath);
      use(row.aspectSymbolPath);
      use(row.factor2SymbolPath);
    }
  if (payload.weights)
    for (const auto& pair : payload.weights->pairs) {
      for (const auto& item : pair.signGroup.legend) use(item.symbolPath);
      if (pair.houseGroup)
        for (const auto& item : pair.houseGroup->legend) use(item.symbolPath);
    }

  QList<PdfIconJob> jobs;
  for (const QString& path : paths) {
    const auto color = colors.constFind(path);
    // A path without a registered colour still becomes a job, and its file is then used untinted.
    jobs.append({path, color == colors.cend() ? std::nullopt : std::optional<QColor>(*color)});
  }
  return jobs;
}

}  // namespace
