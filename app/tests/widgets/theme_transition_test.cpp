// A change of the light/dark mode fades from a picture of the old mode to the new one over 200 ms.
#include <gtest/gtest.h>

#include <QPainter>
#include <QVariantAnimation>

#include "support/test_support.h"
#include "uikit/widgets/theme_transition.widget.h"
#include "uikit/widgets/widget_theme.h"
#include "widgets_fixture.h"

namespace {

// Fills itself with its theme's surface colour.
class TSurfaceFill : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), TWidgetTheme::scheme(this).surface); }
};

QColor shownAt(QWidget* window, QPoint at) { return window->grab().toImage().pixelColor(at); }

TEST(ThemeTransition, TheOldModeFadesOutOverTheNewOneIn200Ms) {
  auto window = makeWindow(QSize(300, 200));
  auto* fill = new TSurfaceFill(window.get());
  fill->resize(window->size());
  fill->show();
  QApplication::processEvents();
  const QColor light = design().lightTheme().colorScheme.surface;
  const QColor dark = design().darkTheme().colorScheme.surface;
  ASSERT_NE(light, dark);

  int changes = 0;
  TThemeTransition* transition = TThemeTransition::run(window.get(), [&] {
    ++changes;
    design().setDarkMode(true);
  });
  ASSERT_NE(transition, nullptr);
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(TThemeTransition::of(window.get()), transition);
  EXPECT_EQ(transition->animation()->duration(), 200);
  EXPECT_TRUE(transition->testAttribute(Qt::WA_TransparentForMouseEvents));
  // The start: the old mode still shows whole, over content already in the new one.
  transition->animation()->pause();
  transition->animation()->setCurrentTime(0);
  EXPECT_EQ(transition->opacity(), 1.0);
  EXPECT_EQ(shownAt(window.get(), QPoint(150, 100)), light);
  // Halfway, half of each.
  transition->animation()->setCurrentTime(100);
  EXPECT_DOUBLE_EQ(transition->opacity(), 0.5);
  // The end: the new mode alone, and the transition gone.
  transition->animation()->resume();
  waitUntil([&] { return TThemeTransition::of(window.get()) == nullptr; }, "the transition to remove itself");
  EXPECT_EQ(shownAt(window.get(), QPoint(150, 100)), dark);
  design().setDarkMode(false);
}

TEST(ThemeTransition, ARunningTransitionEndsItselfAndAnUnshownRootJustChanges) {
  auto window = makeWindow(QSize(300, 200));
  TThemeTransition::run(window.get(), [] { design().setDarkMode(true); });
  waitUntil([&] { return TThemeTransition::of(window.get()) == nullptr; }, "the transition to end by itself");
  // A second change while one runs replaces it: one transition at a time.
  TThemeTransition* first = TThemeTransition::run(window.get(), [] { design().setDarkMode(false); });
  TThemeTransition* second = TThemeTransition::run(window.get(), [] { design().setDarkMode(true); });
  EXPECT_NE(first, nullptr);
  EXPECT_EQ(window->findChildren<TThemeTransition*>().size(), 1);
  EXPECT_EQ(TThemeTransition::of(window.get()), second);

  QWidget hidden;
  int changes = 0;
  EXPECT_EQ(TThemeTransition::run(&hidden, [&] { ++changes; }), nullptr);
  EXPECT_EQ(changes, 1);
  design().setDarkMode(false);
}

}  // namespace
