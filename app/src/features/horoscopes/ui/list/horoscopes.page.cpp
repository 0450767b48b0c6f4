/*
 * Assembles the horoscope list screen and its round add button. THoroscopesPage wraps a
 * THoroscopesView with the environment taken from the services; the view puts the app bar, an
 * optional filter row and the list in a column, all working on one HoroscopeNotifier. The add
 * button and the optional staff menu stay outside the layout and are placed by resizeEvent(), so
 * they float over the list. THoroscopeNavigation supplies the optional parts and the way to the
 * add screen.
 */
#include "features/horoscopes/ui/list/horoscopes.page.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

#include "uikit/navigator/navigator.notifier.h"
#include "features/horoscopes/domain/bloc/horoscope.notifier.h"
#include "features/horoscopes/ui/horoscope_navigation.h"
#include "features/horoscopes/ui/horoscopes_view.strings.h"
#include "features/horoscopes/ui/list/horoscopes_app_bar.widget.h"
#include "uikit/widgets/icon.widget.h"
#include "uikit/widgets/provided.h"
#include "uikit/widgets/widget_theme.h"

namespace {
const char32_t kAddButtonPlusIcon = 0xe145;  // add
const int kStaffMenuMargin = 24;
}

TAddHoroscopeButton::TAddHoroscopeButton(HoroscopeNotifier* horoscopes, QWidget* parent)
    : QWidget(parent), m_horoscopes(horoscopes) {
  setFixedSize(sizeHint());
  setCursor(Qt::PointingHandCursor);
  setObjectName(QStringLiteral("add_horoscope"));
  // The tooltip is set inside the callback and not once, so each run looks the translation up
  // again and repaints with the current theme.
  TWidgetTheme::watch(this, [this] {
    setToolTip(TTranslatable(THoroscopesViewStrings::add_horoscope).tr());
    update();
  });
}

void TAddHoroscopeButton::press() {
  if (THoroscopeNavigation::pushAddHoroscope()) THoroscopeNavigation::pushAddHoroscope()(this, m_horoscopes);
}

// The circle is inset by 3 on each side, 50 across in a 56 square, which leaves the shadow room
// inside the widget, where painting is clipped. The order matters: shadow, disc, hover tint, then
// the plus on top.
void TAddHoroscopeButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const TThemeData& theme = TWidgetTheme::theme(this);
  const QRectF circle = QRectF(rect()).adjusted(3, 3, -3, -3);
  TWidgetTheme::paintShadow(p, circle, circle.width() / 2, 3, theme.colorScheme.shadow);
  p.setPen(Qt::NoPen);
  p.setBrush(theme.colorScheme.primaryContainer);
  p.drawEllipse(circle);
  if (m_hovered) {
    p.setBrush(TWidgetTheme::withOpacity(theme.colorScheme.onPrimaryContainer, 0.08));
    p.drawEllipse(circle);
  }
  const QPixmap plus = TIcon::material(kAddButtonPlusIcon).pixmap(theme.colorScheme.onPrimaryContainer, 24, devicePixelRatioF());
  // The target is fixed at 24 by 24 logical pixels around the centre, hence the offset of 12; the
  // source is the whole pixmap, whatever its size in device pixels.
  p.drawPixmap(QRectF(circle.center() - QPointF(12, 12), QSizeF(24, 24)), plus, plus.rect());
}

// Releasing outside the button cancels the click.
void TAddHoroscopeButton::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) press();
}

void TAddHoroscopeButton::enterEvent(QEnterEvent*) {
  m_hovered = true;
  update();
}

void TAddHoroscopeButton::leaveEvent(QEvent*) {
  m_hovered = false;
  update();
}

THoroscopesView::THoroscopesView(HoroscopeNotifier* given, THoroscopeListEnvironment environment, QWidget* parent)
    : QWidget(parent) {
  HoroscopeNotifier* horoscopes = &providedOr(given, horoscopeProvider);
  m_horoscopes = horoscopes;
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  m_appBar = new THoroscopesAppBar(horoscopes, this);
  m_list = new THoroscopeList(horoscopes, std::move(environment), this);
  column->addWidget(m_appBar);
  if (const auto& filterRow = THoroscopeNavigation::filterRow()) column->addWidget(filterRow(this));
  // The stretch of 1 gives the list the height the bar and filter row leave over.
  column->addWidget(m_list, 1);
  m_add = new TAddHoroscopeButton(horoscopes, this);
  m_add->raise();
  if (const auto& staffMenu = THoroscopeNavigation::staffMenu()) m_staffMenu = staffMenu(horoscopes, this);
}

// In a view of 400 by 700 the button lands at 324, 624. It covers the lowest 56 + 20 = 76 pixels,
// less than the list's end band of 90, so the last row can be scrolled clear of it.
void THoroscopesView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  m_add->move(width() - m_add->width() - TAddHoroscopeButton::kInset, height() - m_add->height() - TAddHoroscopeButton::kInset);
  m_add->raise();
  if (m_staffMenu) {
    m_staffMenu->move(kStaffMenuMargin, height() - m_staffMenu->height() - kStaffMenuMargin);
    m_staffMenu->raise();
  }
}

// THoroscopeListView ignores Escape, so it arrives here from the list. With nothing selected it is
// passed on for the surrounding widgets to use.
void THoroscopesView::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape && m_horoscopes && !m_horoscopes->state().selectedHoroscopes.isEmpty()) {
    m_horoscopes->clearSelectedHoroscopes();
    event->accept();
    return;
  }
  QWidget::keyPressEvent(event);
}

void THoroscopesView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), TWidgetTheme::theme(this).colorScheme.surface);
}

THoroscopesPage::THoroscopesPage(HoroscopeNotifier* horoscopes, QWidget* parent) : QWidget(parent) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  m_view = new THoroscopesView(horoscopes, THoroscopeListEnvironment::fromServices(), this);
  layout->addWidget(m_view);
  // The horoscope list is the first destination of the left panel.
  QTimer::singleShot(0, this, [] {
    // Runs from the event loop, after construction has finished, and is dropped if the page is
    // destroyed first. Without a global container there is no navigator to read.
    if (hasGlobalContainer()) readProvider(navigatorProvider).ensureLeftPanelSelectedIndex(0);
  });
}
