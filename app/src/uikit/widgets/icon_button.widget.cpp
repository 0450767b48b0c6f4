/*
 * Sizes and paints a round button from an icon, a padding and the interaction state kept by its
 * base class. A theme watcher set up in the constructor applies the tool tip again and repaints,
 * and each setter refreshes just what it changed. Painting asks iconColor() once and uses the
 * answer for both state layer and icon, so the two match.
 */
#include "uikit/widgets/icon_button.widget.h"

#include <QPainter>
#include <QPainterPath>
#include <cmath>

#include "uikit/widgets/widget_theme.h"

TIconButton::TIconButton(TIcon icon, TTranslatable tooltip, double iconSize, double padding, QWidget* parent)
    : TInteractiveButton(parent), m_icon(std::move(icon)), m_tooltip(std::move(tooltip)), m_iconSize(iconSize),
      m_padding(padding) {
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  TWidgetTheme::watch(this, [this] {
    applyTooltip();
    update();
  });
}

void TIconButton::setTooltip(TTranslatable tooltip) {
  m_tooltip = std::move(tooltip);
  applyTooltip();
}

void TIconButton::applyTooltip() {
  setToolTip(m_tooltip.tr());
  setAccessibleName(m_tooltip.tr());
}

void TIconButton::setIcon(TIcon icon) {
  m_icon = std::move(icon);
  update();
}

void TIconButton::setColorOf(ColorOf color) {
  m_color = std::move(color);
  update();
}

QColor TIconButton::iconColor() const {
  // Disabled wins over the colour function of setColorOf(), which is otherwise asked again at each
  // paint.
  if (!isEnabled()) return TWidgetTheme::disabledColor(this);
  if (m_color) return m_color(this);
  return TWidgetTheme::scheme(this).onSurfaceVariant;
}

QSize TIconButton::sizeHint() const {
  // The defaults give 24 + 2 * 8 = 40; fractions round up so nothing is cut.
  const int side = int(std::ceil(m_iconSize + 2 * m_padding));
  return {side, side};
}

void TIconButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QColor colour = iconColor();
  const double side = qMin(width(), height());
  // The largest centred circle, so a button stretched out of square stays round.
  const QRectF circle((width() - side) / 2, (height() - side) / 2, side, side);
  QPainterPath shape;
  shape.addEllipse(circle);
  TWidgetTheme::paintStateLayer(p, shape, colour, interaction());
  if (hasKeyboardFocus()) {
    QPainterPath ring;
    ring.addEllipse(circle.adjusted(1, 1, -1, -1));
    TWidgetTheme::paintFocusRing(p, ring, TWidgetTheme::scheme(this).secondary);
  }
  const QPixmap icon = m_icon.pixmap(colour, m_iconSize, devicePixelRatioF());
  p.drawPixmap(QPointF(circle.center().x() - m_iconSize / 2, circle.center().y() - m_iconSize / 2), icon);
}





