/*
 * Covers a window with a child widget that paints the scrim, places one panel and keeps input from
 * what lies below. Opening lays the route out, shows it and then moves the focus into the panel.
 * The entrance animation drives m_progress, which the layout reads for a sheet's slide and the
 * painting for the scrim's fade. Escape, a click on the scrim and pop all lead to close, which
 * takes effect once: it gives the focus back, emits closed, completes the future and schedules the
 * deletion.
 */
#include "uikit/widgets/modal_route.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPromise>
#include <QTextEdit>
#include <QVariantAnimation>

#include "uikit/widgets/widget_theme.h"

namespace {
constexpr double kModalScrimOpacity = 0.54;
constexpr int kSheetEntranceMs = 250;
constexpr int kDialogEntranceMs = 150;

constexpr char kModalDefaultButtonProperty[] = "meridovaDefaultButton";

// A panel with wrapping text has to be asked at its final width, since its size hint may assume
// another one.
int modalPreferredHeight(const QWidget* panel, int width) {
  return panel->hasHeightForWidth() ? panel->heightForWidth(width) : panel->sizeHint().height();
}

// Whether a panel whose first focus would be the widget opens on its default button instead: a plain button
// (Cancel, a back arrow) or a text to read. Fields, drop-downs and switches keep the first focus.
bool modalOpensOnDefault(const QWidget* first) {
  if (!first) return true;
  if (const auto* button = qobject_cast<const QAbstractButton*>(first)) return !button->isCheckable();
  if (const auto* area = qobject_cast<const QPlainTextEdit*>(first)) return area->isReadOnly();
  if (const auto* text = qobject_cast<const QTextEdit*>(first)) return text->isReadOnly();
  return false;
}
}  // namespace

TModalRoute* TModalRoute::open(QWidget* context, QWidget* panel, Options options) {
  QWidget* window = context ? context->window() : QApplication::activeWindow();
  if (!window) throw std::logic_error("A modal route needs a window to open over");
  auto* route = new TModalRoute(window, panel, options);
  TWidgetTheme::carryThemeMode(context, route);
  route->relayout();
  route->show();
  route->raise();
  // Keyboard focus moves into the panel: to its first field or button, or to its default button where the
  // panel starts with a plain button or a text (so that the focus shows what Enter does), else the route.
  const QList<QWidget*> chain = route->focusChain();
  QWidget* first = chain.isEmpty() ? nullptr : chain.first();
  if (QAbstractButton* button = route->defaultButton(); button && modalOpensOnDefault(first)) first = button;
  if (first) first->setFocus(Qt::TabFocusReason);
  else route->setFocus(Qt::OtherFocusReason);
  return route;
}

// The focus widget is remembered here, before open moves the focus, so that close can give it
// back.
TModalRoute::TModalRoute(QWidget* window, QWidget* panel, Options options)
    : QWidget(window), m_window(window), m_panel(panel), m_previousFocus(QApplication::focusWidget()),
      m_options(options), m_promise(std::make_shared<QPromise<QVariant>>()) {
  m_promise->start();
  setFocusPolicy(Qt::StrongFocus);
  setAttribute(Qt::WA_NoMousePropagation);
  panel->setParent(this);
  window->installEventFilter(this);
  // Escape reaches the topmost route wherever the focus is in its window.
  qApp->installEventFilter(this);
  m_progress = 0;
  m_entrance = new QVariantAnimation(this);
  m_entrance->setStartValue(0.0);
  m_entrance->setEndValue(1.0);
  m_entrance->setDuration(options.placement == Placement::bottom ? kSheetEntranceMs : kDialogEntranceMs);
  m_entrance->setEasingCurve(QEasingCurve::OutCubic);
  connect(m_entrance, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
    m_progress = value.toDouble();
    relayout();
    update();
  });
  m_entrance->start();
}

// A route destroyed without close, for example together with its window, still completes the
// future with an empty QVariant; closed is not emitted then.
TModalRoute::~TModalRoute() {
  qApp->removeEventFilter(this);
  if (!m_closed) {
    m_promise->addResult(QVariant());
    m_promise->finish();
  }
}

TModalRoute* TModalRoute::of(const QWidget* inside) {
  for (QWidget* w = const_cast<QWidget*>(inside); w; w = w->parentWidget()) {
    if (auto* route = qobject_cast<TModalRoute*>(w)) return route;
  }
  return nullptr;
}

bool TModalRoute::pop(const QWidget* inside, QVariant result) {
  TModalRoute* route = of(inside);
  if (!route || route->isClosed()) return false;
  route->close(std::move(result));
  return true;
}

// A closed route stays a child until its deferred deletion runs, so it is filtered out here.
// eventFilter takes the last entry as the topmost route.
QList<TModalRoute*> TModalRoute::routesOver(const QWidget* window) {
  QList<TModalRoute*> routes;
  if (!window) return routes;
  for (TModalRoute* r : window->findChildren<TModalRoute*>(Qt::FindDirectChildrenOnly)) {
    if (!r->isClosed()) routes.append(r);
  }
  return routes;
}

void TModalRoute::setDefaultButton(QAbstractButton* button, bool isDefault) {
  button->setProperty(kModalDefaultButtonProperty, isDefault ? QVariant(true) : QVariant());
}

// Of several usable marked buttons the last one found wins. Visibility is tested relative to the
// panel, so the answer does not depend on the window being on screen.
QAbstractButton* TModalRoute::defaultButton() const {
  if (!m_panel) return nullptr;
  QAbstractButton* found = nullptr;
  for (QAbstractButton* button : m_panel->findChildren<QAbstractButton*>()) {
    if (button->property(kModalDefaultButtonProperty).toBool() && button->isEnabled() && button->isVisibleTo(m_panel))
      found = button;
  }
  return found;
}

QFuture<QVariant> TModalRoute::result() const { return m_promise->future(); }

void TModalRoute::close(QVariant result) {
  if (m_closed) return;
  // Set before any focus change or signal, so that a handler calling close again returns at once
  // and the promise gets a single result.
  m_closed = true;
  m_entrance->stop();
  if (m_window) m_window->removeEventFilter(this);
  qApp->removeEventFilter(this);
  hide();
  if (m_previousFocus) m_previousFocus->setFocus(Qt::OtherFocusReason);
  emit closed(result);
  m_promise->addResult(result);
  m_promise->finish();
  deleteLater();
}

// In a 1000 x 800 window with the default options, a sheet that prefers a height of 300 gets x
// 180, y 500, 640 x 300. A centred panel may take at most 920 x 752 after the insets; one of 560 x
// 400 lands at x 220, y 200.
QRect TModalRoute::panelGeometry() const {
  if (!m_panel) return {};
  const QRect area = rect();
  if (m_options.placement == Placement::bottom) {
    const int width = qMin(m_options.maximumWidth, area.width());
    const int maxHeight = int(area.height() * m_options.heightFactor * m_options.maximumHeightShare);
    const int height = qMin(modalPreferredHeight(m_panel, width), maxHeight);
    return {area.left() + (area.width() - width) / 2, area.bottom() + 1 - height, width, height};
  }
  const QRect available = area.marginsRemoved(m_options.insetPadding);
  const int wanted = qMax(qMax(m_panel->sizeHint().width(), m_panel->minimumSizeHint().width()), m_panel->minimumWidth());
  const int width = qMin(wanted, available.width());
  const int height = qMin(modalPreferredHeight(m_panel, width), available.height());
  return {area.left() + (area.width() - width) / 2, area.top() + (area.height() - height) / 2, width, height};
}

void TModalRoute::relayout() {
  if (!m_window) return;
  setGeometry(m_window->rect());
  if (!m_panel) return;
  QRect target = panelGeometry();
  // A sheet slides up from below the edge: at progress 0.5 one of height 300 sits 150 px too low.
  // A centred panel does not move; only the scrim fades.
  if (m_options.placement == Placement::bottom) target.translate(0, int((1.0 - m_progress) * target.height()));
  m_panel->setGeometry(target);
}

// Each open route filters the whole application, so one that is not topmost lets Escape pass for
// the newest to handle. The topmost swallows it even when it is not dismissible. A widget in
// another top-level window, such as a popup, fails the window test and keeps its Escape.
bool TModalRoute::eventFilter(QObject* watched, QEvent* event) {
  if (watched == m_window && event->type() == QEvent::Resize) relayout();
  if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape &&
      watched->isWidgetType() && m_window && static_cast<QWidget*>(watched)->window() == m_window &&
      !isKeyClaimed(watched, static_cast<QKeyEvent*>(event))) {
    const QList<TModalRoute*> routes = routesOver(m_window);
    if (routes.isEmpty() || routes.last() != this) return false;
    if (m_options.dismissible) close();
    return true;
  }
  return false;
}

bool TModalRoute::isKeyClaimed(QObject* target, const QKeyEvent* key) {
  QKeyEvent probe(QEvent::ShortcutOverride, key->key(), key->modifiers(), key->text());
  // Events start out accepted, so without this every probe would count as claimed.
  probe.ignore();
  QCoreApplication::sendEvent(target, &probe);
  return probe.isAccepted();
}

// The route has no layout to react when the panel's size hint changes, so it places the panel
// again itself.
bool TModalRoute::event(QEvent* event) {
  // The panel asks for another size (an error text appeared, a sheet's content grew).
  if (event->type() == QEvent::LayoutRequest) relayout();
  return QWidget::event(event);
}

void TModalRoute::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), TWidgetTheme::withOpacity(QColor(0, 0, 0), kModalScrimOpacity * m_progress));
  if (m_panel) {
    TWidgetTheme::paintShadow(p, QRectF(m_panel->geometry()), m_options.panelRadius, 6,
                              TWidgetTheme::scheme(this).shadow);
  }
}

void TModalRoute::mousePressEvent(QMouseEvent* event) {
  event->accept();
  // A click that the panel's widgets did not take also arrives here, hence the test that it fell
  // outside the panel.
  if (m_options.dismissible && m_panel && !m_panel->geometry().contains(event->position().toPoint())) close();
}

// Enter counts only without modifiers, apart from the one the keypad sets, and not on auto-repeat,
// so holding the key down does not press the button again and again.
void TModalRoute::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape && m_options.dismissible) {
    close();
    return;
  }
  // An Enter that nothing in the panel took: a focused button or a field with an action of its own take theirs.
  if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && !event->isAutoRepeat() &&
      (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
    if (QAbstractButton* button = defaultButton()) button->click();
  }
  event->accept();  // nothing reaches the window below
}

QList<QWidget*> TModalRoute::focusChain() const {
  QList<QWidget*> chain;
  if (!m_panel) return chain;
  QWidget* w = m_panel->nextInFocusChain();
  // The focus chain is a ring through the whole window, so the walk ends on returning to the
  // panel; the guard bounds it in any case.
  for (int guard = 0; w && w != m_panel && guard < 100000; ++guard, w = w->nextInFocusChain()) {
    if (m_panel->isAncestorOf(w) && (w->focusPolicy() & Qt::TabFocus) && w->isVisibleTo(m_panel) && w->isEnabled() &&
        !w->focusProxy()) {
      chain.append(w);
    }
  }
  return chain;
}

// Returning true even for an empty chain keeps Qt from moving the focus on into the window below.
// With three widgets, Tab on index 2 gives (2 + 1 + 3) % 3 = 0 and Backtab on 0 gives 2. When the
// focus is outside the chain, Tab goes to the first and Backtab to the last.
bool TModalRoute::focusNextPrevChild(bool next) {
  const QList<QWidget*> chain = focusChain();
  if (chain.isEmpty()) return true;
  QWidget* current = QApplication::focusWidget();
  int index = chain.indexOf(current);
  if (index < 0) index = next ? -1 : 0;
  const int target = (index + (next ? 1 : -1) + chain.size()) % chain.size();
  chain[target]->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
  return true;
}
