#include "uikit/widgets/fit_scroll_area.h"

#include <QEvent>
#include <QScrollBar>

#include "uikit/widgets/widget_theme.h"

TFitScrollArea::TFitScrollArea(QWidget* content, QWidget* parent) : QScrollArea(parent) {
  setFrameShape(QFrame::NoFrame);
  // The fields and buttons inside take the keyboard, not the frame around them.
  setFocusPolicy(Qt::NoFocus);
  setWidgetResizable(true);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setSizeAdjustPolicy(QAbstractScrollArea::AdjustIgnored);
  setWidget(content);
  content->installEventFilter(this);
  viewport()->setAutoFillBackground(false);
  content->setAutoFillBackground(false);
  setStyleSheet(QString());
  TWidgetTheme::watch(this, [this] {
    verticalScrollBar()->setStyleSheet(TWidgetTheme::scrollBarStyleSheet(TWidgetTheme::theme(this)));
    horizontalScrollBar()->setStyleSheet(TWidgetTheme::scrollBarStyleSheet(TWidgetTheme::theme(this)));
  });
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

QSize TFitScrollArea::sizeHint() const {
  if (!widget()) return {0, 0};
  const QSize content = widget()->sizeHint();
  const int height = widget()->hasHeightForWidth() ? widget()->heightForWidth(content.width()) : content.height();
  return {content.width(), height};
}

QSize TFitScrollArea::minimumSizeHint() const {
  if (!widget()) return {0, 0};
  return {widget()->minimumSizeHint().width(), qMin(48, sizeHint().height())};
}

bool TFitScrollArea::eventFilter(QObject* watched, QEvent* event) {
  if (watched == widget() && event->type() == QEvent::LayoutRequest) {
    keepContentHeight();
    updateGeometry();
  }
  return QScrollArea::eventFilter(watched, event);
}

void TFitScrollArea::resizeEvent(QResizeEvent* event) {
  keepContentHeight();
  QScrollArea::resizeEvent(event);
}

// The content keeps the height it wants and scrolls, rather than being squeezed into the view.
void TFitScrollArea::keepContentHeight() {
  if (!widget()) return;
  const int width = viewport()->width();
  const int height = widget()->hasHeightForWidth() && width > 0 ? widget()->heightForWidth(width) : widget()->sizeHint().height();
  if (widget()->minimumHeight() != height) widget()->setMinimumHeight(height);
}

int TFitScrollArea::heightForWidth(int width) const {
  if (!widget()) return 0;
  return widget()->hasHeightForWidth() ? widget()->heightForWidth(width) : widget()->sizeHint().height();
}
