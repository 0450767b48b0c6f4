/*
 * Paints a button from its options and the current theme. The watch callback set up in the
 * constructor puts the theme's font and the translated text into the widget, and sizeHint() and
 * paintEvent() both measure with that font and text. Painting takes its fill from
 * backgroundColor(), its text and icon colour from foregroundColor() and its outline from
 * shapePath(). The state layer and focus ring go over the fill, and the icon and label come last.
 */
#include "uikit/widgets/button.widget.h"

#include <QPainter>
#include <QPainterPath>
#include <cmath>

#include "uikit/widgets/widget_theme.h"

using namespace TWidgetTheme;

namespace {
// sizeHint() reserves these and paintEvent() draws with them, so the two stay in step.
constexpr double kButtonIconSize = 18;
constexpr double kButtonIconGap = 8;
}  // namespace

TButton::TButton(TTranslatable label, Options options, QWidget* parent)
    : TInteractiveButton(parent), m_label(std::move(label)), m_options(std::move(options)) {
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  watch(this, [this] {
    setFont(TWidgetTheme::font(theme(this).textTheme.labelLarge));
    setText(labelText());
    updateGeometry();
    update();
  });
}

// Height 0 replaces the default minimum of 40, so padding and font alone decide the height in
// sizeHint().
TButton::Options TButton::fromStyle(const TButtonStyle& style, Variant variant) {
  Options o;
  o.variant = variant;
  o.shape = style.shape;
  o.cornerRadius = style.cornerRadius;
  o.padding = style.padding;
  o.height = 0;
  return o;
}

void TButton::setLabel(TTranslatable label) {
  m_label = std::move(label);
  setText(labelText());
  updateGeometry();
  update();
}

QSize TButton::sizeHint() const {
  const QFontMetricsF fm(font());
  // Widths are rounded up so the text is not cut: a text 50.2 wide counts as 51, and with 48 of
  // default padding and 26 for an icon and its gap the button asks for 125.
  double width = m_options.padding.left() + m_options.padding.right() + std::ceil(fm.horizontalAdvance(text()));
  if (m_options.icon) width += kButtonIconSize + (text().isEmpty() ? 0 : kButtonIconGap);
  const double height = m_options.padding.top() + m_options.padding.bottom() + std::ceil(fm.height());
  return {qMax(m_options.minimumWidth, int(std::ceil(width))), qMax(m_options.height, int(std::ceil(height)))};
}

QColor TButton::backgroundColor() const {
  const TColorScheme& s = scheme(this);
  // Tested before the variant, so a disabled destructive button looks like any other disabled one.
  if (!isEnabled()) {
    if (m_options.variant == Variant::outlined || m_options.variant == Variant::text) return Qt::transparent;
    return withOpacity(s.onSurface, 0.12);
  }
  switch (m_options.variant) {
    case Variant::filled: return m_options.destructive ? s.error : s.primary;
    // Without a visible shadow on the dark surfaces the dark mode lifts the button by its colour alone.
    case Variant::elevated: return theme(this).isDark() ? s.surfaceContainerHighest : s.surfaceContainerLow;
    case Variant::tonal: return m_options.destructive ? s.errorContainer : s.secondaryContainer;
    case Variant::outlined:
    case Variant::text: return Qt::transparent;
  }
  return Qt::transparent;
}

QColor TButton::foregroundColor() const {
  const TColorScheme& s = scheme(this);
  if (!isEnabled()) return withOpacity(s.onSurface, 0.38);
  switch (m_options.variant) {
    case Variant::filled: return m_options.destructive ? s.onError : s.onPrimary;
    case Variant::tonal: return m_options.destructive ? s.onErrorContainer : s.onSecondaryContainer;
    case Variant::elevated:
    case Variant::outlined:
    case Variant::text: return m_options.destructive ? s.error : s.primary;
  }
  return s.primary;
}

QPainterPath TButton::shapePath(const QRectF& rect) const {
  QPainterPath path;
  // Capped at half the height: a corner radius of 30 on a body 36 high becomes 18.
  const double radius = m_options.shape == TButtonStyle::Shape::stadium ? rect.height() / 2
                                                                         : qMin(m_options.cornerRadius, rect.height() / 2);
  path.addRoundedRect(rect, radius, radius);
  return path;
}

void TButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const TColorScheme& s = scheme(this);
  const bool elevated = m_options.variant == Variant::elevated && isEnabled();
  // A raised body leaves room for its shadow, mostly below: in a widget 40 high it spans 0.5 to
  // 37.5. Otherwise the half pixel keeps the 1 pixel outline inside the widget.
  const QRectF body = QRectF(rect()).adjusted(elevated ? 1.5 : 0.5, elevated ? 0.5 : 0.5, elevated ? -1.5 : -0.5,
                                              elevated ? -2.5 : -0.5);
  const QPainterPath shape = shapePath(body);
  // Drawn before the fill, which covers its middle. Pressing lowers the button and hovering raises
  // it.
  if (elevated) paintShadow(p, body, body.height() / 2, isDown() ? 1 : (isHovered() ? 3 : 2), s.shadow);
  p.fillPath(shape, backgroundColor());
  if (m_options.variant == Variant::outlined) {
    p.setPen(QPen(isEnabled() ? (hasKeyboardFocus() ? foregroundColor() : s.outline)
                              : withOpacity(s.onSurface, 0.12),
                  1));
    p.setBrush(Qt::NoBrush);
    p.drawPath(shape);
  }
  const QColor fg = foregroundColor();
  paintStateLayer(p, shape, fg, interaction());
  // An outlined button shows keyboard focus by its border colour instead of a ring.
  if (hasKeyboardFocus() && m_options.variant != Variant::outlined) {
    paintFocusRing(p, shapePath(QRectF(rect()).adjusted(1, 1, -1, -1)), s.secondary);
  }
  // Icon and label, centred together.
  const QFontMetricsF fm(font());
  const double textWidth = fm.horizontalAdvance(text());
  const double iconWidth = m_options.icon ? kButtonIconSize + (text().isEmpty() ? 0 : kButtonIconGap) : 0;
  // With a text 50 wide and an icon, the content is 76 wide and starts 38 left of the centre.
  double x = body.center().x() - (textWidth + iconWidth) / 2;
  if (m_options.icon) {
    const QPixmap icon = m_options.icon->pixmap(fg, kButtonIconSize, devicePixelRatioF());
    p.drawPixmap(QPointF(x, body.center().y() - kButtonIconSize / 2), icon);
    x += iconWidth;
  }
  p.setPen(fg);
  p.setFont(font());
  p.drawText(QRectF(x, body.top(), textWidth + 1, body.height()), Qt::AlignVCenter | Qt::AlignLeft, text());
}






