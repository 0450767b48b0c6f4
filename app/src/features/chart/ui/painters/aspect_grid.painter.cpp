/*
 * Draws the aspect table as a staircase for one chart or as a rectangle when transit items exist.
 * paint stores the size, canvas and pen in members, and the two layout methods and their helpers
 * draw from these, so the layouts work only while paint is running. Both layouts derive a square
 * cell size from the item counts, draw header symbols and lines, and then place the aspect symbols
 * by column and row. Since paint writes members, one instance must not paint on two threads at
 * once.
 */
#include "features/chart/ui/painters/aspect_grid.painter.h"

#include <QFontMetricsF>
#include <QPainter>
#include <algorithm>
#include <atomic>

#include "uikit/design/fonts.h"
#include "uikit/image/image_painter.h"
#include "core/utils/logger.h"

namespace {
// The kind of grid the last trace named, shared by all grid painters (-1: none yet). The report paints off
// the UI thread.
std::atomic<int> lastTracedTransitFlag{-1};
}  // namespace

TAspectGridPainter::TAspectGridPainter(TAspectGridRenderData data, double devicePixelRatio,
                                       double strokeWidthMultiplier)
    : m_data(std::move(data)), m_devicePixelRatio(devicePixelRatio), m_strokeWidthMultiplier(strokeWidthMultiplier) {}

// Gives 0 until the first paint has set m_maxSize, which is why paint sets the sizes before it
// builds the pen.
double TAspectGridPainter::getStrokeWidth() const { return m_maxSize / 1400 * m_strokeWidthMultiplier; }

void TAspectGridPainter::paint(QPainter& canvas, const QSizeF& size) {
  m_width = size.width();
  m_height = size.height();
  m_maxSize = std::min(m_width, m_height);
  m_thisCanvas = &canvas;
  m_thisPainter = QPen(m_data.isDark ? Qt::white : Qt::black, getStrokeWidth());
  m_thisPainter.setCapStyle(Qt::FlatCap);

  const bool isTransit = !m_data.transitItems.isEmpty();
  // exchange stores the new kind and returns the old one in a single step, so repeated paints of
  // the same kind log once.
  if (lastTracedTransitFlag.exchange(isTransit ? 1 : 0) != (isTransit ? 1 : 0)) {
    logger().ui().d(QStringLiteral("[PAINT] AspectGrid: isTransit=%1, natal=%2, transit=%3, instances=%4")
                        .arg(isTransit ? QStringLiteral("true") : QStringLiteral("false"))
                        .arg(m_data.natalItems.size())
                        .arg(m_data.transitItems.size())
                        .arg(m_data.instances.size()));
  }

  canvas.save();
  canvas.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
  if (isTransit)
    paintDoubleRadix();
  else
    paintSingleRadix();
  canvas.restore();
  m_thisCanvas = nullptr;
}

void TAspectGridPainter::paintSymbol(const TAspectGridItemRenderData& item, double left, double top,
                                     double cell) const {
  // left and top are the symbol's own corner: the callers have already added the inset, and 0.125
  // + 0.75 + 0.125 fills the cell.
  const double side = 0.75 * cell;
  const TPicture picture = item.image.getImage(side, side, m_devicePixelRatio);
  TImagePainter::paint(*m_thisCanvas, item.color, picture, QRectF(left, top, side, side), TFilterQuality::medium);
}

void TAspectGridPainter::line(double x1, double y1, double x2, double y2) const {
  // Set for each line because drawing the titles leaves another pen on the canvas.
  m_thisCanvas->setPen(m_thisPainter);
  m_thisCanvas->drawLine(QPointF(x1, y1), QPointF(x2, y2));
}

void TAspectGridPainter::paintSingleRadix() {
  const qsizetype n = m_data.natalItems.size();
  // Also keeps the cell size below from dividing by zero.
  if (n == 0) return;
  const double c = m_maxSize / double(n);
  const double e = 0.125 * c;
  for (qsizetype i = 0; i < n; ++i) {
    const double top = double(i) * c;
    paintSymbol(m_data.natalItems[i], double(i) * c + e, top + e, c);
    // The staircase: every cell left of the diagonal closed, the diagonal cells open at the top and right,
    // the last one without a bottom line.
    const double right = i == n - 1 ? double(n - 1) * c : double(i + 1) * c;
    // With 4 items on 400 pixels, row 2 gets a bottom line from 0 to 300 at y = 300 and uprights
    // at 0, 100 and 200.
    line(0, double(i + 1) * c, right, double(i + 1) * c);
    if (i >= 1)
      for (qsizetype j = 0; j <= i; ++j) line(double(j) * c, top, double(j) * c, top + c);
  }
  for (const TAspectGridInstanceRenderData& cell : m_data.instances) {
    // An index outside the aspect list leaves the cell blank; column and row are used unchecked.
    if (cell.aspectIndex < 0 || cell.aspectIndex >= m_data.aspectItems.size()) continue;
    paintSymbol(m_data.aspectItems[cell.aspectIndex], cell.column * c + e, cell.row * c + e, c);
  }
}

void TAspectGridPainter::paintDoubleRadix() {
  const qsizetype n = m_data.natalItems.size();
  const qsizetype m = m_data.transitItems.size();
  // One extra column holds the transit symbols and one extra row the natal ones. With 10 natal and
  // 12 transit items on 660 x 650, min(60, 50) gives cells of 50.
  const double c = std::min(m_width / double(n + 1), m_height / double(m + 1));
  const double e = 0.125 * c;
  const double dn = double(n);

  for (qsizetype i = 0; i < n; ++i) paintSymbol(m_data.natalItems[i], double(i) * c + e, 0, c);

  // The corner cell: a diagonal, the natal title at the top left and the transit title at the bottom right.
  line(dn * c, c, (dn + 1) * c, 0);
  QFont font(TFonts::body);
  const int dpi = m_thisCanvas->device() ? m_thisCanvas->device()->logicalDpiY() : 72;
  // Converts a pixel height to points for the device: a cell of 50 at 96 dpi gives 18.75 pixels,
  // about 14.1 points. The floor of 0.1 is there because a point size must be above zero.
  font.setPointSizeF(std::max(0.375 * c, 0.1) * 72.0 / (dpi > 0 ? dpi : 72));
  const QFontMetricsF metrics(font, m_thisCanvas->device());
  m_thisCanvas->setFont(font);
  m_thisCanvas->setPen(m_data.isDark ? Qt::white : Qt::black);
  const QString transitTitle = m_data.transitTitle.tr();
  m_thisCanvas->drawText(QPointF(dn * c + 2 * e, metrics.ascent()), m_data.natalTitle.tr());
  const double transitWidth = metrics.horizontalAdvance(transitTitle);
  // drawText takes the baseline, so the ascent is added to the wanted top; the title then ends e
  // above the cell's bottom and e / 2 before its right edge.
  m_thisCanvas->drawText(QPointF((dn + 1) * c - transitWidth - e / 2, c - metrics.height() - e + metrics.ascent()),
                         transitTitle);

  for (qsizetype j = 0; j < m; ++j) paintSymbol(m_data.transitItems[j], dn * c + e, double(j + 1) * c + e, c);

  // The lines enclose only the aspect cells; the natal header row and the transit column on the
  // right stay open.
  for (qsizetype j = 0; j <= n; ++j) line(double(j) * c, c, double(j) * c, double(m + 1) * c);
  for (qsizetype k = 1; k <= m + 1; ++k) line(0, double(k) * c, dn * c, double(k) * c);

  for (const TAspectGridInstanceRenderData& cell : m_data.instances) {
    if (cell.aspectIndex < 0 || cell.aspectIndex >= m_data.aspectItems.size()) continue;
    // Rows move down by one for the header; columns need no shift because the transit symbols
    // stand on the right.
    paintSymbol(m_data.aspectItems[cell.aspectIndex], cell.column * c + e, (cell.row + 1) * c + e, c);
  }
}
