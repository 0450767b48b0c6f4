/*
 * Arranges items in one row at their size hints, or stacks them when the row is too wide. The
 * choice is not stored: the height calculation and the placement both ask fitsInRow, so the height
 * reported for a width matches the arrangement made at that width. Empty items, such as hidden
 * widgets, take neither room nor spacing.
 */
#include "uikit/widgets/overflow_bar.h"

#include <QWidget>

TOverflowBarLayout::TOverflowBarLayout(int spacing, int overflowSpacing, Qt::Alignment alignment, QWidget* parent)
    : QLayout(parent), m_rowSpacing(spacing), m_overflowSpacing(overflowSpacing), m_alignment(alignment) {
  setContentsMargins(0, 0, 0, 0);
}

// The layout owns its items, and takeAt gives them up one by one until it returns null.
TOverflowBarLayout::~TOverflowBarLayout() {
  while (QLayoutItem* item = takeAt(0)) delete item;
}

void TOverflowBarLayout::addItem(QLayoutItem* item) { m_items.append(item); }

QLayoutItem* TOverflowBarLayout::takeAt(int index) {
  if (index < 0 || index >= m_items.size()) return nullptr;
  return m_items.takeAt(index);
}

int TOverflowBarLayout::rowWidth() const {
  int width = 0;
  int visible = 0;
  for (QLayoutItem* item : m_items) {
    if (item->isEmpty()) continue;
    width += item->sizeHint().width();
    ++visible;
  }
  // Widths 80, 100 and 60 with spacing 16 give 240 + 32 = 272. The qMax keeps the spacing from
  // going negative when nothing is visible.
  return width + qMax(0, visible - 1) * m_rowSpacing;
}

bool TOverflowBarLayout::fitsInRow(int width) const { return rowWidth() <= width; }

QSize TOverflowBarLayout::sizeHint() const {
  int height = 0;
  for (QLayoutItem* item : m_items)
    if (!item->isEmpty()) height = qMax(height, item->sizeHint().height());
  return {rowWidth(), height};
}

QSize TOverflowBarLayout::minimumSize() const {
  int width = 0;
  for (QLayoutItem* item : m_items)
    if (!item->isEmpty()) width = qMax(width, item->minimumSize().width());
  // The widest single item sets the minimum, so the height is normally that of the stack.
  return {width, heightForWidth(width)};
}

int TOverflowBarLayout::heightForWidth(int width) const {
  if (fitsInRow(width)) return sizeHint().height();
  int height = 0;
  int visible = 0;
  for (QLayoutItem* item : m_items) {
    if (item->isEmpty()) continue;
    height += item->sizeHint().height();
    ++visible;
  }
  return height + qMax(0, visible - 1) * m_overflowSpacing;
}

void TOverflowBarLayout::setGeometry(const QRect& rect) {
  QLayout::setGeometry(rect);
  auto xFor = [&](int itemWidth, int total) {
    // QRect::right() is left + width - 1, hence the + 1. In a rect from 0, 300 wide, a row of 272
    // starts at 28 when right-aligned and at 14 when centred.
    if (m_alignment & Qt::AlignRight) return rect.right() + 1 - total;
    if (m_alignment & Qt::AlignLeft) return rect.left();
    return rect.left() + (rect.width() - total) / 2;
  };
  if (fitsInRow(rect.width())) {
    int x = xFor(0, rowWidth());
    for (QLayoutItem* item : m_items) {
      if (item->isEmpty()) continue;
      const QSize size = item->sizeHint();
      item->setGeometry(QRect(x, rect.top() + (rect.height() - size.height()) / 2, size.width(), size.height()));
      x += size.width() + m_rowSpacing;
    }
    return;
  }
  int y = rect.top();
  for (QLayoutItem* item : m_items) {
    if (item->isEmpty()) continue;
    // Bounding keeps an item wider than the rect from sticking out at the sides.
    const QSize size = item->sizeHint().boundedTo(rect.size());
    item->setGeometry(QRect(xFor(size.width(), size.width()), y, size.width(), size.height()));
    y += size.height() + m_overflowSpacing;
  }
}
