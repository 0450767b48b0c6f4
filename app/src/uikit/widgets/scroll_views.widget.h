// Scroll views: content centred vertically (scrolling when taller than the view), the same limited to
// 500 wide with padding 20, and a list that scrolls both ways with always-visible scroll bars.
#pragma once

#include <QList>
#include <QScrollArea>

class TCenteredScrollView : public QScrollArea {
  Q_OBJECT
 public:
  explicit TCenteredScrollView(QWidget* child, QWidget* parent = nullptr);
  QWidget* child() const { return m_child; }

 private:
  QWidget* m_child;
};

class TCenteredConstrainedScrollView : public TCenteredScrollView {
  Q_OBJECT
 public:
  static constexpr int kMaximumWidth = 500;
  static constexpr int kPadding = 20;
  explicit TCenteredConstrainedScrollView(QWidget* child, QWidget* parent = nullptr);
};

// The children in a column, scrolling vertically inside a horizontal scroll view; both scroll bars show.
class TBidirectionalListView : public QScrollArea {
  Q_OBJECT
 public:
  explicit TBidirectionalListView(QList<QWidget*> children, QWidget* parent = nullptr);
  QScrollArea* verticalView() const { return m_vertical; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  QScrollArea* m_vertical;
  QWidget* m_column;
};
