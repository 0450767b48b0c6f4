// The add page, the list and its app bar over a guest's local database: what a submit stores, the views the
// list shows, the confirmations before anything is deleted, and the three forms of the app bar.
#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScrollBar>

#include "core/crash_reporting/crash_reporting.h"
#include "core/message/message.repository.h"
#include "core/errors/error.service.h"
#include "features/authentication/domain/bloc/authentication.state.h"
#include "features/horoscopes/domain/bloc/horoscope.notifier.h"
#include "features/google_places/domain/google_places.notifier.h"
#include "features/horoscopes/domain/bloc/horoscope_form.notifier.h"
#include "features/horoscopes/domain/bloc/timezone_selection.notifier.h"
#include "features/horoscopes/ui/form/horoscope_form.widget.h"
#include "features/horoscopes/ui/horoscope_form.page.h"
#include "features/horoscopes/ui/horoscope_navigation.h"
#include "features/horoscopes/ui/list/delete_horoscopes.dialog.h"
#include "features/horoscopes/ui/list/horoscope_list.widget.h"
#include "features/horoscopes/ui/list/horoscope_list.model.h"
#include "features/horoscopes/ui/list/horoscope_list_tile.widget.h"
#include "features/horoscopes/ui/list/horoscope_list_view.widget.h"
#include "features/horoscopes/ui/list/horoscopes.page.h"
#include "features/horoscopes/ui/list/horoscopes_app_bar.widget.h"
#include "uikit/widgets/popup_menu.widget.h"
#include "features/settings/domain/bloc/horoscope_configuration.state.h"
#include "features/settings/domain/bloc/horoscope_theme.state.h"
#include "astro/settings/default_configuration.h"
#include "astro/settings/default_theme.h"
#include "horoscopes_fixture.h"
#include "uikit/design/design.h"
#include "core/locale/localization.h"
#include "core/utils/timer.h"
#include "uikit/widgets/dialog.widget.h"
#include "uikit/widgets/icon_button.widget.h"
#include "uikit/widgets/text_field.widget.h"
#include "uikit/widgets/refresh_indicator.widget.h"
#include "support/dialogs.h"
#include "support/pointer_drag.h"

namespace {

// Stands in for the configuration notifier that HoroscopeNotifier listens to. It starts in the
// defaults state; load() moves it to a loaded state built from the default configuration alone, so
// no settings storage is needed.
class TScreensConfiguration : public TNotifier<THoroscopeConfigurationState> {
 public:
  TScreensConfiguration() : TNotifier(THoroscopeConfigurationState::defaults(defaultHoroscopeConfiguration())) {}
  void load() { setState(THoroscopeConfigurationState::loaded({defaultHoroscopeConfiguration()}, defaultHoroscopeConfiguration())); }
};

// Same two steps for the theme: the defaults state until load() is called, then a loaded state
// that offers the default light and dark themes, with the light one passed first.
class TScreensTheme : public TNotifier<THoroscopeThemeState> {
 public:
  TScreensTheme() : TNotifier(THoroscopeThemeState::defaults(defaultHoroscopeThemeLight(), defaultHoroscopeThemeDark())) {}
  void load() { setState(THoroscopeThemeState::loaded(defaultHoroscopeThemeLight(), {defaultHoroscopeThemeLight(), defaultHoroscopeThemeDark()})); }
};

// Stays a guest for the whole test. Tests that need an account say so through
// THoroscopeListEnvironment::isAccount, not by changing this state.
class TScreensAuthentication : public TNotifier<TAuthenticationState> {
 public:
  TScreensAuthentication() : TNotifier(TAuthenticationState::guest()) {}
};

}  // namespace

// Adds a visible window and the notifiers behind the screens to the database fixture. SetUp leaves
// `notifier` null: a test first stores its rows, then calls startList(), and only then builds a
// page, a list or a bar on `notifier.get()`.
class HoroscopeScreens : public HoroscopeDatabase {
 protected:
  // The order matters: the base opens the database first, the error service takes the message
  // repository made just before it, and configuration and theme are loaded before any test hands
  // them to a HoroscopeNotifier.
  void SetUp() override {
    HoroscopeDatabase::SetUp();
    // The design is global to the process and TearDown leaves it in place, so only the first test
    // that finds none builds it; later tests share the same one.
    if (!hasDesign()) {
      auto d = std::make_shared<TDesign>();
      setGlobalDesign(d);
      d->initialize();
    }
    setCrashReporting(std::make_shared<TCrashReportingStandIn>(QString()));
    messages = std::make_shared<TMessageRepository>();
    err = std::make_shared<TErrorService>(messages);
    configuration->load();
    theme->load();
    window = std::make_unique<QWidget>();
    window->resize(1000, 800);
    // The window is really shown because focus, visibility and pointer events depend on it. Pages
    // and lists take its size of 1000 by 800, which is tall enough for the five rows of the
    // keyboard test to fit on one page.
    window->show();
  }
  // Takes things down in the reverse of their dependence: the window deletes the pages and lists
  // that are its children and hold a raw pointer to the notifier, then the notifier goes, then the
  // database under it.
  void TearDown() override {
    window.reset();
    notifier.reset();
    // The navigation hooks are static and outlive the fixture, so they are emptied here. Only
    // these two are: a test that sets selectHoroscope() or shareExport() has to put it back
    // itself.
    THoroscopeNavigation::pushAddHoroscope() = {};
    THoroscopeNavigation::pushEditHoroscope() = {};
    setCrashReporting(nullptr);
    HoroscopeDatabase::TearDown();
  }
  // Writes straight to the repository, one awaited row at a time, past the notifier. A notifier
  // that is already running learns of the rows through its live list, so a test has to wait for
  // them to show up there.
  void store(const QList<THoroscope>& list) {
    for (const THoroscope& h : list) await(repository->createHoroscope(h));
  }
  // Builds the notifier and waits until its first load is over and it lists `count` rows, so
  // `count` must equal what the test stored before. It returns void because the ASSERT macros need
  // that.
  void startList(qsizetype count) {
    notifier = std::make_shared<HoroscopeNotifier>(repository, err, configuration, theme, authentication);
    ASSERT_TRUE(waitUntil([&] { return !notifier->state().isLoading() && notifier->state().horoscopes.size() == count; }));
  }

  // The add page on a wide screen, shown in the window.
  TAddHoroscopePage* openAddPage() {
    // The page gets raw pointers to the fixture's form, places and zones, so a test can change
    // those notifiers directly and the page sees it. The window is the parent and deletes the page
    // unless the test does so earlier.
    auto* page = new TAddHoroscopePage(notifier.get(), std::nullopt, nullptr,
                                       {.form = &form, .places = &places, .timezones = &zones, .authentication = authentication.get(),
                                        .isDesktop = [] { return true; }},
                                       window.get());
    page->resize(window->size());
    page->show();
    // Lets the events queued by building and showing the page run before the test touches its
    // fields.
    drainEvents();
    return page;
  }

  std::shared_ptr<TMessageRepository> messages;
  std::shared_ptr<TErrorService> err;
  // Built together with the fixture, still in the defaults state; SetUp calls load() on it and on
  // the theme.
  std::shared_ptr<TScreensConfiguration> configuration = std::make_shared<TScreensConfiguration>();
  std::shared_ptr<TScreensTheme> theme = std::make_shared<TScreensTheme>();
  std::shared_ptr<TScreensAuthentication> authentication = std::make_shared<TScreensAuthentication>();
  // Null until startList() runs, and dropped in TearDown before the database closes.
  std::shared_ptr<HoroscopeNotifier> notifier;
  std::unique_ptr<QWidget> window;
  // The state behind the add and edit pages. Tests set place, date and time here instead of
  // working the pickers, and submit() then reads them.
  HoroscopeFormNotifier form;
  // Has no data source behind it, so tests set location, latitude and longitude on the form by
  // hand.
  GooglePlacesNotifier places{std::make_shared<TPlacesRepository>(nullptr), nullptr};
  // Offers a single zone. The America/New_York expected by the add page test is not in this list,
  // so it cannot have been picked from it.
  TimezoneSelectionNotifier zones{[] { return QList<QByteArray>{"Europe/Berlin"}; }};
};

// The first submit runs on an untouched form: it answers false, turns validation on for good and
// stores nothing. The same page is then filled in and submitted again, so a refused submit must
// leave it usable.
TEST_F(HoroscopeScreens, AddPageStoresOnlyAValidFormAndKeepsTheNotes) {
  startList(0);
  TAddHoroscopePage* page = openAddPage();
  TAddHoroscopeView* view = page->view();
  EXPECT_FALSE(await(view->submit()));
  EXPECT_EQ(form.state().autovalidateMode, TAutovalidateMode::always);
  EXPECT_TRUE(notifier->state().horoscopes.isEmpty());

  // As the user types the name; the notes come from their sheet.
  view->form()->nameField()->setText(QStringLiteral("Grace"));
  // QLineEdit emits textEdited only for the user's own edits, not for setText(), so the test emits
  // it to reach the code that follows typing. Without it the form would not hear of the name.
  emit view->form()->nameField()->lineEdit()->textEdited(QStringLiteral("Grace"));
  form.notesController().setText(QStringLiteral("Admiral\nand pioneer"));
  form.notesChanged(QStringLiteral("Admiral\nand pioneer"));
  form.setLocation(QStringLiteral("New York"));
  form.setLatitude(40.7128);
  form.setLongitude(-74.006);
  // Date and time reach the form separately and are joined on saving: 9 December 1906 and 10:30
  // become the one time stamp 1906-12-09 10:30 checked below.
  form.dateChanged(TAstroDateTime(1906, 12, 9));
  form.timeChanged(QTime(10, 30));
  drainEvents();
  // True means that the save went through, not that the list has caught up: the notifier follows
  // the database, so the row is waited for before it is read.
  EXPECT_TRUE(await(view->submit()));
  ASSERT_TRUE(waitUntil([&] { return notifier->state().horoscopes.size() == 1; }));
  const THoroscope stored = notifier->state().horoscopes.first();
  EXPECT_EQ(stored.name(), QStringLiteral("Grace"));
  EXPECT_EQ(stored.description(), QStringLiteral("Admiral\nand pioneer"));
  // The test never sets a zone, only a place name and its coordinates; the stored zone has to
  // follow from those.
  EXPECT_EQ(stored.timezone(), QStringLiteral("America/New_York"));
  EXPECT_EQ(stored.timeStamp(), TAstroDateTime(1906, 12, 9, 10, 30));
  // The last name is optional, so unset and empty both count as not given.
  EXPECT_TRUE(stored.lastName().value_or(QString()).isEmpty());
}

// A keyboard user starts typing the name at once, and Tab walks the form's fields in their order.
TEST_F(HoroscopeScreens, TheAddPageOpensWithTheFocusInItsFirstField) {
  startList(0);
  // Qt gives a widget the focus only in the active window, so the window is activated before the
  // page opens; otherwise the wait for the name's focus could not succeed.
  window->activateWindow();
  ASSERT_TRUE(waitUntil([&] { return window->isActiveWindow(); }, "the active window"));
  TAddHoroscopePage* page = openAddPage();
  // Hides the fixture's member of the same name: here `form` is the widget with the fields, not
  // the notifier.
  THoroscopeForm* form = page->view()->form();
  ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() == form->nameField()->editor(); }, "the name's focus"));
  // Each Tab goes to whichever widget holds the focus at that moment, so every step builds on the
  // one before: name, last name, notes, date. sendEvent() delivers at once, so the new focus can
  // be checked right after it.
  for (QWidget* next : {form->lastNameField()->editor(), form->notesField()->field()->editor(), form->dateField()->editor()}) {
    QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
    QApplication::sendEvent(QApplication::focusWidget(), &tab);
    EXPECT_EQ(QApplication::focusWidget(), next);
  }
}

// With `timerEdit` set, submit() passes the edited horoscope to that callback instead of saving
// it. The test checks both halves: the copy carries the new time, and the stored row keeps the old
// one.
TEST_F(HoroscopeScreens, TheTimeEditModeHandsTheEditedCopyOnAndStoresNothing) {
  const THoroscope ada(THoroscopeInit{.name = "Ada", .timeStamp = TAstroDateTime(1815, 12, 10, 12, 0),
                                      .timezone = "Europe/London", .location = "London", .latitude = 51.5072,
                                      .longitude = -0.1276});
  store({ada});
  startList(1);
  std::optional<THoroscope> handed;
  auto* page = new TEditHoroscopePage(notifier.get(), ada, nullptr,
                                      {.form = &form, .places = &places, .timezones = &zones,
                                       .authentication = authentication.get(), .isDesktop = [] { return true; },
                                       .timerEdit = [&handed](const THoroscope& edited) { handed = edited; }},
                                      window.get());
  page->show();
  drainEvents();
  // Only the time changes, so the copy must keep the day and the id: 1815-12-10 12:00 becomes
  // 1815-12-10 18:45.
  form.timeChanged(QTime(18, 45));
  drainEvents();
  EXPECT_TRUE(await(page->view()->submit()));
  ASSERT_TRUE(handed);
  EXPECT_EQ(handed->id(), ada.id());
  EXPECT_EQ(handed->timeStamp(), TAstroDateTime(1815, 12, 10, 18, 45));
  // A write would reach the list before a later one: Bea's arrival proves none was made.
  store({makeHoroscope("Bea")});
  // Two rows are Ada and the later Bea. Once Bea is listed, an earlier write to Ada would be
  // visible too, which makes the check below more than a look taken too early.
  ASSERT_TRUE(waitUntil([&] { return notifier->state().horoscopes.size() == 2; }, "the later horoscope listed"));
  // Looks Ada up by id, so the test does not depend on the order of the list.
  for (const THoroscope& h : notifier->state().horoscopes) {
    if (h.id() == ada.id()) EXPECT_EQ(h.timeStamp(), ada.timeStamp());
  }
  // Deleted here and not left to TearDown, because the page's callback refers to the local
  // `handed`, which ends with this function.
  delete page;
}

// Closing the page may drop the answer to its save but not the save itself. The form is filled in
// just far enough to be valid, and the page is deleted while the future is still running.
TEST_F(HoroscopeScreens, APageClosedWhileItsSaveRunsLeavesTheHoroscopeStored) {
  startList(0);
  TAddHoroscopePage* page = openAddPage();
  TAddHoroscopeView* view = page->view();
  view->form()->nameField()->setText(QStringLiteral("Ada"));
  emit view->form()->nameField()->lineEdit()->textEdited(QStringLiteral("Ada"));
  form.setLocation(QStringLiteral("London"));
  form.setLatitude(51.5072);
  form.setLongitude(-0.1276);
  form.dateChanged(TAstroDateTime(1815, 12, 10));
  form.timeChanged(QTime(12, 0));
  drainEvents();
  // No events are processed between this call and the deletion of the page, so the page cannot
  // finish its side of the save in the meantime.
  QFuture<bool> saved = view->submit();
  // Now and then the database answers before submit returns: then there is no save to close the page on.
  if (saved.isFinished()) GTEST_SKIP() << "The save ended inside submit";
  delete page;
  // The page's answer is lost with it, so the future ends as canceled instead of holding a bool.
  // The write was already on its way, and the notifier, which outlives the page, still lists Ada.
  EXPECT_TRUE(waitFor(saved).isCanceled());
  ASSERT_TRUE(waitUntil([&] { return notifier->state().horoscopes.size() == 1; }));
  EXPECT_EQ(notifier->state().horoscopes.first().name(), QStringLiteral("Ada"));
}

// The second horoscope names a time zone that does not exist, so no chart can be computed for it.
// It must still be listed, and still open when tapped.
TEST_F(HoroscopeScreens, TheListShowsEveryHoroscopeAndMarksOneWithoutChart) {
  store({makeHoroscope(QStringLiteral("Ada")), makeHoroscope(QStringLiteral("Broken"), TAstroDateTime(1990, 6, 15, 12, 0),
                                                                 QStringLiteral("Mars/Olympus_Mons"))});
  startList(2);
  THoroscopeListEnvironment guest;
  auto* list = new THoroscopeList(notifier.get(), guest, window.get());
  list->resize(window->size());
  list->show();
  drainEvents();
  ASSERT_EQ(list->content(), THoroscopeList::Content::list);
  THoroscopeListModel* rows = list->model();
  ASSERT_EQ(rows->rowCount(), 2);
  // Counts the rows without a chart instead of asking for a certain row, so the order of the two
  // does not matter.
  int withoutChart = 0;
  for (int row = 0; row < rows->rowCount(); ++row) {
    if (!rows->data(rows->index(row), THoroscopeListModel::hasChartDataRole).toBool()) ++withoutChart;
  }
  EXPECT_EQ(withoutChart, 1);

  // A tap while something is selected selects instead of opening; the last one again ends selection mode.
  std::optional<QString> opened;
  // Records what is opened. The chart argument is ignored here because the row without a chart has
  // none to pass.
  THoroscopeNavigation::selectHoroscope() = [&](const THoroscope& h, const std::optional<TChartData>&) { opened = h.name(); };
  // Both are taken by their position in the list state, whatever their names; the checks below
  // compare only with `other.name()`.
  const THoroscope ada = notifier->state().horoscopes.first();
  const THoroscope other = notifier->state().horoscopes.last();
  // The number of selected rows goes 1 with this long press, 2 with the tap on the other row, 1
  // when that is tapped again, and 0 after the tap on the first. Only then does a tap open.
  list->onLongPress(ada);
  list->onTap(other, std::nullopt);
  EXPECT_EQ(notifier->state().selectedHoroscopes.size(), 2);
  list->onTap(other, std::nullopt);
  list->onTap(ada, std::nullopt);
  EXPECT_TRUE(notifier->state().selectedHoroscopes.isEmpty());
  EXPECT_FALSE(opened);
  list->onTap(other, std::nullopt);  // even without a chart it opens
  EXPECT_EQ(opened, other.name());
  // The hook refers to the local `opened` and TearDown does not clear it, so it is emptied before
  // the function ends.
  THoroscopeNavigation::selectHoroscope() = {};
}

namespace {

// Sends press and release straight to the target, whichever widget has the focus. Delivery is
// synchronous, so the effect can be checked as soon as this returns.
void pressKey(QWidget* target, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  QKeyEvent press(QEvent::KeyPress, key, modifiers);
  QApplication::sendEvent(target, &press);
  QKeyEvent release(QEvent::KeyRelease, key, modifiers);
  QApplication::sendEvent(target, &release);
}

// A click on the row, or a press held for `holdMs` before the release.
void clickRow(THoroscopeListView* view, int row, Qt::MouseButton button = Qt::LeftButton,
              Qt::KeyboardModifiers modifiers = Qt::NoModifier, int holdMs = 0) {
  // visualRect() is in viewport coordinates, which is why the events go to the viewport and not to
  // the view. The row has to be in sight, or the point lies outside it.
  const QPointF at = view->visualRect(view->model()->index(row, 0)).center();
  const QPointF global = view->viewport()->mapToGlobal(at);
  // The long press's timer runs on a clock of the test's.
  std::optional<TManualClock> clock;
  // The clock must exist before the press, since the press starts the long press's timer. A plain
  // click makes no clock at all.
  if (holdMs > 0) clock.emplace();
  QMouseEvent press(QEvent::MouseButtonPress, at, global, button, button, modifiers);
  QApplication::sendEvent(view->viewport(), &press);
  // Moves the time on while the button is still down, so the long press fires between press and
  // release without any real waiting.
  if (clock) clock->advance(holdMs);
  // On a release Qt reports the button that went up but no longer counts it among those held,
  // hence NoButton here where the press passes `button` twice.
  QMouseEvent release(QEvent::MouseButtonRelease, at, global, button, Qt::NoButton, modifiers);
  QApplication::sendEvent(view->viewport(), &release);
}

}  // namespace

// Rows 0 to 4 are Ada, Bea, Cy, Dan and Eve. The steps build on each other: each starts from the
// current row, anchor and selection the one before it left, so moving one changes what the later
// ones expect.
TEST_F(HoroscopeScreens, KeysAndClicksMoveOpenAndSelectLikeADesktopList) {
  store({makeHoroscope(QStringLiteral("Ada")), makeHoroscope(QStringLiteral("Bea")), makeHoroscope(QStringLiteral("Cy")),
         makeHoroscope(QStringLiteral("Dan")), makeHoroscope(QStringLiteral("Eve"))});
  startList(5);
  auto* list = new THoroscopeList(notifier.get(), THoroscopeListEnvironment{}, window.get());
  list->resize(window->size());
  list->show();
  drainEvents();
  THoroscopeListView* view = list->listView();
  ASSERT_NE(view, nullptr);
  view->setFocus(Qt::TabFocusReason);
  QStringList opened;
  // Every horoscope opened in this test has a valid zone, so a chart must come along with it.
  THoroscopeNavigation::selectHoroscope() = [&](const THoroscope& h, const std::optional<TChartData>& chart) {
    EXPECT_TRUE(chart.has_value());
    opened << h.name();
  };
  const auto current = [&] { return view->currentIndex().row(); };
  // Sorted, because the order in which rows were selected is not what is being checked.
  const auto selectedNames = [&] {
    QStringList names;
    for (const THoroscope& h : notifier->state().selectedHoroscopes) names << h.name();
    names.sort();
    return names;
  };
  // The selection model shows exactly the list state's selection.
  const auto selectionShown = [&] {
    QStringList names;
    for (const QModelIndex& index : view->selectionModel()->selectedIndexes()) names << list->model()->horoscopeAt(index.row()).name();
    names.sort();
    return names;
  };

  // Moving never selects; Enter opens the current row.
  EXPECT_EQ(current(), 0);  // focus by keyboard starts on the first row
  // Two steps down lead from row 0 to 2, End to 4, and another Down stays there instead of
  // wrapping round. Home returns to 0, Page Down reaches 4 because all five rows fit on one page,
  // and Up ends on 3, Dan, the row Enter then opens.
  pressKey(view, Qt::Key_Down);
  pressKey(view, Qt::Key_Down);
  EXPECT_EQ(current(), 2);
  pressKey(view, Qt::Key_End);
  EXPECT_EQ(current(), 4);
  pressKey(view, Qt::Key_Down);
  EXPECT_EQ(current(), 4);
  pressKey(view, Qt::Key_Home);
  EXPECT_EQ(current(), 0);
  pressKey(view, Qt::Key_PageDown);
  EXPECT_EQ(current(), 4);
  pressKey(view, Qt::Key_Up);
  EXPECT_TRUE(view->showsKeyboardFocus());
  EXPECT_TRUE(selectedNames().isEmpty());
  pressKey(view, Qt::Key_Return);
  EXPECT_EQ(opened, QStringList{QStringLiteral("Dan")});

  // Shift extends from the anchor, both ways; Ctrl moves without selecting; Space toggles.
  pressKey(view, Qt::Key_Home);
  // Home left the anchor on row 0. Two steps down with Shift span rows 0 to 2; one step back up
  // shrinks the span to 0 and 1, so Cy drops out again.
  pressKey(view, Qt::Key_Down, Qt::ShiftModifier);
  pressKey(view, Qt::Key_Down, Qt::ShiftModifier);
  EXPECT_EQ(selectedNames(), (QStringList{"Ada", "Bea", "Cy"}));
  pressKey(view, Qt::Key_Up, Qt::ShiftModifier);
  EXPECT_EQ(selectedNames(), (QStringList{"Ada", "Bea"}));
  EXPECT_EQ(selectionShown(), selectedNames());
  // Ctrl moves the current row from 1 to 3 and leaves Ada and Bea selected; Space then adds Dan,
  // leaving a gap at Cy.
  pressKey(view, Qt::Key_Down, Qt::ControlModifier);
  pressKey(view, Qt::Key_Down, Qt::ControlModifier);
  EXPECT_EQ(current(), 3);
  EXPECT_EQ(selectedNames(), (QStringList{"Ada", "Bea"}));
  pressKey(view, Qt::Key_Space);
  EXPECT_EQ(selectedNames(), (QStringList{"Ada", "Bea", "Dan"}));
  // In selection mode Enter does what a tap does: it toggles.
  pressKey(view, Qt::Key_Enter);
  // Dan is still the current row, so Enter takes him out again, and `opened` keeps its single
  // entry.
  EXPECT_EQ(selectedNames(), (QStringList{"Ada", "Bea"}));
  EXPECT_EQ(opened.size(), 1);
  // Ctrl+A does not select behind the list state's back.
  pressKey(view, Qt::Key_A, Qt::ControlModifier);
  // Asks the view's selection model, not the list state: Qt's own handling of Ctrl+A would select
  // every row there, and the two would drift apart.
  EXPECT_EQ(selectionShown(), (QStringList{"Ada", "Bea"}));

  // The mouse: Ctrl toggles, Shift extends from the last toggled row, right click and a long press toggle,
  // a plain click in selection mode toggles.
  clickRow(view, 4, Qt::LeftButton, Qt::ControlModifier);
  // Eve is added to the selection and row 4 becomes the anchor. The Shift click on row 2 then
  // spans rows 2 to 4, adding Cy and Dan while Ada and Bea stay.
  EXPECT_EQ(selectedNames(), (QStringList{"Ada", "Bea", "Eve"}));
  EXPECT_FALSE(view->showsKeyboardFocus());
  clickRow(view, 2, Qt::LeftButton, Qt::ShiftModifier);
  EXPECT_EQ(selectedNames(), (QStringList{"Ada", "Bea", "Cy", "Dan", "Eve"}));
  // The right click takes out Ada, the plain click Bea.
  clickRow(view, 0, Qt::RightButton);
  clickRow(view, 1);
  EXPECT_EQ(selectedNames(), (QStringList{"Cy", "Dan", "Eve"}));
  EXPECT_EQ(selectionShown(), selectedNames());
  // Held 100 ms longer than needed, the press puts Bea back. The release after it must not count
  // as a click too, or she would be toggled straight out again.
  clickRow(view, 1, Qt::LeftButton, Qt::NoModifier, THoroscopeListTile::kLongPressMs + 100);
  EXPECT_EQ(selectedNames(), (QStringList{"Bea", "Cy", "Dan", "Eve"}));
  EXPECT_EQ(opened.size(), 1);

  // A new list (a search) keeps the current row with its horoscope; the selection stays shown.
  pressKey(view, Qt::Key_End);
  // End makes Eve, row 4, the current row. The search leaves only Bea and Eve, so Eve moves to row
  // 1 and the current row has to follow her. Of the four selected, the view can show just the two
  // still listed.
  notifier->updateIsSearching(true);
  notifier->updateSearchQuery(QStringLiteral("e"));  // Bea, Eve
  ASSERT_EQ(list->model()->rowCount(), 2);
  EXPECT_EQ(list->model()->horoscopeAt(current()).name(), QStringLiteral("Eve"));
  EXPECT_EQ(selectionShown(), (QStringList{"Bea", "Eve"}));
  EXPECT_EQ(list->listView(), view);  // the same view, not a new one

  // Without a selection a click opens.
  notifier->clearSelectedHoroscopes();
  EXPECT_TRUE(selectionShown().isEmpty());
  // The search is still on, so row 0 is Bea here and not Ada.
  clickRow(view, 0);
  EXPECT_EQ(opened, (QStringList{"Dan", "Bea"}));
  THoroscopeNavigation::selectHoroscope() = {};
}

// Escape leaves the selection mode from the list or the selection bar; without a selection it is passed on.
TEST_F(HoroscopeScreens, EscapeLeavesTheSelectionMode) {
  store({makeHoroscope(QStringLiteral("Ada")), makeHoroscope(QStringLiteral("Bea"))});
  startList(2);
  auto* screen = new THoroscopesView(notifier.get(), THoroscopeListEnvironment{}, window.get());
  screen->resize(window->size());
  screen->show();
  drainEvents();
  THoroscopeListView* view = screen->list()->listView();
  ASSERT_NE(view, nullptr);
  // Runs once with the focus on the list and once on the bar's edit button. Each round selects a
  // row from the list first, because Escape ended the selection of the round before; with one row
  // selected the edit button is there to take the focus.
  for (QWidget* focus : QList<QWidget*>{view, screen->appBar()->editButton()}) {
    view->setFocus(Qt::TabFocusReason);
    pressKey(view, Qt::Key_Space);
    ASSERT_EQ(notifier->state().selectedHoroscopes.size(), 1);
    ASSERT_EQ(screen->appBar()->form(), THoroscopesAppBar::Form::selection);
    focus->setFocus(Qt::TabFocusReason);
    // Built by hand instead of through pressKey(), because the event's accepted flag has to be
    // read afterwards.
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(focus, &escape);
    EXPECT_TRUE(escape.isAccepted());
    EXPECT_TRUE(notifier->state().selectedHoroscopes.isEmpty());
    EXPECT_EQ(screen->appBar()->form(), THoroscopesAppBar::Form::normal);
  }
  // Nothing is selected any more. Qt offers an ignored key to the parent widgets in turn, so an
  // event that ends up not accepted shows that none of them used it up.
  QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QApplication::sendEvent(view, &escape);
  EXPECT_FALSE(escape.isAccepted());
}

// The environment's callbacks read local flags, so the test changes the situation by setting a
// flag and forcing a rebuild. Flags already set stay set, which also shows which view wins.
TEST_F(HoroscopeScreens, LockedViewsAndTheirRepairsAskBeforeDeleting) {
  startList(0);
  THoroscopeListEnvironment env;
  bool account = false, key = true, userLocked = false, localLocked = false;
  int resets = 0;
  env.isAccount = [&] { return account; };
  env.hasUserKey = [&] { return key; };
  env.userMostlyFailing = [&] { return userLocked; };
  env.localMostlyFailing = [&] { return localLocked; };
  env.resetLocalData = [&] {
    ++resets;
    return QtFuture::makeReadyFuture();
  };
  auto* list = new THoroscopeList(notifier.get(), env, window.get());
  EXPECT_EQ(list->content(), THoroscopeList::Content::empty);

  // Changing a flag alone tells the list nothing. Switching the search on and off sends it new
  // states and ends where it began.
  const auto rebuilt = [&] {
    notifier->updateIsSearching(true);  // any new state rebuilds
    notifier->updateIsSearching(false);
    return list->content();
  };
  localLocked = true;
  EXPECT_EQ(rebuilt(), THoroscopeList::Content::localLocked);
  // Reset database asks first: Cancel keeps everything, Delete resets.
  const auto cancel = answerNextDialog(false);
  // The answer is prepared before this call, since the dialog opens inside it and nobody else
  // would close it.
  await(list->onResetLocalDatabase());
  EXPECT_EQ(resets, 0);
  const auto confirm = answerNextDialog(true);
  await(list->onResetLocalDatabase());
  EXPECT_EQ(resets, 1);

  // localLocked is still true, but for an account the missing key decides the view and the state
  // of the guest's data no longer counts.
  account = true;
  key = false;
  EXPECT_EQ(rebuilt(), THoroscopeList::Content::keyUnavailable);
  // With the key back, failing synced data shows its own locked view.
  key = true;
  userLocked = true;
  EXPECT_EQ(rebuilt(), THoroscopeList::Content::syncedLocked);
}

// The staff's debug switches force a view only for the user's kind of data; the real state still decides first.
TEST_F(HoroscopeScreens, DebugSwitchesForceTheViewsOfTheUsersKind) {
  store({makeHoroscope(QStringLiteral("Ada"))});
  startList(1);
  THoroscopeListEnvironment env;
  bool account = false;
  QSet<QString> on;
  env.isAccount = [&] { return account; };
  env.hasUserKey = [] { return true; };
  env.debugSwitch = [&](const QString& key) { return on.contains(key); };
  auto* list = new THoroscopeList(notifier.get(), env, window.get());
  // Sets the kind of user and the switches that are on, forces a rebuild and returns the resulting
  // view. `on` is replaced as a whole, so no switch carries over from one case to the next.
  const auto shown = [&](bool asAccount, QSet<QString> switches) {
    account = asAccount;
    on = std::move(switches);
    notifier->updateIsSearching(true);  // any new state rebuilds
    notifier->updateIsSearching(false);
    return list->content();
  };
  using C = THoroscopeList::Content;
  // The cases run in order on the same list, so the plain one after the empty view also proves
  // that the rows return. They show the precedence as well: for an account, a missing key wins
  // over locked data, and locked data over the empty list.
  const struct {
    bool account;
    QSet<QString> switches;
    C content;
  } cases[] = {
      {false, {}, C::list},
      {false, {"showEmptyHoroscopeList"}, C::empty},
      {false, {}, C::list},
      {false, {"showDatabaseLocked"}, C::localLocked},
      {true, {"showDatabaseLocked"}, C::list},
      {false, {"showSyncedDatabaseLocked", "showSyncedKeyUnavailable"}, C::list},
      {true, {"showSyncedDatabaseLocked"}, C::syncedLocked},
      {true, {"showSyncedDatabaseLocked", "showSyncedKeyUnavailable"}, C::keyUnavailable},
      {true, {"showEmptyHoroscopeList", "showSyncedDatabaseLocked"}, C::syncedLocked},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(shown(c.account, c.switches), c.content) << c.account << " " << QStringList(c.switches.values()).join(',').toStdString();
  }
  EXPECT_EQ(list->model()->rowCount(), 1) << "the rows came back without a reload";
  const auto noteShown = [&] {
    // The list is never shown in this test, so isVisible() would be false for everything in it.
    // isVisibleTo(list) asks whether the note would be seen if the list were.
    const auto notes = list->findChildren<QWidget*>(QStringLiteral("itemsHiddenNote"));
    return std::any_of(notes.begin(), notes.end(), [&](QWidget* note) { return note->isVisibleTo(list); });
  };
  // The note comes on top of the rows; the view itself remains the list.
  EXPECT_EQ(shown(false, {"showItemsHiddenNote"}), C::list);
  EXPECT_TRUE(noteShown());
  EXPECT_EQ(shown(true, {"showItemsHiddenNote"}), C::list);
  EXPECT_FALSE(noteShown()) << "a guest's note only for a guest";
}

TEST_F(HoroscopeScreens, AppBarFollowsSearchAndSelection) {
  store({makeHoroscope(QStringLiteral("Ada")), makeHoroscope(QStringLiteral("Grace"))});
  startList(2);
  // A local whose parent is the window: it is destroyed at the end of the test, before TearDown
  // deletes the window, and removes itself from its parent.
  THoroscopesAppBar bar(notifier.get(), window.get());  // on screen: its dialogs open over the window
  bar.show();
  EXPECT_EQ(bar.form(), THoroscopesAppBar::Form::normal);
  bar.onSearchPressed();
  EXPECT_EQ(bar.form(), THoroscopesAppBar::Form::search);
  bar.searchField()->setText(QStringLiteral("gr"));
  // setText() does not emit textEdited, so the test does. "gr" finds Grace although her name has a
  // capital letter, and leaves Ada out.
  emit bar.searchField()->textEdited(QStringLiteral("gr"));
  EXPECT_EQ(notifier->state().horoscopes.size(), 1);

  // The selection form takes over while the search goes on underneath: clearing the selection
  // returns to the search form with "gr" still in its field.
  notifier->selectHoroscope(notifier->state().horoscopes.first());
  EXPECT_EQ(bar.form(), THoroscopesAppBar::Form::selection);
  EXPECT_EQ(bar.selectionCountText(), QStringLiteral("1"));
  EXPECT_FALSE(bar.editButton()->isHidden());
  bar.onSelectionClearPressed();
  EXPECT_EQ(bar.form(), THoroscopesAppBar::Form::search);
  EXPECT_EQ(bar.searchField()->text(), QStringLiteral("gr"));

  bar.onSearchClearPressed();  // first empties the text
  EXPECT_EQ(bar.form(), THoroscopesAppBar::Form::search);
  EXPECT_TRUE(notifier->state().searchQuery.isEmpty());
  bar.onSearchClearPressed();  // then leaves search mode
  EXPECT_EQ(bar.form(), THoroscopesAppBar::Form::normal);

  for (const THoroscope& h : notifier->state().horoscopes) notifier->selectHoroscope(h);
  EXPECT_EQ(bar.selectionCountText(), QStringLiteral("2"));
  // Editing is for a single horoscope: the button was there with one selected and is hidden with
  // two.
  EXPECT_TRUE(bar.editButton()->isHidden());
  // Deleting asks; Cancel deletes nothing.
  const auto cancel = answerNextDialog(false);
  await(bar.onDeletePressed());
  EXPECT_EQ(notifier->allHoroscopes().size(), 2);
  const auto confirm = answerNextDialog(true);
  await(bar.onDeletePressed());
  // The confirmed deletion reaches the notifier through the database's live list, so the empty
  // list is waited for.
  ASSERT_TRUE(waitUntil([&] { return notifier->allHoroscopes().isEmpty(); }));
}

TEST_F(HoroscopeScreens, SelectionBarHandsTheSelectionToShareAndExport) {
  store({makeHoroscope(QStringLiteral("Ada")), makeHoroscope(QStringLiteral("Grace"))});
  startList(2);
  // The hook is static and may already be set, so it is kept and put back at the end; the lambda
  // below refers to locals of this test.
  const auto before = THoroscopeNavigation::shareExport();
  QList<QStringList> opened;
  // Appends one list of names per call, so the size of `opened` also tells how often the hook ran.
  THoroscopeNavigation::shareExport() = [&](QWidget*, const QList<THoroscope>& horoscopes) {
    QStringList names;
    for (const THoroscope& h : horoscopes) names << h.name();
    opened << names;
  };
  THoroscopesAppBar bar(notifier.get());
  for (const THoroscope& h : notifier->state().horoscopes) notifier->selectHoroscope(h);
  // Declared after the bar and therefore destroyed before it, so the menu never outlives the bar
  // it was built for.
  std::unique_ptr<TPopupMenu> menu(bar.buildMoreMenu(&bar, true, false));
  QStringList labels;
  for (QAction* action : menu->actions())
    if (auto* item = qobject_cast<TPopupMenuItem*>(action)) labels << item->label().en();
  EXPECT_EQ(labels, QStringList{"Share / Export"});
  menu->actions().first()->trigger();
  ASSERT_EQ(opened.size(), 1);
  // Sorted before comparing, because the order of the selection is not part of what is promised.
  opened[0].sort();
  EXPECT_EQ(opened[0], (QStringList{"Ada", "Grace"}));
  EXPECT_EQ(notifier->state().selectedHoroscopes.size(), 2);  // the selection stays
  THoroscopeNavigation::shareExport() = before;
}

TEST(DeleteHoroscopesDialog, TitleAndQuestion) {
  // tr() answers in the current language, so that is set first. The German check at the end uses
  // trLocale(), which names its language itself.
  TLocalization::setCurrent(QLocale(QLocale::English));
  // No name means several horoscopes and gives the plural; a name gives the singular, and the
  // question then includes it. The flag passed to textFor() asks about all horoscopes instead of
  // the selected ones.
  EXPECT_EQ(TDeleteHoroscopesDialog::titleFor(std::nullopt).tr(), QStringLiteral("Delete horoscopes"));
  EXPECT_EQ(TDeleteHoroscopesDialog::titleFor(QStringLiteral("Ada")).tr(), QStringLiteral("Delete horoscope"));
  EXPECT_EQ(TDeleteHoroscopesDialog::textFor(std::nullopt, false).tr(),
            QStringLiteral("Are you sure you want to delete the selected horoscopes?"));
  EXPECT_EQ(TDeleteHoroscopesDialog::textFor(QStringLiteral("Ada"), false).tr(),
            QStringLiteral("Are you sure you want to delete the horoscope of Ada?"));
  EXPECT_EQ(TDeleteHoroscopesDialog::textFor(std::nullopt, true).trLocale(QLocale(QLocale::German)),
            QStringLiteral("Bist du sicher, dass du alle Horoskope löschen möchtest?"));
}

TEST_F(HoroscopeScreens, TheListAndItsEmptyViewArePulledToRefreshAndRowsDraggedWithoutOpening) {
  startList(0);
  auto* list = new THoroscopeList(notifier.get(), THoroscopeListEnvironment{}, window.get());
  list->resize(window->size());
  list->show();
  TRefreshIndicator* indicator = list->refreshIndicator();
  int refreshes = 0;
  QObject::connect(indicator, &TRefreshIndicator::refreshStarted, list, [&] { ++refreshes; });
  ASSERT_EQ(list->content(), THoroscopeList::Content::empty);
  // Pulls 40 pixels past the trigger distance, so the drag counts as a refresh even on the empty
  // view, which has no rows to scroll.
  dragBy(list->contentWidget(), QPoint(0, TRefreshIndicator::kTriggerDistance + 40));
  EXPECT_EQ(refreshes, 1);
  // The list shows its own loading; the indication ends at once.
  EXPECT_FALSE(indicator->isRefreshing());

  QList<THoroscope> many;
  // Two digits with a leading zero, H00 to H29, make the order of the names the order of the
  // numbers.
  for (int i = 0; i < 30; ++i) many << makeHoroscope(QStringLiteral("H%1").arg(i, 2, 10, QLatin1Char('0')));
  store(many);
  // The same list changes from its empty view to the rows. The view is checked first because it
  // may not exist yet while the empty view is shown.
  ASSERT_TRUE(waitUntil([&] { return list->listView() && list->model()->rowCount() == 30; }, "the stored rows"));
  THoroscopeListView* view = list->listView();
  QStringList opened;
  THoroscopeNavigation::selectHoroscope() = [&](const THoroscope& h, const std::optional<TChartData>&) { opened << h.name(); };
  // Dragging up by 150 pixels scrolls by exactly 150. The press began on a row, yet its release
  // must neither open nor select it.
  dragBy(view->viewport(), QPoint(0, -150));
  EXPECT_EQ(view->verticalScrollBar()->value(), 150);
  EXPECT_TRUE(opened.isEmpty());
  EXPECT_TRUE(notifier->state().selectedHoroscopes.isEmpty());
  // Of the 300 pixels down, 150 bring the list back to its top and the remaining 150 pull the
  // indicator, which gives the second refresh.
  dragBy(view->viewport(), QPoint(0, 300));
  EXPECT_EQ(view->verticalScrollBar()->value(), 0);
  EXPECT_EQ(refreshes, 2);
  EXPECT_TRUE(opened.isEmpty());
  THoroscopeNavigation::selectHoroscope() = {};
}
