#include <gtest/gtest.h>

#include <QCursor>

#include "support/test_support.h"
#include "uikit/widgets/icon_button.widget.h"
#include "uikit/widgets/message_snackbar.widget.h"
#include "uikit/widgets/message_toast.widget.h"
#include "uikit/widgets/toast.widget.h"
#include "core/utils/timer.h"
#include "widgets_fixture.h"

namespace {

// Toasts and snack bars of one window, driven by a manual clock.
struct Messages {
  // The pointer rests away from the toasts (one under it would hold its timer).
  bool pointerAway = (QCursor::setPos(QPoint(5000, 5000)), true);
  std::unique_ptr<QWidget> window = makeWindow(QSize(900, 600), "light");
  TManualClock clock;
  TMessageToast toasts;

  int onScreen() { return TToast::toastsOver(window.get()).size(); }
  void advance(int ms) {
    clock.advance(ms);
    QApplication::processEvents();
  }
};

TEST(MessageToast, SameTextIsShownOnceWhileItsToastIsUp) {
  Messages m;
  m.toasts.show(m.window.get(), QStringLiteral("Saved"));
  m.advance(2000);
  m.toasts.show(m.window.get(), QStringLiteral("Saved"));
  EXPECT_EQ(m.onScreen(), 1);
  // Another text is toasted at once, beside it.
  m.toasts.show(m.window.get(), QStringLiteral("Deleted"));
  EXPECT_EQ(m.onScreen(), 2);
  // The first toast closes after 3 s; its text may then be shown again.
  m.advance(1000);
  EXPECT_EQ(m.onScreen(), 1);
  EXPECT_FALSE(m.toasts.isActive(QStringLiteral("Saved")));
  m.toasts.show(m.window.get(), QStringLiteral("Saved"));
  EXPECT_EQ(m.onScreen(), 2);
}

TEST(MessageToast, AHeldToastStopsBlockingItsTextAfterThreePointSixSeconds) {
  Messages m;
  m.toasts.show(m.window.get(), QStringLiteral("Held"));
  TToast* held = m.toasts.shownToasts().value(0);
  ASSERT_NE(held, nullptr);
  held->pauseTimer();  // the pointer rests on it
  m.advance(3599);
  m.toasts.show(m.window.get(), QStringLiteral("Held"));
  EXPECT_EQ(m.toasts.shownToasts().size(), 1);
  m.advance(1);
  EXPECT_FALSE(m.toasts.isActive(QStringLiteral("Held")));
  m.toasts.show(m.window.get(), QStringLiteral("Held"));
  EXPECT_EQ(m.toasts.shownToasts().size(), 2);
  // When the held toast closes later, it does not clear the mark of the newer one.
  held->dismiss();
  QApplication::processEvents();
  EXPECT_TRUE(m.toasts.isActive(QStringLiteral("Held")));
  m.toasts.show(m.window.get(), QStringLiteral("Held"));
  EXPECT_EQ(m.toasts.shownToasts().size(), 1);
  // A resumed toast runs out its remaining time.
  TToast* newer = m.toasts.shownToasts().value(0);
  newer->pauseTimer();
  m.advance(10000);
  newer->resumeTimer();
  m.advance(2999);
  EXPECT_EQ(newer->timerState(), TToast::TimerState::running);
  m.advance(1);
  EXPECT_EQ(m.onScreen(), 0);
}

TEST(MessageToast, ColoursFollowTheLevel) {
  Messages m;
  const TColorScheme& light = design().lightTheme().colorScheme;
  m.toasts.show(m.window.get(), QStringLiteral("w"), TMessageLevel::warning);
  m.toasts.show(m.window.get(), QStringLiteral("e"), TMessageLevel::error);
  m.toasts.show(m.window.get(), QStringLiteral("i"));
  const QList<TToast*> shown = m.toasts.shownToasts();
  ASSERT_EQ(shown.size(), 3);
  EXPECT_EQ(shown[0]->options().backgroundColor, QColor(0xFF7C4E7E));
  EXPECT_EQ(shown[0]->options().foregroundColor, QColor(Qt::white));
  EXPECT_EQ(shown[0]->options().kind, TToast::Kind::warning);
  EXPECT_EQ(shown[1]->options().backgroundColor, light.error);
  EXPECT_EQ(shown[1]->options().kind, TToast::Kind::error);
  EXPECT_EQ(shown[2]->options().backgroundColor, light.primary);
  EXPECT_EQ(shown[2]->options().foregroundColor, light.onPrimary);
  // Stacked at the bottom centre, the newest lowest.
  EXPECT_LT(shown[0]->y(), shown[1]->y());
  EXPECT_LT(shown[1]->y(), shown[2]->y());
  EXPECT_NEAR(shown[2]->geometry().center().x(), m.window->width() / 2, 1);
  // The close button closes a toast at once.
  click(shown[1]->closeButton());
  QApplication::processEvents();
  EXPECT_EQ(m.onScreen(), 2);
}

TEST(MessageSnackbar, ClosesByItselfAfterFifteenSeconds) {
  Messages m;
  bool closed = false;
  TSnackbar* bar = TMessageSnackbar::show(m.window.get(), TMessageLevel::info, QStringLiteral("Synchronised"));
  QObject::connect(bar, &TSnackbar::closed, [&] { closed = true; });
  EXPECT_EQ(bar->remainingTime(), TSnackbar::kDurationMs);
  EXPECT_EQ(bar->geometry().bottom(), m.window->height() - 1);
  EXPECT_EQ(bar->width(), m.window->width());
  EXPECT_EQ(bar->backgroundColor(), design().lightTheme().colorScheme.primary);
  EXPECT_EQ(bar->foregroundColor(), QColor(0xFFFFFEFF));  // the unset inverse-surface foreground reads as surface
  m.advance(14999);
  EXPECT_FALSE(closed);
  m.advance(1);
  EXPECT_TRUE(closed);
  EXPECT_EQ(TMessageSnackbar::current(m.window.get()), nullptr);
}

TEST(MessageSnackbar, QueuedBarsFollowOneAnother) {
  Messages m;
  TSnackbar* first = TMessageSnackbar::show(m.window.get(), TMessageLevel::error, QStringLiteral("one"));
  TSnackbar* second = TMessageSnackbar::show(m.window.get(), TMessageLevel::warning, QStringLiteral("two"));
  EXPECT_EQ(TMessageSnackbar::current(m.window.get()), first);
  EXPECT_FALSE(second->isVisible());
  EXPECT_EQ(second->remainingTime(), -1);  // its 15 s start when it shows
  click(first->closeButton());
  EXPECT_EQ(TMessageSnackbar::current(m.window.get()), second);
  EXPECT_TRUE(second->isVisible());
  TMessageSnackbar::hideCurrent(m.window.get());
  EXPECT_EQ(TMessageSnackbar::current(m.window.get()), nullptr);
}

TEST(MessageSnackbar, LongTextsFoldToTwoLinesUnderAFade) {
  Messages m;
  const QString word = QStringLiteral("word ");
  struct Case {
    QString text;
    int lines;
    bool fade;
  } cases[] = {{QStringLiteral("Short"), 1, false}, {word.repeated(30), 2, false}, {word.repeated(200), 2, true}};
  for (const Case& c : cases) {
    TSnackbar* bar = TMessageSnackbar::show(m.window.get(), TMessageLevel::info, c.text);
    QApplication::processEvents();
    TSnackbarText* text = bar->textArea();
    const int width = text->width();
    if (c.lines == 2 && !c.fade) ASSERT_EQ(text->lineCount(width), 2) << "the case needs exactly two lines";
    EXPECT_EQ(text->shownLines(width), c.lines);
    EXPECT_EQ(text->hasFade(), c.fade);
    EXPECT_EQ(bool(text->alignment() & Qt::AlignVCenter), c.lines == 1);
    if (c.fade) {
      const int folded = bar->height();
      click(text);  // a click that selects nothing unfolds the text
      QApplication::processEvents();
      EXPECT_TRUE(text->isExpanded());
      EXPECT_FALSE(text->hasFade());
      EXPECT_EQ(text->shownLines(text->width()), text->lineCount(text->width()));
      EXPECT_GT(bar->height(), folded);
      click(bar->levelIcon());  // so does the icon, both ways
      EXPECT_FALSE(text->isExpanded());
    }
    bar->close();
  }
}

}  // namespace
