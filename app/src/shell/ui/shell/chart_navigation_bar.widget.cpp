#include "shell/ui/shell/chart_navigation_bar.widget.h"

#include <QScopedValueRollback>

#include "uikit/navigator/navigator.notifier.h"
#include "astro/chart/chart.strings.h"
#include "uikit/widgets/provided.h"

namespace {
constexpr char32_t kChartNavLocationIcon = 0xe0c8, kBarChart = 0xe26b, kChat = 0xe0b7, kInfo = 0xe88e;
constexpr int kChartNavAssistantIcon = 4;
}  // namespace

const QList<TNavigationDestination>& TChartNavigationBar::destinations() {
  static const QList<TNavigationDestination> list = {
      {TIcon::nav_chart, TIcon::nav_chart_selected, TChartStrings::chart, chartNavigatorPage(), false},
      {TIcon::nav_aspects, TIcon::nav_aspects_selected, TChartStrings::aspects, aspectsNavigatorPage(), false},
      {TIcon::material(kChartNavLocationIcon), TIcon::material(kChartNavLocationIcon), TChartStrings::positions, positionsNavigatorPage(), false},
      {TIcon::material(kBarChart), TIcon::material(kBarChart), TChartStrings::weights, weightsNavigatorPage(), false},
      {TIcon::materialOutlined(kChat), TIcon::material(kChat), TChartStrings::assistant, chatNavigatorPage(), true},
      {TIcon::materialOutlined(kInfo), TIcon::material(kInfo), TChartStrings::info, infoNavigatorPage(), false},
  };
  return list;
}

QList<int> TChartNavigationBar::visibleDestinations(bool rail, bool hasAssistantAccess) {
  QList<int> visible;
  for (int i = rail ? 1 : 0; i < destinations().size(); ++i) {
    if (!destinations()[i].restricted || (i == kChartNavAssistantIcon && hasAssistantAccess)) visible.append(i);
  }
  return visible;
}

TChartNavigationBar::TChartNavigationBar(Options options, QWidget* parent)
    : TDestinationBar(options.rail, &providedOr(options.navigator, navigatorProvider), parent),
      m_options(std::move(options)),
      m_authentication(m_options.authentication),
      m_hasAssistantAccess(m_authentication.state().hasAiChatAccess()) {
  connect(m_navigator, &TNotifierBase::changed, this, &TChartNavigationBar::applySelection);
  // The items change only with the assistant access; other changes of the session leave the bar as it is.
  m_authentication.follow(this, [this] {
    const bool hasAccess = m_authentication.state().hasAiChatAccess();
    if (hasAccess == m_hasAssistantAccess) return;
    m_hasAssistantAccess = hasAccess;
    rebuild();
  });
  rebuild();
}

void TChartNavigationBar::rebuild() {
  m_visible = visibleDestinations(m_isRail, m_hasAssistantAccess);
  build(destinations(), m_visible, 24,
        {.isRight = true,
         .onToggle = [this] { m_navigator->toggleRightPanel(); },
         .expanded = m_navigator->state().isRightPanelExpanded});
  applySelection();
}

int TChartNavigationBar::shownPosition() const {
  const TNavigatorState& s = m_navigator->state();
  if (m_navigator->stack().isEmpty()) return s.rightPanelSelectedIndex;
  const TNavigatorPagePtr& root = m_navigator->stack().first();
  for (int position = 0; position < m_visible.size(); ++position)
    if (destinations()[m_visible[position]].page == root) return position;
  for (const TNavigationDestination& destination : destinations())
    if (destination.page == root) return -1;  // a page this bar does not offer
  // No destination's own page (the navigator's first, nameless chart page): the stored position stands.
  return s.rightPanelSelectedIndex;
}

void TChartNavigationBar::applySelection() {
  // The page shown decides, not the stored position: that may be the other layout's bar's, or from before the
  // assistant came or went. The navigator then keeps the position of the page shown.
  const int shown = shownPosition();
  if (shown >= 0 && shown != m_navigator->state().rightPanelSelectedIndex && !m_navigating)
    m_navigator->ensureRightPanelSelectedIndex(shown);
  const TNavigatorState& s = m_navigator->state();
  if (rail()) rail()->setExpanded(s.isRightPanelExpanded);
  const bool highlight = !rail() || s.isRightPanelExpanded || s.isRightOverlayOpen;
  select([&](int position) { return highlight && position == shown; });
}

void TChartNavigationBar::goToDestination(int position) {
  // The new position stands while its page is on its way.
  const QScopedValueRollback navigating(m_navigating, true);
  m_navigator->setRightPanelSelectedIndex(position);
  // A second tap on the floating panel's item closes it; showing the page again would float it back open.
  const TNavigatorState& s = m_navigator->state();
  if (!s.isRightPanelExpanded && !s.isRightOverlayOpen) return;
  // A position the map does not know falls back to the plain offset of its variant.
  const int index = position < m_visible.size() ? m_visible[position] : (m_isRail ? position + 1 : position);
  if (index < destinations().size()) m_navigator->replaceAll(destinations()[index].page);
}
