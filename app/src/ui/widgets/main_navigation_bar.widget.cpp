/*
 * Shows the main destinations as a side rail or a bottom bar, chosen by the options. A tap writes
 * the position to the navigator and then calls goToBranch; the highlight comes back through the
 * navigator's change signal, which runs applySelection. Positions count the visible destinations,
 * and items, selection and taps all share that numbering. A change of administrator rights builds
 * the whole set anew.
 */
#include "ui/widgets/main_navigation_bar.widget.h"

#include <QPainter>
#include <QVBoxLayout>

#include "features/app/domain/bloc/navigator/navigator.notifier.h"
#include "features/events/ui/events_view.strings.h"
#include "features/horoscopes/ui/horoscopes_view.strings.h"
#include "features/settings/ui/settings.strings.h"
#include "ui/widgets/provided.h"
#include "utils/app_paths.h"

namespace {
constexpr double kSelectedIconSize = 32;

// The application logo at the top of the rail: 66 high, 4 below the top of its 70-high box.
class TRailLogo : public QWidget {
 public:
  explicit TRailLogo(QWidget* parent = nullptr) : QWidget(parent) {
    m_logo.load(TAppPaths::assetFile(QStringLiteral("assets/app/app_logo/app_logo.png")));
    setFixedHeight(TNavigationRail::kLeadingHeight);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    // An image that failed to load leaves the box empty, but its height is kept.
    if (m_logo.isNull()) return;
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // A rail narrower than 66 shrinks the logo: at width 80 it is 66 wide and starts at x = 7, at
    // width 50 it is 50 wide and starts at 0.
    const double side = qMin(66.0, double(width()));
    p.drawImage(QRectF((width() - side) / 2, 4, side, side), m_logo);
  }

 private:
  QImage m_logo;
};
}  // namespace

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

// Gives 0, 1, 2 to ordinary users and 0, 1, 2, 3 to administrators. Position and destination index
// agree because the restricted entry comes last; one placed earlier would shift the positions that
// goToBranch receives.
QList<int> TMainNavigationBar::visibleDestinations(bool isAdministrator) {
  QList<int> visible;
  for (int i = 0; i < destinations().size(); ++i) {
    if (!destinations()[i].restricted || isAdministrator) visible.append(i);
  }
  return visible;
}

TMainNavigationBar::TMainNavigationBar(Options options, QWidget* parent)
    : QWidget(parent), m_options(std::move(options)), m_navigator(&providedOr(m_options.navigator, navigatorProvider)),
      m_layout(new QVBoxLayout(this)) {
  m_layout->setContentsMargins(0, 0, 0, 0);
  connect(m_navigator, &TNotifierBase::changed, this, &TMainNavigationBar::applySelection);
  rebuild();
}

void TMainNavigationBar::setAdministrator(bool isAdministrator) {
  if (m_options.isAdministrator == isAdministrator) return;
  m_options.isAdministrator = isAdministrator;
  rebuild();
}

QList<TNavigationItem*> TMainNavigationBar::items() const {
  QList<TNavigationItem*> list;
  if (m_bar) for (auto* item : m_bar->items()) list.append(item);
  if (m_rail) for (auto* item : m_rail->items()) list.append(item);
  return list;
}

void TMainNavigationBar::rebuild() {
  // The old widgets live on until control returns to the event loop, so a rebuild started from one
  // of their own handlers does not destroy it mid-call. Clearing the pointers at once keeps
  // items() away from them.
  if (m_bar) m_bar->deleteLater();
  if (m_rail) m_rail->deleteLater();
  m_bar = nullptr;
  m_rail = nullptr;
  const QList<int> visible = visibleDestinations(m_options.isAdministrator);
  QList<TNavigationBarItem*> barItems;
  QList<TNavigationRailItem*> railItems;
  for (int position = 0; position < visible.size(); ++position) {
    const TNavigationDestination& d = destinations()[visible[position]];
    // The tap handler captures the position by value, as it runs long after the loop has ended.
    TNavigationItem::Options item{.icon = d.icon,
                                  .selectedIcon = d.selectedIcon,
                                  .selectedIconSize = kSelectedIconSize,
                                  .label = d.label,
                                  .onTap = [this, position] { goToDestination(position); }};
    if (m_options.rail) railItems.append(new TNavigationRailItem(item));
    else barItems.append(new TNavigationBarItem(item));
  }
  if (m_options.rail) {
    const bool expanded = m_navigator->state().isLeftPanelExpanded;
    m_rail = new TNavigationRail({.leading = new TRailLogo(),
                                  .items = railItems,
                                  .isRight = false,
                                  .onToggle = [this] { m_navigator->toggleLeftPanel(); },
                                  .expanded = expanded},
                                 this);
    m_layout->addWidget(m_rail);
  } else {
    m_bar = new TNavigationBar(barItems, 0, this);
    m_layout->addWidget(m_bar);
  }
  // The new items have not been given the navigator's selection yet, so it is applied here without
  // waiting for a change.
  applySelection();
}

void TMainNavigationBar::applySelection() {
  const TNavigatorState& s = m_navigator->state();
  if (m_rail) m_rail->setExpanded(s.isLeftPanelExpanded);
  const QList<TNavigationItem*> list = items();
  // A collapsed rail with no overlay open marks nothing; the bottom bar marks its item regardless
  // of the panel's state.
  const bool highlight = !m_rail || s.isLeftPanelExpanded || s.isLeftOverlayOpen;
  for (int position = 0; position < list.size(); ++position) {
    // A selected index beyond the list, such as 3 with three items, simply leaves all of them
    // unmarked.
    list[position]->setSelected(highlight && position == s.leftPanelSelectedIndex);
  }
}

// The navigator is updated before the branch opens, so goToBranch already finds the new index
// there. The callback is optional.
void TMainNavigationBar::goToDestination(int position) {
  m_navigator->setLeftPanelSelectedIndex(position);
  if (m_options.goToBranch) m_options.goToBranch(position);
}
