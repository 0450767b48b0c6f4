/*
 * Supplies the entries of the main navigation and keeps them in step with the navigator, the
 * user's role and the debug setting. One number runs through it all: the index into destinations()
 * is also the navigator's left panel index and the branch given to goToBranch. Navigator changes
 * only adjust the highlight and the rail's expansion, while a change of role or of the feedback
 * entry builds the bar anew.
 */
#include "shell/ui/shell/main_navigation_bar.widget.h"

#include <QVBoxLayout>

#include "core/app_settings/debug_items.notifier.h"
#include "uikit/navigator/navigator.notifier.h"
#include "features/events/ui/events_view.strings.h"
#include "features/horoscopes/ui/horoscopes_view.strings.h"
#include "features/settings/ui/settings.strings.h"
#include "uikit/widgets/feedback_button.widget.h"
#include "uikit/widgets/image.widget.h"
#include "uikit/widgets/provided.h"

namespace {
constexpr double kMainNavSelectedIconSize = 32;

// The application logo at the top of the rail: 66 high, 4 below the top of its 70-high box.
QWidget* railLogo() {
  auto* box = new QWidget();
  auto* layout = new QVBoxLayout(box);
  layout->setContentsMargins(0, 4, 0, 0);
  layout->addWidget(new TImage(QStringLiteral("assets/app/app_logo/app_logo.png"), TSymbolSourceType::asset, 66, 66),
                    0, Qt::AlignHCenter | Qt::AlignTop);
  return box;
}
// The last rail entry while debug items are on: opens the feedback overlay, never selected.
TNavigationRailItem* feedbackItem(QWidget* context) {
  auto* item = new TNavigationRailItem({.icon = TIcon::feedback,
                                        .selectedIcon = TIcon::feedback_selected,
                                        .selectedIconSize = kMainNavSelectedIconSize,
                                        .label = TUserFeedbackStrings::feedback,
                                        .onTap = [context] { showFeedback(context); }});
  item->setObjectName(QStringLiteral("TFeedbackRailItem"));
  return item;
}
}  // namespace

// The order is a contract: a position is stored as the navigator's selected index and passed on as
// the branch number, so moving an entry means moving its branch too. The last field marks an entry
// as restricted to administrators.
const QList<TNavigationDestination>& TMainNavigationBar::destinations() {
  static const QList<TNavigationDestination> list = {
      {TIcon::nav_horoscopes, TIcon::nav_horoscopes_selected, THoroscopesViewStrings::title, nullptr, false},
      {TIcon::nav_events, TIcon::nav_events_selected, TEventsViewStrings::title, nullptr, false},
      {TIcon::nav_settings, TIcon::nav_settings_selected, TSettingsStrings::title, nullptr, false},
      {TIcon::nav_admin, TIcon::nav_admin_selected, TDynTranslatable::make({{QStringLiteral("en"), QStringLiteral("Admin")}}),
       nullptr, true},
  };
  return list;
}

// Returns positions, not a shortened list, so that numbering stays the same for everybody: [0, 1,
// 2] for ordinary users and [0, 1, 2, 3] for administrators.
QList<int> TMainNavigationBar::visibleDestinations(bool isAdministrator) {
  QList<int> visible;
  for (int i = 0; i < destinations().size(); ++i) {
    if (!destinations()[i].restricted || isAdministrator) visible.append(i);
  }
  return visible;
}

// The initializers build on each other: the base reads options before it is moved away,
// m_authentication reads m_options, and m_isAdministrator reads m_authentication. The members must
// stay declared in that order.
TMainNavigationBar::TMainNavigationBar(Options options, QWidget* parent)
    : TDestinationBar(options.rail, &providedOr(options.navigator, navigatorProvider), parent),
      m_options(std::move(options)),
      m_authentication(m_options.authentication),
      m_isAdministrator(m_authentication.state().isAdmin()) {
  connect(m_navigator, &TNotifierBase::changed, this, &TMainNavigationBar::applySelection);
  // Only a change of the administration role rebuilds the bar.
  m_authentication.follow(this, [this] {
    const bool isAdministrator = m_authentication.state().isAdmin();
    if (isAdministrator == m_isAdministrator) return;
    m_isAdministrator = isAdministrator;
    rebuild();
  });
  m_debugItems = m_options.debugItems;
  // Without a global container there is no setting to read; the pointer stays null and the
  // feedback entry is left out.
  if (!m_debugItems && hasGlobalContainer()) m_debugItems = &readProvider(debugItemsEnabledProvider);
  // The bottom bar does not follow the setting, so m_showsFeedback stays false there.
  if (m_debugItems && m_isRail) {
    // Stored before the first rebuild(), and later compared so that a notification with the same
    // value builds nothing.
    m_showsFeedback = m_debugItems->state();
    connect(m_debugItems, &TNotifierBase::changed, this, [this] {
      if (m_debugItems->state() == m_showsFeedback) return;
      m_showsFeedback = m_debugItems->state();
      rebuild();
    });
  }
  rebuild();
}

// Creates a new logo and feedback entry for each build. The selection is applied afterwards, as it
// has to reach the entries just built.
void TMainNavigationBar::rebuild() {
  build(destinations(), visibleDestinations(m_isAdministrator), kMainNavSelectedIconSize,
        {.leading = m_isRail ? railLogo() : nullptr,
         .trailing = m_showsFeedback ? feedbackItem(this) : nullptr,
         .isRight = false,
         .onToggle = [this] { m_navigator->toggleLeftPanel(); },
         .expanded = m_navigator->state().isLeftPanelExpanded});
  applySelection();
}

void TMainNavigationBar::applySelection() {
  const TNavigatorState& s = m_navigator->state();
  if (rail()) rail()->setExpanded(s.isLeftPanelExpanded);
  // The rail highlights nothing while its panel is collapsed and not floating open.
  const bool highlight = !rail() || s.isLeftPanelExpanded || s.isLeftOverlayOpen;
  select([&](int position) { return highlight && position == s.leftPanelSelectedIndex; });
}

// The navigator learns the position before the shell switches branch. With no goToBranch given,
// only the selection changes.
void TMainNavigationBar::goToDestination(int position) {
  m_navigator->setLeftPanelSelectedIndex(position);
  if (m_options.goToBranch) m_options.goToBranch(position);
}
