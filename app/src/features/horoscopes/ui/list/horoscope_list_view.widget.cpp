/*
 * Draws the horoscope rows and turns mouse, touch-like and keyboard input into the three callbacks
 * open, toggle and extend. The delegate builds a short-lived THoroscopeListTile from the model for
 * each paint or tooltip request. The view keeps the current row, the anchor for Shift ranges and
 * the state of a press, but never changes the selection itself: selectionCommand() answers
 * NoUpdate and the callbacks leave the decision to their owner. A press records the row and starts
 * the long-press timer; the release then acts, unless the timer has already done so.
 */
#include "features/horoscopes/ui/list/horoscope_list_view.widget.h"

#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QToolTip>

#include "features/horoscopes/ui/list/horoscope_list.model.h"
#include "features/horoscopes/ui/list/horoscope_list_tile.widget.h"

// --------------------------------------------------------------------------------------- THoroscopeListDelegate

THoroscopeListDelegate::THoroscopeListDelegate(std::function<const THoroscopeTheme&()> theme, QObject* parent)
    : QAbstractItemDelegate(parent), m_theme(std::move(theme)) {}

// The tile is a temporary used up within this one statement, so nothing borrowed from the model is
// kept after the call. The last constructor argument asks for a divider below each row but the
// last: with 5 rows, rows 0 to 3 get one and row 4 does not.
void THoroscopeListDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  const auto* model = qobject_cast<const THoroscopeListModel*>(index.model());
  if (!model) return;
  const auto* view = qobject_cast<const THoroscopeListView*>(option.widget);
  const int row = index.row();
  const bool focused = view && view->showsKeyboardFocus() && (option.state & QStyle::State_HasFocus);
  THoroscopeListTile(model->horoscopeAt(row), option.state & QStyle::State_Selected, model->chartDataAt(row), m_theme(),
                     row + 1 < model->rowCount())
      .paint(*painter, option.rect, option.widget, focused);
}

// The width of 1 is a token value: a single-column QListView stretches its rows to the viewport,
// and a small hint never makes them wider than it. The height must stay equal to kHeight, which
// updateGeometries() and the page step also count with.
QSize THoroscopeListDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const {
  return {1, THoroscopeListTile::kHeight};
}

bool THoroscopeListDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                                       const QModelIndex& index) {
  const auto* model = qobject_cast<const THoroscopeListModel*>(index.model());
  if (!event || !view || !model || event->type() != QEvent::ToolTip) return false;
  const int row = index.row();
  // The tile must be given the same rectangle as in paint(), in viewport coordinates, or the hit
  // test would not match the text on screen.
  const QString text = THoroscopeListTile(model->horoscopeAt(row), false, model->chartDataAt(row), m_theme(), false)
                           .toolTipAt(event->pos(), option.rect, view);
  // With nothing cut short under the pointer, a tip left from another place is taken down.
  // Otherwise passing the row's rectangle lets Qt hide the tip once the pointer leaves that row.
  if (text.isEmpty()) QToolTip::hideText();
  else QToolTip::showText(event->globalPos(), text, view->viewport(), option.rect);
  // True even without a text: the request has been dealt with here.
  return true;
}

// ------------------------------------------------------------------------------------------- THoroscopeListView

THoroscopeListView::THoroscopeListView(THoroscopeListModel* model, Actions actions, QWidget* parent)
    : QListView(parent), m_model(model), m_actions(std::move(actions)) {
  // m_model is already set by the initialiser list at this point; updateGeometries() reads it and
  // can run as soon as a model is attached.
  setModel(model);
  setFrameShape(QFrame::NoFrame);
  setUniformItemSizes(true);
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setFocusPolicy(Qt::StrongFocus);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Needed by updateGeometries(), which sets the scroll range in pixels and not in rows.
  setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  // One step is a third of a row, 72 / 3 = 24 pixels.
  verticalScrollBar()->setSingleStep(THoroscopeListTile::kHeight / 3);
  viewport()->setCursor(Qt::PointingHandCursor);
  m_press.setSingleShot(true);
  m_press.setInterval(THoroscopeListTile::kLongPressMs);
  // Runs while the button is still down. m_longPressed tells the coming release that the press has
  // been used, so the row is not opened as well. The row is checked again because the model may
  // have shrunk since the press.
  connect(&m_press, &TTimer::timeout, this, [this] {
    m_longPressed = true;
    if (m_pressedRow < 0 || m_pressedRow >= m_model->rowCount()) return;
    setAnchorRow(m_pressedRow);
    if (m_actions.toggle) m_actions.toggle(m_pressedRow);
  });
}

int THoroscopeListView::anchorRow() const { return m_anchor.isValid() ? m_anchor.row() : -1; }

// A row out of range, -1 included, clears the anchor. The persistent index follows its row when
// the model reports insertions or moves, and becomes invalid when that row is removed, so
// anchorRow() then gives -1 rather than a neighbour.
void THoroscopeListView::setAnchorRow(int row) {
  m_anchor = row >= 0 && row < m_model->rowCount() ? QPersistentModelIndex(m_model->index(row)) : QPersistentModelIndex();
}

void THoroscopeListView::selectAll() {
  // Selection belongs to the list state; Ctrl+A does not bypass it.
}

QItemSelectionModel::SelectionFlags THoroscopeListView::selectionCommand(const QModelIndex&, const QEvent*) const {
  // Moving the current row never selects: the selection model only mirrors the list state.
  return QItemSelectionModel::NoUpdate;
}

// Extends the scroll range by the end band, which QListView does not know of. With 8 rows the
// content is 8 * 72 + 90 = 666; in a viewport 600 high the rows alone (576) would fit, yet the
// range becomes 0 to 66. An empty list has no band.
void THoroscopeListView::updateGeometries() {
  const int rows = m_model->rowCount();
  const int content = rows == 0 ? 0 : rows * THoroscopeListTile::kHeight + kEndBand;
  // The bar follows the content with the end band. Left to QListView, which knows only the rows, it would be
  // hidden when the rows fit but the band does not, shown again by the range below, and so on for ever.
  const Qt::ScrollBarPolicy bar = content > viewport()->height() ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff;
  // Changing the policy can lay the view out again and re-enter this method; the comparison ends
  // that recursion.
  if (verticalScrollBarPolicy() != bar) setVerticalScrollBarPolicy(bar);
  // The base class sets its own range from the rows alone, so ours has to come after it.
  QListView::updateGeometries();
  if (rows == 0) return;
  verticalScrollBar()->setRange(0, qMax(0, content - viewport()->height()));
  verticalScrollBar()->setPageStep(viewport()->height());
}

// Moves the current row for the keyboard, clamping the target, so callers may pass -1 or a row
// past the end. With Shift, the range runs from the anchor, or from the row left behind if there
// is none: from row 3 with no anchor, Shift+Down calls extend(3, 4). Ctrl moves without touching
// the anchor; a plain move takes it along.
void THoroscopeListView::moveTo(int row, Qt::KeyboardModifiers modifiers) {
  const int rows = m_model->rowCount();
  if (rows == 0) return;
  row = qBound(0, row, rows - 1);
  // Read before setCurrentIndex() below overwrites it.
  const int from = currentIndex().isValid() ? currentIndex().row() : row;
  m_keyboardFocus = true;
  setCurrentIndex(m_model->index(row));
  scrollTo(currentIndex());
  // The last row comes up above the band, clear of the add button.
  if (row == rows - 1) verticalScrollBar()->setValue(verticalScrollBar()->maximum());
  if (modifiers & Qt::ShiftModifier) {
    if (anchorRow() < 0) setAnchorRow(from);
    if (m_actions.extend) m_actions.extend(anchorRow(), row);
  } else if (!(modifiers & Qt::ControlModifier)) {
    setAnchorRow(row);
  }
  viewport()->update();
}

void THoroscopeListView::keyPressEvent(QKeyEvent* event) {
  const int rows = m_model->rowCount();
  const int current = currentIndex().isValid() ? currentIndex().row() : -1;
  // Whole rows that fit, at least one, so that paging still moves in a very low viewport: 600 / 72
  // gives 8.
  const int page = qMax(1, viewport()->height() / THoroscopeListTile::kHeight);
  const Qt::KeyboardModifiers modifiers = event->modifiers();
  switch (event->key()) {
    // Without a current row, the arrow and page keys all start at row 0.
    case Qt::Key_Down: moveTo(current < 0 ? 0 : current + 1, modifiers); break;
    case Qt::Key_Up: moveTo(current < 0 ? 0 : current - 1, modifiers); break;
    case Qt::Key_PageDown: moveTo(current < 0 ? 0 : current + page, modifiers); break;
    case Qt::Key_PageUp: moveTo(current < 0 ? 0 : current - page, modifiers); break;
    case Qt::Key_Home: moveTo(0, modifiers); break;
    case Qt::Key_End: moveTo(rows - 1, modifiers); break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      // A held key is swallowed: repeats would open the row again or, for Space, switch it on and
      // off.
      if (current < 0 || event->isAutoRepeat()) break;
      m_keyboardFocus = true;
      setAnchorRow(current);
      if (m_actions.open) m_actions.open(current);
      break;
    case Qt::Key_Space:
      if (current < 0 || event->isAutoRepeat()) break;
      m_keyboardFocus = true;
      setAnchorRow(current);
      if (m_actions.toggle) m_actions.toggle(current);
      break;
    default:
      // Everything else (Escape, Tab, shortcuts) belongs to the screen around the list.
      event->ignore();
      return;
  }
  event->accept();
}

// Replaces the base handling, so Qt starts no selection or drag of its own. A press on empty space
// stores -1, which makes the release do nothing. Nothing is opened or toggled here, since it is
// not yet known whether this is a click or a long press.
void THoroscopeListView::mousePressEvent(QMouseEvent* event) {
  const QModelIndex index = indexAt(event->position().toPoint());
  m_pressedRow = index.isValid() ? index.row() : -1;
  m_longPressed = false;
  m_keyboardFocus = false;
  if (index.isValid()) {
    setCurrentIndex(index);
    if (event->button() == Qt::LeftButton) m_press.start();
  }
  viewport()->update();
  event->accept();
}

void THoroscopeListView::mouseReleaseEvent(QMouseEvent* event) {
  // Stopped before anything else, so a short click cannot turn into a long press later.
  m_press.stop();
  const QModelIndex index = indexAt(event->position().toPoint());
  const int row = index.isValid() ? index.row() : -1;
  // Released off the row it was pressed on: nothing happens.
  if (row < 0 || row != m_pressedRow) return;
  m_pressedRow = -1;
  // A right click selects, as a long press does.
  if (event->button() == Qt::RightButton) {
    setAnchorRow(row);
    if (m_actions.toggle) m_actions.toggle(row);
    return;
  }
  if (event->button() != Qt::LeftButton || m_longPressed) return;
  if (event->modifiers() & Qt::ShiftModifier) {
    // An existing anchor stays put, so successive Shift clicks measure from the same row: with
    // anchor 2, clicks on 6 and then 4 call extend(2, 6) and extend(2, 4).
    if (anchorRow() < 0) setAnchorRow(row);
    if (m_actions.extend) m_actions.extend(anchorRow(), row);
    return;
  }
  setAnchorRow(row);
  if (event->modifiers() & Qt::ControlModifier) {
    if (m_actions.toggle) m_actions.toggle(row);
  } else if (m_actions.open) {
    m_actions.open(row);
  }
}

void THoroscopeListView::mouseMoveEvent(QMouseEvent* event) {
  // No drag selection: rows are selected by long press, right click, Ctrl or Shift.
  event->accept();
}

// Qt sends a double-click event in place of the second press. The first release has reset
// m_pressedRow to -1, so without this the second release would be ignored.
void THoroscopeListView::mouseDoubleClickEvent(QMouseEvent* event) {
  // The second click of a double click is one more click.
  mousePressEvent(event);
}

void THoroscopeListView::focusInEvent(QFocusEvent* event) {
  // Focus gained by a click or by the window becoming active leaves the focus mark off.
  m_keyboardFocus = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason ||
                    event->reason() == Qt::ShortcutFocusReason;
  QListView::focusInEvent(event);
  // Arriving by keyboard with no current row would show no mark, so the first row becomes current;
  // it is not selected.
  if (m_keyboardFocus && !currentIndex().isValid() && m_model->rowCount() > 0) setCurrentIndex(m_model->index(0));
  viewport()->update();
}

void THoroscopeListView::focusOutEvent(QFocusEvent* event) {
  m_keyboardFocus = false;
  QListView::focusOutEvent(event);
  viewport()->update();
}
