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

// The content keeps the height it wants and scrolls, rather than being squeezed into the view. When it fits
// the area's whole width and height there is no scroll bar at all: one shown while the area was briefly too
// low would narrow the text, make it taller and so keep itself (the scroll area measures at the current width).
void TFitScrollArea::keepContentHeight() {
  if (!widget()) return;
  const auto heightAt = [this](int width) {
    return widget()->hasHeightForWidth() && width > 0 ? widget()->heightForWidth(width) : widget()->sizeHint().height();
  };
  const QRect area = contentsRect();
  int height = heightAt(area.width());
  const bool fits = height <= area.height();
  if (!fits) height = heightAt(area.width() - verticalScrollBar()->sizeHint().width());
  const Qt::ScrollBarPolicy policy = fits ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded;
  if (verticalScrollBarPolicy() != policy) setVerticalScrollBarPolicy(policy);
  if (widget()->minimumHeight() != height) widget()->setMinimumHeight(height);
}

int TFitScrollArea::heightForWidth(int width) const {
  if (!widget()) return 0;
  return widget()->hasHeightForWidth() ? widget()->heightForWidth(width) : widget()->sizeHint().height();
}
