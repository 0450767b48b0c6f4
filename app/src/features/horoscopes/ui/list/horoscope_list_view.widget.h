// The scrolling list of horoscope rows: a list view over THoroscopeListModel whose delegate paints each
// visible row as a THoroscopeListTile, so scrolling and repainting cost the rows on screen, never the length
// of the list. The view only reports what the user does (open a row, toggle one, extend a range); the list
// decides, and the selection model shows the list state's selection.
#pragma once

#include <QAbstractItemDelegate>
#include <QListView>
#include <QPersistentModelIndex>
#include <functional>

#include "core/utils/timer.h"

class THoroscopeListModel;
class THoroscopeTheme;

class THoroscopeListDelegate : public QAbstractItemDelegate {
  Q_OBJECT
 public:
  // The chart theme the signs are coloured in, read when a row is painted.
  explicit THoroscopeListDelegate(std::function<const THoroscopeTheme&()> theme, QObject* parent = nullptr);

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                 const QModelIndex& index) override;

 private:
  std::function<const THoroscopeTheme&()> m_theme;
};

class THoroscopeListView : public QListView {
  Q_OBJECT
 public:
  // An empty band after the last row keeps the add button off it.
  static constexpr int kEndBand = 90;

  struct Actions {
    std::function<void(int row)> open;    // a tap, a click or Enter
    std::function<void(int row)> toggle;  // a long press, a right or Ctrl click, Space
    // Shift with a click or a movement: the rows from `anchor` to `row` become the extended range.
    std::function<void(int anchor, int row)> extend;
  };

  explicit THoroscopeListView(THoroscopeListModel* model, Actions actions, QWidget* parent = nullptr);

  // The row a Shift selection extends from (the last one toggled or moved to without Shift), or -1.
  int anchorRow() const;
  void setAnchorRow(int row);
  // Whether the current row shows the keyboard focus (focus came by keyboard and the mouse has not been
  // used since).
  bool showsKeyboardFocus() const { return m_keyboardFocus && hasFocus(); }

  void selectAll() override;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void updateGeometries() override;
  QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index, const QEvent* event = nullptr) const override;

 private:
  void moveTo(int row, Qt::KeyboardModifiers modifiers);

  THoroscopeListModel* m_model;
  Actions m_actions;
  TTimer m_press;
  int m_pressedRow = -1;
  bool m_longPressed = false;
  bool m_keyboardFocus = false;
  QPersistentModelIndex m_anchor;
};
