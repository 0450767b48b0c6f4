/*
 * Builds on QComboBox for the list and the current item, and paints the closed button itself. The
 * constructor fills the combo box from the options and then hands apply() to watch(); apply() sets
 * fonts, colours and translated labels from the theme. A choice made by the user reaches onChanged
 * through the activated signal. With at most one item, isFixed() blocks opening and key handling
 * and takes the arrow out of both the size and the painting.
 */
#include "uikit/widgets/dropdown_button.widget.h"

#include <QAbstractItemView>
#include <QKeyEvent>
#include <QListView>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>

#include "uikit/widgets/popup_placement.h"
#include "uikit/widgets/icon.widget.h"
#include "uikit/widgets/widget_theme.h"

using namespace TWidgetTheme;

namespace {
constexpr int kDropdownHorizontalPadding = 8;
constexpr int kDropdownArrowSize = 24;
// The icon is made on first use, so it does not depend on the order in which other files set up
// their statics.
const TIcon& dropdownArrowIcon() {
  static const TIcon icon = TIcon::material(0xe5c5);  // arrow_drop_down
  return icon;
}
}  // namespace

TDropdownButton::TDropdownButton(Options options, QWidget* parent) : QComboBox(parent), m_options(std::move(options)) {
  setView(new QListView(this));
  // The style sheet's item padding reaches every entry only through a styled delegate.
  setItemDelegate(new QStyledItemDelegate(this));
  // Each value is stored as the item's user data, which is where findData(), itemData() and
  // currentData() look for it.
  for (const TDropdownItem& item : m_options.items) addItem(item.label.tr(), item.value);
  // If no item has this value, the first item stays current, because QComboBox selects it when it
  // is added.
  setValue(m_options.value);
  // isFixed() counts the items, so these lines must come after the loop that adds them.
  setFocusPolicy(isFixed() ? Qt::NoFocus : Qt::StrongFocus);
  setCursor(isFixed() ? Qt::ArrowCursor : Qt::PointingHandCursor);
  setSizePolicy(m_options.expanded ? QSizePolicy::Expanding : QSizePolicy::Preferred, QSizePolicy::Fixed);
  // QComboBox emits activated only for a choice by the user, so setValue() does not call
  // onChanged.
  connect(this, &QComboBox::activated, this, [this](int index) {
    if (m_options.onChanged) m_options.onChanged(itemData(index));
  });
  watch(this, [this] { apply(); });
}

void TDropdownButton::apply() {
  const TThemeData& theme = TWidgetTheme::theme(this);
  const TColorScheme& s = theme.colorScheme;
  setFont(TWidgetTheme::font(theme.textTheme.bodyLarge));
  // Only the texts are replaced; values and the current index stay, so a new language does not
  // change the selection.
  for (int i = 0; i < count() && i < m_options.items.size(); ++i) setItemText(i, m_options.items[i].label.tr());
  const QColor popup = theme.popupMenuTheme.color.value_or(s.surfaceContainer);
  view()->setStyleSheet(QStringLiteral("QListView{background:%1;color:%2;border:1px solid %3;outline:0;padding:4px 0;}"
                                       "QListView::item{min-height:40px;padding:0 12px;background:transparent;}"
                                       "QListView::item:hover{background:%4;}"
                                       "QListView::item:selected{background:%5;color:%2;}")
                            .arg(css(popup), css(s.onSurface), css(s.outlineVariant),
                                 css(withOpacity(s.onSurface, 0.08)), css(withOpacity(s.primary, 0.16))) +
                        scrollBarStyleSheet(theme));
  view()->window()->setStyleSheet(QStringLiteral("background:%1;border:none;").arg(css(popup)));
  view()->setFont(TWidgetTheme::font(theme.textTheme.bodyLarge));
  updateGeometry();
  update();
}

// A value that no item holds leaves the current selection as it is.
void TDropdownButton::setValue(const QVariant& value) {
  const int index = findData(value);
  if (index >= 0) setCurrentIndex(index);
}

void TDropdownButton::showPopup() {
  if (isFixed()) return;
  // The list stays inside the window (TPopupPlacement): a window smaller than the screen (a phone-sized one)
  // gets a shorter list that scrolls instead of one that runs past its edge.
  TPopupPlacement::install();
  QComboBox::showPopup();
}

QSize TDropdownButton::sizeHint() const {
  int widest = 0;
  for (int i = 0; i < count(); ++i) widest = qMax(widest, fontMetrics().horizontalAdvance(itemText(i)));
  const int arrow = isFixed() ? 0 : kDropdownArrowSize + 4;
  // With a widest label of 100 pixels the width is 16 + 100 + 4 + 28 = 148, or 120 without the
  // arrow. A font 20 pixels high gives 36, which is raised to 40.
  return {2 * kDropdownHorizontalPadding + widest + 4 + arrow, qMax(40, fontMetrics().height() + 16)};
}

// May be narrower than the labels, since paintEvent() shortens the text with an ellipsis.
QSize TDropdownButton::minimumSizeHint() const { return {2 * kDropdownHorizontalPadding + 40, sizeHint().height()}; }

void TDropdownButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const TColorScheme& s = scheme(this);
  const QColor text = isEnabled() ? s.onSurface : disabledColor(this);
  if (!isFixed() && hasFocus()) p.fillRect(rect(), Qt::transparent);  // no focus colour of its own
  const int arrow = isFixed() ? 0 : kDropdownArrowSize + 4;
  p.setPen(text);
  p.setFont(font());
  // Must match sizeHint(): at a width of 148 this leaves 148 - 16 - 28 = 104, the widest label
  // plus the 4 spare pixels.
  const QRect textRect(kDropdownHorizontalPadding, 0, width() - 2 * kDropdownHorizontalPadding - arrow, height());
  p.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft, fontMetrics().elidedText(currentText(), Qt::ElideRight, textRect.width()));
  if (!isFixed()) {
    const QPixmap icon = dropdownArrowIcon().pixmap(isEnabled() ? s.onSurfaceVariant : disabledColor(this), kDropdownArrowSize, devicePixelRatioF());
    p.drawPixmap(QPointF(width() - kDropdownHorizontalPadding - kDropdownArrowSize, (height() - kDropdownArrowSize) / 2.0), icon);
  }
  if (m_options.underline) {
    const QColor line = hasFocus() ? s.primary : withOpacity(s.onSurface, 0.38);
    // Measured up from the bottom edge, so the thicker line of the focused state grows into the
    // button and needs no extra height.
    p.fillRect(QRectF(0, height() - (hasFocus() ? 2 : 1), width(), hasFocus() ? 2 : 1), line);
  }
}

void TDropdownButton::mousePressEvent(QMouseEvent* event) {
  if (isFixed()) return;
  QComboBox::mousePressEvent(event);
}

void TDropdownButton::keyPressEvent(QKeyEvent* event) {
  if (isFixed()) return;
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    showPopup();
    return;
  }
  QComboBox::keyPressEvent(event);
}

// An ignored wheel event passes on to the parent widget, so a scroll area around the button can
// still scroll.
void TDropdownButton::wheelEvent(QWheelEvent* event) {
  // Scrolling a page must not change a value under the pointer.
  event->ignore();
}
