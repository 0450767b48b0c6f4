/*
 * Turns a report payload into pages, either as plain layout data, as painting on a paged device or
 * as the bytes of a PDF. Constructing the builder does all the measuring: it registers the fonts,
 * decodes the pictures, makes blocks of known height grouped into sections, and flows them into
 * pages. Layout and painting then just read those pages, so both see the same places. Blocks carry
 * closures that draw them later, and these hold the builder's address, while the pages hold
 * pointers into its sections. The builder therefore has to stay where it was constructed, with
 * sections and payload unchanged, until painting is over.
 */
#include "features/pdf_report/domain/pdf_document.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QHash>
#include <QImage>
#include <QMutex>
#include <QPageLayout>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPainterPath>
#include <QPdfWriter>
#include <QtConcurrent/QtConcurrentMap>
#include <QtMath>
#include <cmath>
#include <functional>
#include <stdexcept>

#include "core/utils/logger.h"

namespace {

const QColor kPdfDocHeaderGrey(97, 97, 97);
const QColor kPdfDocFooterGrey(117, 117, 117);
const QColor kPdfDocGridGrey(224, 224, 224);
// This and the lengths below are in points, 1/72 inch; paint() scales the painter so that they
// hold on a device of any resolution.
constexpr double kPdfDocGridWidth = 0.5;
constexpr double kPdfDocCellPadding = 4;
constexpr double kPdfDocIconSize = 10;
constexpr double kPdfDocPieSize = 55;

// The family the payload's fonts are registered under, once per pair of font files for the whole run.
QString pdfDocFontFamily(const QByteArray& regular, const QByteArray& bold) {
  // Reports may be assembled on several threads at once. The lock covers lookup, registration and
  // insertion together, so two threads with the same fonts cannot both register them.
  static QMutex mutex;
  static QHash<QByteArray, QString> families;
  QCryptographicHash hash(QCryptographicHash::Sha1);
  hash.addData(regular);
  hash.addData(bold);
  const QByteArray key = hash.result();
  QMutexLocker lock(&mutex);
  if (const auto found = families.constFind(key); found != families.cend()) return *found;
  QString family;
  for (const QByteArray* data : {&regular, &bold}) {
    if (data->isEmpty()) continue;
    const int id = QFontDatabase::addApplicationFontFromData(*data);
    const QStringList names = id >= 0 ? QFontDatabase::applicationFontFamilies(id) : QStringList();
    // The first usable file names the family for both weights; font() then picks the bold face
    // through setBold. The second file is still registered, though its own family name is not used
    // once the regular one has given a name.
    if (family.isEmpty() && !names.isEmpty()) family = names.first();
  }
  // Missing or unreadable font data falls back to the system's general font. That result is cached
  // under the same key, so a failed load is not tried again during the run.
  if (family.isEmpty()) family = QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
  families.insert(key, family);
  return family;
}

// isIconCell decides the layout, not the presence of a path. An icon cell without text or a usable
// icon shrinks to its padding, while a text cell keeps at least one line even when it is empty.
struct PdfDocCell {
  QString text;
  QString iconPath;     // empty: no icon
  bool isIconCell = false;
};

// A unit that is not split across pages. The height is fixed when the block is made and includes
// its spacing above and below; paint receives a rectangle of that height and has to take the same
// spacing off again.
struct PdfDocBlock {
  QString kind;
  QString text;
  double height = 0;
  int keepGroup = -1;  // consecutive blocks of one group stay on one page
  std::function<void(QPainter&, const QRectF&)> paint;
};

// Blocks that begin on a fresh page; flow() opens one for each section.
struct PdfDocSection {
  QList<PdfDocBlock> blocks;
};

// The blocks of one page with their places.
using PdfDocPage = QList<std::pair<const PdfDocBlock*, QRectF>>;

class PdfDocBuilder {
 public:
  // The order matters: the family is needed before any font is measured, the pictures before cells
  // ask whether their icon exists, and the content area before picture blocks are capped to it.
  // The payload is kept by reference and has to outlive the builder.
  explicit PdfDocBuilder(const TPdfPayload& payload) : m_payload(payload) {
    m_family = pdfDocFontFamily(payload.regularFont, payload.boldFont);
    decodePictures();
    m_width = payload.contentWidth > 0 ? payload.contentWidth : kPdfContentWidth;
    // The title and subtitle lines, or the 24-point logo if that is taller, then 4 of gap, 16 for
    // the divider's band and 8 before the content. paintHeader() subtracts the same 4, 16 and 8 to
    // get the row back, so the two must change together.
    m_headerHeight = std::max(lineHeight(font(18, true)) + lineHeight(font(12, false)), 24.0) + 4 + 16 + 8;
    m_footerHeight = lineHeight(font(8, false));
    // The last 8 points keep the content clear of the footer, which sits directly on the bottom
    // margin.
    m_contentArea = QRectF(kPdfMargin, kPdfMargin + m_headerHeight, m_width,
                           kPdfPageHeight - 2 * kPdfMargin - m_headerHeight - m_footerHeight - 8);
    buildSections();
  }

  // Copies kinds, rectangles and texts out, so the result stays valid after the builder is gone.
  // Header and footer are added here because they are not blocks in m_pages. Without any section
  // the result has no pages.
  TPdfDocumentLayout layout() const {
    TPdfDocumentLayout result;
    result.contentArea = m_contentArea;
    for (const auto& page : m_pages) {
      TPdfPageLayout placed;
      placed.blocks.append({QStringLiteral("header"), headerRect(), m_payload.title});
      for (const auto& [block, rect] : page) placed.blocks.append({block->kind, rect, block->text});
      placed.blocks.append({QStringLiteral("footer"), footerRect(), m_payload.footerText});
      result.pages.append(placed);
    }
    return result;
  }

  void paint(QPagedPaintDevice& device) const {
    QPainter painter;
    if (!painter.begin(&device)) throw std::runtime_error("The document cannot be painted.");
    // Device units per point: a 1200 dpi device gives 1200 / 72 = 16.67, so a 10-point icon covers
    // about 167 units.
    const double scale = device.logicalDpiX() / 72.0;
    for (int index = 0; index < m_pages.size(); ++index) {
      // The device already offers its first page once painting has begun, so a new one is
      // requested from the second page on.
      if (index > 0 && !device.newPage()) throw std::runtime_error("The document cannot take another page.");
      // Saved and restored for each page; otherwise the scale would multiply with that of the page
      // before.
      painter.save();
      painter.scale(scale, scale);
      painter.setRenderHint(QPainter::Antialiasing);
      painter.setRenderHint(QPainter::SmoothPixmapTransform);
      paintHeader(painter);
      for (const auto& [block, rect] : m_pages[index])
        if (block->paint) block->paint(painter, rect);
      paintFooter(painter, index + 1, int(m_pages.size()));
      painter.restore();
    }
    if (!painter.end()) throw std::runtime_error("The document cannot be finished.");
  }

 private:
  // Every picture of the payload decoded on the pool, the wheel's and the grid's large ones beside the rest.
  void decodePictures() {
    // Pointers avoid copying the encoded data. They stay valid because the mapping blocks until
    // the last picture is decoded and the payload is not changed meanwhile.
    QList<const QByteArray*> encoded{&m_payload.logo};
    if (m_payload.chartImage) encoded.append(&*m_payload.chartImage);
    if (m_payload.aspectGrid) encoded.append(&m_payload.aspectGrid->image);
    for (const QByteArray& bytes : m_payload.icons) encoded.append(&bytes);
    const QList<QImage> decoded =
        QtConcurrent::blockingMapped(encoded, [](const QByteArray* bytes) { return QImage::fromData(*bytes); });
    // Results come back in input order, so they are read exactly as they were queued: logo, chart
    // if present, grid if present, then the icons in the container's own order. A picture added to
    // one side has to be added at the same place on the other.
    qsizetype next = 0;
    m_logo = decoded[next++];
    if (m_payload.chartImage) m_chart = decoded[next++];
    if (m_payload.aspectGrid) m_grid = decoded[next++];
    // An icon that cannot be decoded is left out, so icon() reports it as missing and cells give
    // its space to the text.
    for (auto it = m_payload.icons.cbegin(); it != m_payload.icons.cend(); ++it, ++next)
      if (!decoded[next].isNull()) m_icons.insert(it.key(), decoded[next]);
  }

  // ---- fonts and text

  QFont font(int size, bool bold) const {
    QFont result(m_family);
    result.setPixelSize(size);  // the painter draws in points, so pixels are points here
    result.setBold(bold);
    // Hinting would fit glyphs to the pixel grid, and text measured at this small size could then
    // differ in width from the same text painted at the device's scale.
    result.setHintingPreference(QFont::PreferNoHinting);
    return result;
  }
  static double lineHeight(const QFont& font) { return QFontMetricsF(font).height(); }
  static double textHeight(const QFont& font, double width, const QString& text) {
    // Empty text still counts as one line, which keeps rows with an empty text cell from
    // collapsing.
    if (text.isEmpty()) return lineHeight(font);
    // The width is kept at 1 or more for very narrow columns, and the height of 1e6 leaves the
    // text free to wrap into as many lines as it needs. The word-wrap flag matches drawText(), so
    // the measured lines are the painted lines.
    const QRectF bounds = QFontMetricsF(font).boundingRect(QRectF(0, 0, std::max(width, 1.0), 1e6),
                                                           Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, text);
    return std::max(bounds.height(), lineHeight(font));
  }
  static void drawText(QPainter& painter, const QFont& font, const QColor& color, const QRectF& rect,
                       const QString& text, int flags = Qt::AlignLeft | Qt::AlignTop) {
    painter.setFont(font);
    painter.setPen(color);
    painter.drawText(rect, flags | Qt::TextWordWrap, text);
  }
  // The pointer leads into m_icons, which is not changed after decoding. Null stands for an empty
  // path, an unknown path or a picture that could not be decoded.
  const QImage* icon(const QString& path) const {
    if (path.isEmpty()) return nullptr;
    const auto found = m_icons.constFind(path);
    return found == m_icons.cend() ? nullptr : &*found;
  }
  // Scales the picture up or down to the largest size that fits the box without distortion and
  // centres it there. A null picture draws nothing, though its block keeps the reserved space.
  static void drawImageFit(QPainter& painter, const QImage& image, const QRectF& box) {
    if (image.isNull() || box.isEmpty()) return;
    QSizeF size = image.size();
    size.scale(box.size(), Qt::KeepAspectRatio);
    const QRectF target(box.center().x() - size.width() / 2, box.center().y() - size.height() / 2, size.width(),
                        size.height());
    painter.drawImage(target, image);
  }

  // ---- page frame

  QRectF headerRect() const { return {kPdfMargin, kPdfMargin, m_width, m_headerHeight}; }
  QRectF footerRect() const {
    return {kPdfMargin, kPdfPageHeight - kPdfMargin - m_footerHeight, m_width, m_footerHeight};
  }

  // Placed from right to left: the product name ends at the right edge, the logo stands before it,
  // and the title and subtitle share what is left, less a gap of 8. The lines are stacked upwards
  // from the bottom of the row.
  void paintHeader(QPainter& painter) const {
    const QFont titleFont = font(18, true);
    const QFont subtitleFont = font(12, false);
    const QFont productFont = font(12, true);
    const double rowHeight = m_headerHeight - 4 - 16 - 8;
    const double top = kPdfMargin;
    const double bottom = top + rowHeight;
    // Right: the logo, a gap of 6 and the product name, at the bottom of the row.
    const QString product = QStringLiteral("Meridova");
    const double productWidth = QFontMetricsF(productFont).horizontalAdvance(product);
    const double right = kPdfMargin + m_width;
    const QRectF productRect(right - productWidth, bottom - lineHeight(productFont), productWidth,
                             lineHeight(productFont));
    drawText(painter, productFont, kPdfDocHeaderGrey, productRect, product, Qt::AlignLeft | Qt::AlignBottom);
    const QRectF logoRect(productRect.left() - 6 - 24, bottom - 24, 24, 24);
    drawImageFit(painter, m_logo, logoRect);
    // Left: the title above the subtitle, taking the free width.
    const double freeWidth = logoRect.left() - kPdfMargin - 8;
    const double subtitleHeight = lineHeight(subtitleFont);
    const QRectF subtitleRect(kPdfMargin, bottom - subtitleHeight, freeWidth, subtitleHeight);
    const QRectF titleRect(kPdfMargin, subtitleRect.top() - lineHeight(titleFont), freeWidth, lineHeight(titleFont));
    // Cut with an ellipsis to the free width, since drawText() would otherwise wrap a long title
    // below its one-line rectangle.
    const QString title = QFontMetricsF(titleFont).elidedText(m_payload.title, Qt::ElideRight, freeWidth);
    drawText(painter, titleFont, Qt::black, titleRect, title);
    drawText(painter, subtitleFont, Qt::black,
             subtitleRect, QFontMetricsF(subtitleFont).elidedText(m_payload.subtitle, Qt::ElideRight, freeWidth));
    // The divider: a 1-point rule in the middle of a band of 16, 4 below the row.
    const double ruleY = bottom + 4 + 8;
    painter.setPen(QPen(Qt::black, 1));
    painter.drawLine(QPointF(kPdfMargin, ruleY), QPointF(right, ruleY));
  }

  // Both texts share one rectangle, the footer text at its left and the page number at its right,
  // for example "2 / 5". The page count is known because pagination is finished before painting
  // starts.
  void paintFooter(QPainter& painter, int page, int count) const {
    const QFont footerFont = font(8, false);
    const QRectF rect = footerRect();
    drawText(painter, footerFont, kPdfDocFooterGrey, rect, m_payload.footerText, Qt::AlignLeft | Qt::AlignVCenter);
    drawText(painter, footerFont, kPdfDocFooterGrey, rect,
             QString::number(page) + QStringLiteral(" / ") + QString::number(count),
             Qt::AlignRight | Qt::AlignVCenter);
  }

  // ---- building blocks

  PdfDocBlock titleBlock(const QString& text) const {
    const QFont titleFont = font(14, true);
    // 4 above and 8 below the text; the closure trims the same amounts from its rectangle.
    const double height = 4 + textHeight(titleFont, m_width, text) + 8;
    return {QStringLiteral("title"), text, height, -1, [this, text, titleFont](QPainter& painter, const QRectF& rect) {
              drawText(painter, titleFont, Qt::black, rect.adjusted(0, 4, 0, -8), text);
            }};
  }
  PdfDocBlock subtitleBlock(const QString& text, int group) const {
    const QFont subtitleFont = font(10, true);
    const double height = 2 + textHeight(subtitleFont, m_width, text) + 4;
    return {QStringLiteral("subtitle"), text, height, group,
            [this, text, subtitleFont](QPainter& painter, const QRectF& rect) {
              drawText(painter, subtitleFont, Qt::black, rect.adjusted(0, 2, 0, -4), text);
            }};
  }
  // Has no painter: flow() moves down by its height but does not place it on the page.
  PdfDocBlock spaceBlock(double height, int group) const { return {QStringLiteral("space"), {}, height, group, {}}; }

  // Column widths from flexible weights over a width.
  static QList<double> columnWidths(const QList<double>& weights, double width) {
    double total = 0;
    for (double weight : weights) total += weight;
    QList<double> widths;
    // Each column takes its share of the sum: weights 3, 3, 3, 1 over 520 points give 156, 156,
    // 156 and 52. If the weights sum to zero, the columns are 0 wide instead of dividing by zero.
    for (double weight : weights) widths.append(total > 0 ? width * weight / total : 0);
    return widths;
  }

  // Has to use the same text width as paintCell(), or the text would wrap differently from what
  // was measured. An icon takes 10 + 3 points from the text; an icon cell with an icon alone is 10
  // + 2 * 4 = 18 high.
  double cellHeight(const PdfDocCell& cell, double width) const {
    const QFont cellFont = font(9, false);
    double textWidth = width - 2 * kPdfDocCellPadding;
    double content = 0;
    if (cell.isIconCell && icon(cell.iconPath)) {
      textWidth -= kPdfDocIconSize + 3;
      content = kPdfDocIconSize;
    }
    if (!cell.text.isEmpty() || !cell.isIconCell) content = std::max(content, textHeight(cellFont, textWidth, cell.text));
    return content + 2 * kPdfDocCellPadding;
  }

  void paintCell(QPainter& painter, const PdfDocCell& cell, const QRectF& rect) const {
    const QFont cellFont = font(9, false);
    QRectF inner = rect.adjusted(kPdfDocCellPadding, kPdfDocCellPadding, -kPdfDocCellPadding, -kPdfDocCellPadding);
    if (cell.isIconCell) {
      // A row centred vertically: the icon, a gap of 3, then the text.
      const double textWidth = inner.width() - (icon(cell.iconPath) ? kPdfDocIconSize + 3 : 0);
      const double textH = cell.text.isEmpty() ? 0 : textHeight(cellFont, textWidth, cell.text);
      // The height of this cell's own content, not of the row. Icon and text are centred on each
      // other but begin at the top padding, even when a neighbouring cell makes the row taller.
      const double rowH = std::max(textH, icon(cell.iconPath) ? kPdfDocIconSize : 0.0);
      if (const QImage* image = icon(cell.iconPath)) {
        drawImageFit(painter, *image,
                     QRectF(inner.left(), inner.top() + (rowH - kPdfDocIconSize) / 2, kPdfDocIconSize, kPdfDocIconSize));
        inner.setLeft(inner.left() + kPdfDocIconSize + 3);
      }
      if (!cell.text.isEmpty())
        drawText(painter, cellFont, Qt::black, QRectF(inner.left(), inner.top() + (rowH - textH) / 2, inner.width(), textH),
                 cell.text);
      return;
    }
    drawText(painter, cellFont, Qt::black, inner, cell.text);
  }

  static void paintGrid(QPainter& painter, const QRectF& rect, const QList<double>& widths) {
    painter.setPen(QPen(kPdfDocGridGrey, kPdfDocGridWidth));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(rect);
    double x = rect.left();
    // Stops before the last column, whose right edge the outer rectangle has already drawn.
    for (int i = 0; i + 1 < widths.size(); ++i) {
      x += widths[i];
      painter.drawLine(QPointF(x, rect.top()), QPointF(x, rect.bottom()));
    }
  }

  // One row of one or more tables side by side; each table has its cells, column weights and a flexible
  // weight of the whole width, with the gaps between the tables.
  struct PdfDocTableSegment {
    // Needs a column weight for each cell, because the widths are looked up by the cell's index.
    QList<PdfDocCell> cells;
    QList<double> columnWeights;
    double weight = 1;
    bool visible = true;  // an empty spacer of the same weight when false
  };

  // The gaps come off the width first, then the segments share the rest by weight, and the tallest
  // visible cell sets the height of the row. With a width of 523, a gap of 4 and weights 3, 6, 6,
  // the free 515 points split into 103, 206 and 206. The widths are captured, so painting uses
  // those the height was measured with.
  PdfDocBlock rowBlock(QList<PdfDocTableSegment> segments, double gap, int group) const {
    double totalWeight = 0;
    for (const auto& segment : segments) totalWeight += segment.weight;
    const double free = m_width - gap * (segments.size() - 1);
    QList<QList<double>> widths;
    QList<double> segmentWidths;
    double height = 0;
    for (const auto& segment : segments) {
      const double segmentWidth = free * segment.weight / totalWeight;
      segmentWidths.append(segmentWidth);
      widths.append(columnWidths(segment.columnWeights, segmentWidth));
      if (!segment.visible) continue;
      for (int i = 0; i < segment.cells.size(); ++i) height = std::max(height, cellHeight(segment.cells[i], widths.last()[i]));
    }
    // The first cell's text identifies the row in the layout result; it is empty for rows that
    // start with an icon alone, such as the house rows.
    const QString text = segments.isEmpty() || segments.first().cells.isEmpty() ? QString() : segments.first().cells.first().text;
    return {QStringLiteral("row"), text, height, group,
            [this, segments, widths, segmentWidths, gap](QPainter& painter, const QRectF& rect) {
              double x = rect.left();
              for (int s = 0; s < segments.size(); ++s) {
                if (segments[s].visible) {
                  double cellX = x;
                  for (int i = 0; i < segments[s].cells.size(); ++i) {
                    paintCell(painter, segments[s].cells[i], QRectF(cellX, rect.top(), widths[s][i], rect.height()));
                    cellX += widths[s][i];
                  }
                  paintGrid(painter, QRectF(x, rect.top(), segmentWidths[s], rect.height()), widths[s]);
                }
                x += segmentWidths[s] + gap;
              }
            }};
  }
  // A single table over the full content width: one segment, so no gap is taken off.
  PdfDocBlock tableRow(QList<PdfDocCell> cells, QList<double> weights, int group) const {
    return rowBlock({{std::move(cells), std::move(weights), 1, true}}, 0, group);
  }

  // The ratio is height per width, so 1 gives a square as wide as the content.
  PdfDocBlock imageBlock(const QString& kind, const QImage& image, double ratio, double above, double below,
                         const QString& text) const {
    // Never taller than a page can hold: the picture is scaled down to fit.
    const double imageHeight = std::min(m_width * ratio, m_contentArea.height() - above - below);
    return {kind, text, above + imageHeight + below, -1, [image, above, below](QPainter& painter, const QRectF& rect) {
              drawImageFit(painter, image, rect.adjusted(0, above, 0, -below));
            }};
  }

  // ---- sections

  void buildSections() {
    // The order here is the order in the document. Horoscope data and chart share one section, so
    // they can stand on the same page; the other parts start their own.
    QList<PdfDocSection> sections;
    PdfDocSection first;
    if (m_payload.horoscopeData) first.blocks.append(horoscopeDataBlock(*m_payload.horoscopeData));
    if (m_payload.chartImage)
      first.blocks.append(imageBlock(QStringLiteral("chart"), m_chart, 1, 8, 8, {}));
    if (!first.blocks.isEmpty()) sections.append(first);
    if (m_payload.positions) sections.append(positionsSection(*m_payload.positions));
    if (m_payload.aspects) sections.append(aspectListSection(*m_payload.aspects));
    if (m_payload.aspectGrid) {
      PdfDocSection grid;
      grid.blocks.append(titleBlock(m_payload.aspectGrid->title));
      grid.blocks.append(imageBlock(QStringLiteral("grid"), m_grid, m_payload.aspectGrid->ratio, 0, 0, {}));
      sections.append(grid);
    }
    if (m_payload.weights) sections.append(weightsSection(*m_payload.weights));
    // The sections have to be in their final place before flow() runs, because the pages store
    // pointers to the blocks inside them.
    m_sections = std::move(sections);
    flow();
  }

  PdfDocBlock horoscopeDataBlock(const TPdfHoroscopeDataPayload& data) const {
    const QFont lineFont = font(10, false);
    // Line heights are measured once and captured, so painting advances by the same steps. Each
    // holds 2 points above and 2 below the text, which the painter removes as heights[i] - 4.
    QList<double> heights;
    double height = 0;
    for (const QString& line : data.lines) {
      heights.append(2 + textHeight(lineFont, m_width, line) + 2);
      height += heights.last();
    }
    // value(0) gives an empty text when there are no lines. The extra 16 points separate the data
    // from whatever follows on the page.
    return {QStringLiteral("data"), data.lines.value(0), height + 16, -1,
            [this, data, heights, lineFont](QPainter& painter, const QRectF& rect) {
              double y = rect.top();
              for (int i = 0; i < data.lines.size(); ++i) {
                drawText(painter, lineFont, Qt::black, QRectF(rect.left(), y + 2, rect.width(), heights[i] - 4),
                         data.lines[i]);
                y += heights[i];
              }
            }};
  }

  PdfDocSection positionsSection(const TPdfPositionListPayload& positions) {
    PdfDocSection section;
    section.blocks.append(titleBlock(positions.title));
    for (const auto& group : positions.factorGroups) {
      // A fresh id for each group keeps its subtitle, rows and closing space together and lets
      // flow() tell it from the next group.
      const int id = m_nextGroup++;
      section.blocks.append(subtitleBlock(group.label, id));
      bool hasTransitData = false;
      for (const auto& row : group.rows)
        if (!row.transitSignName.value_or(QString()).isEmpty() &&
            !row.transitPositionText.value_or(QString()).startsWith(QStringLiteral("??")))
          hasTransitData = true;
      for (const auto& row : group.rows) {
        const PdfDocCell name{row.name, row.symbolPath, true};
        const PdfDocCell sign{row.signName, row.signSymbolPath, true};
        const PdfDocCell position{row.positionText, {}, false};
        if (!positions.isTransit) {
          if (positions.hasHouses)
            section.blocks.append(tableRow({name, sign, position, {{}, row.houseSymbolPath.value_or(QString()), true}},
                                           {3, 3, 3, 1}, id));
          else
            section.blocks.append(tableRow({name, sign, position}, {1, 1, 1}, id));
          continue;
        }
        // The transit table reuses these weights, so both tables have equal columns. A 206-point
        // table with houses splits into 103, 77.25 and 25.75.
        const QList<double> natalWeights = positions.hasHouses ? QList<double>{2, 1.5, 0.5} : QList<double>{2, 1.5};
        const double natalWeight = positions.hasHouses ? 6 : 4;
        QList<PdfDocCell> natalCells{sign, position};
        if (positions.hasHouses) natalCells.append({{}, row.houseSymbolPath.value_or(QString()), true});
        QList<PdfDocTableSegment> segments{{{name}, {1}, 3, true}, {natalCells, natalWeights, natalWeight, true}};
        if (hasTransitData) {
          QList<PdfDocCell> transitCells{{row.transitSignName.value_or(QString()), row.transitSignSymbolPath.value_or(QString()), true},
                                         {row.transitPositionText.value_or(QString()), {}, false}};
          if (positions.hasHouses) transitCells.append({{}, row.transitHouseSymbolPath.value_or(QString()), true});
          segments.append({transitCells, natalWeights, natalWeight, true});
        }
        // When there is no transit segment the remaining tables widen to fill the row, because
        // rowBlock() shares the width among those it is given.
        section.blocks.append(rowBlock(segments, 4, id));
      }
      section.blocks.append(spaceBlock(8, id));
    }
    if (positions.houseGroup) {
      const int id = m_nextGroup++;
      section.blocks.append(subtitleBlock(positions.houseGroup->label, id));
      for (const auto& row : positions.houseGroup->rows)
        section.blocks.append(tableRow({{{}, row.houseSymbolPath, true},
                                        {row.signName, row.signSymbolPath, true},
                                        {row.cuspPositionText, {}, false}},
                                       {1, 1, 1}, id));
      section.blocks.append(spaceBlock(8, id));
    }
    return section;
  }

  PdfDocSection aspectListSection(const TPdfAspectListPayload& aspects) const {
    PdfDocSection section;
    section.blocks.append(titleBlock(aspects.title));
    for (const auto& row : aspects.rows)
      section.blocks.append(tableRow({{row.factor1Name, row.factor1SymbolPath, true},
                                      {row.aspectName, row.aspectSymbolPath, true},
                                      {row.factor2Name, row.factor2SymbolPath, true}},
                                     {1, 1, 1}, -1));
    return section;
  }

  // ---- weights

  double legendHeight(const TPdfWeightGroupPayload& group, double width) const {
    // Repeats the row height of paintGroupColumn(), including the 4 points after each entry; a
    // change to one needs the same change in the other.
    const QFont nameFont = font(8, false);
    double height = 0;
    for (const auto& item : group.legend)
      height += std::max(kPdfDocIconSize, textHeight(nameFont, legendNameWidth(item, width), item.name)) + 4;
    return height;
  }
  double legendNameWidth(const TPdfLegendItem& item, double width) const {
    // What is left for the name after the icon, two gaps of 4 and the bold percentage. For a
    // legend width of 146 and a percentage 20 wide, that is 146 - 10 - 4 - 20 - 4 = 108. The lower
    // limit of 1 keeps the width positive in a narrow column.
    return std::max(1.0, width - kPdfDocIconSize - 4 - QFontMetricsF(font(8, true)).horizontalAdvance(item.percentageText) - 4);
  }
  double groupColumnHeight(const TPdfWeightGroupPayload& group, double width) const {
    const double legendWidth = width - kPdfDocPieSize - 8;
    // Label, a gap of 10, then pie and legend side by side, where the taller one counts.
    return lineHeight(font(9, true)) + 10 + std::max(kPdfDocPieSize, legendHeight(group, legendWidth));
  }

  void paintGroupColumn(QPainter& painter, const TPdfWeightGroupPayload& group, const QRectF& rect) const {
    const QFont labelFont = font(9, true);
    drawText(painter, labelFont, Qt::black, QRectF(rect.left(), rect.top(), rect.width(), lineHeight(labelFont)),
             group.label);
    const double top = rect.top() + lineHeight(labelFont) + 10;
    paintPie(painter, group.slices, QPointF(rect.left(), top));
    const double legendLeft = rect.left() + kPdfDocPieSize + 8;
    const double legendWidth = rect.right() - legendLeft;
    const QFont nameFont = font(8, false);
    const QFont percentFont = font(8, true);
    double y = top;
    for (const auto& item : group.legend) {
      const double nameWidth = legendNameWidth(item, legendWidth);
      const double rowH = std::max(kPdfDocIconSize, textHeight(nameFont, nameWidth, item.name));
      const QRectF iconRect(legendLeft, y + (rowH - kPdfDocIconSize) / 2, kPdfDocIconSize, kPdfDocIconSize);
      if (const QImage* image = icon(item.symbolPath)) {
        drawImageFit(painter, *image, iconRect);
      } else {
        // An entry without a usable icon shows a square in its own colour instead; the colour
        // parts are expected in the range 0 to 1.
        painter.fillRect(iconRect, QColor::fromRgbF(float(item.red), float(item.green), float(item.blue)));
      }
      const QRectF nameRect(iconRect.right() + 4, y, nameWidth, rowH);
      drawText(painter, nameFont, Qt::black, nameRect, item.name, Qt::AlignLeft | Qt::AlignVCenter);
      // Spans the gap after the name as well; right alignment puts the percentage at the column's
      // edge and leaves the gap free.
      drawText(painter, percentFont, Qt::black, QRectF(nameRect.right(), y, legendLeft + legendWidth - nameRect.right(), rowH),
               item.percentageText, Qt::AlignRight | Qt::AlignVCenter);
      y += rowH + 4;
    }
  }

  PdfDocSection weightsSection(const TPdfWeightsPayload& weights) const {
    PdfDocSection section;
    section.blocks.append(titleBlock(weights.title));
    // Two columns of 2/5 with 1/5 between them. At 523 points each is 209.2 wide and the second
    // starts at 1.5 * 209.2 = 313.8, which ends it exactly at the right edge.
    const double columnWidth = m_width * 2 / 5;
    for (const auto& pair : weights.pairs) {
      const QFont familyFont = font(11, true);
      double rowHeight = groupColumnHeight(pair.signGroup, columnWidth);
      if (pair.houseGroup) rowHeight = std::max(rowHeight, groupColumnHeight(*pair.houseGroup, columnWidth));
      // The closing 24 points separate one pair from the next. A pair is a single block, so its
      // label, pies and legends stay on one page.
      const double height = lineHeight(familyFont) + 10 + rowHeight + 24;
      section.blocks.append({QStringLiteral("weights"), pair.familyLabel, height, -1,
                             [this, pair, familyFont, columnWidth, rowHeight](QPainter& painter, const QRectF& rect) {
                               drawText(painter, familyFont, Qt::black,
                                        QRectF(rect.left(), rect.top(), rect.width(), lineHeight(familyFont)),
                                        pair.familyLabel);
                               const double top = rect.top() + lineHeight(familyFont) + 10;
                               // Sign group (2), a spacer (1) and the house group (2), or a spacer of 3.
                               paintGroupColumn(painter, pair.signGroup, QRectF(rect.left(), top, columnWidth, rowHeight));
                               if (pair.houseGroup)
                                 paintGroupColumn(painter, *pair.houseGroup,
                                                  QRectF(rect.left() + columnWidth * 1.5, top, columnWidth, rowHeight));
                             }});
    }
    return section;
  }

  // ---- pie

  // A cubic curve along the circle from a0 to a1 (y upwards), from the current point.
  static void bezierArc(QPainterPath& path, double cx, double cy, double r, double a0, double a1) {
    // The usual control distance for a cubic that follows a circular arc; for a quarter circle it
    // is about 0.552 * r. It is negative when a1 is below a0, so the same formula serves clockwise
    // arcs.
    const double k = 4.0 / 3.0 * std::tan((a1 - a0) / 4) * r;
    path.cubicTo(cx + r * std::cos(a0) - k * std::sin(a0), cy + r * std::sin(a0) + k * std::cos(a0),
                 cx + r * std::cos(a1) + k * std::sin(a1), cy + r * std::sin(a1) - k * std::cos(a1),
                 cx + r * std::cos(a1), cy + r * std::sin(a1));
  }
  static void drawArc(QPainterPath& path, double cx, double cy, double r, double start, double end) {
    const double sweep = end - start;
    // One curve per quarter turn or part of it, since a single cubic strays from the circle on
    // longer arcs: 100 degrees takes two. The lower limit of 1 keeps a zero sweep from dividing by
    // zero.
    const int n = std::clamp(int(std::ceil(std::abs(sweep) / (M_PI / 2))), 1, 8);
    for (int i = 0; i < n; ++i) bezierArc(path, cx, cy, r, start + sweep * i / n, start + sweep * (i + 1) / n);
  }

  static void paintPie(QPainter& painter, const QList<TPdfPieSlice>& slices, const QPointF& topLeft) {
    double total = 0;
    for (const auto& slice : slices) total += slice.value;
    // Written as a negation so that a NaN total returns too. An empty or all-zero list leaves the
    // pie's place blank.
    if (!(total > 0)) return;
    painter.save();
    // The drawing area's origin is its lower left corner, y upwards.
    painter.translate(topLeft.x(), topLeft.y() + kPdfDocPieSize);
    painter.scale(1, -1);
    const double c = kPdfDocPieSize / 2;
    const double r = kPdfDocPieSize / 2;
    // Starts at the top. Angles decrease, which with y upwards runs clockwise on the page: values
    // 1 and 3 give a first slice from the top to the right, a quarter turn, and a second over the
    // remaining three quarters.
    double angle = M_PI / 2;
    painter.setPen(Qt::NoPen);
    for (const auto& slice : slices) {
      const double end = angle - slice.value / total * 2 * M_PI;
      QPainterPath path(QPointF(c, c));
      path.lineTo(c + r * std::cos(angle), c + r * std::sin(angle));
      drawArc(path, c, c, r, angle, end);
      path.lineTo(c, c);
      path.closeSubpath();
      painter.fillPath(path, QColor::fromRgbF(float(slice.red), float(slice.green), float(slice.blue)));
      angle = end;
    }
    // Radius of the white disc that covers the centre, where the slices meet.
    const double dr = 4.125;
    QPainterPath disc(QPointF(c + dr, c));
    bezierArc(disc, c, c, dr, 0, M_PI / 2);
    bezierArc(disc, c, c, dr, M_PI / 2, M_PI);
    bezierArc(disc, c, c, dr, M_PI, 3 * M_PI / 2);
    bezierArc(disc, c, c, dr, 3 * M_PI / 2, 2 * M_PI);
    disc.closeSubpath();
    painter.fillPath(disc, Qt::white);
    // The dividers come after all the fills, because a later slice would otherwise cover half of
    // the line it shares with its neighbour. The loop repeats the angle steps of the fills.
    painter.setPen(QPen(Qt::white, 0.5));
    angle = M_PI / 2;
    for (const auto& slice : slices) {
      painter.drawLine(QPointF(c, c), QPointF(c + r * std::cos(angle), c + r * std::sin(angle)));
      angle -= slice.value / total * 2 * M_PI;
    }
    painter.restore();
  }

  // ---- pagination

  void flow() {
    const double top = m_contentArea.top();
    const double bottom = m_contentArea.bottom();
    for (const auto& section : std::as_const(m_sections)) {
      m_pages.append(PdfDocPage());
      double y = top;
      const QList<PdfDocBlock>& blocks = section.blocks;
      for (int i = 0; i < blocks.size();) {
        int end = i + 1;
        // Collects the following blocks of the same group into one run; a block with a negative
        // group is a run by itself.
        if (blocks[i].keepGroup >= 0)
          while (end < blocks.size() && blocks[end].keepGroup == blocks[i].keepGroup) ++end;
        double runHeight = 0;
        for (int j = i; j < end; ++j) runHeight += blocks[j].height;
        // A run that does not fit goes to a new page; one taller than a page flows block by block.
        if (y + runHeight > bottom + 0.01 && y > top) {
          m_pages.append(PdfDocPage());
          y = top;
        }
        for (int j = i; j < end; ++j) {
          if (y + blocks[j].height > bottom + 0.01 && y > top) {
            m_pages.append(PdfDocPage());
            y = top;
          }
          // Spaces advance y without being placed, but they do count towards the height of their
          // run.
          if (blocks[j].kind != QLatin1String("space"))
            m_pages.last().append(std::pair(&blocks[j], QRectF(m_contentArea.left(), y, m_width, blocks[j].height)));
          y += blocks[j].height;
        }
        i = end;
      }
    }
  }

  const TPdfPayload& m_payload;
  QString m_family;
  QImage m_logo;
  QImage m_chart;
  QImage m_grid;
  QHash<QString, QImage> m_icons;
  double m_width = kPdfContentWidth;
  double m_headerHeight = 0;
  double m_footerHeight = 0;
  QRectF m_contentArea;
  int m_nextGroup = 0;
  QList<PdfDocSection> m_sections;
  // Points into the blocks of m_sections, which must not be changed or copied over once this is
  // filled.
  QList<PdfDocPage> m_pages;
};

// Called before painting begins. Zero margins put the origin at the corner of the sheet, because
// the builder adds its own margin to all its places.
void pdfDocPreparePageLayout(QPagedPaintDevice& device) {
  const QPageLayout layout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0), QPageLayout::Point);
  device.setPageLayout(layout);
}

}  // namespace

// Runs the same construction as painting does, so the reported places are those the painter uses
// for this payload.
TPdfDocumentLayout layoutPdfReport(const TPdfPayload& payload) { return PdfDocBuilder(payload).layout(); }

void paintPdfReport(QPagedPaintDevice& device, const TPdfPayload& payload) {
  pdfDocPreparePageLayout(device);
  PdfDocBuilder(payload).paint(device);
}

// Returns the complete document or throws; failures to open the buffer, begin painting, add a page
// or finish all reach the caller as exceptions.
QByteArray assemblePdf(const TPdfPayload& payload) {
  QElapsedTimer timer;
  timer.start();
  logger().ui().d(QStringLiteral("[PDF] assembling the document"));
  // The inner scope destroys the builder, the writer and then the buffer before the bytes are
  // checked and returned. The writer is declared after the buffer so that it goes first, while its
  // target still exists.
  QByteArray bytes;
  {
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::WriteOnly)) throw std::runtime_error("The document buffer cannot be opened.");
    QPdfWriter writer(&buffer);
    writer.setCreator(QStringLiteral("Meridova"));
    writer.setTitle(payload.title);
    writer.setPdfVersion(QPagedPaintDevice::PdfVersion_1_6);
    pdfDocPreparePageLayout(writer);
    PdfDocBuilder builder(payload);
    logger().ui().d(QStringLiteral("[PDF] pages built in %1ms").arg(timer.elapsed()));
    logger().ui().d(QStringLiteral("[PDF] serialising"));
    builder.paint(writer);
  }
  if (bytes.isEmpty()) throw std::runtime_error("The document is empty.");
  // The timer is not restarted, so this figure includes the time spent building the pages.
  logger().ui().d(QStringLiteral("[PDF] serialised %1 bytes in %2ms").arg(bytes.size()).arg(timer.elapsed()));
  return bytes;
}
