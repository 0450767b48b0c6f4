/*
 * Drives the navigator's state directly, and through clicks on the main and chart bars and rails
 * bound to it, then reads back the page stack, the selected positions and the panel flags. A bar
 * takes pointers to a navigator and, where roles matter, a session; a click writes to the
 * navigator, and the bar's highlight and items are read again after either one changes. The
 * navigator and session are declared before their bars so that they outlive them. Items are
 * fetched afresh from the bar at each check, since a change of roles changes the list. The last
 * tests cover icon glyphs, the rail's scrolling and the panel's opening animation without a
 * navigator.
 */
#include <gtest/gtest.h>

#include <QHBoxLayout>
#include <QRawFont>
#include <QVariantAnimation>

#include "uikit/navigator/navigator.notifier.h"
#include "uikit/widgets/navigatable_page.widget.h"
#include "support/test_support.h"
#include "uikit/widgets/app_bar.widget.h"
#include "shell/ui/shell/chart_navigation_bar.widget.h"
#include "shell/ui/shell/main_navigation_bar.widget.h"
#include "uikit/widgets/navigation_bar.widget.h"
#include "widgets_fixture.h"

namespace {

// Counts the states a notifier publishes.
struct Published {
  // Counting starts here, so a test creates the counter after its setup to leave earlier changes
  // out. The lambda captures this with no context object: the connection lasts as long as the
  // notifier, and the counter must neither be moved nor be gone while the notifier still
  // publishes.
  explicit Published(NavigatorNotifier& n) { QObject::connect(&n, &TNotifierBase::changed, [this] { ++count; }); }
  int count = 0;
};

// A session whose roles the test sets.
class TNavigationTestSession : public TNotifier<TAuthenticationState> {
 public:
  TNavigationTestSession() : TNotifier(TAuthenticationState::signedOut()) {}
  // Each call replaces the whole role list for the same user id, so successive calls differ only
  // in roles. An empty list means signed in without roles, which is a different state from
  // signOut().
  void signInWith(QList<TUserRoleType> roles) {
    const TUser user{QStringLiteral("u1"), QStringLiteral("ada@example.com"), QStringLiteral("ada@example.com")};
    QList<TUserRole> held;
    for (TUserRoleType role : roles) held.append({user.id, role});
    setState(TAuthenticationState::fromUser(user, held));
  }
  void signOut() { setState(TAuthenticationState::signedOut()); }
};

// Each call makes a new page object. Two pages with the same name therefore compare unequal, which
// lets a test tell a replaced page from the one it replaced.
TNavigatorPagePtr testNavigatorPage(std::optional<QString> name = std::nullopt) {
  return std::make_shared<const TNavigatorPage>([](QWidget*) { return new QWidget(); }, std::move(name));
}

TEST(Navigator, StartsWithANamelessChartPage) {
  NavigatorNotifier n;
  EXPECT_EQ(n.state(), TNavigatorInitial());
  EXPECT_EQ(n.state().currentPage, chartNavigatorPage());
  EXPECT_TRUE(n.state().isLeftPanelExpanded);
  EXPECT_FALSE(n.state().isRightPanelExpanded);
  ASSERT_EQ(n.stackLength(), 1);
  // The state names the chart page as current while the stack's root is a separate page without a
  // name.
  EXPECT_NE(n.stack().first(), chartNavigatorPage());
  EXPECT_FALSE(n.stack().first()->name().has_value());
  // The root is nameless, so the chart page is pushed; after gotoChartPage it replaces.
  n.pushOrReplace(chartNavigatorPage());
  EXPECT_EQ(n.stackLength(), 2);
  n.gotoChartPage();
  n.pushOrReplace(chartNavigatorPage());
  // The top now carries the chart page's name, so the same call that grew the stack from 1 to 2
  // above swaps the top and leaves 1.
  EXPECT_EQ(n.stackLength(), 1);
  EXPECT_EQ(n.state().currentPage, chartNavigatorPage());
}

// The right panel starts collapsed, so a pushed page would stay out of sight unless the overlay
// opened with it.
TEST(Navigator, PushOpensTheOverlayOnlyOnACollapsedPanel) {
  NavigatorNotifier n;
  n.push(testNavigatorPage());
  EXPECT_TRUE(n.state().isRightOverlayOpen);
  n.toggleRightPanel();  // expanding closes the overlay
  EXPECT_TRUE(n.state().isRightPanelExpanded);
  EXPECT_FALSE(n.state().isRightOverlayOpen);
  n.push(testNavigatorPage());
  EXPECT_FALSE(n.state().isRightOverlayOpen);
  // The root and two pushes: toggling the panel and closing its overlay took no page off.
  EXPECT_EQ(n.stackLength(), 3);
}

TEST(Navigator, PopNeedsMoreThanOnePage) {
  NavigatorNotifier n;
  Published published(n);
  // Only the root is on the stack, so this must neither remove it nor publish a state.
  n.pop();
  EXPECT_EQ(published.count, 0);
  const TNavigatorPagePtr edit = testNavigatorPage(QStringLiteral("edit"));
  n.push(edit);
  n.pushOrReplace(testNavigatorPage(QStringLiteral("edit")));  // same name: replaces
  EXPECT_EQ(n.stackLength(), 2);
  // Equal names decide the replacement, but the new object is the one shown.
  EXPECT_NE(n.state().currentPage, edit);
  n.pop();
  EXPECT_EQ(n.stackLength(), 1);
  EXPECT_EQ(n.state().currentPage, n.stack().first());
}

TEST(Navigator, SelectingOnACollapsedRailTogglesTheOverlay) {
  NavigatorNotifier n;
  n.toggleLeftPanel();
  ASSERT_FALSE(n.state().isLeftPanelExpanded);
  QList<bool> overlay;
  // Traced from a closed overlay: 2 opens it, 2 again closes it, 2 opens it once more, and 1 only
  // moves the selection because a different index leaves an open overlay open.
  for (int tap : {2, 2, 2, 1}) {
    n.setLeftPanelSelectedIndex(tap);
    overlay << n.state().isLeftOverlayOpen;
  }
  EXPECT_EQ(overlay, (QList<bool>{true, false, true, true}));
  EXPECT_EQ(n.state().leftPanelSelectedIndex, 1);
  // ensure… keeps the overlay and publishes nothing for the selected index.
  Published published(n);
  // setLeftPanelSelectedIndex(1) would close the overlay here, as a second tap does.
  n.ensureLeftPanelSelectedIndex(1);
  EXPECT_EQ(published.count, 0);
  n.ensureLeftPanelSelectedIndex(3);
  EXPECT_EQ(n.state().leftPanelSelectedIndex, 3);
  EXPECT_TRUE(n.state().isLeftOverlayOpen);
  // Expanded, any selection closes it; collapsing keeps the flag.
  n.toggleLeftPanel();
  // Expanding has already cleared the flag, before any selection is made.
  EXPECT_FALSE(n.state().isLeftOverlayOpen);
  n.setLeftPanelSelectedIndex(0);
  EXPECT_FALSE(n.state().isLeftOverlayOpen);
}

TEST(Navigator, CloseOverlaysAndResetRightPanel) {
  NavigatorNotifier n;
  n.push(testNavigatorPage());
  n.push(testNavigatorPage());
  n.closeOverlays();
  // Both pushed pages go at once: the stack drops from 3 to 1, not by a single pop.
  EXPECT_EQ(n.stackLength(), 1);
  EXPECT_FALSE(n.state().isRightOverlayOpen);
  EXPECT_EQ(n.state().currentPage, n.stack().first());

  // With no overlay open the stack is cut back but nothing is published.
  n.toggleRightPanel();
  // The panel is expanded, so this push leaves the overlay closed, and closeOverlays() below finds
  // pages to drop but no flag to change.
  n.push(testNavigatorPage());
  Published published(n);
  n.closeOverlays();
  EXPECT_EQ(n.stackLength(), 1);
  EXPECT_EQ(published.count, 0);

  // A reset (the window changed between phone and desktop) keeps the user's pin.
  n.resetRightPanel(true);
  // The argument picks the first page: true gives Aspects, false the chart page.
  EXPECT_EQ(n.state().currentPage, aspectsNavigatorPage());
  EXPECT_TRUE(n.state().isRightPanelExpanded);
  n.resetRightPanel(false);
  EXPECT_EQ(n.stack(), QList<TNavigatorPagePtr>{chartNavigatorPage()});
  EXPECT_TRUE(n.state().isRightPanelExpanded);
  EXPECT_EQ(n.state().rightPanelSelectedIndex, 0);
}

TEST(Navigator, PanelsCollapsedToFitComeBackPinned) {
  NavigatorNotifier n;
  n.toggleRightPanel();
  ASSERT_TRUE(n.state().isLeftPanelExpanded);
  ASSERT_TRUE(n.state().isRightPanelExpanded);
  // The width rules collapse both for a narrow window; wide again, both are pinned as before.
  n.collapseToFit(true);
  // The argument names the side: true collapses the left panel, false the right one.
  n.collapseToFit(false);
  EXPECT_FALSE(n.state().isLeftPanelExpanded);
  EXPECT_FALSE(n.state().isRightPanelExpanded);
  n.restoreFittedPanels();
  EXPECT_TRUE(n.state().isLeftPanelExpanded);
  EXPECT_TRUE(n.state().isRightPanelExpanded);
  // Only once: a second restore changes nothing.
  n.collapseToFit(true);
  n.restoreFittedPanels();
  // The restore before this line has used up what was remembered, so the counted one has nothing
  // to bring back.
  Published published(n);
  n.restoreFittedPanels();
  EXPECT_EQ(published.count, 0);

  // A panel the user unpinned stays unpinned, even after the rules had collapsed it before.
  n.collapseToFit(true);
  n.toggleLeftPanel();
  // The collapse leaves the panel shut, the first toggle expands it and this one shuts it by hand.
  // That makes it the user's choice, which the restore must respect.
  n.toggleLeftPanel();
  EXPECT_FALSE(n.state().isLeftPanelExpanded);
  n.restoreFittedPanels();
  EXPECT_FALSE(n.state().isLeftPanelExpanded);
  // Collapsing a panel that is already collapsed does not count as the rules' doing.
  n.collapseToFit(true);
  n.restoreFittedPanels();
  EXPECT_FALSE(n.state().isLeftPanelExpanded);
}

TEST(Navigator, NamedPagesBuildTheRegisteredScreen) {
  QWidget context;
  QWidget* empty = infoNavigatorPage()->build(&context);
  // Without a registered screen the page still builds some widget, so a caller gets no null here.
  EXPECT_NE(empty, nullptr);
  TNavigatorPage::registerScreen(QStringLiteral("info"), [](QWidget* parent) {
    auto* screen = new QWidget(parent);
    screen->setObjectName(QStringLiteral("infoScreen"));
    return screen;
  });
  EXPECT_EQ(infoNavigatorPage()->build(&context)->objectName(), "infoScreen");
  // The registry is static and outlasts this test, so the test screen is replaced by an empty
  // builder for the tests that follow.
  TNavigatorPage::registerScreen(QStringLiteral("info"), {});
}

TEST(Navigator, NavigatablePagePopsThePanelOrTheRoute) {
  NavigatorNotifier n;
  n.push(testNavigatorPage());
  TNavigatablePage onPanel(&n);
  onPanel.pop();
  EXPECT_EQ(n.stackLength(), 1);
  int routerPops = 0;
  // A page without a navigator hands its pop to this callback, shared by the whole process.
  TAppBar::setNavigation({{}, [&](QWidget*) { ++routerPops; }});
  TNavigatablePage onRoute;
  onRoute.pop();
  EXPECT_EQ(routerPops, 1);
  // The callback refers to the local routerPops, so it must be cleared before the test returns.
  TAppBar::setNavigation({});
}

TEST(MainNavigation, AdministratorsSeeAdminLast) {
  // The values are indexes into destinations(), not positions on the bar.
  EXPECT_EQ(TMainNavigationBar::visibleDestinations(false), (QList<int>{0, 1, 2}));
  EXPECT_EQ(TMainNavigationBar::visibleDestinations(true), (QList<int>{0, 1, 2, 3}));
  EXPECT_EQ(TMainNavigationBar::destinations()[3].label.tr(), "Admin");

  widgetsDesign();
  NavigatorNotifier n;
  TNavigationTestSession session;
  QList<int> branches;
  TMainNavigationBar bar({.goToBranch = [&](int b) { branches << b; }, .navigator = &n, .authentication = &session});
  EXPECT_EQ(bar.items().size(), 3);
  session.signInWith({TUserRoleType::admin});
  // The session's change has already rebuilt the items; the assertion guards the index 3 used
  // next.
  ASSERT_EQ(bar.items().size(), 4);
  click(bar.items()[3]);
  EXPECT_EQ(branches, QList<int>{3});
  // One tap does both jobs: it calls goToBranch and stores the selection in the navigator.
  EXPECT_EQ(n.state().leftPanelSelectedIndex, 3);
  EXPECT_TRUE(bar.items()[3]->isSelected());
  EXPECT_EQ(bar.items()[3]->shownColor(), design().lightTheme().colors().selectedIconColor);
  EXPECT_EQ(bar.items()[0]->shownColor(), design().lightTheme().colors().iconColor);
  // Keyboard: Enter on a focused item taps it.
  tapKey(bar.items()[1], Qt::Key_Return);
  // The key's tap may arrive after tapKey returns, so it is waited for, unlike the clicks.
  EXPECT_TRUE(waitUntil([&] { return branches.size() == 2; }));
  EXPECT_EQ(branches.last(), 1);
}

TEST(MainNavigation, RailHighlightsNothingWhileCollapsedAndClosed) {
  widgetsDesign();
  NavigatorNotifier n;
  TMainNavigationBar rail({.rail = true, .navigator = &n});
  ASSERT_NE(rail.rail(), nullptr);
  n.setLeftPanelSelectedIndex(2);
  EXPECT_TRUE(rail.items()[2]->isSelected());
  n.toggleLeftPanel();
  // Only the highlight goes; the navigator keeps index 2, so it can be shown again later.
  EXPECT_FALSE(rail.items()[2]->isSelected());
  EXPECT_EQ(n.state().leftPanelSelectedIndex, 2);
  n.setLeftPanelSelectedIndex(1);  // opens the overlay
  EXPECT_TRUE(rail.items()[1]->isSelected());
  // The pin toggles the panel and shows its state.
  EXPECT_EQ(rail.rail()->toggle()->options().icon, TIcon::materialOutlined(0xf10d));
  click(rail.rail()->toggle());
  EXPECT_TRUE(n.state().isLeftPanelExpanded);
  EXPECT_EQ(rail.rail()->toggle()->options().icon, TIcon::material(0xf10d));
}

TEST(ChartNavigation, PositionsMapToPagesWithoutTheAssistant) {
  // The first flag is the rail, which leaves out destination 0; the second is the assistant, which
  // adds destination 4. A rail without the assistant thus shows 1, 2, 3 and 5.
  EXPECT_EQ(TChartNavigationBar::visibleDestinations(false, false), (QList<int>{0, 1, 2, 3, 5}));
  EXPECT_EQ(TChartNavigationBar::visibleDestinations(true, false), (QList<int>{1, 2, 3, 5}));
  EXPECT_EQ(TChartNavigationBar::visibleDestinations(false, true), (QList<int>{0, 1, 2, 3, 4, 5}));
  EXPECT_EQ(TChartNavigationBar::destinations()[4].page, chatNavigatorPage());

  widgetsDesign();
  NavigatorNotifier n;
  TChartNavigationBar bar({.navigator = &n});
  ASSERT_EQ(bar.items().size(), 5);
  click(bar.items()[4]);  // the fifth item is Info without the assistant
  // The navigator stores the position on the bar: Info is destination 5 but sits at position 4
  // while the assistant is hidden.
  EXPECT_EQ(n.state().rightPanelSelectedIndex, 4);
  EXPECT_EQ(n.state().currentPage, infoNavigatorPage());
  // A tap replaces the stack instead of pushing, so there is no page to go back to.
  EXPECT_EQ(n.stackLength(), 1);
  EXPECT_TRUE(bar.items()[4]->isSelected());

  // On the rail position 0 is Aspects; the rail highlights only with its panel expanded or floating.
  NavigatorNotifier m;
  TChartNavigationBar rail({.rail = true, .navigator = &m});
  ASSERT_EQ(rail.items().size(), 4);
  click(rail.items()[0]);
  EXPECT_EQ(m.state().currentPage, aspectsNavigatorPage());
  EXPECT_TRUE(m.state().isRightOverlayOpen);  // collapsed: the tap floats the panel open
  EXPECT_TRUE(rail.items()[0]->isSelected());
  // The same item again closes the floating panel, and nothing opens it again.
  click(rail.items()[0]);
  EXPECT_FALSE(m.state().isRightOverlayOpen);
  EXPECT_EQ(m.state().currentPage, aspectsNavigatorPage());
  EXPECT_FALSE(rail.items()[0]->isSelected());
  // A third tap floats it open again.
  click(rail.items()[0]);
  EXPECT_TRUE(m.state().isRightOverlayOpen);
  m.closeOverlays();
  EXPECT_FALSE(rail.items()[0]->isSelected());
  click(rail.rail()->toggle());
  EXPECT_TRUE(m.state().isRightPanelExpanded);
  // The selection survived the closing, so expanding the panel brings the highlight back without
  // another tap.
  EXPECT_TRUE(rail.items()[0]->isSelected());
}

// Three bars share one session and one navigator, so a single change of roles must reach them all.
TEST(Navigation, RestrictedDestinationsFollowTheSessionsRoles) {
  widgetsDesign();
  NavigatorNotifier n;
  TNavigationTestSession session;
  TMainNavigationBar mainBar({.navigator = &n, .authentication = &session});
  TChartNavigationBar chartBar({.navigator = &n, .authentication = &session});
  TChartNavigationBar chartRail({.rail = true, .navigator = &n, .authentication = &session});
  struct Case {
    QList<TUserRoleType> roles;
    int mainItems, chartItems, railItems;
  };
  // Admin and owner add one main item, 3 to 4. Any of the three roles adds the assistant, 5 to 6
  // at the bottom and 4 to 5 on the rail, and holding two roles adds it once.
  const QList<Case> cases = {
      {{}, 3, 5, 4},
      {{TUserRoleType::tester}, 3, 6, 5},
      {{TUserRoleType::admin}, 4, 6, 5},
      {{TUserRoleType::owner}, 4, 6, 5},
      {{TUserRoleType::tester, TUserRoleType::admin}, 4, 6, 5},
      {{}, 3, 5, 4},  // a role taken away takes its destination along
  };
  for (const Case& c : cases) {
    session.signInWith(c.roles);
    SCOPED_TRACE(c.roles.size());
    EXPECT_EQ(mainBar.items().size(), c.mainItems);
    EXPECT_EQ(chartBar.items().size(), c.chartItems);
    EXPECT_EQ(chartRail.items().size(), c.railItems);
  }
  // With the assistant the fifth bottom item opens the chat; signing out hides it again.
  session.signInWith({TUserRoleType::tester});
  // Without the assistant this same position opened Info.
  click(chartBar.items()[4]);
  EXPECT_EQ(n.state().currentPage, chatNavigatorPage());
  session.signOut();
  EXPECT_EQ(chartBar.items().size(), 5);
  EXPECT_EQ(mainBar.items().size(), 3);
}

// The navigator keeps the selected position; a destination that comes or goes before the page shown moves it.
TEST(ChartNavigation, TheHighlightStaysOnThePageShownWhenTheDestinationsChange) {
  widgetsDesign();
  for (const bool isRail : {true, false}) {
    SCOPED_TRACE(isRail ? "rail" : "bottom bar");
    NavigatorNotifier n;
    TNavigationTestSession session;
    session.signInWith({});
    TChartNavigationBar bar({.rail = isRail, .navigator = &n, .authentication = &session});
    // A rail shows its highlight only with the panel expanded or floating, so it is pinned before
    // the checks; the bottom bar needs no such step.
    if (isRail) click(bar.rail()->toggle());  // pinned open
    click(bar.items().last());
    ASSERT_EQ(n.state().currentPage, infoNavigatorPage());

    session.signInWith({TUserRoleType::admin});  // the assistant arrives before Info
    ASSERT_EQ(bar.items().size(), isRail ? 5 : 6);
    EXPECT_EQ(n.state().currentPage, infoNavigatorPage());
    // The position must move with the page: Info goes from 3 to 4 on the rail and from 4 to 5 on
    // the bottom bar. Left alone, the old number would point at the assistant.
    EXPECT_EQ(n.state().rightPanelSelectedIndex, bar.items().size() - 1);
    EXPECT_TRUE(bar.items().last()->isSelected());
    EXPECT_FALSE(bar.items()[bar.items().size() - 2]->isSelected());  // the assistant

    session.signInWith({});  // and goes again
    EXPECT_TRUE(bar.items().last()->isSelected());
    // Changing destinations leaves the pin as it was: open for the rail pass, never opened for the
    // bottom bar.
    EXPECT_EQ(n.state().isRightPanelExpanded, isRail);
  }
}

TEST(WidgetIcons, EveryGlyphIsInItsFont) {
  widgetsDesign();
  QList<TIcon> icons;
  for (const auto* list : {&TMainNavigationBar::destinations(), &TChartNavigationBar::destinations()}) {
    for (const TNavigationDestination& d : *list) icons << d.icon << d.selectedIcon;
  }
  icons << TIcon::material(0xf10d) << TIcon::materialOutlined(0xf10d);  // the pin
  // Message, chip and dropdown glyphs: disabled_by_default, warning_amber, info, error, warning, check, arrow_drop_down.
  icons << TIcon::materialOutlined(0xf230) << TIcon::material(0xf083) << TIcon::materialOutlined(0xe88e)
        << TIcon::materialOutlined(0xe000) << TIcon::materialOutlined(0xe002) << TIcon::material(0xe5ca)
        << TIcon::material(0xe5c5);
  for (const TIcon& icon : icons) {
    // An icon that is not drawn from a font has no code point to look up.
    if (!icon.iconGlyph()) continue;
    // A raw font is one physical font without fallback, so a glyph missing from it cannot be
    // hidden by another font that has it.
    const QRawFont font = QRawFont::fromFont(QFont(icon.iconGlyph()->fontFamily));
    EXPECT_TRUE(font.supportsCharacter(icon.iconGlyph()->codePoint))
        << icon.iconGlyph()->fontFamily.toStdString() << " " << std::hex << uint32_t(icon.iconGlyph()->codePoint);
  }
}

TEST(NavigationRail, ScrollsAsAWholeWhenTooLow) {
  widgetsDesign();
  QList<TNavigationRailItem*> items;
  for (int i = 0; i < 3; ++i) items << new TNavigationRailItem({.icon = TIcon::close});
  auto* leading = new QWidget();
  TNavigationRail rail({.leading = leading, .items = items});
  // These 130 pixels do not scroll. A height of 400 leaves room for the items as well, while 100
  // cannot hold even the fixed parts, so the whole rail has to scroll.
  EXPECT_EQ(rail.fixedHeight(), 60 + 70);
  rail.resize(75, 400);
  rail.show();
  EXPECT_FALSE(rail.scrollsAsWhole());
  rail.resize(75, 100);
  QApplication::processEvents();
  EXPECT_TRUE(rail.scrollsAsWhole());
  // isVisibleTo asks whether the button is hidden within the rail, not whether it is scrolled into
  // view.
  EXPECT_TRUE(rail.toggle()->isVisibleTo(&rail));
  rail.resize(75, 400);
  QApplication::processEvents();
  EXPECT_FALSE(rail.scrollsAsWhole());
  EXPECT_TRUE(leading->isVisibleTo(&rail));
}

TEST(NavigationRailPanel, WidthClampsAndContentWaitsForTheAnimation) {
  // Panel widths are held between 375 and 800.
  EXPECT_EQ(TNavigationRailPanel::clampPanelWidth(100), 375);
  EXPECT_EQ(TNavigationRailPanel::clampPanelWidth(900), 800);
  EXPECT_EQ(TNavigationRailPanel::clampPanelWidth(500), 500);

  auto window = makeWindow(QSize(1200, 600));
  auto* content = new QWidget();
  auto* panel = new TNavigationRailPanel(new QWidget(), false, content, 300, false, window.get());
  panel->resize(panel->sizeHint().width(), 600);
  panel->show();
  // Collapsed, the panel is only as wide as its rail, while panelWidth() already holds the
  // requested 300 raised to the minimum of 375.
  EXPECT_EQ(panel->width(), 75);
  EXPECT_EQ(panel->panelWidth(), 375);
  EXPECT_FALSE(panel->contentBox()->isVisible());
  panel->setExpanded(true);
  // Halfway, however fast the machine runs the animation (a loaded one may jump to its end in one step).
  auto* animation = panel->findChild<QVariantAnimation*>(QString(), Qt::FindDirectChildrenOnly);
  ASSERT_NE(animation, nullptr);
  // Paused, the animation stays where it is put, so the checks do not depend on timing; resume()
  // below works only from the paused state.
  animation->pause();
  animation->setCurrentTime(animation->duration() / 2);
  // The width runs from 75 to 375. The loose bounds accept any easing curve at half time.
  EXPECT_GT(panel->width(), 80);
  EXPECT_LT(panel->width(), 375);
  EXPECT_FALSE(content->isVisible());  // still opening
  animation->resume();
  ASSERT_TRUE(waitUntil([&] { return panel->isContentShown(); }));
  EXPECT_EQ(panel->width(), 375);
  EXPECT_TRUE(content->isVisible());
  // The content gets what the rail and 2 more pixels leave: 375 - 75 - 2 = 298.
  EXPECT_EQ(panel->contentBox()->width(), 375 - 75 - 2);
  panel->setExpanded(false);
  // Closing runs in the opposite order: the content is hidden at once and the width shrinks
  // afterwards.
  EXPECT_FALSE(content->isVisible());
  ASSERT_TRUE(waitUntil([&] { return panel->width() == 75; }));
}

}  // namespace
