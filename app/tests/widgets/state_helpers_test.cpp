/*
 * Tests widgets that swap, delay or cover their child: by a loading state, by 30 seconds on a
 * clock moved by hand, and by a layer that takes clicks. The loading tests change a notifier and
 * read the widget straight afterwards, so the widget must follow it at once.
 */
#include <gtest/gtest.h>

#include <QPushButton>

#include "core/loading/loading.notifier.h"
#include "support/test_support.h"
#include "uikit/widgets/state_helpers.widget.h"
#include "uikit/widgets/text.widget.h"
#include "core/utils/timer.h"
#include "widgets_fixture.h"

namespace {

// A loading state with a stored error for a key.
class TFailingLoading : public LoadingNotifier {
 public:
  void fail(const QString& key, const QString& error) {
    // The insert changes a copy of the map; the state itself changes only through setState.
    auto errors = state().errors;
    errors.insert(key, error);
    setState(state().copyWith(std::nullopt, errors));
  }
};

TEST(Loadable, ErrorWinsOverLoadingWhichWinsOverTheChild) {
  widgetsDesign();
  TFailingLoading loading;
  auto* child = new QWidget();
  TLoadable loadable(QStringLiteral("list"), child, &loading);
  EXPECT_EQ(loadable.shown(), child);
  loading.startLoading(QStringLiteral("list"), 60000);
  EXPECT_NE(loadable.shown(), child);
  // Neither the child nor the error text, so loading shows a third widget.
  EXPECT_NE(loadable.shown(), loadable.errorText());
  loading.fail(QStringLiteral("list"), QStringLiteral("Could not load"));
  EXPECT_EQ(loadable.shown(), loadable.errorText());
  EXPECT_EQ(loadable.errorText()->text(), "Could not load");
  loading.stopLoading(QStringLiteral("list"));  // stopping clears the error too
  EXPECT_EQ(loadable.shown(), child);
}

TEST(TimeoutBuilder, ShowsTheChildAfter30SecondsUnlessRemoved) {
  widgetsDesign();
  TManualClock clock;
  auto* child = new QWidget();
  TTimeoutBuilder builder(child);
  // 29999 ms is still too early; one more makes 30000 and brings the child.
  clock.advance(29999);
  EXPECT_NE(builder.shown(), child);
  clock.advance(1);
  EXPECT_EQ(builder.shown(), child);
  EXPECT_TRUE(builder.hasTimedOut());

  auto* removed = new TTimeoutBuilder(new QWidget());
  TTimer* timer = removed->findChild<TTimer*>();
  ASSERT_TRUE(timer && timer->isActive());
  delete removed;  // its timer goes with it
  // Twice the timeout passes after the delete, so a timer left behind would fire into a dead
  // widget.
  clock.advance(60000);
}

TEST(LifeCycle, RunsItsCallbackOnceBeforeTheChild) {
  int runs = 0;
  QWidget* seen = nullptr;
  auto* child = new QWidget();
  // The callback reads the child's parent while it runs. Null is also the starting value of seen,
  // so the count is what proves that it ran.
  TLifeCycle cycle([&] { ++runs; seen = child->parentWidget(); }, child);
  cycle.show();
  cycle.hide();
  cycle.show();
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(seen, nullptr);  // before the child was placed
}

TEST(GlobalLoadable, BlocksEveryClickWhileGlobalLoading) {
  auto window = makeWindow(QSize(400, 300));
  LoadingNotifier loading;
  int clicks = 0;
  auto* button = new QPushButton(QStringLiteral("Go"));
  QObject::connect(button, &QPushButton::clicked, [&] { ++clicks; });
  auto* loadable = new TGlobalLoadable(button, &loading, window.get());
  loadable->resize(400, 300);
  loadable->show();
  QApplication::processEvents();
  auto clickAt = [&] {
    const QPoint at = button->mapTo(window.get(), button->rect().center());
    // Looks up whichever widget lies on top at the button's centre, so a covering layer gets the
    // click in the button's place.
    QWidget* target = window->childAt(at);
    click(target, target->mapFrom(window.get(), at));
  };
  clickAt();
  EXPECT_EQ(clicks, 1);
  loading.startGlobalLoading();
  EXPECT_TRUE(loadable->isBlocking());
  EXPECT_EQ(loadable->layer()->geometry(), loadable->rect());
  clickAt();
  tapKey(loadable->layer(), Qt::Key_Space);
  EXPECT_EQ(clicks, 1);
  loading.stopGlobalLoading();
  EXPECT_FALSE(loadable->isBlocking());
  clickAt();
  EXPECT_EQ(clicks, 2);
}

}  // namespace
