/*
 * Wraps a child widget to run a callback at construction, hold the child back for a set time, or
 * react to a LoadingNotifier. The timed and the keyed wrapper keep their alternatives as pages of
 * a stacked layout and switch the current page; the global one leaves the child in place and lays
 * an input-swallowing layer over it. Both notifier-driven wrappers connect apply() to the change
 * signal and then call it once, so that a state set before they existed shows too.
 */
#include "uikit/widgets/state_helpers.widget.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStackedLayout>
#include <QVBoxLayout>

#include "core/loading/loading.notifier.h"
#include "uikit/widgets/loading_indicator.widget.h"
#include "uikit/widgets/provided.h"
#include "uikit/widgets/text.widget.h"
#include "core/utils/timer.h"

namespace {
QWidget* centredStateWidget(QWidget* inner) {
  auto* box = new QWidget();
  auto* layout = new QVBoxLayout(box);
  layout->addWidget(inner, 0, Qt::AlignCenter);
  return box;
}

// Swallows every mouse and key event that reaches it.
class TBlockingLayer : public QWidget {
 public:
  TBlockingLayer(QWidget* parent) : QWidget(parent) {
    // Lets the layer take the keyboard focus, without which key events would go on to the covered
    // widgets.
    setFocusPolicy(Qt::StrongFocus);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new TLoadingIndicator(48, this), 0, Qt::AlignCenter);
  }

 protected:
  bool event(QEvent* event) override {
    switch (event->type()) {
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonRelease:
      case QEvent::MouseButtonDblClick:
      case QEvent::MouseMove:
      case QEvent::Wheel:
      case QEvent::KeyPress:
      case QEvent::KeyRelease:
        // Accepted and reported as handled, so the event does not travel on to the parent widget.
        event->accept();
        return true;
      default: return QWidget::event(event);
    }
  }
  // Claims that the focus has moved without moving it, which keeps it from passing to a widget
  // under the layer.
  bool focusNextPrevChild(bool) override { return true; }
};
}  // namespace

// The callback runs once, during construction and before the child joins the layout; the child
// itself was already built by the caller. Both may be null.
TLifeCycle::TLifeCycle(std::function<void()> onInit, QWidget* child, QWidget* parent) : QWidget(parent) {
  if (onInit) onInit();
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  if (child) layout->addWidget(child);
}

TTimeoutBuilder::TTimeoutBuilder(QWidget* child, QWidget* loading, int timeoutMs, QWidget* parent)
    : QWidget(parent), m_stack(new QStackedLayout(this)), m_child(child),
      m_loading(loading ? loading : centredStateWidget(new TLoadingIndicator())), m_timer(new TTimer(this)) {
  m_stack->addWidget(m_loading);
  m_stack->addWidget(m_child);
  m_stack->setCurrentWidget(m_loading);
  m_timer->setSingleShot(true);
  // The child exists from the start as a hidden page, so the timeout just swaps pages and builds
  // nothing.
  connect(m_timer, &TTimer::timeout, this, [this] {
    m_timedOut = true;
    m_stack->setCurrentWidget(m_child);
  });
  m_timer->start(timeoutMs);
}

QWidget* TTimeoutBuilder::shown() const { return m_stack->currentWidget(); }

TLoadable::TLoadable(QString key, QWidget* child, LoadingNotifier* loading, QWidget* parent)
    : QWidget(parent), m_key(std::move(key)), m_loading(&providedOr(loading, loadingProvider)),
      m_stack(new QStackedLayout(this)), m_child(child) {
  m_spinner = centredStateWidget(new TLoadingIndicator());
  m_error = new TText(TTranslatable(), TText::role(&TTextTheme::bodyMedium), TText::onSurface());
  m_error->setAlignment(Qt::AlignCenter);
  m_error->setWordWrap(true);
  m_stack->addWidget(m_child);
  m_stack->addWidget(m_spinner);
  m_stack->addWidget(m_error);
  connect(m_loading, &TNotifierBase::changed, this, &TLoadable::apply);
  apply();
}

QWidget* TLoadable::shown() const { return m_stack->currentWidget(); }

void TLoadable::apply() {
  const TLoadingState& s = m_loading->state();
  // A key without an entry gives an empty string, so a missing error and an empty one are treated
  // alike.
  const QString error = s.errors.value(m_key);
  // An error wins over loading: a key found in both shows the error text, not the spinner.
  if (!error.isEmpty()) {
    m_error->setTranslatable(asTranslatable(error));
    m_stack->setCurrentWidget(m_error);
  } else if (s.loadings.contains(m_key)) {
    m_stack->setCurrentWidget(m_spinner);
  } else {
    m_stack->setCurrentWidget(m_child);
  }
}

TGlobalLoadable::TGlobalLoadable(QWidget* child, LoadingNotifier* loading, QWidget* parent)
    : QWidget(parent), m_loading(&providedOr(loading, loadingProvider)), m_child(child) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(child);
  // Kept out of the layout so it can overlap the child; its size therefore has to be set by hand,
  // in resizeEvent() and apply().
  m_layer = new TBlockingLayer(this);
  m_layer->hide();
  connect(m_loading, &TNotifierBase::changed, this, &TGlobalLoadable::apply);
  apply();
}

// Asks whether the layer would show if this widget did. isVisible() would be false while the
// window is hidden, and apply() would then take an end of blocking for no change and leave the
// layer up.
bool TGlobalLoadable::isBlocking() const { return m_layer->isVisibleTo(this); }

void TGlobalLoadable::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  m_layer->setGeometry(rect());
}

void TGlobalLoadable::apply() {
  const bool blocking = m_loading->state().isGlobalLoading;
  // Besides saving work, this protects m_previousFocus: a repeated change during blocking would
  // otherwise store the layer itself as the widget to return to.
  if (blocking == isBlocking()) return;
  if (blocking) {
    // Must be read before the layer takes the focus below; it is null when no widget of the
    // application has it.
    m_previousFocus = QApplication::focusWidget();
    m_layer->setGeometry(rect());
    m_layer->show();
    m_layer->raise();
    m_layer->setFocus(Qt::OtherFocusReason);
  } else {
    m_layer->hide();
    if (m_previousFocus) m_previousFocus->setFocus(Qt::OtherFocusReason);
  }
}
