/*
 * Draws the app's navigation as a horizontal bar or a vertical rail, and a side panel that widens
 * from the rail to show content. The items paint themselves from their options and the current
 * theme, and report clicks through onTap. TDestinationBar turns the visible destinations into
 * items for one of the two forms and passes taps on as positions in the visible list.
 * TNavigationRailPanel derives its width, its child geometry and the visibility of its content
 * from one progress value that runs between 0 and 1.
 */
#include "uikit/widgets/navigation_bar.widget.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <cmath>

#include "uikit/widgets/page_layout.widget.h"
#include "uikit/widgets/widget_theme.h"

namespace {
constexpr int kNavigationIconBoxWidth = 50;
constexpr double kRailPinCodePoint = 0xf10d;  // push_pin

void fillMainGradient(QPainter& p, const QWidget* widget) {
  const TLinearGradient gradient = TWidgetTheme::theme(widget).gradients().mainGradient;
  p.fillRect(widget->rect(), gradient.toGradient(QRectF(widget->rect())));
}
}  // namespace

// ------------------------------------------------------------------------------------------- TNavigationItem

TNavigationItem::TNavigationItem(Options options, QWidget* parent) : TInteractiveButton(parent), m_options(std::move(options)) {
  // The callback is connected only if it was set on construction; the click then calls the one
  // held in m_options.
  if (m_options.onTap) connect(this, &QAbstractButton::clicked, this, [this] { m_options.onTap(); });
  // The label is translated inside the callback instead of being stored translated, so each run
  // picks up the current text for the tooltip and for accessibility.
  TWidgetTheme::watch(this, [this] {
    setToolTip(m_options.label.tr());
    setAccessibleName(m_options.label.tr());
    update();
  });
}

void TNavigationItem::setSelected(bool selected) {
  if (m_options.selected == selected) return;
  m_options.selected = selected;
  update();
}

void TNavigationItem::setIcon(TIcon icon) {
  m_options.icon = std::move(icon);
  update();
}

// A selected item without a selected icon falls back to its normal one; paintEvent picks the icon
// size by the same condition, and the two must stay in step.
const TIcon& TNavigationItem::shownIcon() const {
  return m_options.selected && m_options.selectedIcon ? *m_options.selectedIcon : m_options.icon;
}

QColor TNavigationItem::shownColor() const {
  const TColorsExtension& colors = TWidgetTheme::theme(this).colors();
  return m_options.selected ? colors.selectedIconColor : colors.iconColor;
}

void TNavigationItem::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const double size = m_options.selected && m_options.selectedIcon ? m_options.selectedIconSize : m_options.iconSize;
  // The highlight is centred and keeps its size whatever the item's: an item of 80 x 64 gets its
  // box at x 15, y 12. Half the height of 40 as the corner radius makes it a pill.
  const QRectF box((width() - kNavigationIconBoxWidth) / 2.0, (height() - 40) / 2.0, kNavigationIconBoxWidth, 40);
  QPainterPath pill;
  pill.addRoundedRect(box, 20, 20);
  const QColor colour = shownColor();
  if (m_options.selected) p.fillPath(pill, TWidgetTheme::withOpacity(colour, 0.14));
  // The order matters: the hover and press layer lies over the selection tint, and the icon is
  // drawn last so that neither tints it.
  TWidgetTheme::paintStateLayer(p, pill, TWidgetTheme::scheme(this).onSurface, interaction());
  if (hasKeyboardFocus()) TWidgetTheme::paintFocusRing(p, pill, TWidgetTheme::scheme(this).secondary);
  const QPixmap icon = shownIcon().pixmap(colour, size, devicePixelRatioF());
  p.drawPixmap(QPointF(box.center().x() - size / 2, box.center().y() - size / 2), icon);
}






TNavigationBarItem::TNavigationBarItem(Options options, QWidget* parent) : TNavigationItem(std::move(options), parent) {
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  // Keeps the highlight from being cut off at the sides when many items share a narrow bar.
  setMinimumWidth(kNavigationIconBoxWidth);
}

TNavigationRailItem::TNavigationRailItem(Options options, QWidget* parent) : TNavigationItem(std::move(options), parent) {
  setFixedHeight(kHeight);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// -------------------------------------------------------------------------------------------- TNavigationBar

TNavigationBar::TNavigationBar(QList<TNavigationBarItem*> items, int bottomInset, QWidget* parent)
    : QWidget(parent), m_items(std::move(items)) {
  // The inset is added to the height and given back as the bottom margin, so the items keep the
  // full kHeight above it.
  setFixedHeight(kHeight + bottomInset);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, bottomInset);
  row->setSpacing(0);
  // Equal stretch shares the width evenly, and adding the items to the layout makes them children
  // of the bar.
  for (TNavigationBarItem* item : m_items) row->addWidget(item, 1);
  TWidgetTheme::watch(this, [this] { update(); });
}

void TNavigationBar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  fillMainGradient(p, this);
  // The bar's shadow falls upwards; inside the bar it shows as a soft top edge.
  const TBoxShadow shadow = TWidgetTheme::theme(this).shadows().navBarShadow;
  // The extra pixel keeps the strip from being empty at a blur radius of 0; a radius of 8 fades
  // out over 9 px.
  QLinearGradient edge(0, 0, 0, shadow.blurRadius + 1);
  edge.setColorAt(0, shadow.color);
  edge.setColorAt(1, TWidgetTheme::withOpacity(shadow.color, 0));
  p.fillRect(QRectF(0, 0, width(), shadow.blurRadius + 1), edge);
}

// ------------------------------------------------------------------------------------------- TNavigationRail

TNavigationRail::TNavigationRail(Options options, QWidget* parent) : QWidget(parent), m_options(std::move(options)) {
  setMinimumWidth(60);
  setMaximumWidth(kWidth);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
  const TIcon pinned = TIcon::material(char32_t(kRailPinCodePoint));
  const TIcon unpinned = TIcon::materialOutlined(char32_t(kRailPinCodePoint));
  // The toggle looks up onToggle at the moment of the click and does nothing if there is none. It
  // does not change the pin by itself; setExpanded does that.
  m_toggle = new TNavigationRailItem({.icon = m_options.expanded ? pinned : unpinned,
                                      .onTap = [this] {
                                        if (m_options.onToggle) m_options.onToggle();
                                      }},
                                     this);
  if (m_options.leading) {
    m_options.leading->setParent(this);
    // fixedHeight counts the leading widget with this same height, so the two have to change
    // together.
    m_options.leading->setFixedHeight(kLeadingHeight);
  }
  if (m_options.trailing) m_options.trailing->setParent(this);

  m_itemsBox = new QWidget(this);
  auto* items = new QVBoxLayout(m_itemsBox);
  items->setContentsMargins(0, 0, 0, 0);
  items->setSpacing(0);
  for (TNavigationRailItem* item : m_options.items) items->addWidget(item);
  // Takes up the spare height so that the items stay together at the top.
  items->addStretch(1);
  m_itemsBox->setAutoFillBackground(false);

  m_scroll = new QScrollArea(this);
  m_scroll->setFrameShape(QFrame::NoFrame);
  m_scroll->setFocusPolicy(Qt::NoFocus);
  m_scroll->setWidgetResizable(true);
  m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  m_scroll->viewport()->setAutoFillBackground(false);
  m_scroll->setStyleSheet(QStringLiteral("QScrollArea{background:transparent;}"));

  m_outer = new QVBoxLayout(this);
  // A low window may squeeze the rail below its fixed parts; it then scrolls as a whole.
  m_outer->setSizeConstraint(QLayout::SetNoConstraint);
  // Leaves one pixel free on the side facing the content, where paintEvent draws the divider;
  // child widgets would otherwise cover it.
  m_outer->setContentsMargins(m_options.isRight ? 1 : 0, 0, m_options.isRight ? 0 : 1, 0);
  m_outer->setSpacing(0);
  arrange(false);
  TWidgetTheme::watch(this, [this] { update(); });
}

// The height of the parts that stay put while only the items scroll. The items are left out
// because they can shrink to nothing: with a leading and a trailing widget it is kLeadingHeight
// plus twice the item height.
int TNavigationRail::fixedHeight() const {
  return TNavigationRailItem::kHeight + (m_options.leading ? kLeadingHeight : 0) +
         (m_options.trailing ? TNavigationRailItem::kHeight : 0);
}

// Switches between two arrangements: only the items scroll between fixed parts, or everything
// scrolls in one column. Repeated calls for the same arrangement return at once, which matters
// because each resize calls this. m_arranged lets the first call through even though the mode may
// already match.
void TNavigationRail::arrange(bool asWhole) {
  if (m_arranged && asWhole == m_scrollsAsWhole) return;
  m_arranged = true;
  m_scrollsAsWhole = asWhole;
  while (QLayoutItem* item = m_outer->takeAt(0)) delete item;
  // Takes the widget back from the scroll area, which would otherwise delete it when the next one
  // is set. It is null on the first call.
  QWidget* previous = m_scroll->takeWidget();
  QList<QWidget*> fixed;
  if (m_options.leading) fixed.append(m_options.leading);
  if (m_options.trailing) fixed.append(m_options.trailing);
  fixed.append(m_toggle);
  // Here the previous widget is the column of the whole-scrolling arrangement. Its parts are moved
  // out first, because deleting the column would delete its children too.
  if (previous && previous != m_itemsBox) {
    m_itemsBox->setParent(this);
    for (QWidget* w : fixed) w->setParent(this);
    previous->deleteLater();
  }
  if (!asWhole) {
    if (m_options.leading) m_outer->addWidget(m_options.leading);
    m_scroll->setWidget(m_itemsBox);
    // QScrollArea turns background filling on for the widget it is given, which would hide the
    // rail's gradient, so it is turned off again after setWidget.
    m_itemsBox->setAutoFillBackground(false);
    m_outer->addWidget(m_scroll, 1);
    if (m_options.trailing) m_outer->addWidget(m_options.trailing);
    m_outer->addWidget(m_toggle);
  } else {
    // Created without a parent; setWidget below hands it to the scroll area.
    auto* all = new QWidget();
    all->setAutoFillBackground(false);
    auto* column = new QVBoxLayout(all);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    if (m_options.leading) column->addWidget(m_options.leading);
    column->addWidget(m_itemsBox);
    if (m_options.trailing) column->addWidget(m_options.trailing);
    column->addWidget(m_toggle);
    m_scroll->setWidget(all);
    all->setAutoFillBackground(false);
    m_itemsBox->setAutoFillBackground(false);
    m_outer->addWidget(m_scroll, 1);
  }
  // Changing a widget's parent hides it, so the parts that moved have to be shown again.
  for (QWidget* w : fixed) w->show();
  m_itemsBox->show();
}

void TNavigationRail::resizeEvent(QResizeEvent* event) {
  // Takes the height from the event and compares it with the fixed parts: a rail exactly that high
  // still keeps them fixed, and one pixel less makes everything scroll.
  arrange(event->size().height() < fixedHeight());
  QWidget::resizeEvent(event);
}

// Swaps the filled pin for the outlined one or back; the rail's width is not touched here.
void TNavigationRail::setExpanded(bool expanded) {
  m_options.expanded = expanded;
  m_toggle->setIcon(expanded ? TIcon::material(char32_t(kRailPinCodePoint)) : TIcon::materialOutlined(char32_t(kRailPinCodePoint)));
}

void TNavigationRail::setCornerRadius(double radius) {
  m_cornerRadius = radius;
  update();
}

void TNavigationRail::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath shape;
  shape.addRoundedRect(QRectF(rect()), m_cornerRadius, m_cornerRadius);
  // Clips the gradient and the divider alike to the rounded shape, so nothing is painted in the
  // corners.
  p.setClipPath(shape);
  fillMainGradient(p, this);
  // The divider is on the side facing the content: the left edge of a right-hand rail, the right
  // edge of a left-hand one.
  const double x = m_options.isRight ? 0 : width() - 1;
  p.fillRect(QRectF(x, 0, 1, height()), TWidgetTheme::theme(this).colors().dividerColor);
}

// ------------------------------------------------------------------------------------------ TDestinationBar

TDestinationBar::TDestinationBar(bool rail, NavigatorNotifier* navigator, QWidget* parent)
    : QWidget(parent), m_isRail(rail), m_navigator(navigator), m_layout(new QVBoxLayout(this)) {
  m_layout->setContentsMargins(0, 0, 0, 0);
}

// After build just one of the two pointers is set, so the list holds the items of one form in
// position order; before the first build it is empty.
QList<TNavigationItem*> TDestinationBar::items() const {
  QList<TNavigationItem*> list;
  if (m_bar) for (auto* item : m_bar->items()) list.append(item);
  if (m_rail) for (auto* item : m_rail->items()) list.append(item);
  return list;
}

// Can be called again to replace the items. Entries of visible are indexes into destinations and
// must be in range. With visible {0, 2, 3} the third item shows destination 3 but its tap calls
// goToDestination(2), as taps carry the position.
void TDestinationBar::build(const QList<TNavigationDestination>& destinations, const QList<int>& visible,
                            double selectedIconSize, TNavigationRail::Options railOptions) {
  // Deletion is deferred, so a rebuild started from an old item's click does not destroy that item
  // while its signal is still running. Clearing the pointers takes the old items out of items() at
  // once.
  if (m_bar) m_bar->deleteLater();
  if (m_rail) m_rail->deleteLater();
  m_bar = nullptr;
  m_rail = nullptr;
  QList<TNavigationBarItem*> barItems;
  for (int position = 0; position < visible.size(); ++position) {
    const TNavigationDestination& d = destinations[visible[position]];
    TNavigationItem::Options item{.icon = d.icon,
                                  .selectedIcon = d.selectedIcon,
                                  .selectedIconSize = selectedIconSize,
                                  .label = d.label,
                                  .onTap = [this, position] { goToDestination(position); }};
    if (m_isRail) railOptions.items.append(new TNavigationRailItem(item));
    else barItems.append(new TNavigationBarItem(item));
  }
  if (m_isRail) {
    m_rail = new TNavigationRail(std::move(railOptions), this);
    m_layout->addWidget(m_rail);
  } else {
    m_bar = new TNavigationBar(barItems, 0, this);
    m_layout->addWidget(m_bar);
  }
}

// The predicate gets positions in the visible list, the same numbering that taps use, not
// destination indexes.
void TDestinationBar::select(const std::function<bool(int position)>& selected) {
  const QList<TNavigationItem*> list = items();
  for (int position = 0; position < list.size(); ++position) list[position]->setSelected(selected(position));
}

// -------------------------------------------------------------------------------------- TNavigationRailPanel

TNavigationRailPanel::TNavigationRailPanel(QWidget* rail, bool expanded, QWidget* content, double panelWidth,
                                           bool isRight, QWidget* parent)
    : QWidget(parent), m_progress(expanded ? 1 : 0), m_panelWidth(clampPanelWidth(panelWidth)), m_expanded(expanded),
      m_isRight(isRight) {
  // Only a TNavigationRail can take the card's corner radius; another widget used as the rail is
  // left as it is.
  if (auto* navigationRail = qobject_cast<TNavigationRail*>(rail)) navigationRail->setCornerRadius(TPanelCard::kRadius);
  m_railCard = new TPanelCard(rail, this);
  m_contentBox = new QWidget(this);
  m_contentCard = new TPanelCard(content, m_contentBox);
  auto* box = new QVBoxLayout(m_contentBox);
  box->setContentsMargins(0, 0, 0, 0);
  box->addWidget(m_contentCard);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);

  m_animation = new QVariantAnimation(this);
  m_animation->setDuration(kAnimationMs);
  m_animation->setStartValue(0.0);
  m_animation->setEndValue(1.0);
  m_animation->setEasingCurve(QEasingCurve::InOutCubic);
  // Each animation step only stores the progress and applies it; width, geometry and visibility
  // all follow from that.
  connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
    m_progress = value.toDouble();
    applyProgress();
  });
  applyProgress();
}

double TNavigationRailPanel::clampPanelWidth(double width) {
  return qBound(kMinimumPanelWidth, width, kMaximumPanelWidth);
}

void TNavigationRailPanel::setPanelWidth(double width) {
  m_panelWidth = clampPanelWidth(width);
  applyProgress();
}

// A call with the current state returns early and leaves a running animation alone. Collapsing
// hides the content card at once, because isContentShown also needs m_expanded, while expanding
// shows it only when the full width is reached.
void TNavigationRailPanel::setExpanded(bool expanded) {
  if (m_expanded == expanded) return;
  m_expanded = expanded;
  m_animation->stop();
  m_animation->setDirection(expanded ? QAbstractAnimation::Forward : QAbstractAnimation::Backward);
  // Runs from where the panel is now, in either direction.
  m_animation->setCurrentTime(int(m_progress * kAnimationMs));
  m_animation->start();
  applyProgress();
}

double TNavigationRailPanel::currentWidth() const { return kRailWidth + (m_panelWidth - kRailWidth) * m_progress; }

bool TNavigationRailPanel::isContentShown() const { return m_expanded && m_progress >= 1.0; }

QSize TNavigationRailPanel::sizeHint() const { return {int(std::round(currentWidth())), 400}; }

void TNavigationRailPanel::applyProgress() {
  setFixedWidth(int(std::round(currentWidth())));
  // Called directly because a width that rounds to the same pixel brings no resize event, while
  // the content's visibility may still have changed.
  place();
}

void TNavigationRailPanel::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  place();
}

// Puts the rail at the outer edge and the content beside it with a gap of 2 px. Were the rail 60
// wide and the whole 300, the content would get 238, from x 62 on the left side, or from 0 with
// the rail at 240 on the right.
void TNavigationRailPanel::place() {
  const double w = currentWidth();
  const int width = int(std::round(w));
  const int h = height();
  // When collapsed the difference is -2, so it is held at 0.
  const int contentWidth = int(std::max(0.0, w - kRailWidth - 2));
  if (m_isRight) {
    m_railCard->setGeometry(width - int(kRailWidth), 0, int(kRailWidth), h);
    m_contentBox->setGeometry(0, 0, contentWidth, h);
  } else {
    m_railCard->setGeometry(0, 0, int(kRailWidth), h);
    m_contentBox->setGeometry(int(kRailWidth) + 2, 0, contentWidth, h);
  }
  // The box grows along with the animation but is hidden while there is no room beyond the gap.
  // The card inside waits for the end, so the content is not seen squeezed on the way.
  m_contentBox->setVisible(w > kRailWidth + 2);
  m_contentCard->setVisible(isContentShown());
}
