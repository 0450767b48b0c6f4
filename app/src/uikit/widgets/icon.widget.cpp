/*
 * Turns an icon, either a font glyph or a picture file, into a pixmap of one colour at a given
 * size and screen scale. TIcon::pixmap() is the centre of it: icon() calls it for two scales, and
 * TIconWidget calls it at each paint with the size and colour that apply at that moment. The
 * second half defines the application's named icons.
 */
#include "uikit/widgets/icon.widget.h"

#include <QFont>
#include <QImageReader>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

#include "uikit/design/design.h"
#include "uikit/design/design_context.h"
#include "uikit/design/fonts.h"
#include "core/utils/app_paths.h"
#include "uikit/image/color_filter.h"

namespace {
QImage glyphImage(const TIconGlyph& glyph, const QColor& color, int pixels) {
  QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QFont font(glyph.fontFamily);
  // The font is as large as the image, so the glyph's em square fills it.
  font.setPixelSize(pixels);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  p.setFont(font);
  p.setPen(color);
  p.drawText(QRect(0, 0, pixels, pixels), Qt::AlignCenter, QString::fromUcs4(&glyph.codePoint, 1));
  return image;
}

QImage assetImage(const QString& assetPath, const QColor& color, int pixels) {
  QImageReader reader(TAppPaths::assetFile(assetPath));
  const QImage source = reader.read();
  // An unreadable picture gives a null image, and the widget then draws nothing instead of
  // failing.
  if (source.isNull()) return {};
  // The longer side gets the full size: a 200 x 100 picture at 48 pixels becomes 48 x 24.
  const QImage scaled = source.scaled(pixels, pixels, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  // A monochrome icon: the picture's shape in the colour.
  return TColorFilter::mask(color).apply(scaled);
}
}  // namespace

TIcon TIcon::material(char32_t codePoint) { return glyph(TFonts::materialIcons, codePoint); }
TIcon TIcon::materialOutlined(char32_t codePoint) { return glyph(TFonts::materialIconsOutlined, codePoint); }

QPixmap TIcon::pixmap(const QColor& color, double size, double devicePixelRatio) const {
  // Size 24 at a ratio of 1.5 gives 36 device pixels. The lower bound of 1 keeps a tiny or zero
  // size from producing an empty image.
  const int pixels = qMax(1, int(std::lround(size * devicePixelRatio)));
  QImage image = m_glyph ? glyphImage(*m_glyph, color, pixels) : assetImage(m_assetPath, color, pixels);
  QPixmap pixmap = QPixmap::fromImage(image);
  // Without the ratio, a 48 pixel image made for size 24 on a 2x screen would be drawn twice as
  // large as wanted.
  pixmap.setDevicePixelRatio(devicePixelRatio);
  return pixmap;
}

QIcon TIcon::icon(const QColor& color, double size) const {
  QIcon icon;
  // Holds renderings for normal and double density, from which QIcon picks. The colour is fixed
  // here, so a theme change needs a new QIcon.
  for (double ratio : {1.0, 2.0}) icon.addPixmap(pixmap(color, size, ratio));
  return icon;
}

QWidget* TIcon::build(std::optional<QColor> color, std::optional<double> size, QWidget* parent) const {
  // The widget keeps its own copy of the icon; the parent owns the widget, and without a parent
  // the caller does.
  return new TIconWidget(*this, color, size, parent);
}

// Material icon code points.
namespace {
constexpr char32_t kPublic = 0xe80b, kSettings = 0xe8b8, kAdminPanelSettings = 0xef3d, kFeedback = 0xe87f,
                   kSwapHoriz = 0xe8d4, kArrowBack = 0xe5c4, kClose = 0xe5cd, kQuestionMark = 0xeb8b;
// These paths must stay above the icons that use them: statics within a file are initialised in
// the order they are written.
const QString kNatalChart = QStringLiteral("assets/icons/natal_chart/natal_chart_icon.png");
const QString kHoroscopes = QStringLiteral("assets/icons/horoscopes/horoscopes_icon.png");
const QString kAspects = QStringLiteral("assets/icons/aspects/aspects_icon.png");
}  // namespace

const TIcon TIcon::nav_chart = TIcon::asset(kNatalChart);
const TIcon TIcon::nav_chart_selected = TIcon::asset(kNatalChart);
const TIcon TIcon::vis_chart = TIcon::asset(kNatalChart);
const TIcon TIcon::natal_chart = TIcon::asset(kNatalChart);
const TIcon TIcon::nav_horoscopes = TIcon::asset(kHoroscopes);
const TIcon TIcon::nav_horoscopes_selected = TIcon::asset(kHoroscopes);
const TIcon TIcon::nav_events = TIcon::material(kPublic);
const TIcon TIcon::nav_events_selected = TIcon::material(kPublic);
// Settings, admin and feedback use one code point in two fonts, outlined for the normal state and
// filled for the selected one.
const TIcon TIcon::nav_settings = TIcon::materialOutlined(kSettings);
const TIcon TIcon::nav_settings_selected = TIcon::material(kSettings);
const TIcon TIcon::nav_admin = TIcon::materialOutlined(kAdminPanelSettings);
const TIcon TIcon::nav_admin_selected = TIcon::material(kAdminPanelSettings);
const TIcon TIcon::aspects = TIcon::asset(kAspects);
const TIcon TIcon::nav_aspects = TIcon::asset(kAspects);
const TIcon TIcon::nav_aspects_selected = TIcon::asset(kAspects);
const TIcon TIcon::feedback = TIcon::materialOutlined(kFeedback);
const TIcon TIcon::feedback_selected = TIcon::material(kFeedback);
const TIcon TIcon::transits = TIcon::asset(QStringLiteral("assets/icons/transits/transits_icon.png"));
const TIcon TIcon::orbs = TIcon::asset(QStringLiteral("assets/icons/orbs/orbs_icon.png"));
const TIcon TIcon::astro_clock = TIcon::asset(QStringLiteral("assets/icons/astro_clock/astro_clock_icon.png"));
const TIcon TIcon::ingress = TIcon::asset(QStringLiteral("assets/chart/signs/aries/aries_image.png"));
const TIcon TIcon::movement = TIcon::material(kSwapHoriz);
const TIcon TIcon::arrow_back = TIcon::material(kArrowBack);
const TIcon TIcon::close = TIcon::material(kClose);
const TIcon TIcon::question_mark = TIcon::material(kQuestionMark);

TIconWidget::TIconWidget(TIcon icon, std::optional<QColor> color, std::optional<double> size, QWidget* parent)
    : QWidget(parent), m_icon(std::move(icon)), m_color(color), m_size(size) {
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

double TIconWidget::iconSize() const {
  // An explicit size wins, then the theme's, then 24; iconColor() follows the same order and ends
  // at black.
  if (m_size) return *m_size;
  if (hasDesign()) return TDesignContext::theme(this).iconTheme.size.value_or(24);
  return 24;
}

QColor TIconWidget::iconColor() const {
  if (m_color) return *m_color;
  if (hasDesign()) return TDesignContext::theme(this).iconTheme.color.value_or(Qt::black);
  return Qt::black;
}

void TIconWidget::setColor(std::optional<QColor> color) {
  // An absent colour returns the icon to the theme's. The size does not depend on it, so a repaint
  // is enough.
  m_color = color;
  update();
}

QSize TIconWidget::sizeHint() const {
  // Rounded up so that a fractional size is not cut off: 18.5 asks for 19 pixels.
  const int side = int(std::ceil(iconSize()));
  return {side, side};
}

void TIconWidget::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const double side = iconSize();
  // Nothing is cached between paints, so a changed theme or screen scale shows at the next
  // repaint.
  const QPixmap pixmap = m_icon.pixmap(iconColor(), side, devicePixelRatioF());
  // Centres the icon when the widget is larger: at a width of 40 and a side of 24 it starts at 8.
  painter.drawPixmap(QPointF((width() - side) / 2, (height() - side) / 2), pixmap);
}
