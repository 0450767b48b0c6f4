/*
 * Draws a selectable label whose width depends on its state, because the check mark takes space
 * only while the chip is selected. sizeHint() and paintEvent() each work out the same paddings, so
 * a change in one needs the same change in the other.
 */
#include "uikit/widgets/choice_chip.widget.h"

#include <QPainter>
#include <QPainterPath>
#include <cmath>

#include "uikit/widgets/icon.widget.h"
#include "uikit/widgets/widget_theme.h"

using namespace TWidgetTheme;

namespace {
constexpr int kChipHeight = 32;
constexpr double kChipRadius = 8;
constexpr int kChipPadding = 16;
constexpr int kChipCheckSize = 18;
constexpr int kChipCheckGap = 8;
}  // namespace

TChoiceChip::TChoiceChip(TTranslatable label, bool selected, QWidget* parent)
    : TInteractiveButton(parent), m_label(std::move(label)), m_selected(selected) {
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  watch(this, [this] {
    setFont(TWidgetTheme::font(theme(this).textTheme.labelLarge));
    setText(m_label.tr());
    setAccessibleName(m_label.tr());
    updateGeometry();
    update();
  });
}

void TChoiceChip::setSelected(bool selected) {
  // Stops here when nothing changes, which spares the layout. A real change alters the width, so a
  // repaint alone would not do.
  if (m_selected == selected) return;
  m_selected = selected;
  updateGeometry();
  update();
}

QSize TChoiceChip::sizeHint() const {
  const int textWidth = int(std::ceil(QFontMetricsF(font()).horizontalAdvance(text())));
  const int check = m_selected ? kChipCheckSize + kChipCheckGap : 0;
  // The check mark sits 8 pixels closer to the edge than a bare label: a text 60 wide needs 32 +
  // 26 + 60 - 8 = 110 when selected and 92 when not.
  return {kChipPadding * 2 + check + textWidth - (m_selected ? 8 : 0), kChipHeight};
}

void TChoiceChip::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const TColorScheme& s = scheme(this);
  const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  QPainterPath shape;
  shape.addRoundedRect(box, kChipRadius, kChipRadius);
  const QColor fg = m_selected ? s.onSecondaryContainer : s.onSurfaceVariant;
  if (m_selected) {
    p.fillPath(shape, s.secondaryContainer);
  } else {
    p.setPen(QPen(s.outline, 1));
    p.drawPath(shape);
  }
  paintStateLayer(p, shape, fg, interaction());
  if (hasKeyboardFocus()) paintFocusRing(p, shape, s.secondary);
  double x = m_selected ? kChipPadding - 8 : kChipPadding;
  if (m_selected) {
    // Shared by all chips; colour and pixel ratio are passed with each pixmap() call.
    static const TIcon check = TIcon::material(0xe5ca);  // check
    p.drawPixmap(QPointF(x, (height() - kChipCheckSize) / 2.0), check.pixmap(fg, kChipCheckSize, devicePixelRatioF()));
    x += kChipCheckSize + kChipCheckGap;
  }
  p.setPen(fg);
  p.setFont(font());
  p.drawText(QRectF(x, 0, width() - x, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
}



