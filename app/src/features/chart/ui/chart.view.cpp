/*
 * Builds the chart screen: an app bar, the wheel with the controls laid over it, and a placeholder
 * while no chart is loaded. TChartView listens to the chart and app settings notifiers and puts
 * together its app bar and placeholder anew on every change, while its body widget lives on and is
 * just shown or hidden. On the desktop that body is TChartViewBody, which follows the chart and
 * configuration notifiers itself. Taps write to the notifiers rather than to the widgets, and the
 * changed signal brings the new state back to the screen. The holders are shared raw pointers,
 * filled in by resolved() before any signal is connected.
 */
#include "features/chart/ui/chart.view.h"

#include <QBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QResizeEvent>
#include <QTimer>

#include "features/chart/domain/astro_clock/astro_clock.h"
#include "core/app_settings/app_settings.notifier.h"
#include "uikit/navigator/navigator.notifier.h"
#include "core/navigation/route_location.h"
#include "features/chart/domain/bloc/chart.notifier.h"
#include "features/chart/domain/bloc/timer/timer.notifier.h"
#include "astro/chart/chart.strings.h"
#include "astro/chart/chart_view_options.h"
#include "astro/chart/factor.h"
#include "astro/chart/house_system.h"
#include "astro/chart/place.h"
#include "astro/chart/setting_types.enum.h"
#include "features/chart/ui/chart.icons.h"
#include "features/chart/ui/chart_options.bottom_sheet.h"
#include "features/chart/ui/chart_page.strings.h"
#include "features/chart/ui/chart_page_links.h"
#include "features/chart/ui/chart_shell.view.h"
#include "features/chart/ui/chart_viewer.widget.h"
#include "features/chart/ui/panels/chart_panels.format.h"
#include "features/chart/ui/transit_timer_bar.widget.h"
#include "features/events/events.h"
#include "features/horoscopes/horoscopes.h"
#include "features/settings/settings.h"
#include "core/providers/service_container.h"
#include "uikit/design/design_context.h"
#include "core/locale/general.strings.h"
#include "uikit/widgets/app_bar.widget.h"
#include "uikit/widgets/bottom_sheet.widget.h"
#include "uikit/widgets/icon_button.widget.h"
#include "uikit/widgets/icon.widget.h"
#include "uikit/widgets/image.widget.h"
#include "uikit/widgets/interactive_button.h"
#include "uikit/widgets/loading_indicator.widget.h"
#include "uikit/widgets/popup_menu.widget.h"
#include "uikit/widgets/provided.h"
#include "uikit/widgets/text.widget.h"
#include "uikit/widgets/widget_theme.h"
#include "core/utils/async.h"
#include "astro/dates/date_time.extension.h"

namespace {

// "<label> (<name>)" in every language.
TTranslatable chartViewWithName(const TTranslatable& label, const TTranslatable& name) {
  // The result has the languages of the label; the name is asked for in each of them. A label
  // "House system" and a name "Placidus" give "House system (Placidus)".
  TTranslatable::Translations texts;
  for (const auto& [language, text] : label.translations())
    texts.append({language, text + QStringLiteral(" (") + name.trLocale(QLocale(language)) + u')'});
  return TTranslatable::dynamic(texts);
}

// "<label>: <value>" in every language.
TTranslatable chartViewLine(const TTranslatable& label, const std::function<QString(const QLocale&)>& value) {
  // The callback runs once per language of the label, before this function returns, and is not
  // kept.
  TTranslatable::Translations texts;
  for (const auto& [language, text] : label.translations())
    texts.append({language, text + QStringLiteral(": ") + value(QLocale(language))});
  return TTranslatable::dynamic(texts);
}

// The regular floating action button: 56 square, rounded by 20, on the primary container colour.
class TChartFloatingButton : public TInteractiveButton {
 public:
  // The widget is larger than the visible button: 56 + 2 * 6 = 68 square, because a widget can't
  // paint its shadow outside its own rectangle. Code that places the button has to allow for this
  // margin.
  TChartFloatingButton(TIcon icon, TTranslatable tooltip) : m_icon(std::move(icon)), m_tooltip(std::move(tooltip)) {
    setCursor(Qt::PointingHandCursor);
    setFixedSize(56 + 2 * kShadow, 56 + 2 * kShadow);
    TWidgetTheme::watch(this, [this] { setToolTip(m_tooltip.tr()); });
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    // Painted from back to front: shadow, filled shape, hover or press layer, glyph. Another order
    // would cover the glyph or tint it.
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const TColorScheme& scheme = TWidgetTheme::scheme(this);
    // Takes the margin off again: in the 68 square widget the button runs from 6 to 62.
    const QRectF button = QRectF(rect()).adjusted(kShadow, kShadow, -kShadow, -kShadow);
    TWidgetTheme::paintShadow(painter, button, 20, 3, scheme.shadow);
    QPainterPath shape;
    shape.addRoundedRect(button, 20, 20);
    painter.fillPath(shape, scheme.primaryContainer);
    TWidgetTheme::paintStateLayer(painter, shape, scheme.onPrimaryContainer, interaction());
    const double dpr = devicePixelRatioF();
    // The glyph is rendered for the screen's pixel ratio but placed in logical units: the centre
    // is at 34, so a 24 wide glyph starts at 34 - 12 = 22.
    const QPixmap glyph = m_icon.pixmap(scheme.onPrimaryContainer, 24, dpr);
    painter.drawPixmap(QPointF(button.center().x() - 12, button.center().y() - 12), glyph);
  }

 private:
  // TChartViewBody::layoutOverlays() counts on this value: it places the widget 14 from the corner
  // so that the button itself is 20 away. Change both together.
  static constexpr int kShadow = 6;
  TIcon m_icon;
  TTranslatable m_tooltip;
};

// One entry of the switch between the chart views, used for the desktop's icon buttons and for the
// mobile popup menu. The menu does not read the selected flag.
struct TChartActionItem {
  TIcon icon;
  TTranslatable label;
  bool selected;
  std::function<void()> action;
};

// The selected flags are a snapshot of the moment of the call, so callers ask for a new list on
// each rebuild or menu opening. The actions hold the notifier as a raw pointer, which has to
// outlive the widgets made from them.
QList<TChartActionItem> chartViewActions(ChartNotifier* chart) {
  const bool transit = chart->isTransitChartShown();
  return {
      {TIcon::natal_chart, TChartStrings::natal_chart, !transit, [chart] { chart->setNatalView(); }},
      {TIcon::transits, TChartStrings::transits, transit, [chart] { chart->setTransitView(); }},
  };
}

}  // namespace

// Works on a copy and keeps the holders that are already set, so resolving twice does no harm:
// TChartView passes its resolved set to TChartViewBody, which resolves it again.
TChartScreenDependencies TChartScreenDependencies::resolved() const {
  TChartScreenDependencies d = *this;
  d.chart = &providedOr(d.chart, chartProvider);
  d.appSettings = &providedOr(d.appSettings, appSettingsProvider);
  d.configurations = &providedOr(d.configurations, horoscopeConfigurationProvider);
  d.themes = &providedOr(d.themes, horoscopeThemeProvider);
  d.navigator = &providedOr(d.navigator, navigatorProvider);
  // The timers are looked up in the global container just when none was handed in.
  if (!d.horoscopeTimer) d.horoscopeTimer = &readProvider(horoscopeTimerProvider);
  if (!d.transitTimer) d.transitTimer = &readProvider(transitTimerProvider);
  if (!d.clockTimer) d.clockTimer = &readProvider(clockTimerProvider);
  return d;
}

// Shows the state as it is at construction and does not keep the pointer; a new chart state gets a
// new title from TChartView::rebuild(). A null chart is allowed and gives the app's name without a
// picture.
TChartViewTitle::TChartViewTitle(const TChartLoadedState* chart, QWidget* parent) : QWidget(parent) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(12);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(0);
  if (!chart) {
    // Built from the English text alone, so the app's name reads the same in every language.
    auto* title = new TText(asTranslatable(TTranslatable(TGeneralStrings::app_name).en()), TText::role(&TTextTheme::titleMedium));
    title->setObjectName(QStringLiteral("TChartViewTitleText"));
    texts->addWidget(title);
    row->addLayout(texts, 1);
    return;
  }
  const THoroscope& h = chart->horoscope;
  if (h.horoscopeType() == THoroscopeType::natal) {
    // Without a Sun sign the title simply has no picture.
    if (const TSign* sign = TPlanet::sun().getSign(chart->mainChartData))
      row->addWidget(TImage::symbolicObject(this, *sign, 32));
  } else if (h.horoscopeType() == THoroscopeType::event && eventOf(h)) {
    row->addWidget(new TEventListTileAvatar(h, 80, false, this));
  } else {
    // Also reached by a horoscope of the event type for which eventOf() finds nothing.
    row->addWidget(new TIconWidget(TIcon::asset(QStringLiteral("assets/icons/astro_clock/astro_clock_image.png")), std::nullopt, 40));
  }
  const TTranslatable name = chartHoroscopeName(h);
  auto* title = new TText(name, TText::role(&TTextTheme::titleMedium));
  title->setObjectName(QStringLiteral("TChartViewTitleText"));
  // A long name is kept to one line here; the tooltip set below carries the whole of it.
  title->setMaximumLines(1);
  texts->addWidget(title);
  // The type name comes first. If its English text is empty, the date and time of the chart input
  // take its place, formatted for each locale, and if that is empty too, the second line is left
  // out.
  TTranslatable subtitle = chart->getTypeName();
  if (subtitle.en().isEmpty())
    subtitle = localizedText([input = h.chartInput()](const QLocale& locale) { return chartDateTimeText(input, locale); });
  if (!subtitle.en().isEmpty()) texts->addWidget(new TText(subtitle, TText::role(&TTextTheme::bodySmall)));
  row->addLayout(texts, 1);
  TWidgetTheme::watch(this, [this, name] { setToolTip(name.tr()); });
}

TFullscreenButton::TFullscreenButton(AppSettingsNotifier* appSettings, QWidget* parent) : QWidget(parent) {
  AppSettingsNotifier* settings = &providedOr(appSettings, appSettingsProvider);
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* button = new TIconButton(TChartIcons::fullscreen(), TChartPageStrings::fullscreen, 24, 8);
  layout->addWidget(button);
  setFixedSize(40, 40);
  // Brings icon and tooltip in line with the setting. It runs once at construction and then on
  // each change, so the button is also right when fullscreen is switched from elsewhere.
  const auto apply = [button, settings] {
    const bool on = settings->state().isFullscreen;
    button->setIcon(on ? TChartIcons::fullscreenExit() : TChartIcons::fullscreen());
    button->setTooltip(on ? TChartPageStrings::exit_fullscreen : TChartPageStrings::fullscreen);
  };
  connect(settings, &TNotifierBase::changed, button, apply);
  // The click changes the setting alone; the icon follows through the changed signal.
  connect(button, &QAbstractButton::clicked, settings, [settings] { settings->toggleFullscreen(); });
  apply();
}

// m_column holds m_stack and, on mobile, the time bar below it. m_stack has no layout of its own:
// its children overlap and get their places from layoutOverlays().
TChartViewBody::TChartViewBody(TChartScreenDependencies dependencies, bool isDesktop, QWidget* parent)
    : QWidget(parent), m_dependencies(dependencies.resolved()), m_isDesktop(isDesktop) {
  m_column = new QVBoxLayout(this);
  m_column->setContentsMargins(0, 0, 0, 0);
  m_column->setSpacing(0);
  m_stack = new QWidget;
  m_column->addWidget(m_stack, 1);
  // Created before its siblings, so it lies beneath them: Qt stacks later children on top.
  m_viewer = new TChartViewer(m_dependencies.chart, m_stack);

  auto* menu = new TIconButton(TChartIcons::settings(), TGeneralStrings::options, 24, 8, m_stack);
  connect(menu, &QAbstractButton::clicked, this, &TChartViewBody::openMenu);
  m_menuButton = menu;
  m_fullscreen = new TFullscreenButton(m_dependencies.appSettings, m_stack);

  m_bottom = new QWidget(m_stack);
  // Lets eventFilter() notice when the contents of the strip ask for a new size, since no layout
  // manages the strip itself.
  m_bottom->installEventFilter(this);
  auto* bottom = new QBoxLayout(QBoxLayout::LeftToRight, m_bottom);
  bottom->setContentsMargins(0, 0, 0, 0);
  bottom->setSpacing(8);
  auto* info = new QWidget;
  auto* lines = new QVBoxLayout(info);
  lines->setContentsMargins(16, 16, 16, 16);
  lines->setSpacing(0);
  // The stretch takes up spare height, so the lines stay at the bottom when the strip is taller
  // than they are.
  lines->addStretch(1);
  m_orbsLine = new TText(TTranslatable(), TText::role(&TTextTheme::bodySmall));
  m_housesLine = new TText(TTranslatable(), TText::role(&TTextTheme::bodySmall));
  m_housesLine->setWordWrap(true);  // "… is undefined at this latitude" is long on a phone
  lines->addWidget(m_orbsLine);
  lines->addWidget(m_housesLine);
  bottom->addWidget(info, 1, Qt::AlignBottom);

  auto* timerButton = new TChartFloatingButton(TChartIcons::moreTime(), TChartPageStrings::time_control);
  timerButton->setParent(m_stack);
  m_timerButton = timerButton;
  connect(timerButton, &QAbstractButton::clicked, this, [this] { m_dependencies.chart->toggleTimer(); });

  connect(m_dependencies.chart, &TNotifierBase::changed, this, &TChartViewBody::refresh);
  connect(m_dependencies.configurations, &TNotifierBase::changed, this, &TChartViewBody::refresh);
  // Has to come last, as it uses the labels, the button and the strip created above.
  refresh();
}

// Asks isVisibleTo() rather than isVisible(), so the answer is also right while the body is not on
// the screen.
QStringList TChartViewBody::settingsInfo() const {
  QStringList lines;
  if (m_orbsLine->isVisibleTo(this)) lines << m_orbsLine->text();
  lines << m_housesLine->text();
  return lines;
}

// The clock is tested first, so a clock chart keeps the clock stepper even if it has transit
// planets. Null means that no chart is loaded.
TTimerNotifier* TChartViewBody::stepperForChart() const {
  const TChartLoadedState* chart = loadedChart(m_dependencies.chart->state());
  if (!chart) return nullptr;
  if (chart->isClockChart()) return m_dependencies.clockTimer;
  return chart->transitPlanets ? m_dependencies.transitTimer : m_dependencies.horoscopeTimer;
}

// Brings lines, time bar and button in line with the current state, and may be called at any time.
// Without a chart it hides the body and returns early, leaving the old contents as they were.
void TChartViewBody::refresh() {
  const TChartLoadedState* chart = loadedChart(m_dependencies.chart->state());
  setVisible(chart != nullptr);
  if (!chart) return;
  const THoroscopeConfiguration configuration = m_dependencies.configurations->state().currentConfiguration;
  const double orbLevel = chartViewOptions().getOrbLevel(configuration);
  // Level 1 is not worth a line: at 0.8 the orbs are shown, at 1 they are hidden.
  m_orbsLine->setVisible(orbLevel != 1);
  const QString orbs = chartViewOptions().getOrbLevelString(configuration);
  m_orbsLine->setTranslatable(chartViewLine(TChartStrings::orbs, [orbs](const QLocale&) { return orbs; }));
  m_housesLine->setTranslatable(houseSystemLine(chartViewOptions().getHouseSystem(configuration), chart->mainChartData));

  // The bar appears when the panel opens and stays (sliding in once) while the same stepper serves the chart.
  TTimerNotifier* stepper = stepperForChart();
  const bool open = chart->isTimerOpen;
  // The bar remembers its stepper in a dynamic property. If the user goes from the natal to the
  // transit chart with the bar open, the stepper changes from horoscopeTimer to transitTimer, so
  // the old bar is deleted and a new one made below.
  if (m_timerBar && (!open || m_timerBar->property("stepper").value<void*>() != stepper)) {
    delete m_timerBar;
    m_timerBar = nullptr;
  }
  if (open && !m_timerBar && stepper) {
    m_timerBar = new TTransitTimerBar(*stepper, {.chart = m_dependencies.chart,
                                                 .horoscopes = m_dependencies.horoscopes,
                                                 .navigator = m_dependencies.navigator},
                                      m_isDesktop);
    m_timerBar->setProperty("stepper", QVariant::fromValue<void*>(stepper));
    // On the desktop the bar floats over the wheel area inside the bottom strip; on mobile it
    // stands below the stack and takes height from it.
    if (m_isDesktop) {
      static_cast<QBoxLayout*>(m_bottom->layout())->addWidget(m_timerBar, 0, Qt::AlignBottom);
    } else {
      m_column->addWidget(m_timerBar);  // as high as its lines at the strip's width
    }
  }
  m_timerButton->setVisible(!open);
  // Comes after the changes of visibility, because the layout depends on whether the bar and the
  // button are there.
  layoutOverlays();
}

// Repeats the conditions and the order of openMenu(), so a new entry has to be added in both. With
// houses and a settings route there are 8 labels, with neither 4. Unlike openMenu() it also
// answers without a chart, as if the chart had no houses.
QStringList TChartViewBody::menuLabels() const {
  QStringList labels;
  const TChartLoadedState* chart = loadedChart(m_dependencies.chart->state());
  const THoroscopeConfiguration configuration = m_dependencies.configurations->state().currentConfiguration;
  const bool withHouses = chart && chart->mainChartData.hasHouses();
  const bool routes = bool(TChartPageLinks::instance().openSettingsRoute);
  if (withHouses && routes)
    labels << chartViewWithName(TChartStrings::house_system, chartViewOptions().getHouseSystem(configuration).name()).tr();
  if (routes) labels << TTranslatable(TChartStrings::show_hide_planets).tr() << TTranslatable(TChartStrings::show_hide_aspects).tr();
  labels << TTranslatable(TChartStrings::adjust_orbs).tr();
  if (withHouses)
    labels << chartViewWithName(TChartStrings::chart_alignment,
                                chartViewOptions().getChartAlignment(configuration).getObject().name()).tr();
  const bool positions = chartViewOptions().getPlanetPositionsVisible(m_dependencies.themes->state().currentTheme);
  labels << TTranslatable(positions ? TChartStrings::hide_planet_positions : TChartStrings::show_planet_positions).tr();
  labels << TTranslatable(TChartStrings::select_theme).tr() << TTranslatable(TChartStrings::select_configuration).tr();
  return labels;
}

void TChartViewBody::openMenu() {
  const TChartLoadedState* chart = loadedChart(m_dependencies.chart->state());
  if (!chart) return;
  // Copied so that the actions below can capture the pointers by value; they run after this method
  // has returned.
  const TChartScreenDependencies d = m_dependencies;
  const THoroscopeConfiguration configuration = d.configurations->state().currentConfiguration;
  const THoroscopeTheme theme = d.themes->state().currentTheme;
  const bool withHouses = chart->mainChartData.hasHouses();
  const TChartOptionsDependencies sheets{d.chart, d.configurations, d.themes};
  auto* menu = new TPopupMenu(this);
  menu->setAttribute(Qt::WA_DeleteOnClose);
  const auto add = [menu](TIcon icon, TTranslatable label, std::function<void()> onTap) {
    menu->addAction(new TPopupMenuItem({.leading = std::move(icon), .label = std::move(label), .onTap = std::move(onTap)}, menu));
  };
  // Settings screens open in the normal layout: fullscreen ends after the frame.
  const auto openRoute = [this, d](const QString& route) {
    TChartPageLinks::instance().openSettingsRoute(this, route);
    // The queued call belongs to the settings notifier and captures no widget, so it still runs if
    // opening the route has destroyed this body.
    QMetaObject::invokeMethod(d.appSettings, [settings = d.appSettings] { settings->setFullscreen(false); },
                              Qt::QueuedConnection);
  };
  // Without a function to open settings routes, the entries that lead there are left out.
  const bool routes = bool(TChartPageLinks::instance().openSettingsRoute);
  if (withHouses && routes)
    add(TChartIcons::house(), chartViewWithName(TChartStrings::house_system, chartViewOptions().getHouseSystem(configuration).name()),
        [openRoute] { openRoute(QStringLiteral("house_systems")); });
  if (routes) {
    add(TChartIcons::moonAndStars(), TChartStrings::show_hide_planets, [openRoute] { openRoute(QStringLiteral("planets_visibility")); });
    add(TChartIcons::starOfLife(), TChartStrings::show_hide_aspects, [openRoute] { openRoute(QStringLiteral("aspects_visibility")); });
  }
  add(TIcon::orbs, TChartStrings::adjust_orbs,
      [this, sheets] { TBottomSheet::show(this, [this, sheets] { return TChartOptionSheets::orbs(this, sheets); }); });
  if (withHouses) {
    const TObject& object = chartViewOptions().getChartAlignment(configuration).getObject();
    // The cast gives null for an alignment object without a symbol of its own; the house icon then
    // stands in for it.
    const auto* symbolic = dynamic_cast<const TSymbolicObject*>(&object);
    add(symbolic ? TIcon::asset(symbolic->getSymbolPath(theme)) : TChartIcons::house(),
        chartViewWithName(TChartStrings::chart_alignment, object.name()), [this, sheets] {
          TBottomSheet::show(this, [this, sheets] { return TChartOptionSheets::chartAlignment(this, sheets); });
        });
  }
  const bool positionsShown = chartViewOptions().getPlanetPositionsVisible(theme);
  add(positionsShown ? TChartIcons::locationOn() : TChartIcons::locationOff(),
      positionsShown ? TChartStrings::hide_planet_positions : TChartStrings::show_planet_positions, [d, positionsShown] {
        // Reads the theme again at the tap, so changes made since the menu opened are kept. The
        // edited copy goes both to the theme notifier, which the menu reads its state from, and to
        // the chart that is being shown.
        THoroscopeTheme edited = d.themes->state().currentTheme;
        chartViewOptions().setPlanetPositionsVisible(edited, !positionsShown);
        d.themes->setCurrentTheme(edited);
        d.chart->setData({.horoscopeTheme = edited});
      });
  add(TChartIcons::palette(), TChartStrings::select_theme,
      [this, sheets] { TBottomSheet::show(this, [this, sheets] { return TChartOptionSheets::theme(this, sheets); }); });
  add(TChartIcons::tune(), TChartStrings::select_configuration,
      [this, sheets] { TBottomSheet::show(this, [this, sheets] { return TChartOptionSheets::configuration(this, sheets); }); });
  menu->openBelow(m_menuButton);
}

void TChartViewBody::resizeEvent(QResizeEvent* event) {
  // Qt lets the layout handle a resize before this handler runs, so m_stack already has its new
  // size when the overlays are placed.
  QWidget::resizeEvent(event);
  layoutOverlays();
}

// The bottom row is placed by hand: a time bar made while the chart was covered (another page showed the
// chart without going to it) or one whose content grew gets its room without a resize of the chart.
void TChartViewBody::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  layoutOverlays();
}

bool TChartViewBody::eventFilter(QObject* watched, QEvent* event) {
  if (watched == m_bottom && event->type() == QEvent::LayoutRequest) layoutOverlays();
  // The event is passed on, so the strip's own layout still gets the request.
  return QWidget::eventFilter(watched, event);
}

void TChartViewBody::layoutOverlays() {
  const QRect area = m_stack->rect();
  // The wheel keeps clear of the floating time bar: it is laid out in the space above it.
  const int barHeight = m_isDesktop && m_timerBar ? m_timerBar->sizeHint().height() : 0;
  // With an area 700 high and a bar of 120 the wheel gets 580. The minimum keeps the height from
  // going below zero in a very low window. On mobile the bar lies outside the stack and nothing is
  // taken off.
  m_viewer->setGeometry(area.adjusted(0, 0, 0, -std::min(barHeight, area.height())));
  m_menuButton->adjustSize();
  m_menuButton->move(8, 8);
  m_fullscreen->move(area.width() - 8 - m_fullscreen->width(), 8);
  // With the time bar beside it the information shares one row from 600 wide; narrower, the two wrap.
  auto* bottom = static_cast<QBoxLayout*>(m_bottom->layout());
  // The information was added first, so with BottomToTop it stays at the bottom and the bar goes
  // above it.
  bottom->setDirection(area.width() >= 600 ? QBoxLayout::LeftToRight : QBoxLayout::BottomToTop);
  // The lines end before the floating time button, wrapping where they would run under it.
  const int buttonRoom = m_timerButton->isVisibleTo(this) ? 14 + m_timerButton->width() + 8 : 16;
  // Beside the visible button the right margin is 14 + 68 + 8 = 90, otherwise 16. It has to be set
  // before the strip is measured below, as it decides where the lines wrap and so how high they
  // are.
  m_housesLine->parentWidget()->layout()->setContentsMargins(16, 16, buttonRoom, 16);
  // The house line wraps, so the height can depend on the width. Capped at the area's height,
  // which keeps the top of the strip from going above the stack.
  const int height = std::min(area.height(), m_bottom->hasHeightForWidth() ? m_bottom->heightForWidth(area.width())
                                                                            : m_bottom->sizeHint().height());
  m_bottom->setGeometry(0, area.height() - height, area.width(), height);
  // 20 from the corner, counted from the button's own edge (its shadow margin is 6).
  m_timerButton->move(area.width() - 14 - m_timerButton->width(), area.height() - 14 - m_timerButton->height());
  // Keeps the button above the strip, which spans the full width and would otherwise take its
  // clicks. In an area of 1000 by 700 the widget is at 918, 618, and its visible edge ends at 918
  // + 62 = 980.
  m_timerButton->raise();
}

namespace {

// The shown route's location; absent before the router runs (a chart view on its own).
std::optional<QString> chartViewLocation() {
  // Has to be checked first, since the provider is read from the global container.
  if (!hasGlobalContainer()) return std::nullopt;
  return readProvider(routeLocationProvider).state();
}

// Beside settings and administration an empty chart asks for a horoscope from the list.
bool chartViewOffersTheList(const QString& location) {
  // Compares prefixes, so pages below these routes count as well.
  return location.startsWith(QLatin1String("/settings")) || location.startsWith(QLatin1String("/admin"));
}

}  // namespace

TChartView::TChartView(bool isDesktopLayout, TChartScreenDependencies dependencies, QWidget* parent)
    : QWidget(parent), m_isDesktopLayout(isDesktopLayout), m_dependencies(dependencies.resolved()),
      m_layout(new QVBoxLayout(this)) {
  // resolved() leaves this holder out, but it is needed here for the connection below and in the
  // body for the time bar, so it is filled before the body is made.
  m_dependencies.horoscopes = &providedOr(m_dependencies.horoscopes, horoscopeProvider);
  m_layout->setContentsMargins(0, 0, 0, 0);
  m_layout->setSpacing(0);
  if (isDesktopLayout)
    m_body = new TChartViewBody(m_dependencies, true);
  else
    m_body = new TChartShellView(false, m_dependencies.navigator);
  m_layout->addWidget(m_body, 1);
  // On the desktop the body has connected to the chart in its constructor, and Qt calls slots in
  // the order of connection: the body refreshes before this view rebuilds.
  connect(m_dependencies.chart, &TNotifierBase::changed, this, &TChartView::rebuild);
  connect(m_dependencies.appSettings, &TNotifierBase::changed, this, &TChartView::rebuild);
  // The empty chart depends on the route shown beside it.
  if (hasGlobalContainer())
    connect(&readProvider(routeLocationProvider), &TNotifierBase::changed, this, [this] {
      // With a chart loaded the route makes no difference, so moving between pages does not
      // rebuild the app bar.
      if (!loadedChart(m_dependencies.chart->state())) rebuild();
    });
  // An edited shown horoscope is recalculated at once.
  connect(m_dependencies.horoscopes, &TNotifierBase::changed, this, [this] {
    // Other kinds of list changes and other horoscopes are passed over; the ids have to match. The
    // edited horoscope replaces the shown one and the chart is calculated again from it.
    const THoroscopeState& list = m_dependencies.horoscopes->state();
    if (list.kind != THoroscopeStateKind::updated || !list.horoscope) return;
    const std::optional<THoroscope> shown = m_dependencies.chart->horoscope();
    if (shown && shown->id() == list.horoscope->id())
      m_dependencies.chart->setData({.horoscope = *list.horoscope, .reCalculate = true});
  });
  rebuild();
}

void TChartView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), TDesignContext::theme(this).scaffoldBackgroundColor);
}

// Deletes and remakes the app bar and the placeholder, but keeps the body, so an open time bar
// survives a new chart state.
void TChartView::rebuild() {
  const TChartLoadedState* chart = loadedChart(m_dependencies.chart->state());
  const bool fullscreen = m_dependencies.appSettings->state().isFullscreen;
  delete m_appBar;
  m_appBar = nullptr;
  // Fullscreen has no app bar. Without a chart the desktop has none either, while mobile keeps one
  // with the app's name.
  if (!fullscreen && (chart || !m_isDesktopLayout)) {
    QList<QWidget*> actions;
    auto* gap = new QWidget;
    gap->setFixedWidth(10);
    actions << gap;
    if (m_isDesktopLayout) {
      for (const TChartActionItem& item : chartViewActions(m_dependencies.chart)) {
        // The shown view stands out by size and colour: 32 in the primary colour against 24.
        auto* button = new TIconButton(item.icon, item.label, item.selected ? 32 : 24, 8);
        if (item.selected) button->setColorOf([](const QWidget* w) { return TDesignContext::theme(w).colorScheme.primary; });
        connect(button, &QAbstractButton::clicked, this, item.action);
        actions << button;
      }
    } else {
      auto* more = new TIconButton(TChartIcons::moreVertical(), {}, 24, 8);
      // The menu is put together at the tap, with the actions as they are then.
      connect(more, &QAbstractButton::clicked, this, [this, more] {
        auto* menu = new TPopupMenu(this);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        for (const TChartActionItem& item : chartViewActions(m_dependencies.chart))
          menu->addAction(new TPopupMenuItem({.leading = item.icon, .label = item.label, .onTap = item.action}, menu));
        menu->openBelow(more);
      });
      actions << more;
    }
    m_appBar = new TAppBar(new TChartViewTitle(chart), actions, false);
    // Inserted at index 0 because the body is already in the layout and the bar belongs above it.
    m_layout->insertWidget(0, m_appBar);
  }
  delete m_placeholder;
  m_placeholder = nullptr;
  m_body->setVisible(chart != nullptr);
  if (!chart) {
    m_placeholder = new QWidget;
    auto* center = new QVBoxLayout(m_placeholder);
    const std::optional<QString> location = chartViewLocation();
    // A missing location, as when the view runs without a router, leads to the loading indicator
    // and does not open the clock.
    if (m_isDesktopLayout && location && chartViewOffersTheList(*location)) {
      auto* hint = new TText(TChartStrings::select_horoscope_from_list, TText::role(&TTextTheme::bodyLarge),
                             TText::onSurfaceVariant());
      hint->setAlignment(Qt::AlignCenter);
      center->addWidget(hint, 0, Qt::AlignCenter);
    } else {
      center->addWidget(new TLoadingIndicator(40), 0, Qt::AlignCenter);
      // The desktop never shows an empty chart beside the lists: it opens the chart of the present moment.
      if (m_isDesktopLayout && location) QTimer::singleShot(0, this, &TChartView::openAstroClock);
    }
    m_layout->addWidget(m_placeholder, 1);
  }
}

void TChartView::openAstroClock() {
  // Runs from a zero timer, so chart and route may have changed since it was scheduled, and
  // several rebuilds may have scheduled it more than once. Everything is therefore checked again
  // here.
  if (m_openingAstroClock || loadedChart(m_dependencies.chart->state())) return;
  const std::optional<QString> location = chartViewLocation();
  if (!location || chartViewOffersTheList(*location)) return;
  // Set before the call, so a rebuild that happens while the clock chart is loading can't start a
  // second one. It is cleared when the future finishes, after which an empty chart can open the
  // clock again.
  m_openingAstroClock = true;
  continueWhileAlive(gotoAstroClock(*m_dependencies.chart, *m_dependencies.clockTimer), this,
                     [this](QFuture<void>) { m_openingAstroClock = false; });
}
