/*
 * Shows the navigator's current page and replaces the widget when the navigator moves to another
 * page. The registration function supplies the other half: it ties page names to functions that
 * create the screens, and fills TChartPageLinks with the horoscope form pages. Widgets are created
 * when a page or link is opened, not at registration.
 */
#include "features/chart/ui/chart_shell.view.h"

#include <QPainter>
#include <QVBoxLayout>

#include "uikit/navigator/navigator.notifier.h"
#include "uikit/screen/screen.notifier.h"
#include "features/chart/ui/chart.view.h"
#include "features/chart/ui/chart.icons.h"
#include "features/chart/ui/chart_page_links.h"
#include "features/chart/ui/transit_timer_bar.widget.h"
#include "features/chart/domain/bloc/chart.notifier.h"
#include "features/chart/domain/bloc/timer/timer.notifier.h"
#include "uikit/widgets/icon_button.widget.h"
#include "core/locale/general.strings.h"
#include "features/chart/ui/panels/aspects.view.h"
#include "features/chart/ui/panels/chart_info.view.h"
#include "features/chart/ui/panels/positions.view.h"
#include "features/chart/ui/panels/weights.view.h"
#include "features/horoscopes/horoscopes.h"
#include "uikit/design/design_context.h"
#include "uikit/widgets/page_layout.widget.h"
#include "uikit/widgets/provided.h"

TChartShellView::TChartShellView(bool inPanelCard, NavigatorNotifier* navigator, QWidget* parent)
    : QWidget(parent), m_inPanelCard(inPanelCard), m_navigator(&providedOr(navigator, navigatorProvider)) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  connect(m_navigator, &TNotifierBase::changed, this, &TChartShellView::rebuild);
  rebuild();
}

// Runs on every navigator change, but builds only if the page object is a different one. Pages are
// compared by address, and m_shownPage is never dereferenced.
void TChartShellView::rebuild() {
  const TNavigatorPagePtr& current = m_navigator->state().currentPage;
  if (m_holder && current.get() == m_shownPage) return;  // the same page keeps its screen and its state
  m_shownPage = current.get();
  // Deleting the holder also deletes the surface and the page inside it, and takes it out of the
  // layout. This must happen before the new holder is added, or both would be laid out together.
  delete m_holder;
  auto* surface = new QWidget;
  auto* inner = new QVBoxLayout(surface);
  inner->setContentsMargins(0, 0, 0, 0);
  // Without a current page an empty widget stands in, so m_page is set either way.
  m_page = current ? current->build(surface) : new QWidget(surface);
  inner->addWidget(m_page);
  m_holder = m_inPanelCard ? static_cast<QWidget*>(new TPanelCard(surface)) : surface;
  layout()->addWidget(m_holder);
}

// With a panel card the area around it is left unpainted, so the parent's background shows there.
void TChartShellView::paintEvent(QPaintEvent*) {
  if (m_inPanelCard) return;
  QPainter painter(this);
  painter.fillRect(rect(), TDesignContext::theme(this).colorScheme.surface);
}

void registerChartScreens() {
  // The horoscope forms open from the information panel and the time bar.
  TChartPageLinks& links = TChartPageLinks::instance();
  links.addHoroscopePage = [](QWidget* context, const THoroscope& horoscope) -> QWidget* {
    // The providers are read when the page is opened, so registration itself does not touch them.
    return new TAddHoroscopePage(&readProvider(horoscopeProvider), horoscope, &readProvider(navigatorProvider), {},
                                 context);
  };
  links.editHoroscopePage = [](QWidget* context, const THoroscope& horoscope) -> QWidget* {
    // The stored record, as the list's edit opens it: the chart's copy may carry a moment the time bar moved.
    HoroscopeNotifier& horoscopes = readProvider(horoscopeProvider);
    // If no stored record has the same id, the page edits the horoscope it was given.
    THoroscope stored = horoscope;
    for (const THoroscope& h : horoscopes.allHoroscopes()) {
      if (h.id() == horoscope.id()) stored = h;
    }
    return new TEditHoroscopePage(&horoscopes, stored, &readProvider(navigatorProvider), {}, context);
  };
  links.editHoroscopeButton = [](QWidget* context, TTimerNotifier& stepper) -> QWidget* {
    auto* button = new TIconButton(TChartIcons::edit(), TGeneralStrings::edit, 24, 8, context);
    // The button can outlive the stepper. The QPointer then turns null and a click does nothing.
    QPointer<TTimerNotifier> timer(&stepper);
    QObject::connect(button, &QAbstractButton::clicked, button, [timer] {
      if (timer)
        openTimerEditPage(readProvider(chartProvider), *timer, readProvider(navigatorProvider), &readProvider(horoscopeProvider));
    });
    return button;
  };
  // The desktop flag is read each time the screen is created, not once at registration.
  TNavigatorPage::registerScreen(QStringLiteral("chart"), [](QWidget* context) -> QWidget* {
    return new TChartViewBody({}, readProvider(screenProvider).state().isDesktop, context);
  });
  TNavigatorPage::registerScreen(QStringLiteral("aspects"),
                                 [](QWidget* context) -> QWidget* { return new TAspectListView(nullptr, context); });
  TNavigatorPage::registerScreen(QStringLiteral("positions"),
                                 [](QWidget* context) -> QWidget* { return new TPositionListView(nullptr, context); });
  TNavigatorPage::registerScreen(QStringLiteral("weights"),
                                 [](QWidget* context) -> QWidget* { return new TWeightsView(nullptr, context); });
  TNavigatorPage::registerScreen(QStringLiteral("info"),
                                 [](QWidget* context) -> QWidget* { return new TChartInfoView({}, context); });
}
