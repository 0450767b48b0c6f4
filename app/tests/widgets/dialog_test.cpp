/*
 * Checks the dialogs and bottom sheets: how they are sized, how keys and clicks reach them, and
 * what answer they give. Showing a dialog takes a function that builds it and returns a future,
 * which completes once the dialog closes, with the value passed to close or with an invalid
 * QVariant. Most tests open a dialog over a test window, find it or its route there, act as a user
 * would and then read the future. A modal route lies over the window, holds the panel and decides
 * whether a click outside it or Escape dismisses it.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QPromise>
#include <QTimer>
#include <QLineEdit>
#include <QScrollBar>
#include <QVBoxLayout>

#include "core/utils/async.h"
#include "support/dialogs.h"
#include "support/test_support.h"
#include "core/locale/general.strings.h"
#include "core/locale/localization.h"
#include "uikit/widgets/announcement.dialog.h"
#include "uikit/widgets/bottom_sheet.widget.h"
#include "uikit/widgets/dialog_button.widget.h"
#include "uikit/widgets/fit_scroll_area.h"
#include "uikit/widgets/info.dialog.h"
#include "uikit/widgets/modal_route.h"
#include "features/horoscopes/ui/list/delete_inaccessible_data.dialog.h"
#include "uikit/widgets/ok_cancel.dialog.h"
#include "uikit/widgets/text_field.widget.h"
#include "widgets_fixture.h"

namespace {

// A body that wants to be as wide and as high as it is told.
class TWideBody : public QWidget {
 public:
  // The wanted size is only a hint. The widget sets no minimum size, so the container around it
  // may make it smaller, and the tests see what limit the container applied.
  TWideBody(QSize wanted) : m_wanted(wanted) {}
  QSize sizeHint() const override { return m_wanted; }

 private:
  QSize m_wanted;
};

TEST(DialogButton, LabelRulesAndDisabledWithoutAction) {
  widgetsDesign();
  // With no label at all the button shows an empty text; with both kinds the plain label wins over
  // the translatable one.
  TDialogButton neither({.onPressed = [] {}});
  EXPECT_EQ(neither.labelText(), QString());
  TDialogButton both({.label = TGeneralStrings::cancel, .plainLabel = QStringLiteral("Plain"), .onPressed = [] {}});
  EXPECT_EQ(both.labelText(), "Plain");
  // Without an action the button is disabled.
  TDialogButton translated({.label = TGeneralStrings::cancel});
  EXPECT_FALSE(translated.isEnabled());
  EXPECT_GE(translated.sizeHint().width(), TDialogButton::kMinimumWidth);
  TLocalization::setCurrent(QLocale(QLocale::German));
  EXPECT_EQ(translated.text(), "Abbrechen");  // follows the language while shown
  // The language is global and would otherwise leak into the English texts expected by later
  // tests.
  TLocalization::setCurrent(QLocale(QLocale::English));
  EXPECT_EQ(translated.text(), "Cancel");

  // Destructive filled buttons take the error colour as background, outlined ones as foreground.
  const TColorScheme& light = design().lightTheme().colorScheme;
  TDialogButton filled({.label = TGeneralStrings::delete_, .onPressed = [] {}, .destructive = true});
  TDialogButton outlined({.label = TGeneralStrings::delete_, .onPressed = [] {}, .destructive = true, .outlined = true});
  EXPECT_EQ(filled.backgroundColor(), light.error);
  EXPECT_EQ(outlined.foregroundColor(), light.error);
  EXPECT_EQ(outlined.backgroundColor(), QColor(Qt::transparent));
}

TEST(Dialog, ShowCompletesWithTheCloseResultOrNothing) {
  auto window = makeWindow();
  // The confirming action must close the dialog itself; the dialog only runs it. The value given
  // to close is the one the future delivers.
  auto result = TDialog::show(window.get(), [] {
    return new TOkCancelDialog(TDialog::titleText(TGeneralStrings::select_date), TDialog::bodyText(TGeneralStrings::ok),
                               TGeneralStrings::ok, TGeneralStrings::cancel,
                               [](TDialog* d) { TDialog::close(d, QStringLiteral("confirmed")); });
  });
  auto* dialog = openedDialog<TOkCancelDialog>(window.get());
  ASSERT_NE(dialog, nullptr);
  click(dialog->confirmButton());
  EXPECT_EQ(waitFor(result).result(), QVariant(QStringLiteral("confirmed")));

  // Without an on-cancel action Cancel closes the dialog without a result.
  result = TDialog::show(window.get(), [] {
    return new TOkCancelDialog(nullptr, new QWidget(), TGeneralStrings::ok, TGeneralStrings::cancel, {});
  });
  dialog = openedDialog<TOkCancelDialog>(window.get());
  click(dialog->cancelButton());
  // An invalid QVariant is how a caller tells a dismissed dialog from one that was answered.
  EXPECT_FALSE(waitFor(result).result().isValid());
  EXPECT_TRUE(TModalRoute::routesOver(window.get()).isEmpty());
}

// The tests' answer to a dialog that the code under test opens while the test awaits it: however late the
// dialog opens (a loaded machine), it is answered, and only the next one is.
TEST(DialogTestHelpers, TheNextDialogIsAnsweredHoweverLateItOpens) {
  auto window = makeWindow();
  const auto infoDialog = [] { return new TInfoDialog(TGeneralStrings::ok, TGeneralStrings::ok); };
  // Opens the dialog once the step before it is done; its answer.
  const auto openAfter = [&](QFuture<void> step) {
    // The continuation itself returns the dialog's future, so the result is a future within a
    // future. unwrap flattens it into one that completes with the dialog's answer.
    return continueWhileAlive(step, window.get(), [&] { return TDialog::show(window.get(), infoDialog); }).unwrap();
  };
  // A step that takes some turns of the event loop.
  const auto turnsOfTheLoop = [&](int turns) {
    // The promise is shared because the timer's callback outlives this function. It has to be
    // started before it can be finished.
    auto done = std::make_shared<QPromise<void>>();
    done->start();
    auto* turn = new QTimer(window.get());
    // An interval of 0 fires once in each pass of the event loop, so the step is measured in turns
    // rather than in milliseconds.
    turn->setInterval(0);
    // The counter lives in the lambda, which is why the lambda is mutable. With turns = 1 the
    // first timeout only counts down and the second finishes, so n turns end on timeout n + 1, and
    // 0 turns on the first.
    QObject::connect(turn, &QTimer::timeout, turn, [turn, done, left = turns]() mutable {
      if (left-- > 0) return;
      turn->stop();
      turn->deleteLater();
      done->finish();
    });
    turn->start();
    return done->future();
  };
  for (const int turns : {0, 1, 50}) {
    SCOPED_TRACE(turns);
    // The answer is set up before the step begins, when no dialog exists yet. Its value is the
    // number of turns, so an answer left over from an earlier round would show as a wrong number.
    const auto answer = answerNextDialog(turns);
    EXPECT_EQ(await(openAfter(turnsOfTheLoop(turns))), QVariant(turns));
    EXPECT_TRUE(answer->answered());
  }

  // As on a loaded machine: the step before the dialog takes its time (the test's input, longer than the old
  // helper's fixed delay; the answer itself is awaited, not timed).
  QPromise<void> slowStep;
  slowStep.start();
  // The callback refers to the local promise, which stays alive because the test awaits the step's
  // future below before it returns.
  QTimer::singleShot(200, window.get(), [&] { slowStep.finish(); });
  const auto late = answerNextDialog(QStringLiteral("late"));
  EXPECT_EQ(await(openAfter(slowStep.future())), QVariant(QStringLiteral("late")));

  // Only the next one: a second dialog waits for its user.
  const QFuture<QVariant> second = TDialog::show(window.get(), infoDialog);
  // Gives a helper that is still listening the chance to answer this dialog too. It must stay open
  // until the test closes it with a value of its own.
  drainEvents();
  EXPECT_FALSE(second.isFinished());
  TDialog::close(openedDialog<TInfoDialog>(window.get()), 2);
  EXPECT_EQ(await(second), QVariant(2));
}

TEST(Dialog, DeleteInaccessibleDataAnswersTrueOrFalse) {
  auto window = makeWindow();
  // Both buttons answer with an explicit value. Cancel gives false, which is a valid QVariant,
  // unlike the empty result of a plain dismissal.
  for (bool remove : {true, false}) {
    auto result = TDialog::show(window.get(), [] { return new TDeleteInaccessibleDataDialog(); });
    auto* dialog = openedDialog<TDeleteInaccessibleDataDialog>(window.get());
    EXPECT_EQ(static_cast<TButton*>(dialog->confirmButton())->labelText(), "Delete");
    EXPECT_TRUE(static_cast<TButton*>(dialog->confirmButton())->options().destructive);
    click(remove ? dialog->confirmButton() : dialog->cancelButton());
    EXPECT_EQ(waitFor(result).result(), QVariant(remove));
  }
}

TEST(Dialog, BodyWidthStopsAtTheMaximum) {
  auto window = makeWindow(QSize(1600, 900));
  // The body asks for 2000 pixels and the window offers 1600, both more than either limit. The
  // measured width is therefore the dialog's own maximum: 500 when none is set, 1200 when the
  // caller asks for it.
  for (const auto& [maximum, expected] : {std::pair{std::optional<int>(), 500}, std::pair{std::optional<int>(1200), 1200}}) {
    TDialog::show(window.get(), [max = maximum] {
      return new TDialog(nullptr, new TWideBody(QSize(2000, 40)), {}, {.maximumWidth = max});
    });
    auto* dialog = openedDialog<TDialog>(window.get());
    QApplication::processEvents();
    EXPECT_EQ(dialog->findChild<TFitScrollArea*>()->width(), expected);
    TDialog::close(dialog);
    QApplication::processEvents();
    // Outside a running event loop processEvents does not carry out deferred deletions. Sending
    // them here removes what the closed dialog left for later, so the next round finds only its
    // own dialog.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

TEST(Dialog, ActionsStackWhenTheyDoNotFit) {
  widgetsDesign();
  QList<QWidget*> buttons;
  for (int i = 0; i < 3; ++i) buttons << new TDialogButton({.label = TGeneralStrings::cancel, .onPressed = [] {}});
  TDialog dialog(nullptr, new QWidget(), buttons);
  // The dialog is never shown, so the test gives it the height it asks for at each width, as a
  // parent would.
  dialog.resize(600, dialog.heightForWidth(600));
  EXPECT_TRUE(dialog.actionsInRow());
  const int rowHeight = dialog.heightForWidth(600);
  dialog.resize(300, dialog.heightForWidth(300));
  EXPECT_FALSE(dialog.actionsInRow());
  // Three buttons in a column take two more lines than in a row, each of them over 40 pixels high
  // with its gap.
  EXPECT_GT(dialog.heightForWidth(300), rowHeight + 2 * 40);
  // Stacked buttons are centred, 12 apart.
  QApplication::processEvents();
  // A widget that is not shown does not lay itself out on its own, so the positions below need
  // this call.
  dialog.layout()->activate();
  // QRect::bottom() is the last row inside the rectangle, hence the extra 1. A button at 0 with a
  // height of 40 has its bottom at 39, and the next one at 52 gives 52 - 39 - 1 = 12.
  EXPECT_EQ(buttons[1]->y() - buttons[0]->geometry().bottom() - 1, 12);
  EXPECT_EQ(buttons[0]->geometry().center().x(), buttons[1]->geometry().center().x());
}

TEST(Dialog, KeyboardStaysInsideAndEscapeCloses) {
  auto window = makeWindow();
  (new QLineEdit(window.get()))->show();  // a field below the dialog
  auto result = TDialog::show(window.get(), [] {
    auto* body = new QWidget();
    auto* column = new QVBoxLayout(body);
    column->addWidget(new QLineEdit());
    column->addWidget(new QLineEdit());
    return new TDialog(nullptr, body, {new TDialogButton({.label = TGeneralStrings::ok, .onPressed = [] {}})},
                       {.backButton = true});
  });
  auto* dialog = openedDialog<TDialog>(window.get());
  // Qt reports a focus widget only for the active window, and nothing else activates the window in
  // a test.
  QApplication::setActiveWindow(window.get());
  TModalRoute* route = TModalRoute::of(dialog);
  // Tab cycles through back arrow, both fields and OK, never reaching the field below the dialog.
  QSet<QWidget*> visited;
  // Eight presses go round the four stops twice, so a focus that slips out at the end of the first
  // round is caught. Each round reads the focus that the previous Tab left.
  for (int i = 0; i < 8; ++i) {
    QWidget* focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr);
    EXPECT_TRUE(dialog->isAncestorOf(focus)) << i;
    visited.insert(focus);
    tapKey(focus, Qt::Key_Tab);
  }
  // Exactly four different widgets: a smaller number would mean that Tab skipped a stop.
  EXPECT_EQ(visited.size(), 4);
  EXPECT_NE(route, nullptr);
  // Escape goes to whatever widget the Tab presses ended on, so closing must not depend on a
  // particular focus.
  tapKey(QApplication::focusWidget(), Qt::Key_Escape);
  EXPECT_FALSE(waitFor(result).result().isValid());
}

TEST(Dialog, ClickOnTheScrimDismissesUnlessBlocking) {
  auto window = makeWindow();
  auto result = TDialog::show(window.get(), [] { return new TInfoDialog(TGeneralStrings::ok, TGeneralStrings::ok); });
  TModalRoute* route = TModalRoute::routesOver(window.get()).value(0);
  ASSERT_NE(route, nullptr);
  // A point near the corner lies on the scrim, outside the panel.
  click(route, QPoint(3, 3));
  EXPECT_FALSE(waitFor(result).result().isValid());

  // The last argument makes the dialog blocking. A click on the scrim and Escape must then both
  // leave it open.
  result = TDialog::show(window.get(), [] { return new TInfoDialog(TGeneralStrings::ok, TGeneralStrings::ok); }, std::nullopt,
                         false);
  route = TModalRoute::routesOver(window.get()).value(0);
  click(route, QPoint(3, 3));
  tapKey(route, Qt::Key_Escape);
  QApplication::processEvents();
  EXPECT_FALSE(result.isFinished());
  // A click inside the panel does not dismiss; OK closes.
  auto* info = openedDialog<TInfoDialog>(window.get());
  click(info, QPoint(30, 10));
  EXPECT_FALSE(result.isFinished());
  // The information dialog has one button, so the first one found is OK.
  click(info->findChild<TDialogButton*>());
  EXPECT_TRUE(waitFor(result).isFinished());
}

TEST(Dialog, BackArrowClosesWithoutResult) {
  auto window = makeWindow();
  auto result = TDialog::show(window.get(), [] {
    return new TDialog(TDialog::titleText(TGeneralStrings::select_date), new QWidget(), {}, {.backButton = true});
  });
  auto* dialog = openedDialog<TDialog>(window.get());
  ASSERT_NE(dialog->backButton(), nullptr);
  // The arrow is a way to leave without an answer and must not look like a confirmation.
  click(dialog->backButton());
  EXPECT_FALSE(waitFor(result).result().isValid());
}

// The table shows that the call to action appears only with both a label and a callback; one
// without the other gives no button. OK is disabled in the blocking case, where the call to action
// is the way on.
TEST(Announcement, ButtonsFollowCallToActionAndBlocking) {
  auto window = makeWindow();
  int actions = 0;
  struct Case {
    bool label, callback, blocking;
    bool expectCta, expectOkEnabled;
  } cases[] = {{true, false, false, false, true}, {true, true, false, true, true}, {false, true, false, false, true},
               {true, true, true, true, false}};
  for (const Case& c : cases) {
    // Built without a route, since only its buttons are looked at. None is pressed in this loop,
    // so the counter is still 0 when the dialog below is opened.
    TAnnouncementDialog dialog({.title = TTranslatable(TGeneralStrings::more),
                                .markdown = QStringLiteral("# News\n\n*Hello*"),
                                .callToActionLabel = c.label ? std::optional<TTranslatable>(TGeneralStrings::apply) : std::nullopt,
                                .onCallToAction = c.callback ? std::function<void(QWidget*)>([&](QWidget*) { ++actions; }) : nullptr,
                                .blocking = c.blocking});
    EXPECT_EQ(dialog.callToActionButton() != nullptr, c.expectCta);
    EXPECT_EQ(dialog.okButton()->isEnabled(), c.expectOkEnabled);
  }
  // The call to action runs its callback and leaves the dialog open; OK closes it.
  auto result = TDialog::show(window.get(), [&] {
    return new TAnnouncementDialog({.markdown = QStringLiteral("Body"),
                                    .callToActionLabel = TTranslatable(TGeneralStrings::apply),
                                    .onCallToAction = [&](QWidget*) { ++actions; }});
  });
  auto* dialog = openedDialog<TAnnouncementDialog>(window.get());
  EXPECT_LE(dialog->width(), TAnnouncementDialog::kMaximumWidth);
  click(dialog->callToActionButton());
  EXPECT_EQ(actions, 1);
  EXPECT_FALSE(result.isFinished());
  click(dialog->okButton());
  EXPECT_TRUE(waitFor(result).isFinished());
}

// Enter where the keyboard is, as a user presses it.
void dialogPressEnter(QWidget* window) {
  QApplication::setActiveWindow(window);
  // With no focus widget the key goes to the window itself, so Enter is still delivered.
  QWidget* focus = QApplication::focusWidget();
  tapKey(focus ? focus : window, Qt::Key_Return);
}

// Enter presses the default button of every kind of dialog: the confirming one, OK of an announcement (its
// call to action when it is blocking), Cancel where the step is destructive; a field without an Enter of its
// own confirms too.
TEST(Dialog, EnterPressesTheDefaultButton) {
  auto window = makeWindow();
  QString pressed;
  const auto okCancel = [&](bool destructive, QWidget* body) {
    // The builder runs after this lambda has returned, so it copies the flag and the body pointer
    // and refers only to the test's own string. The body goes to the dialog that is built, so a
    // builder with a given body can be used once.
    return [&pressed, destructive, body] {
      return new TOkCancelDialog(nullptr, body ? body : new QWidget(), TGeneralStrings::ok, TGeneralStrings::cancel,
                                 [&pressed](TDialog* d) {
                                   pressed = QStringLiteral("ok");
                                   TDialog::close(d, true);
                                 },
                                 [&pressed](TDialog* d) {
                                   pressed = QStringLiteral("cancel");
                                   TDialog::close(d, false);
                                 },
                                 destructive);
    };
  };
  // The call to action closes the dialog here because the announcement would stay open after its
  // callback, and the loop below waits for every dialog to finish.
  const auto announcement = [&](bool blocking) {
    return [&pressed, blocking] {
      return new TAnnouncementDialog({.markdown = QStringLiteral("# News\n\nA [link](https://example.com)."),
                                      .callToActionLabel = TTranslatable(TGeneralStrings::apply),
                                      .onCallToAction =
                                          [&pressed](QWidget* d) {
                                            pressed = QStringLiteral("cta");
                                            TDialog::close(d);
                                          },
                                      .blocking = blocking});
    };
  };
  // The expected texts name the callback that ran. "closed" stands for a dialog that went away
  // without one, as OK of an announcement or of an information dialog does.
  struct Case {
    const char* what;
    std::function<QWidget*()> builder;
    bool dismissible;
    QString expected;
  } cases[] = {
      {"confirmation", okCancel(false, nullptr), true, QStringLiteral("ok")},
      {"destructive confirmation", okCancel(true, nullptr), true, QStringLiteral("cancel")},
      {"a plain field", okCancel(false, new QLineEdit()), true, QStringLiteral("ok")},
      {"announcement", announcement(false), true, QStringLiteral("closed")},
      {"blocking announcement", announcement(true), false, QStringLiteral("cta")},
      {"information",
       [] { return new TInfoDialog(TGeneralStrings::ok, TGeneralStrings::ok); }, true, QStringLiteral("closed")},
  };
  for (Case& c : cases) {
    pressed.clear();
    auto result = TDialog::show(window.get(), c.builder, std::nullopt, c.dismissible);
    // Exactly one route proves that the dialog of the previous case is gone; otherwise Enter could
    // reach the wrong one.
    ASSERT_EQ(TModalRoute::routesOver(window.get()).size(), 1) << c.what;
    dialogPressEnter(window.get());
    EXPECT_TRUE(waitFor(result).isFinished()) << c.what;
    EXPECT_EQ(pressed.isEmpty() ? QStringLiteral("closed") : pressed, c.expected) << c.what;
    // Lets the closed dialog finish its clean-up before the next case counts the routes.
    drainEvents();
  }
}

TEST(Dialog, EnterPressesTheFocusedButtonAndAFieldKeepsItsOwnEnter) {
  auto window = makeWindow();
  // Tab to Cancel: Enter presses the button that has the focus.
  auto result = TDialog::show(window.get(), [] {
    return new TOkCancelDialog(nullptr, new QWidget(), TGeneralStrings::ok, TGeneralStrings::cancel,
                               [](TDialog* d) { TDialog::close(d, true); });
  });
  auto* dialog = openedDialog<TOkCancelDialog>(window.get());
  QApplication::setActiveWindow(window.get());
  ASSERT_EQ(QApplication::focusWidget(), dialog->confirmButton()) << "the default button has the focus";
  // Moves the focus as Tab would. Confirming would give true and Cancel without an action gives
  // nothing, so the invalid result below shows which button Enter pressed.
  dialog->cancelButton()->setFocus(Qt::TabFocusReason);
  dialogPressEnter(window.get());
  EXPECT_FALSE(waitFor(result).result().isValid());
  drainEvents();

  // A field that submits on Enter does so once; the dialog's default button stays unpressed.
  int submits = 0, confirms = 0;
  // The confirming action only counts and does not close. If Enter reached both the field and the
  // default button, confirms would be 1.
  result = TDialog::show(window.get(), [&] {
    auto* field = new TTextField({.onSubmitted = [&submits](const QString&) { ++submits; }});
    return new TOkCancelDialog(nullptr, field, TGeneralStrings::ok, TGeneralStrings::cancel,
                               [&confirms](TDialog*) { ++confirms; });
  });
  auto* field = openedDialog<TOkCancelDialog>(window.get())->findChild<TTextField*>();
  ASSERT_NE(field, nullptr);
  QApplication::setActiveWindow(window.get());
  EXPECT_EQ(QApplication::focusWidget(), field->lineEdit()) << "a field keeps the first focus";
  dialogPressEnter(window.get());
  drainEvents();
  EXPECT_EQ(submits, 1);
  EXPECT_EQ(confirms, 0);
  // Neither Enter nor the field closes this dialog, so the test closes its route itself.
  TModalRoute::routesOver(window.get()).value(0)->close();
}

TEST(BottomSheet, TallContentScrollsWithinNinetyFivePercent) {
  auto window = makeWindow(QSize(1000, 600));
  TBottomSheet::show(window.get(), [] {
    return new TBottomSheet(TGeneralStrings::more, new TWideBody(QSize(300, 2000)));
  });
  TModalRoute* route = TModalRoute::routesOver(window.get()).value(0);
  ASSERT_NE(route, nullptr);
  // 600 * 0.95 = 570, although the content asks for 2000.
  EXPECT_EQ(route->panelGeometry().height(), int(600 * 0.95));
  // QRect::bottom() is inclusive, so 599 means that the sheet touches the lower edge of a window
  // 600 high.
  EXPECT_EQ(route->panelGeometry().bottom(), 599);
  EXPECT_LE(route->panelGeometry().width(), 640);
  // panelGeometry() is where the panel belongs, and the panel itself may get there later. The
  // scroll range is read only once the two agree.
  waitUntil([&] { return route->panel()->geometry() == route->panelGeometry(); });
  auto* sheet = qobject_cast<TBottomSheet*>(route->panel());
  QApplication::processEvents();
  EXPECT_GT(sheet->scrollArea()->verticalScrollBar()->maximum(), 0);
  // Closing takes the content widget and finds the sheet's route from it, as code inside a sheet
  // would.
  TBottomSheet::close(sheet->content());
  QApplication::processEvents();
  EXPECT_TRUE(TModalRoute::routesOver(window.get()).isEmpty());

  // A short sheet is as tall as its content; one that is not scroll-controlled stops at 9/16 of the window.
  TBottomSheet::show(window.get(), [] { return new TBottomSheet(TGeneralStrings::more, new TWideBody(QSize(300, 100))); });
  route = TModalRoute::routesOver(window.get()).value(0);
  EXPECT_LT(route->panelGeometry().height(), 250);
  // The sheet must be gone before the next one opens, because value(0) takes the first route over
  // the window.
  tapKey(route, Qt::Key_Escape);
  TBottomSheet::show(window.get(), [] { return new TBottomSheet(TGeneralStrings::more, new TWideBody(QSize(300, 2000))); },
                     false);
  route = TModalRoute::routesOver(window.get()).value(0);
  // The 9/16 limit applies first and the 95 percent after it: 600 * 9 / 16 = 337.5, then 320.625,
  // cut to 320.
  EXPECT_EQ(route->panelGeometry().height(), int(600 * 9.0 / 16.0 * 0.95));
}

// A scroll bar shown while the area was briefly too low must not keep the text narrowed (wrapped to a
// second line, which then needs the scroll bar) once the area is as high as the text at its full width.
TEST(FitScrollArea, ScrollBarGoesOnceTheTextFitsItsFullWidth) {
  widgetsDesign();
  auto* label = new QLabel(QStringLiteral("Do you want to add this shared horoscope to your library?"));
  label->setWordWrap(true);
  // Dialog bodies are laid-out containers.
  auto* body = new QWidget;
  auto* layout = new QVBoxLayout(body);
  // Without margins the body is exactly as high as its label, so the label's height can be
  // compared with the area's below.
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(label);
  TFitScrollArea area(body);
  area.show();
  const int width = label->sizeHint().width() + 4;
  const int oneLine = area.heightForWidth(width);
  // Half the needed height forces the scroll bar to appear, which narrows the text and makes it
  // wrap.
  area.resize(width, oneLine / 2);
  QApplication::processEvents();
  // The area now has the height for the full width, but the text is still wrapped for the narrower
  // one. Judged by that wrapped height, the scroll bar would seem needed for ever.
  area.resize(width, oneLine);
  QApplication::processEvents();
  // A second pass, for layout work that hiding the scroll bar may set off.
  QApplication::processEvents();
  EXPECT_FALSE(area.verticalScrollBar()->isVisible());
  // Height and width together show that the label got back all the room, not just that the bar is
  // hidden.
  EXPECT_EQ(label->height(), oneLine);
  EXPECT_EQ(label->width(), width);
}

}  // namespace

// Two routes are stacked, a sheet and a dialog over it, and both Escape presses go to a field of
// the window that belongs to neither. Each press must close one route from the top: first the
// dialog, which completes without a result, then the sheet.
TEST(Dialog, EscapeClosesTheTopmostRouteWhereverTheFocusIs) {
  auto window = makeWindow();
  auto* below = new QLineEdit(window.get());
  below->show();
  TBottomSheet::show(window.get(), [] { return new TBottomSheet(TGeneralStrings::more, new QWidget()); });
  // Taken while the sheet is the only route, so it can be recognised after the dialog has closed.
  TModalRoute* sheet = TModalRoute::routesOver(window.get()).value(0);
  auto dialog = TDialog::show(window.get(), [] { return new TInfoDialog(TGeneralStrings::ok, TGeneralStrings::ok); });
  ASSERT_EQ(TModalRoute::routesOver(window.get()).size(), 2);
  // A key that reaches a widget outside the routes (the focus was left there) still closes the dialog first.
  tapKey(below, Qt::Key_Escape);
  EXPECT_FALSE(waitFor(dialog).result().isValid());
  // Compares the routes themselves, not only their number: one route left would also fit if the
  // sheet had closed and the dialog stayed.
  ASSERT_EQ(TModalRoute::routesOver(window.get()), QList<TModalRoute*>{sheet});
  tapKey(below, Qt::Key_Escape);
  EXPECT_TRUE(TModalRoute::routesOver(window.get()).isEmpty());
}
