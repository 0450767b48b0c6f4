/*
 * Draws a symbol given as a string and a source type, where the type decides whether the string is
 * an asset path or text to set in a font. The static paintPicture() does the drawing for both the
 * widget and symbolPixmap(). A widget made by symbolicObject() also remembers its object and works
 * out string, type and colour again whenever the chart theme or the design's mode announces a
 * change. The source of the chart theme is one shared static, so it should be set before such
 * widgets are made.
 */
#include "uikit/widgets/image.widget.h"

#include <QFile>
#include <QHash>
#include <QImageReader>
#include <QPainter>
#include <QSvgRenderer>
#include <cmath>

#include "astro/settings/default_theme.h"
#include "uikit/design/design.h"
#include "uikit/design/fonts.h"
#include "core/utils/app_paths.h"
#include "uikit/image/color_filter.h"
#include "core/image/dynamic_image.h"
#include "uikit/image/image_painter.h"

namespace {
// Built on first use and shared by the whole application; the reference lets setChartThemeSource()
// assign through it.
TImage::ChartThemeSource& themeSource() {
  static TImage::ChartThemeSource source;
  return source;
}

QRectF centredIn(const QSizeF& size, const QRectF& box) {
  const QSizeF fitted = TImagePainter::containSize(size, box.size());
  // Half of the spare room goes to each side: a fitted size of 24 x 12 in a 24 x 24 box starts 6
  // below the top.
  return QRectF(box.x() + (box.width() - fitted.width()) / 2, box.y() + (box.height() - fitted.height()) / 2,
                fitted.width(), fitted.height());
}
}  // namespace

void TImage::setChartThemeSource(ChartThemeSource source) { themeSource() = std::move(source); }

THoroscopeTheme TImage::currentChartTheme() {
  const ChartThemeSource& source = themeSource();
  // The notifier is a QPointer and turns null once the theme holder is destroyed; from then on the
  // callback is not called and the built-in themes take over, the light one if there is no design.
  if (source.notifier && source.current) return source.current();
  const bool dark = hasDesign() && design().isDarkMode();
  return dark ? getDefaultHoroscopeThemeDark() : getDefaultHoroscopeThemeLight();
}

TImage::TImage(QString value, TSymbolSourceType type, std::optional<double> width, double height,
               std::optional<QColor> color, QWidget* parent)
    : QWidget(parent), m_value(std::move(value)), m_type(type), m_width(width), m_height(height), m_color(color) {
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

TImage* TImage::symbolicObject(QWidget* context, const TSymbolicObject& object, double size, std::optional<QColor> color,
                               std::optional<int> symbolNr, QWidget* parent) {
  Q_UNUSED(context);  // the chart theme is the application's, not the widget tree's
  // The empty value and the asset type last only until resolveSymbol(), which needs the three
  // fields below set first.
  auto* image = new TImage(QString(), TSymbolSourceType::asset, size, size, color, parent);
  // Just the address is kept and read again at each theme change, so the object must outlive the
  // widget.
  image->m_object = &object;
  image->m_givenColor = color;
  image->m_symbolNr = symbolNr;
  image->resolveSymbol();
  image->followChartTheme();
  return image;
}

void TImage::setColor(std::optional<QColor> color) {
  m_givenColor = color;
  // For a symbol, none means the object's colour in the theme, which has to be looked up; a plain
  // picture takes the value as it is.
  if (m_object) {
    resolveSymbol();
    return;
  }
  m_color = color;
  update();
}

void TImage::followChartTheme() {
  // Connects to the notifier present now; one set later is not followed by this widget. The
  // connections end with the widget, as it is their context.
  if (TNotifierBase* notifier = themeSource().notifier) {
    connect(notifier, &TNotifierBase::changed, this, [this] { resolveSymbol(); });
  }
  if (hasDesign()) connect(&design(), &TDesign::themeModeChanged, this, [this] { resolveSymbol(); });
}

void TImage::resolveSymbol() {
  if (!m_object) return;
  const THoroscopeTheme theme = currentChartTheme();
  m_type = m_object->getSymbolSourceType(theme, m_symbolNr);
  // The given colour stays in its own field, so a theme colour written to m_color is not taken for
  // a given one at the next change.
  m_color = m_givenColor ? m_givenColor : std::optional<QColor>(m_object->getColor(theme));
  switch (m_type) {
    case TSymbolSourceType::asset: m_value = m_object->getSymbolPath(theme, m_symbolNr); break;
    case TSymbolSourceType::text: m_value = m_object->getSymbolText(theme, m_symbolNr); break;
    case TSymbolSourceType::icon: m_value = m_object->getSymbolIconData(theme, m_symbolNr).value_or(QString()); break;
  }
  update();
}

QSize TImage::sizeHint() const {
  return {int(std::ceil(m_width.value_or(m_height))), int(std::ceil(m_height))};
}

QString TImage::realPath() const { return TDynamicImage::getRealPath(m_value, devicePixelRatioF(), m_width, m_height); }

void TImage::paintEvent(QPaintEvent*) {
  if (m_value.isEmpty()) return;
  QPainter p(this);
  // The box falls back to the widget's width, but m_width is passed on even when empty, so the
  // asset lookup sees the width that was asked for.
  paintPicture(p, QRectF(QPointF(0, 0), QSizeF(m_width.value_or(width()), m_height)), m_value, m_type, m_color,
               devicePixelRatioF(), m_width);
}

void TImage::paintPicture(QPainter& p, const QRectF& box, const QString& value, TSymbolSourceType type,
                          const std::optional<QColor>& color, double ratio, std::optional<double> declaredWidth) {
  if (value.isEmpty()) return;
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  switch (type) {
    case TSymbolSourceType::asset: {
      if (value.endsWith(QLatin1String(".svg"))) {
        QSvgRenderer svg(TAppPaths::assetFile(value));
        // Leaves by break, not return, so that restore() at the end still balances save().
        if (!svg.isValid()) break;
        const QRectF area = centredIn(svg.defaultSize(), box);
        // Sized in device pixels: an area of 24 x 12 at ratio 2 gives 48 x 24. At least one pixel
        // each way, as an empty QImage cannot be painted on.
        QImage layer((area.size() * ratio).toSize().expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
        layer.fill(Qt::transparent);
        {
          // The inner scope ends this painter before the layer is read below.
          QPainter lp(&layer);
          lp.setRenderHint(QPainter::Antialiasing);
          svg.render(&lp);
        }
        // A given colour tints the picture's shape (source-in).
        p.drawImage(area, color ? TColorFilter::mask(*color).apply(layer) : layer);
        break;
      }
      QImageReader reader(TAppPaths::assetFile(TDynamicImage::getRealPath(value, ratio, declaredWidth, box.height())));
      // Decoded at the drawn size times the pixel ratio.
      const QSize decoded(int(std::lround(box.width() * ratio)), int(std::lround(box.height() * ratio)));
      // A source of 100 x 50 decoded for 48 x 48 becomes 48 x 24. Formats that don't report a size
      // up front are read in full and scaled when drawn.
      if (reader.size().isValid()) reader.setScaledSize(reader.size().scaled(decoded, Qt::KeepAspectRatio));
      QImage image = reader.read();
      if (image.isNull()) break;
      if (color) image = TColorFilter::fromMatrix(TImagePainter::createScreenColorFilter(*color)).apply(image);
      p.drawImage(centredIn(image.size(), box), image);
      break;
    }
    case TSymbolSourceType::text:
    case TSymbolSourceType::icon: {
      QFont font(type == TSymbolSourceType::icon ? TFonts::materialIcons : TFonts::body);
      // The glyph is sized by the box's width, not its height; Qt needs a pixel size above zero.
      font.setPixelSize(qMax(1, int(std::lround(box.width()))));
      p.setFont(font);
      p.setPen(color.value_or(Qt::black));
      p.drawText(box, Qt::AlignCenter, value);
      break;
    }
  }
  p.restore();
}

QPixmap TImage::symbolPixmap(const TSymbolicObject& object, const THoroscopeTheme& theme, double size,
                             std::optional<QColor> color, double ratio) {
  const TSymbolSourceType type = object.getSymbolSourceType(theme);
  QString value;
  switch (type) {
    case TSymbolSourceType::asset: value = object.getSymbolPath(theme); break;
    case TSymbolSourceType::text: value = object.getSymbolText(theme); break;
    case TSymbolSourceType::icon: value = object.getSymbolIconData(theme).value_or(QString()); break;
  }
  if (!color) color = object.getColor(theme);
  // The theme itself is not in the key: it acts only through value, type and colour, which are.
  const QString key = value + QLatin1Char('|') + QString::number(int(type)) + QLatin1Char('|') +
                      QString::number(color->rgba()) + QLatin1Char('|') + QString::number(size) + QLatin1Char('|') +
                      QString::number(ratio);
  // A few dozen pictures at most (twelve signs in a few colours and sizes); each is small.
  static QHash<QString, QPixmap> kept;
  if (const auto found = kept.constFind(key); found != kept.constEnd()) return *found;
  const int side = int(std::ceil(size));
  // Size 24 at ratio 1.5 gives 36 pixels a side; with the ratio set before painting, the painter
  // below still works in logical units from 0 to 24.
  QPixmap pixmap(QSize(side, side) * ratio);
  pixmap.setDevicePixelRatio(ratio);
  pixmap.fill(Qt::transparent);
  {
    QPainter p(&pixmap);
    paintPicture(p, QRectF(0, 0, size, size), value, type, color, ratio, size);
  }
  // The whole store is dropped once it has passed 256 entries, so it holds 257 at most. Pixmaps
  // already handed out stay valid, as QPixmap shares its data.
  if (kept.size() > 256) kept.clear();
  kept.insert(key, pixmap);
  return pixmap;
}
