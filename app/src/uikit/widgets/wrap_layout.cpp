/*
 * Flows items into rows, with a single walk, place(), that serves both measuring and positioning.
 * heightForWidth() runs it without touching the items and setGeometry() runs it for real, so the
 * promised height and the actual rows agree. The layout owns its items: takeAt() hands one over to
 * the caller, and the destructor deletes the rest.
 */
#include "uikit/widgets/wrap_layout.h"

#include <QWidget>

TWrapLayout::TWrapLayout(int spacing, int runSpacing, QWidget* parent)
    : QLayout(parent), m_spacing(spacing), m_runSpacing(runSpacing) {
  setContentsMargins(0, 0, 0, 0);
}

TWrapLayout::~TWrapLayout() {
  while (QLayoutItem* item = takeAt(0)) delete item;
}

void TWrapLayout::addItem(QLayoutItem* item) { m_items.append(item); }

QLayoutItem* TWrapLayout::takeAt(int index) {
  // Null past the end is what stops the destructor's loop.
  if (index < 0 || index >= m_items.size()) return nullptr;
  return m_items.takeAt(index);
}

// The preferred size is a single row holding everything.
QSize TWrapLayout::sizeHint() const {
  int width = 0;
  int height = 0;
  for (QLayoutItem* item : m_items) {
    if (item->isEmpty()) continue;
    const QSize size = item->sizeHint();
    width += (width ? m_spacing : 0) + size.width();
    height = std::max(height, size.height());
  }
  const QMargins m = contentsMargins();
  return {width + m.left() + m.right(), height + m.top() + m.bottom()};
}

// Big enough for the largest single item, as each can have a row to itself.
QSize TWrapLayout::minimumSize() const {
  QSize size;
  for (QLayoutItem* item : m_items)
    if (!item->isEmpty()) size = size.expandedTo(item->minimumSize());
  const QMargins m = contentsMargins();
  return size + QSize(m.left() + m.right(), m.top() + m.bottom());
}

int TWrapLayout::heightForWidth(int width) const { return place(QRect(0, 0, width, 0), false); }

void TWrapLayout::setGeometry(const QRect& rect) {
  QLayout::setGeometry(rect);
  place(rect, true);
}

int TWrapLayout::place(const QRect& rect, bool apply) const {
  const QMargins m = contentsMargins();
  const QRect area = rect.marginsRemoved(m);
  int x = area.x();
  int y = area.y();
  int lineHeight = 0;
  for (QLayoutItem* item : m_items) {
    if (item->isEmpty()) continue;
    const QSize size = item->sizeHint();
    // QRect::right() is x + width - 1, hence the + 1: in a 100 px area an item of 48 at x = 52
    // still fits. The first item of a row stays even when too wide, which avoids an empty row
    // above it.
    if (x > area.x() && x + size.width() > area.right() + 1) {
      x = area.x();
      y += lineHeight + m_runSpacing;
      lineHeight = 0;
    }
    if (apply) item->setGeometry(QRect(QPoint(x, y), size));
    x += size.width() + m_spacing;
    lineHeight = std::max(lineHeight, size.height());
  }
  // y already includes the top margin, so only the bottom one is added.
  return y + lineHeight - rect.y() + m.bottom();
}
