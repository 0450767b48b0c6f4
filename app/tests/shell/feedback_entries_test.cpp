// The error page's texts, and the feedback entries of the app bar and the rail that follow the debug-items
// setting and the screen class.
#include <gtest/gtest.h>

#include <QLabel>

#include "core/app_settings/debug_items.notifier.h"
#include "core/errors/general_error.strings.h"
#include "shell/guest_shell.h"
#include "shell/ui/error.page.h"
#include "shell/ui/shell/main_navigation_bar.widget.h"
#include "uikit/screen/screen.notifier.h"
#include "uikit/widgets/app_bar.widget.h"

namespace {

// Gathers the text of each label at any depth below the widget. contains() on the list compares
// whole strings, so "Error" is not found inside a longer text.
QStringList labelsOf(const QWidget& widget) {
  QStringList texts;
  for (const QLabel* label : widget.findChildren<QLabel*>()) texts << label->text();
  return texts;
}

TEST(ErrorPage, ShowsItsTextsOrTheGeneralOnes) {
  TGuestShell guest;
  const TErrorPage plain;
  EXPECT_TRUE(labelsOf(plain).contains("Error"));
  EXPECT_TRUE(labelsOf(plain).contains("An error occurred."));
  const TErrorPage notFound(TTranslatable(TGeneralErrorStrings::page_not_found),
                            TTranslatable(TGeneralErrorStrings::page_not_found_description));
  EXPECT_TRUE(labelsOf(notFound).contains("Page Not Found"));
  EXPECT_TRUE(labelsOf(notFound).contains("The page you are looking for does not exist."));
  EXPECT_FALSE(labelsOf(notFound).contains("Error"));
  EXPECT_FALSE(labelsOf(notFound).contains("An error occurred."));
}

TEST(FeedbackEntries, TheAppBarCarriesItBelowTheDesktopAndTheRailOnTheDesktop) {
  TGuestShell guest;
  auto& debugItems = readProvider(debugItemsEnabledProvider);
  auto& screen = readProvider(screenProvider);
  ASSERT_TRUE(debugItems.state());
  TAppBar bar(new QLabel("Title"));
  TMainNavigationBar rail({.rail = true});
  // Looked up afresh on each call, because the rail's entry is judged by whether it exists. The
  // bar's button is found once and judged by its hidden flag, so it must outlive the loop.
  auto railEntry = [&] { return rail.rail()->findChild<QWidget*>(QStringLiteral("TFeedbackRailItem")) != nullptr; };
  auto* barEntry = bar.findChild<QWidget*>(QStringLiteral("TFeedbackButton"));
  ASSERT_NE(barEntry, nullptr);

  struct Case {
    QSize size;
    bool debug;
    bool inBar;
  };
  for (const Case& c : {Case{{420, 800}, true, true}, Case{{1400, 900}, true, false}, Case{{420, 800}, false, false},
                        Case{{1400, 900}, false, false}}) {
    screen.setConstraints(c.size);
    // Toggles only on a difference: starting from on, the four cases toggle once, at the third.
    if (debugItems.state() != c.debug) debugItems.toggle();
    // isHidden() rather than isVisible(), since the bar is never shown here and isVisible() would
    // be false in each case. The rail's entry is expected to follow the debug setting alone, at
    // 420 wide as at 1400.
    waitUntil([&] { return !barEntry->isHidden() == c.inBar && railEntry() == c.debug; }, "the entries");
    drainEvents();
    EXPECT_EQ(!barEntry->isHidden(), c.inBar) << c.size.width() << " " << c.debug;
    EXPECT_EQ(railEntry(), c.debug) << c.size.width() << " " << c.debug;
  }
}

}  // namespace
