/*
 * Turns a short text into a square image in three steps: a bisection finds the font size, the text
 * is measured at that size, and its outline is filled in black. Measuring and drawing share one
 * reference font and only scale it, so the measured size and the drawn size agree.
 */
#include "uikit/image/text_painter.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include "uikit/design/fonts.h"
#include "core/utils/async.h"

namespace {
constexpr double kReference = 100;  // the text is measured once at this size and scaled
constexpr double kLimit = TTextPainter::kSize * 0.95;

QFont referenceFont() {
  QFont font(TFonts::body);
  font.setPixelSize(int(kReference));
  font.setHintingPreference(QFont::PreferNoHinting);
  return font;
}
}  // namespace

QSizeF TTextPainter::measure(const QString& text, double fontSize) {
  const QFontMetricsF metrics(referenceFont());
  const double factor = fontSize / kReference;
  return {metrics.horizontalAdvance(text) * factor, metrics.height() * factor};
}

double TTextPainter::calculateOptimalFontSize(const QString& text) {
  // low is a size that fits, or the untested start value 1; high is one that does not, or the
  // untested 192. The gap of 191 needs nine halvings to fall to about 0.37, and returning low errs
  // on the small side.
  double low = 1, high = 192;
  while (high - low > 0.5) {
    const double mid = (low + high) / 2;
    const QSizeF size = measure(text, mid);
    if (size.width() > kLimit) high = mid;
    else if (size.height() <= kLimit) low = mid;
    else high = mid;
  }
  return low;
}

QFuture<QImage> TTextPainter::paintText(const QString& text) {
  const double fontSize = calculateOptimalFontSize(text);
  const QSizeF size = measure(text, fontSize);
  QImage image(kSize, kSize, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::TextAntialiasing);
  // Laid out at the reference size and scaled, so fractional sizes keep their exact width.
  painter.translate((kSize - size.width()) / 2, (kSize - size.height()) / 2);
  painter.scale(fontSize / kReference, fontSize / kReference);
  const QFont font = referenceFont();
  QPainterPath path;
  // addText places the baseline at y, so the ascent puts the top of the line at 0.
  path.addText(0, QFontMetricsF(font).ascent(), font, text);
  painter.fillPath(path, Qt::black);
  // Painting has to end before the image is handed on.
  painter.end();
  return readyFuture(image);
}
