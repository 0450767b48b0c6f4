/*
 * Arranges a title row over the content inside a scroll area, paints the panel with its shadow,
 * and opens and closes sheets through TModalRoute. Size requests are passed to the scroll area, so
 * the sheet's height follows its column. The static show chooses placement and height limits,
 * calls the builder once and hands the resulting widget to the route.
 */
#include "uikit/widgets/bottom_sheet.widget.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "uikit/widgets/fit_scroll_area.h"
#include "uikit/widgets/modal_route.h"
#include "uikit/widgets/text.widget.h"
#include "uikit/widgets/widget_theme.h"

TBottomSheet::TBottomSheet(TTranslatable title, QWidget* content, QWidget* leading, QWidget* trailingImage,
                           QWidget* parent)
    : QWidget(parent), m_content(content) {
  auto* column = new QWidget();
  auto* layout = new QVBoxLayout(column);
  layout->setContentsMargins(0, 16, 0, 16);
  layout->setSpacing(0);
  auto* row = new QHBoxLayout();
  row->setSpacing(0);
  // This stretch and the one at the end of the row centre the leading widget, title and image as
  // one group.
  row->addStretch(1);
  if (leading) {
    row->addWidget(leading, 0, Qt::AlignVCenter);
    row->addSpacing(8);
  }
  auto* titleText = new TText(std::move(title), TText::role(&TTextTheme::titleMedium), TText::onSurface());
  row->addWidget(titleText, 0, Qt::AlignVCenter);
  if (trailingImage) {
    row->addSpacing(8);
    row->addWidget(trailingImage, 0, Qt::AlignVCenter);
  }
  row->addStretch(1);
  layout->addLayout(row);
  layout->addSpacing(8);
  if (content) layout->addWidget(content);

  m_scroll = new TFitScrollArea(column, this);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(m_scroll);
  TWidgetTheme::watch(this, [this] { update(); });
}

QColor TBottomSheet::backgroundColor() const {
  const TThemeData& theme = TWidgetTheme::theme(this);
  return theme.bottomSheetTheme.backgroundColor.value_or(theme.colorScheme.surfaceContainerLow);
}

QSize TBottomSheet::sizeHint() const { return m_scroll->sizeHint(); }

int TBottomSheet::heightForWidth(int width) const { return m_scroll->heightForWidth(width); }

void TBottomSheet::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF r = rect();
  // Each top corner is a quadratic curve with the corner itself as control point; the bottom
  // corners stay square.
  QPainterPath path;
  path.moveTo(r.left(), r.bottom() + 1);
  path.lineTo(r.left(), r.top() + kRadius);
  path.quadTo(r.topLeft(), QPointF(r.left() + kRadius, r.top()));
  path.lineTo(r.right() + 1 - kRadius, r.top());
  path.quadTo(QPointF(r.right() + 1, r.top()), QPointF(r.right() + 1, r.top() + kRadius));
  path.lineTo(r.right() + 1, r.bottom() + 1);
  path.closeSubpath();
  // The sheet's shadow falls upwards, onto the scrim.
  const TBoxShadow shadow = TWidgetTheme::theme(this).shadows().sheetShadow;
  // The shadow is the same outline moved by its offset and filled without blur; it must come first
  // so that the panel is painted over it.
  p.fillPath(path.translated(shadow.offset), shadow.color);
  p.fillPath(path, backgroundColor());
}

void TBottomSheet::show(QWidget* context, const std::function<QWidget*()>& builder, bool isScrollControlled) {
  TModalRoute::Options options;
  options.placement = TModalRoute::Placement::bottom;
  // A sheet that is not scroll-controlled gets the factor 9/16 = 0.5625; kMaximumHeightShare is
  // passed on in both cases.
  options.heightFactor = isScrollControlled ? 1.0 : 9.0 / 16.0;
  options.maximumHeightShare = kMaximumHeightShare;
  // This is the radius paintEvent draws with, so the route and the painted outline agree.
  options.panelRadius = kRadius;
  TModalRoute::open(context, builder(), options);
}

bool TBottomSheet::close(const QWidget* inside) { return TModalRoute::pop(inside); }
