/*
 * Keeps a stack of pages beside the published state and rewrites both together on navigation. Page
 * operations change the stack first and then publish a copy of the state with the new page; panel
 * operations touch only the state. Two flags remember which panels were collapsed for lack of
 * room, and a saved page with its index carries the desktop's right panel across the phone layout.
 * The copyWith arguments are positional, and std::nullopt leaves a field as it is.
 */
#include "uikit/navigator/navigator.notifier.h"

const TProvider<NavigatorNotifier> navigatorProvider{
    "navigatorProvider", [](TServiceContainer&) { return std::make_shared<NavigatorNotifier>(); }};

namespace {
// The overlay rule of both rails.
bool overlayAfterSelection(bool expanded, int oldIndex, int index, bool overlayOpen) {
  if (expanded) return false;
  return index == oldIndex ? !overlayOpen : true;
}
}  // namespace

NavigatorNotifier::NavigatorNotifier(QObject* parent) : TNotifier(TNavigatorInitial(), parent) { build(); }

// The root page put on the stack here has no name, so pushOrReplace with a named page pushes on
// top of it instead of replacing it.
TNavigatorState NavigatorNotifier::build() {
  m_stack.clear();
  m_leftCollapsedToFit = m_rightCollapsedToFit = false;
  m_rightPanelDesktop = false;
  m_desktopRightPanel.reset();
  // The same screen as the chart page, but another object without a name.
  m_stack.append(std::make_shared<const TNavigatorPage>(TNavigatorPage::screenOf(QStringLiteral("chart"))));
  setState(TNavigatorInitial());
  return state();
}

// The fourth argument is the right overlay: open when that panel is collapsed, closed when it is
// expanded.
void NavigatorNotifier::publishTop() {
  setState(state().copyWith(m_stack.last(), std::nullopt, std::nullopt, !state().isRightPanelExpanded));
}

void NavigatorNotifier::push(const TNavigatorPagePtr& page) {
  m_stack.append(page);
  publishTop();
}

// The root page stays, and the overlays are left as they are, unlike the operations that go
// through publishTop.
void NavigatorNotifier::pop() {
  if (m_stack.size() <= 1) return;
  m_stack.removeLast();
  setState(state().copyWith(m_stack.last()));
}

void NavigatorNotifier::replace(const TNavigatorPagePtr& page) {
  if (!m_stack.isEmpty()) m_stack.removeLast();
  m_stack.append(page);
  publishTop();
}

void NavigatorNotifier::replaceAll(const TNavigatorPagePtr& page) {
  m_stack.clear();
  m_stack.append(page);
  publishTop();
}

void NavigatorNotifier::pushOrReplace(const TNavigatorPagePtr& page) {
  if (!m_stack.isEmpty() && m_stack.last()->name() == page->name()) replace(page);
  else push(page);
}

void NavigatorNotifier::popToRoot() {
  while (m_stack.size() > 1) m_stack.removeLast();
  setState(state().copyWith(m_stack.isEmpty() ? chartNavigatorPage() : m_stack.first()));
}

void NavigatorNotifier::closeOverlays() {
  while (m_stack.size() > 1) m_stack.removeLast();
  if (!state().isLeftOverlayOpen && !state().isRightOverlayOpen) return;
  setState(state().copyWith(m_stack.isEmpty() ? chartNavigatorPage() : m_stack.first(), false, std::nullopt, false));
}

// The order matters: selecting index 0 when it is already selected may close an open overlay, and
// replaceAll then opens it again on a collapsed panel.
void NavigatorNotifier::gotoChartPage() {
  setRightPanelSelectedIndex(0);
  replaceAll(chartNavigatorPage());
}

void NavigatorNotifier::toggleLeftPanel() {
  m_leftCollapsedToFit = false;
  const bool expanded = !state().isLeftPanelExpanded;
  // Expanding closes the overlay, since the panel itself now shows the content; collapsing leaves
  // the overlay flag untouched.
  setState(state().copyWith(std::nullopt, expanded ? std::optional<bool>(false) : std::nullopt, expanded));
}

void NavigatorNotifier::toggleRightPanel() {
  m_rightCollapsedToFit = false;
  const bool expanded = !state().isRightPanelExpanded;
  setState(state().copyWith(std::nullopt, std::nullopt, std::nullopt, expanded ? std::optional<bool>(false) : std::nullopt,
                            expanded));
}

void NavigatorNotifier::collapseToFit(bool left) {
  if (left ? !state().isLeftPanelExpanded : !state().isRightPanelExpanded) return;
  if (left) {
    toggleLeftPanel();
    // Set after the toggle, because the toggle clears this flag.
    m_leftCollapsedToFit = true;
  } else {
    toggleRightPanel();
    m_rightCollapsedToFit = true;
  }
}

void NavigatorNotifier::restoreFittedPanels() {
  // Both answers are read before the flags are cleared, and both panels are then restored in one
  // published state. A panel expanded in the meantime is skipped.
  const bool left = m_leftCollapsedToFit && !state().isLeftPanelExpanded;
  const bool right = m_rightCollapsedToFit && !state().isRightPanelExpanded;
  m_leftCollapsedToFit = m_rightCollapsedToFit = false;
  if (!left && !right) return;
  setState(state().copyWith(std::nullopt, left ? std::optional<bool>(false) : std::nullopt,
                            left ? std::optional<bool>(true) : std::nullopt,
                            right ? std::optional<bool>(false) : std::nullopt,
                            right ? std::optional<bool>(true) : std::nullopt));
}

void NavigatorNotifier::setLeftPanelSelectedIndex(int index, bool ignorePanelState) {
  const TNavigatorState& s = state();
  const bool overlay = ignorePanelState ? s.isLeftOverlayOpen
                                        : overlayAfterSelection(s.isLeftPanelExpanded, s.leftPanelSelectedIndex, index,
                                                                s.isLeftOverlayOpen);
  setState(s.copyWith(std::nullopt, overlay, std::nullopt, std::nullopt, std::nullopt, index));
}

void NavigatorNotifier::ensureLeftPanelSelectedIndex(int index) {
  if (index != state().leftPanelSelectedIndex) setLeftPanelSelectedIndex(index, true);
}

void NavigatorNotifier::setRightPanelSelectedIndex(int index) {
  const TNavigatorState& s = state();
  const bool overlay =
      overlayAfterSelection(s.isRightPanelExpanded, s.rightPanelSelectedIndex, index, s.isRightOverlayOpen);
  setState(s.copyWith(std::nullopt, std::nullopt, std::nullopt, overlay, std::nullopt, std::nullopt, index));
}

void NavigatorNotifier::ensureRightPanelSelectedIndex(int index) {
  if (index == state().rightPanelSelectedIndex) return;
  setState(state().copyWith(std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, index));
}

// Only the root page and the index are kept for the desktop; pages pushed above the root are
// dropped. The saved choice is taken only when the previous layout was the desktop, so a second
// call for the phone does not overwrite it with the phone's page.
void NavigatorNotifier::resetRightPanel(bool isDesktop) {
  // The phone's panel has its own destinations: the desktop's choice waits for the window to be wide again.
  if (!isDesktop && m_rightPanelDesktop && !m_stack.isEmpty())
    m_desktopRightPanel = TDesktopRightPanel{m_stack.first(), state().rightPanelSelectedIndex};
  TNavigatorPagePtr page = isDesktop ? aspectsNavigatorPage() : chartNavigatorPage();
  int index = 0;
  if (isDesktop && m_desktopRightPanel) {
    page = m_desktopRightPanel->page;
    index = m_desktopRightPanel->selectedIndex;
  }
  m_rightPanelDesktop = isDesktop;
  m_stack.clear();
  m_stack.append(page);
  setState(state().copyWith(page, std::nullopt, std::nullopt, false, std::nullopt, std::nullopt, index));
}

void NavigatorNotifier::leavePage(const TNavigatorPagePtr& page, const TNavigatorPagePtr& replacement, int index) {
  // Done before the stack is checked, because the page may be kept for the desktop while the
  // current stack does not hold it. Pages are compared by pointer, so another object with the same
  // name does not match.
  if (m_desktopRightPanel && m_desktopRightPanel->page == page) m_desktopRightPanel.reset();
  if (!m_stack.contains(page)) return;
  m_stack.clear();
  m_stack.append(replacement);
  setState(state().copyWith(replacement, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, index));
}
