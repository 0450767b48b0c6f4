/*
 * Draws round badges of a fixed size. TCircleIcon paints its ring or shadow and then the filled
 * circle, while the icon or child on top is a real child widget that resizeEvent() centres.
 * sizeHint() adds the space that the ring or shadow needs around the diameter, and the
 * constructors fix the widget to that size. TOutlinedCircle has no child and keeps its border
 * within the diameter.
 */
#include "uikit/widgets/circle_icon.widget.h"

#include <QPainter>
#include <QPainterPath>
#include <cmath>

#include "uikit/design/design.h"
#include "uikit/design/design_context.h"
#include "uikit/widgets/image.widget.h"

TCircleIcon::TCircleIcon(std::optional<TIcon> icon, QWidget* child, double iconSize, double diameter,
                         QColor backgroundColor, QColor iconColor, double elevation, QWidget* parent)
    : QWidget(parent), m_diameter(diameter), m_backgroundColor(backgroundColor), m_elevation(elevation) {
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  // A child wins over an icon. Either one is reparented below, so the badge then owns it and
  // deletes it with itself.
  if (child) m_inner = child;
  else if (icon) m_inner = icon->build(iconColor, iconSize);
  if (m_inner) m_inner->setParent(this);
  setFixedSize(sizeHint());
}

TCircleIcon* TCircleIcon::sign(QColor backgroundColor, const TSymbolicObject* object, QColor iconColor,
                               const THoroscopeTheme& theme, double diameter, double iconSize, int symbolNr,
                               QWidget* parent) {
  auto questionMark = [&] {
    return new TCircleIcon(TIcon::question_mark, nullptr, iconSize, diameter, backgroundColor, iconColor, 1, parent);
  };
  // Only a missing object or an icon without a glyph ends in the question mark; text and asset
  // symbols are passed on as they are.
  if (!object) return questionMark();
  QWidget* inner = nullptr;
  switch (object->getSymbolSourceType(theme, symbolNr)) {
    case TSymbolSourceType::icon: {
      const std::optional<QString> glyph = object->getSymbolIconData(theme, symbolNr);
      if (!glyph || glyph->isEmpty()) return questionMark();
      inner = new TImage(*glyph, TSymbolSourceType::icon, iconSize, iconSize, iconColor);
      break;
    }
    case TSymbolSourceType::text:
      inner = new TImage(object->getSymbolText(theme, symbolNr), TSymbolSourceType::text, iconSize, iconSize, iconColor);
      break;
    case TSymbolSourceType::asset:
      inner = new TImage(object->getSymbolPath(theme, symbolNr), TSymbolSourceType::asset, iconSize, iconSize, iconColor);
      break;
  }
  return new TCircleIcon(std::nullopt, inner, iconSize, diameter, backgroundColor, iconColor, 1, parent);
}

QSize TCircleIcon::sizeHint() const {
  // Ring and shadow exclude each other: a diameter of 20 gives 20 + 3 = 23, while 40 with
  // elevation 1 gives 40 + 2 = 42.
  const double ring = hasRing() ? 2 * kRingWidth : 0;
  const double shadow = hasRing() ? 0 : 2 * std::ceil(m_elevation);
  const int side = int(std::ceil(m_diameter + ring + shadow));
  return {side, side};
}

void TCircleIcon::resizeEvent(QResizeEvent*) {
  // The pointer is null when the badge was built empty or its inner widget has since been deleted.
  if (!m_inner) return;
  const QSize inner = m_inner->sizeHint();
  m_inner->setGeometry((width() - inner.width()) / 2, (height() - inner.height()) / 2, inner.width(), inner.height());
}

void TCircleIcon::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QPointF centre(width() / 2.0, height() / 2.0);
  const double r = m_diameter / 2;
  if (hasRing()) {
    const QColor surface = hasDesign() ? TDesignContext::theme(this).colorScheme.surface : QColor(Qt::white);
    p.setPen(Qt::NoPen);
    p.setBrush(surface);
    p.drawEllipse(centre, r + kRingWidth, r + kRingWidth);
  } else if (m_elevation > 0) {
    // A soft shadow below the raised circle.
    for (int i = int(std::ceil(m_elevation)); i > 0; --i) {
      p.setPen(Qt::NoPen);
      p.setBrush(QColor(0, 0, 0, 24 / i));
      p.drawEllipse(centre + QPointF(0, m_elevation / 2), r + i * 0.5, r + i * 0.5);
    }
  }
  p.setPen(Qt::NoPen);
  p.setBrush(m_backgroundColor);
  p.drawEllipse(centre, r, r);
}

TOutlinedCircle::TOutlinedCircle(QColor borderColor, QColor fillColor, std::optional<double> diameter, QWidget* parent)
    : QWidget(parent), m_borderColor(borderColor), m_fillColor(fillColor),
      m_diameter(diameter.value_or(kDefaultDiameter)) {
  setFixedSize(sizeHint());
}

QSize TOutlinedCircle::sizeHint() const {
  const int side = int(std::ceil(m_diameter));
  return {side, side};
}

void TOutlinedCircle::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // The pen straddles its line, so half its width is taken off each side: a diameter of 24 draws
  // on 1 to 23 and the border covers 0 to 24.
  const double inset = kBorderWidth / 2;
  p.setPen(QPen(m_borderColor, kBorderWidth));
  p.setBrush(m_fillColor);
  p.drawEllipse(QRectF(inset, inset, m_diameter - kBorderWidth, m_diameter - kBorderWidth));
}
