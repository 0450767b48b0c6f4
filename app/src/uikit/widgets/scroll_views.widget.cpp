#include "uikit/widgets/scroll_views.widget.h"

#include <QResizeEvent>
#include <QScrollBar>
#include <QVBoxLayout>

#include "uikit/widgets/widget_theme.h"

namespace {
void styleScrollViewArea(QScrollArea* area) {
  area->setFrameShape(QFrame::NoFrame);
  area->viewport()->setAutoFillBackground(false);
  TWidgetTheme::styleScrollBars(area);
}
}  // namespace

TCenteredScrollView::TCenteredScrollView(QWidget* child, QWidget* parent) : QScrollArea(parent), m_child(child) {
  styleScrollViewArea(this);
  setWidgetResizable(true);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The holder is at least as high as the view (widgetResizable) and centres the child in it.
  auto* holder = new QWidget();
  holder->setAutoFillBackground(false);
  auto* column = new QVBoxLayout(holder);
  column->setContentsMargins(0, 0, 0, 0);
  column->addStretch(1);
  column->addWidget(child, 0, Qt::AlignHCenter);
  column->addStretch(1);
  setWidget(holder);
  holder->setAutoFillBackground(false);  // setWidget turns it on
}

namespace {
// Asks for the full width, so the centring column gives it as much as there is, up to its maximum.
class TConstrainedScrollBox : public QWidget {
 public:
  QSize sizeHint() const override {
    return {TCenteredConstrainedScrollView::kMaximumWidth + 2 * TCenteredConstrainedScrollView::kPadding,
            QWidget::sizeHint().height()};
  }
};

// Heights are asked for the width the box will really have: the scroll view asks for its own width.
class TConstrainedScrollBoxLayout : public QVBoxLayout {
 public:
  using QVBoxLayout::QVBoxLayout;
  int heightForWidth(int width) const override {
    return QVBoxLayout::heightForWidth(
        qMin(width, TCenteredConstrainedScrollView::kMaximumWidth + 2 * TCenteredConstrainedScrollView::kPadding));
  }
};

QWidget* constrainedScrollChild(QWidget* child) {
  auto* box = new TConstrainedScrollBox();
  auto* layout = new TConstrainedScrollBoxLayout(box);
  layout->setContentsMargins(TCenteredConstrainedScrollView::kPadding, TCenteredConstrainedScrollView::kPadding,
                             TCenteredConstrainedScrollView::kPadding, TCenteredConstrainedScrollView::kPadding);
  layout->addWidget(child);
  box->setMaximumWidth(TCenteredConstrainedScrollView::kMaximumWidth + 2 * TCenteredConstrainedScrollView::kPadding);
  box->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  return box;
}
}  // namespace

TCenteredConstrainedScrollView::TCenteredConstrainedScrollView(QWidget* child, QWidget* parent)
    : TCenteredScrollView(constrainedScrollChild(child), parent) {}

TBidirectionalListView::TBidirectionalListView(QList<QWidget*> children, QWidget* parent) : QScrollArea(parent) {
  styleScrollViewArea(this);
  setWidgetResizable(false);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  m_column = new QWidget();
  auto* column = new QVBoxLayout(m_column);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  for (QWidget* child : children) column->addWidget(child);
  m_vertical = new QScrollArea();
  styleScrollViewArea(m_vertical);
  m_vertical->setWidgetResizable(true);
  m_vertical->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  m_vertical->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  m_vertical->setWidget(m_column);
  setWidget(m_vertical);
  m_column->setAutoFillBackground(false);
  m_vertical->setAutoFillBackground(false);
}

void TBidirectionalListView::resizeEvent(QResizeEvent* event) {
  QScrollArea::resizeEvent(event);
  // As wide as the widest child (or the view), as high as the view: the inner view scrolls vertically.
  const int width = qMax(viewport()->width(), m_column->sizeHint().width() + m_vertical->verticalScrollBar()->sizeHint().width());
  m_vertical->resize(width, viewport()->height());
}
