/*
 * Switches layouts on the screen notifier's changed signal. TResponsive keeps both of its widgets
 * alive and only swaps which one is current, while TResponsiveScreen discards its layout and
 * builds another. For the narrowest screens the latter wraps the mobile layout in
 * TScrollableScreen, which holds it at a fixed width and scrolls sideways.
 */
#include "uikit/widgets/responsive.widget.h"

#include <QResizeEvent>
#include <QScrollBar>
#include <QStackedLayout>
#include <QVBoxLayout>

#include "uikit/screen/screen.notifier.h"
#include "uikit/widgets/provided.h"
#include "uikit/widgets/widget_theme.h"

// ----------------------------------------------------------------------------------------------- TResponsive

TResponsive::TResponsive(QWidget* mobile, QWidget* desktop, ScreenNotifier* screen, QWidget* parent)
    : QWidget(parent), m_screen(&providedOr(screen, screenProvider)), m_stack(new QStackedLayout(this)),
      m_mobile(mobile), m_desktop(desktop) {
  m_stack->addWidget(mobile);
  m_stack->addWidget(desktop);
  connect(m_screen, &TNotifierBase::changed, this, &TResponsive::apply);
  apply();
}

QWidget* TResponsive::shown() const { return m_stack->currentWidget(); }

void TResponsive::apply() { m_stack->setCurrentWidget(m_screen->state().isDesktop ? m_desktop : m_mobile); }

// ----------------------------------------------------------------------------------------- TScrollableScreen

TScrollableScreen::TScrollableScreen(QWidget* child, int minimumWidth, QWidget* parent)
    : QScrollArea(parent), m_minimumWidth(minimumWidth) {
  setFrameShape(QFrame::NoFrame);
  // The child's size is set by hand here and in resizeEvent(); a resizable widget would be fitted
  // to the viewport instead.
  setWidgetResizable(false);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setWidget(child);
  // Must come after setWidget(), which turns the child's background filling on.
  child->setAutoFillBackground(false);
  viewport()->setAutoFillBackground(false);
  child->resize(m_minimumWidth, child->height());
  TWidgetTheme::watch(this, [this] {
    horizontalScrollBar()->setStyleSheet(TWidgetTheme::scrollBarStyleSheet(TWidgetTheme::theme(this)));
  });
}

void TScrollableScreen::resizeEvent(QResizeEvent* event) {
  QScrollArea::resizeEvent(event);
  // The width stays fixed and the height follows the viewport, so nothing is cut off by the
  // missing vertical bar. In a viewport of 240 by 500 a child of 300 becomes 300 by 500, with 60
  // to scroll.
  if (widget()) widget()->resize(m_minimumWidth, viewport()->height());
}

// ----------------------------------------------------------------------------------------- TResponsiveScreen

TResponsiveScreen::TResponsiveScreen(Builder mobile, Builder tablet, Builder desktop, ScreenNotifier* screen,
                                     QWidget* parent)
    : QWidget(parent), m_mobile(std::move(mobile)), m_tablet(std::move(tablet)), m_desktop(std::move(desktop)),
      m_screen(&providedOr(screen, screenProvider)), m_layout(new QVBoxLayout(this)) {
  m_layout->setContentsMargins(0, 0, 0, 0);
  connect(m_screen, &TNotifierBase::changed, this, &TResponsiveScreen::rebuild);
  rebuild();
}

// Runs on every changed signal, so anything held only in the old layout's widgets is lost. The
// mobile and desktop builders must be set, as only the tablet one is checked before use, and a
// builder has to return a widget.
void TResponsiveScreen::rebuild() {
  const TScreenState& s = m_screen->state();
  QWidget* next = nullptr;
  if (s.isDesktop) next = m_desktop(s.constraints);
  else if (s.isTablet) next = m_tablet ? m_tablet(s.constraints) : m_mobile(s.constraints);
  else if (s.isSmall) next = m_mobile(s.constraints);
  else next = new TScrollableScreen(m_mobile(s.constraints));
  // The old layout leaves at once; deleting it waits for the event loop.
  if (m_shown) {
    m_layout->removeWidget(m_shown);
    m_shown->hide();
    // The change may have been raised from a handler inside the old layout, which has to stay
    // alive until that handler returns.
    m_shown->deleteLater();
  }
  m_shown = next;
  // Adding the widget also makes it a child of this one, so builders may return it without a
  // parent.
  m_layout->addWidget(next);
}
