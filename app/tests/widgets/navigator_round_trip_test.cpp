// The desktop's right panel after the window went narrow and wide again: the page the user had picked
// comes back with its rail selection, not the first page.
#include <gtest/gtest.h>

#include "uikit/navigator/navigator.notifier.h"

namespace {

TEST(NavigatorRoundTrip, ThePinnedPanelComesBackWithItsPage) {
  NavigatorNotifier n;
  n.resetRightPanel(true);
  n.toggleRightPanel();
  n.setRightPanelSelectedIndex(1);
  n.replaceAll(positionsNavigatorPage());
  ASSERT_TRUE(n.state().isRightPanelExpanded);

  // Narrow: the phone's chart panel starts from the wheel; a chart chosen there changes nothing on the desktop.
  n.resetRightPanel(false);
  EXPECT_EQ(n.state().currentPage, chartNavigatorPage());
  EXPECT_EQ(n.state().rightPanelSelectedIndex, 0);
  n.setRightPanelSelectedIndex(3);
  n.replaceAll(weightsNavigatorPage());

  n.resetRightPanel(true);
  EXPECT_EQ(n.state().currentPage, positionsNavigatorPage());
  EXPECT_EQ(n.stack(), QList<TNavigatorPagePtr>{positionsNavigatorPage()});
  EXPECT_EQ(n.state().rightPanelSelectedIndex, 1);
  EXPECT_TRUE(n.state().isRightPanelExpanded);
  EXPECT_FALSE(n.state().isRightOverlayOpen);

  // A fresh start forgets it.
  n.build();
  n.resetRightPanel(true);
  EXPECT_EQ(n.state().currentPage, aspectsNavigatorPage());
  EXPECT_EQ(n.state().rightPanelSelectedIndex, 0);
}

}  // namespace
