// The filter screens as a user meets them: the entries of the filter list with their connectors and groups, the
// selection bar's rules and its group/ungroup/delete actions on stored filters, the type selection's kinds, the
// editors' sections, saving and the event editor's checks, and the horoscope list's "n filters active" row.
#include <gtest/gtest.h>

#include <list>

#include "astro/chart/aspect.h"
#include "astro/chart/factor.h"
#include "astro/chart/place.h"
#include "astro/chart/state.h"
#include "astro/settings/default_configuration.h"
#include "astro/settings/default_theme.h"
#include "core/crash_reporting/crash_reporting.h"
#include "features/horoscopes/data/horoscope.repository.h"
#include "features/settings/domain/bloc/horoscope_configuration.state.h"
#include "features/settings/domain/bloc/horoscope_theme.state.h"
#include "core/locale/localization.h"
#include "core/providers/core_providers.h"
#include "core/utils/package_info.h"
#include "data/data_providers.h"
#include "features/events/events.h"
#include "features/filters/domain/bloc/event_filter.notifier.h"
#include "features/filters/domain/bloc/event_filter_form.notifier.h"
#include "features/filters/domain/bloc/horoscope_filter.notifier.h"
#include "features/filters/domain/bloc/horoscope_filter_form.notifier.h"
#include "features/filters/filters.routes.h"
#include "features/filters/ui/editor/filter_editor.page.h"
#include "features/filters/ui/editor/filter_form.widget.h"
#include "features/filters/ui/editor/filter_type_selection.page.h"
#include "features/filters/ui/list/filter_button.widget.h"
#include "features/filters/ui/list/filter_item.widget.h"
#include "features/filters/ui/list/filter_list.view.h"
#include "filters/filter_test_states.h"
#include "support/language_switch.h"
#include "support/test_services.h"
#include "support/test_support.h"
#include "uikit/design/design.h"
#include "uikit/widgets/dropdown_button.widget.h"

namespace {

// Stays in the guest state for a whole test, as nothing here changes it. It serves both the filter
// notifiers and the horoscope list.
class TScreensTestAuthentication : public TNotifier<TAuthenticationState> {
 public:
  TScreensTestAuthentication() : TNotifier(TAuthenticationState::guest()) {}
};

// The design is global to the process, so the first test that needs it creates it and later calls
// return at once. It is made global before initialize() runs; keep that order.
void screensDesign() {
  if (hasDesign()) return;
  auto d = std::make_shared<TDesign>();
  setGlobalDesign(d);
  d->initialize();
}

// Keeps the address of the sign, so pass one of the shared objects such as TSign::aries(), never a
// temporary. Fields not set here keep their defaults, which the tests build on.
THoroscopeFilter screensSunIn(const TSign& sign, bool enabled = true) {
  THoroscopeFilter filter;
  filter.enabled = enabled;
  filter.whatValues = {&TPlanet::sun()};
  filter.whereValues = {&sign};
  return filter;
}

// What the screens asked the router to do.
struct TScreensNavigation {
  // Holds the pushes by name, the go calls, the pops and the horoscope edits in the order they
  // came. The two add routes are kept in their own fields and leave no entry here.
  QStringList calls;
  std::optional<THoroscopeFilter> editedHoroscope;
  std::optional<TAddHoroscopeFilterRoute> addedHoroscope;
  std::optional<TAddEventFilterRoute> addedEvent;

  // The handlers capture this object, so it must stay where it is and live for as long as a screen
  // may navigate.
  void install() {
    TFilterNavigation& n = TFilterNavigation::instance();
    n.pushNamed = [this](const QString& name) { calls << "push " + name; };
    n.goNamed = [this](const QString& name) { calls << "go " + name; };
    n.pop = [this](QWidget*) { calls << "pop"; };
    n.pushEditHoroscopeFilter = [this](const TEditHoroscopeFilterRoute& r) {
      calls << "edit";
      // Copies the filter out of the route, so a test can look at it after the route is gone.
      editedHoroscope = *r.filter;
    };
    n.pushAddHoroscopeFilter = [this](const TAddHoroscopeFilterRoute& r) { addedHoroscope = r; };
    n.pushAddEventFilter = [this](const TAddEventFilterRoute& r) { addedEvent = r; };
  }
  // Takes the handlers out of the shared instance again; otherwise they would point to a destroyed
  // recorder in the next test.
  ~TScreensNavigation() { TFilterNavigation::instance() = {}; }
};

// Searches the whole tree below the root, not just its direct children, so widgets inside group
// boxes are found too.
template <class T>
QList<T*> screensWidgets(QWidget* root) {
  return root->findChildren<T*>();
}

}  // namespace

// ---- entries, on records

TEST(FilterListEntries, UngroupedFiltersAndGroupsStandAtTheirFirstFilter) {
  THoroscopeFilterGroup group;
  group.id = "g";
  group.operatorBefore = TFilterLogicOperator::or_;
  THoroscopeFilterGroup empty;
  empty.id = "empty";
  // Sets just the fields the entries depend on: the id, the enabled flag and the group.
  const auto f = [&](const char* id, bool enabled, std::optional<QString> groupId) {
    THoroscopeFilter filter;
    filter.id = id;
    filter.enabled = enabled;
    filter.groupId = groupId;
    return filter;
  };
  // "lost" names a group the state does not hold (yet): it stands alone, as the evaluation takes it.
  const QList<THoroscopeFilter> filters{f("a", true, {}), f("m1", false, "g"), f("b", true, {}), f("m2", true, "g"),
                                        f("lost", false, "nowhere")};
  // The group without filters is passed first and still yields no entry, so the order of entries
  // comes from the filters and not from the list of groups.
  const QList<TFilterListEntry> entries = buildFilterListEntries(filters, QList<THoroscopeFilterGroup>{empty, group});
  // The last number is the index of the entry's first filter. Group "g" stands at 1 because of
  // "m1", and "m2" at 3 adds no entry, so "lost" follows with 4. The group counts as enabled
  // although "m1" is off, since "m2" is on.
  const QList<TFilterListEntry> expected{{true, "a", false, TFilterLogicOperator::and_, 0},
                                         {true, "g", true, TFilterLogicOperator::or_, 1},
                                         {true, "b", false, TFilterLogicOperator::and_, 2},
                                         {false, "lost", false, TFilterLogicOperator::and_, 4}};
  EXPECT_EQ(entries, expected);
}

// ---- the list screen over stored filters

class FilterScreens : public ::testing::Test {
 protected:
  // The order matters: the services come first, the container is installed over them, and the
  // repositories and the notifier are then built on the same database. The language is set to
  // English because the tests compare visible texts.
  void SetUp() override {
    screensDesign();
    TLocalization::setCurrent(QLocale(QLocale::English));
    setCrashReporting(std::make_shared<TCrashReportingStandIn>(QString()));
    TObject::ensureObjectsInitialized();
    services = buildLocalServices(guestLocalServices());
    install();
    filters = std::make_shared<THoroscopeFilterRepository>(services.powerSync);
    groups = std::make_shared<THoroscopeFilterGroupRepository>(services.powerSync);
    notifier = std::make_shared<HoroscopeFilterNotifier>(
        filters, groups, TFilterListServices{err, messages, loading, authentication, versionOk});
    // Collects the English text of each message whatever the current language is. The lambda uses
    // the fixture, so no message may be posted once the fixture is gone.
    QObject::connect(messages.get(), &TMessageRepository::messagePosted, messages.get(),
                     [this](const TMessage& m) { posted << m.text.en(); });
    navigation.install();
  }
  // The view holds a plain pointer to the notifier, so it has to go first. The global container
  // and the crash reporting are cleared last, while nothing built on them by the fixture is still
  // on screen.
  void TearDown() override {
    view.reset();
    notifier.reset();
    setGlobalContainer(nullptr);
    setCrashReporting(nullptr);
  }

  // SetUp calls this without a list. A test that needs the screens to reach its own horoscope list
  // calls it again with one, before it shows the view; the other overrides are the same in both
  // branches.
  void install(std::shared_ptr<HoroscopeNotifier> list = nullptr) {
    if (!list) {
      installLocalServices(services, {packageInfoProvider.overrideWith(std::make_shared<TPackageInfo>()),
                                      connectionProvider.overrideWith(std::make_shared<TFakeConnection>()),
                                      messageRepositoryProvider.overrideWith(messages), errorServiceProvider.overrideWith(err)});
      return;
    }
    installLocalServices(services, {packageInfoProvider.overrideWith(std::make_shared<TPackageInfo>()),
                                    connectionProvider.overrideWith(std::make_shared<TFakeConnection>()),
                                    messageRepositoryProvider.overrideWith(messages), errorServiceProvider.overrideWith(err),
                                    horoscopeProvider.overrideWith(list)});
  }
  // Works on an empty store only: it waits until the state holds exactly as many filters as were
  // passed. With one filter already stored, adding two would give three, and the wait for two
  // would run out.
  QList<THoroscopeFilter> store(const QList<THoroscopeFilter>& list) {
    for (const auto& f : list) await(filters->createHoroscopeFilter(f));
    // ASSERT_TRUE returns from the function it stands in without a value, which a function
    // returning a list does not allow, so it sits in a lambda. A failed wait therefore ends just
    // the lambda, and the current state is still returned.
    [&] { ASSERT_TRUE(waitUntil([&] { return notifier->state().filters.size() == list.size(); })); }();
    return notifier->state().filters;
  }
  // A second call replaces the view and destroys the earlier one, which is how a test reopens the
  // page. Pointers to its tiles are invalid after that.
  void show() {
    view = std::make_unique<THoroscopeFiltersView>(notifier.get());
    view->resize(500, 900);
    view->show();
  }
  // Looks the tiles up anew on each call. Ask again after a change of state instead of keeping the
  // pointers, as the list may have replaced its tiles.
  QList<TFilterItem*> tiles() const { return screensWidgets<TFilterItem>(view->listColumn()); }
  QList<TFilterOperatorConnector*> connectors() const { return screensWidgets<TFilterOperatorConnector>(view->listColumn()); }
  // Lets deleted tiles go before the widgets are counted again.
  void settleWidgets() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

  // Declared before the services so that it is destroyed after them, since members go in reverse
  // order.
  TTempDataDir dir;
  TLocalServices services;
  // Must stay above the error service, whose initializer already uses it.
  std::shared_ptr<TMessageRepository> messages = std::make_shared<TMessageRepository>();
  std::shared_ptr<TErrorService> err = std::make_shared<TErrorService>(messages);
  std::shared_ptr<LoadingNotifier> loading = std::make_shared<LoadingNotifier>();
  std::shared_ptr<TScreensTestAuthentication> authentication = std::make_shared<TScreensTestAuthentication>();
  std::shared_ptr<VersionOkNotifier> versionOk = std::make_shared<VersionOkNotifier>();
  std::shared_ptr<THoroscopeFilterRepository> filters;
  std::shared_ptr<THoroscopeFilterGroupRepository> groups;
  std::shared_ptr<HoroscopeFilterNotifier> notifier;
  std::unique_ptr<THoroscopeFiltersView> view;
  TScreensNavigation navigation;
  QStringList posted;
};

TEST_F(FilterScreens, ConnectorsStandBeforeEnabledEntriesButTheFirstAndTheRailFollowsThem) {
  store({screensSunIn(TSign::aries()), screensSunIn(TSign::taurus()), screensSunIn(TSign::gemini(), false)});
  show();
  settleWidgets();
  // Enabled, enabled, disabled: one connector (before the second); the disabled tile joins nothing.
  ASSERT_EQ(tiles().size(), 3);
  // Counted after settleWidgets(), since tiles waiting for their deferred deletion would still be
  // found as children and spoil the numbers.
  EXPECT_EQ(connectors().size(), 1);
  const QList<TFilterItem*> t = tiles();
  // The rail joins the two enabled tiles: the first has a line just at the bottom, the second just
  // at the top. The disabled third tile gets none above it.
  EXPECT_FALSE(t[0]->showsTopLine());
  EXPECT_TRUE(t[0]->showsBottomLine());
  EXPECT_TRUE(t[1]->showsTopLine());
  EXPECT_FALSE(t[1]->showsBottomLine());
  EXPECT_FALSE(t[2]->showsTopLine());

  // A tap on the pill stores the other operator; the screen follows the stored row.
  const QString second = notifier->state().filters[1].id;
  // With a single connector on screen, the first one is the pill before the second filter, so it
  // is that filter's operatorBefore that changes from and_ to or_.
  connectors().first()->tap();
  ASSERT_TRUE(waitUntil([&] { return notifier->state().filters[1].operatorBefore == TFilterLogicOperator::or_; }));
  settleWidgets();
  EXPECT_EQ(connectors().first()->text(), "OR");
  // Changing the operator must not reorder the list, so the same filter is still in second place.
  EXPECT_EQ(notifier->state().filters[1].id, second);
}

TEST_F(FilterScreens, SelectionBarOffersWhatTheSelectionAllowsAndGroupsAndUngroups) {
  const QList<THoroscopeFilter> stored =
      store({screensSunIn(TSign::aries()), screensSunIn(TSign::taurus()), screensSunIn(TSign::gemini())});
  show();
  settleWidgets();
  EXPECT_FALSE(view->isSelectionBarShown());

  // Nothing selected: a tap opens the editor.
  tiles()[0]->tap();
  EXPECT_EQ(navigation.calls, QStringList{"edit"});
  EXPECT_EQ(navigation.editedHoroscope->id, stored[0].id);

  // A long press starts the selection; one ungrouped filter: Delete and Edit.
  tiles()[0]->longPress();
  // Each step that changes the selection is followed by settleWidgets(), so that the next lookup
  // by index meets the current tiles only.
  settleWidgets();
  EXPECT_TRUE(view->isSelectionBarShown());
  EXPECT_EQ(view->selectionCountText(), "1");
  EXPECT_TRUE(tiles()[0]->isSelected());
  EXPECT_FALSE(view->groupOffered());
  EXPECT_FALSE(view->ungroupOffered());
  EXPECT_TRUE(view->editOffered());

  // While selecting, a tap only adds: two ungrouped filters offer Group, not Edit.
  tiles()[1]->tap();
  settleWidgets();
  // The recorded calls are unchanged, which shows that this second tap did not open the editor as
  // the first one did.
  EXPECT_EQ(navigation.calls, QStringList{"edit"});
  EXPECT_EQ(view->selectionCountText(), "2");
  EXPECT_TRUE(view->groupOffered());
  EXPECT_FALSE(view->editOffered());

  // Group clears the selection at once; the stored group comes back as one boxed entry.
  view->onGroup();
  EXPECT_FALSE(view->isSelectionBarShown());
  // Three filters with two of them grouped make two entries: the group and the one left over. The
  // wait is needed because the group passes through the database before it shows in the state.
  ASSERT_TRUE(waitUntil([&] { return view->entries().size() == 2; }));
  EXPECT_EQ(std::count_if(view->entries().begin(), view->entries().end(), [](const auto& e) { return e.isGroup; }), 1);

  // One grouped filter with an ungrouped one: only Ungroup (and Delete).
  settleWidgets();
  // Finds the filters by their groupId instead of by index, so the test does not depend on where
  // grouping left them. If none matched, an empty filter would come back and the checks on the
  // offered actions below would fail.
  const auto grouped = [&] {
    for (const auto& f : notifier->state().filters)
      if (f.groupId) return f;
    return THoroscopeFilter{};
  }();
  const auto loose = [&] {
    for (const auto& f : notifier->state().filters)
      if (!f.groupId) return f;
    return THoroscopeFilter{};
  }();
  // Selects through the notifier, not through taps; the view's offers follow the state either way.
  notifier->toggleFilterSelection(grouped);
  notifier->toggleFilterSelection(loose);
  EXPECT_TRUE(view->ungroupOffered());
  EXPECT_FALSE(view->groupOffered());
  EXPECT_FALSE(view->editOffered());
  view->onUngroup();
  EXPECT_FALSE(view->isSelectionBarShown());
  // The size alone would not do: the wait also asks that no entry is a group any more, so that the
  // box has really been dissolved.
  ASSERT_TRUE(waitUntil([&] {
    return view->entries().size() == 3 &&
           std::none_of(view->entries().begin(), view->entries().end(), [](const auto& e) { return e.isGroup; });
  }));

  // A long press on the only selected filter ends the selection.
  settleWidgets();
  // The first long press starts a selection with this filter and the second removes it. With
  // nothing left selected, the bar closes by itself.
  tiles()[2]->longPress();
  EXPECT_TRUE(view->isSelectionBarShown());
  settleWidgets();
  tiles()[2]->longPress();
  EXPECT_FALSE(view->isSelectionBarShown());
}

TEST_F(FilterScreens, DeleteAsksFirstAndCancelKeepsFiltersAndSelection) {
  store({screensSunIn(TSign::aries()), screensSunIn(TSign::taurus())});
  show();
  bool answer = false;
  // The dialog is replaced by a function that answers at once. It captures the variable by
  // reference, so setting answer to true below changes the reply without installing a new
  // function.
  TDeleteFilterDialog::asker() = [&answer](QWidget*) { return readyFuture(answer); };
  // The asker is shared by all tests, and the one above refers to a local variable. The guard puts
  // the real dialog back even when an assertion leaves the test early.
  const auto restore = qScopeGuard([] {
    TDeleteFilterDialog::asker() = [](QWidget* context) {
      return TDialog::show(context, [] { return new TDeleteFilterDialog(); }).then([](const QVariant& a) { return a.toBool(); });
    };
  });
  notifier->toggleFilterSelection(notifier->state().filters[0]);
  await(view->onDelete());
  // A refusal must leave both the stored filters and the selection as they were, so the user can
  // go on from there.
  EXPECT_EQ(notifier->state().filters.size(), 2);
  EXPECT_EQ(notifier->state().selectedFilters.size(), 1);

  answer = true;
  await(view->onDelete());
  // The delete has been awaited, but the state follows the stored rows, so the smaller list may
  // arrive a little later.
  ASSERT_TRUE(waitUntil([&] { return notifier->state().filters.size() == 1; }));
  EXPECT_TRUE(notifier->state().selectedFilters.isEmpty());
  EXPECT_TRUE(posted.contains("Filters deleted"));
}

TEST_F(FilterScreens, FilterRowCountsEnabledFiltersOnlyWhileTheSwitchIsOn) {
  store({screensSunIn(TSign::aries()), screensSunIn(TSign::taurus(), false)});
  QWidget window;
  // The window owns the row as its parent, so the test does not delete it.
  auto* row = new THoroscopeFilterButton(notifier.get(), &window);
  window.show();
  // The window is shown, so the row is hidden by its own rule: the switch for filters is still
  // off.
  EXPECT_FALSE(row->isVisible());
  // A complete horoscope list is built because toggleFiltersEnabled() takes one as its argument.
  HoroscopeNotifier list(std::make_shared<THoroscopeRepository>(services.powerSync, TPowerSyncSession::over(services.powerSync), services.encryption), err,
                         std::make_shared<TFilterTestConfiguration>(), std::make_shared<TFilterTestTheme>(), authentication);
  notifier->toggleFiltersEnabled(list);
  EXPECT_TRUE(row->isVisible());
  EXPECT_EQ(row->text(), "1 filter active");
  // Switches off the one enabled filter. The count goes from 1 to 0, and its text changes to the
  // plural form with it.
  notifier->toggleFilter(notifier->state().filters[0]);
  ASSERT_TRUE(waitUntil([&] { return row->text() == "0 filters active"; }));
  row->tap();
  EXPECT_EQ(navigation.calls, QStringList{"push horoscope_filters"});
}

TEST_F(FilterScreens, ApplyWithTheSwitchOffLeavesTheHoroscopeListWhole) {
  auto horoscopes = std::make_shared<THoroscopeRepository>(services.powerSync, TPowerSyncSession::over(services.powerSync), services.encryption);
  // The month decides the result: the Sun is in Aries on 5 April and in Leo on 5 August, so a
  // filter for the Sun in Aries keeps one of the two people.
  const auto person = [](const char* name, int month) {
    return THoroscope({.horoscopeType = THoroscopeType::natal, .name = name,
                       .timeStamp = TAstroDateTime(1990, month, 5, 12, 0), .timezone = "Europe/Berlin",
                       .location = "Berlin", .latitude = 52.52, .longitude = 13.405});
  };
  await(horoscopes->createHoroscope(person("April", 4)));
  await(horoscopes->createHoroscope(person("August", 8)));
  auto list = std::make_shared<HoroscopeNotifier>(horoscopes, err, std::make_shared<TFilterTestConfiguration>(),
                                                  std::make_shared<TFilterTestTheme>(), authentication);
  // Replaces the container from SetUp so that the screens find this list through
  // horoscopeProvider. It has to happen before show().
  install(list);
  store({screensSunIn(TSign::aries())});
  ASSERT_TRUE(waitUntil([&] { return list->state().horoscopes.size() == 2; }));
  show();

  // Off: the list keeps every horoscope, also after Apply and after leaving.
  view->onApply();
  ASSERT_TRUE(waitUntil([&] { return !navigation.calls.isEmpty(); }, "the page to close"));
  // Lets events still waiting run first, so a late narrowing of the list would be seen by the
  // check below. Without it, the size of 2 could be read too early and prove nothing.
  drainEvents();
  EXPECT_EQ(navigation.calls, QStringList{"pop"});
  EXPECT_EQ(list->state().horoscopes.size(), 2);

  // On: the enabled filter narrows it (the Sun of April is in Aries).
  notifier->toggleFiltersEnabled(*list);
  // The pop above was merely recorded, so the old view still exists; this one takes its place as
  // if the page had been opened again.
  show();
  view->onApply();
  ASSERT_TRUE(waitUntil([&] { return list->state().horoscopes.size() == 1; }));
  EXPECT_EQ(list->state().horoscopes.first().name(), "April");
}

// ---- type selection

TEST(FilterTypeSelection, CardsHandOnTheirOwnKinds) {
  // These tests run without the fixture, so the design, the chart objects and the recorder are set
  // up by hand.
  screensDesign();
  TObject::ensureObjectsInitialized();
  TScreensNavigation navigation;
  navigation.install();
  TSelectHoroscopeFilterTypeView horoscope;
  ASSERT_EQ(horoscope.cards().size(), 3);
  EXPECT_EQ(horoscope.cards()[1]->titleText(), "States");
  horoscope.cards()[1]->click();
  // Adding is recorded in its own field and not in the list of calls, so the route itself shows
  // which kind the card passed on.
  EXPECT_EQ(navigation.addedHoroscope->whereType, THoroscopeFilterWhereType::any_of_x_states);

  TSelectEventFilterTypeView event;
  ASSERT_EQ(event.cards().size(), 6);
  QStringList kinds;
  // Reads the kind from a property of each card, so the order of the cards is checked without
  // depending on translated titles.
  for (auto* card : event.cards()) kinds << card->property("filterKind").toString();
  EXPECT_EQ(kinds, (QStringList{"aspect", "ingress", "movement", "computedAspect", "location", "state"}));
  event.cards()[3]->click();  // "Aspects" of the horoscope filters section
  EXPECT_EQ(navigation.addedEvent->filterType, TEventType::computedAspect);
}

// ---- editors

TEST_F(FilterScreens, HoroscopeEditorShowsTheChosenSectionAndSavesANewFilter) {
  // The page receives a plain pointer to the form, so the form is declared first and outlives it.
  HoroscopeFilterFormNotifier form;
  THoroscopeFilterEditorPage page(THoroscopeFilterWhereType::any_of_x_states, std::nullopt,
                                  {.horoscopeForm = &form, .horoscopeFilters = notifier.get(), .userId = [] { return QString(); }});
  page.show();
  // The page's kind does not have to be in the form when the constructor returns, so the test
  // waits before it looks at the sections.
  ASSERT_TRUE(waitUntil([&] { return form.state().whereType == THoroscopeFilterWhereType::any_of_x_states; }));
  auto* conditions = qobject_cast<TFilterConditionForm*>(page.form());
  ASSERT_NE(conditions, nullptr);
  EXPECT_EQ(conditions->section(), TFilterConditionForm::Section::states);
  EXPECT_EQ(conditions->sections(), (QStringList{"what", "where"}));
  // A new filter has nothing stored to delete, so the button is missing; the test for a stored
  // filter expects it.
  EXPECT_EQ(page.form()->button("delete"), nullptr);
  EXPECT_EQ(conditions->whatDropdown()->currentText(), "All of these planets");

  // Chips are found by section and value, as the same object may stand in more than one section.
  page.form()->chip("what", TPlanet::mars())->click();
  page.form()->chip("where", TMovement::retrograde())->click();
  EXPECT_TRUE(page.form()->chip("where", TMovement::retrograde())->isSelected());
  page.save();
  // Leaving the page is checked right after save(), without a wait, whereas the saved filter shows
  // in the state only after the database has delivered it.
  EXPECT_EQ(navigation.calls, QStringList{"go horoscope_filters"});
  ASSERT_TRUE(waitUntil([&] { return notifier->state().filters.size() == 1; }));
  const THoroscopeFilter saved = notifier->state().filters.first();
  EXPECT_EQ(saved.whereType, THoroscopeFilterWhereType::any_of_x_states);
  EXPECT_EQ(saved.whatValues, (QList<const TFactor*>{&TPlanet::mars()}));
  EXPECT_EQ(saved.whereValues, (QList<const TObject*>{&TMovement::retrograde()}));
}

TEST_F(FilterScreens, HoroscopeEditorEditsAStoredFilterAndDeletesAfterAsking) {
  THoroscopeFilter stored = screensSunIn(TSign::leo());
  stored.whereType = THoroscopeFilterWhereType::all_of_x_states;
  stored.whereValues = {&TDignity::domicile()};
  // Goes on with the filter as it came back from the store, so the editor works on the row that
  // exists there.
  stored = store({stored}).first();
  HoroscopeFilterFormNotifier form;
  THoroscopeFilterEditorPage page(std::nullopt, stored, {.horoscopeForm = &form, .horoscopeFilters = notifier.get()});
  // The one value in whereValues, domicile, is the sign that the stored filter has reached the
  // form; the chips and dropdowns are read after that.
  ASSERT_TRUE(waitUntil([&] { return form.state().whereValues.size() == 1; }));
  auto* conditions = qobject_cast<TFilterConditionForm*>(page.form());
  EXPECT_EQ(conditions->whereDropdown()->currentText(), "In all of these states");
  EXPECT_NE(page.form()->button("delete"), nullptr);
  EXPECT_TRUE(page.form()->chip("where", TDignity::domicile())->isSelected());

  TDeleteFilterDialog::asker() = [](QWidget*) { return readyFuture(true); };
  // Puts the real dialog back when the test ends, since the asker is shared with the other tests.
  const auto restore = qScopeGuard([] {
    TDeleteFilterDialog::asker() = [](QWidget* context) {
      return TDialog::show(context, [] { return new TDeleteFilterDialog(); }).then([](const QVariant& a) { return a.toBool(); });
    };
  });
  await(page.remove());
  // Deleting pops the page, while saving a new filter goes to the list by name.
  EXPECT_EQ(navigation.calls, QStringList{"pop"});
  ASSERT_TRUE(waitUntil([&] { return notifier->state().filters.isEmpty(); }));
}

TEST_F(FilterScreens, EventEditorChecksBeforeSavingAndShowsTheSectionsOfItsKind) {
  auto events = std::make_shared<EventFilterNotifier>(std::make_shared<TEventFilterRepository>(services.powerSync),
                                                      std::make_shared<TEventFilterGroupRepository>(services.powerSync),
                                                      TFilterListServices{err, messages, loading, authentication, versionOk});
  EventFilterFormNotifier form;
  // One set of dependencies serves both pages below, so they share the same form object.
  const TFilterEditorDependencies deps{.eventForm = &form, .eventFilters = events.get(), .errors = err.get()};
  {
    // The block destroys this page before the next one is built, so two pages never use the shared
    // form at the same time.
    TEventFilterEditorPage ingress(TEventType::ingress, std::nullopt, deps);
    EXPECT_FALSE(ingress.isComputedForm());
    EXPECT_EQ(ingress.form()->sections(), (QStringList{"planets1", "signs"}));
  }
  TEventFilterEditorPage page(TEventType::aspect, std::nullopt, deps);
  ASSERT_TRUE(waitUntil([&] { return form.state().filterType == TEventType::aspect; }));
  EXPECT_EQ(page.form()->sections(), (QStringList{"planets1", "aspects", "planets2"}));
  // Planets: ten planets and the north node; exact aspects: the major ones only.
  EXPECT_EQ(page.form()->chips().size(), 11 + 5 + 11);

  page.form()->chip("planets1", TPlanet::sun())->click();
  // The checks report one problem at a time: with the Sun chosen, the missing aspect is named
  // first, and the missing second planet only once an aspect is set.
  EXPECT_FALSE(page.save());
  EXPECT_EQ(posted.last(), "At least one aspect must be selected");
  page.form()->chip("aspects", TMajorAspect::conjunction())->click();
  EXPECT_FALSE(page.save());
  EXPECT_EQ(posted.last(), "At least one planet must be selected for Planet 2");
  // Two refused saves must not have left the page.
  EXPECT_TRUE(navigation.calls.isEmpty());
  page.form()->chip("planets2", TPlanet::moon())->click();
  EXPECT_TRUE(page.save());
  EXPECT_EQ(navigation.calls, QStringList{"go events_filters"});
  ASSERT_TRUE(waitUntil([&] { return events->state().filters.size() == 1; }));
}

TEST_F(FilterScreens, ComputedEventEditorSavesWithNothingSelectedAndTakesStatesTogether) {
  auto events = std::make_shared<EventFilterNotifier>(std::make_shared<TEventFilterRepository>(services.powerSync),
                                                      std::make_shared<TEventFilterGroupRepository>(services.powerSync),
                                                      TFilterListServices{err, messages, loading, authentication, versionOk});
  EventFilterFormNotifier form;
  TEventFilterEditorPage page(TEventType::state, std::nullopt, {.eventForm = &form, .eventFilters = events.get(), .errors = err.get()});
  // Waits for the form to take the kind of this page before the dropdowns, whose texts depend on
  // its state, are read.
  ASSERT_TRUE(waitUntil([&] { return form.state().filterType == TEventType::state; }));
  EXPECT_TRUE(page.isComputedForm());
  auto* conditions = qobject_cast<TFilterConditionForm*>(page.form());
  EXPECT_EQ(conditions->whatDropdown()->currentText(), "Any of these planets");
  EXPECT_EQ(conditions->whereDropdown()->currentText(), "In any of these states");
  page.form()->chip("where", TMovement::direct())->click();
  page.form()->chip("where", TDignity::exaltation())->click();
  // A movement and a dignity land together in one list, in the order in which they were clicked.
  EXPECT_EQ(form.state().selectedValues, (QList<const TObject*>{&TMovement::direct(), &TDignity::exaltation()}));
  // No planet was chosen in this test and the save is still accepted, unlike in the aspect editor,
  // where each section needs a value.
  EXPECT_TRUE(page.save());
}

// ---- a switch of language

TEST_F(FilterScreens, TheOpenListAndEditorFollowASwitchOfLanguageAtOnce) {
  THoroscopeFilter stored = screensSunIn(TSign::leo());
  stored.whereType = THoroscopeFilterWhereType::all_of_x_states;
  stored.whereValues = {&TDignity::domicile()};
  // The second, disabled filter gives the list view a tile of each sort to translate. The first
  // one is handed to the editor.
  stored = store({stored, screensSunIn(TSign::aries(), false)}).first();
  // A std::list keeps its elements where they are when it grows, so the pointer given to one
  // editor stays valid when the next form is added. A vector could move them.
  std::list<HoroscopeFilterFormNotifier> forms;  // one per editor
  const struct {
    const char* name;
    std::function<QWidget*()> make;
  } screens[] = {
      {"list", [&] { return new THoroscopeFiltersView(notifier.get()); }},
      {"kinds", [] { return new TSelectEventFilterTypeView(); }},
      {"editor", [&] {
         return new THoroscopeFilterEditorPage(std::nullopt, stored,
                                               {.horoscopeForm = &forms.emplace_back(), .horoscopeFilters = notifier.get()});
       }},
  };
  for (const auto& screen : screens) {
    const std::string missed = textsMissedBySwitches(
        {.make = screen.make,
         .settle = [&](QWidget*) {
           // The first two screens create no form, so the wait is over at once for them. For the
           // editor, back() is the newest form, which is ready when its single value has been
           // loaded.
           waitUntil([&] { return forms.empty() || forms.back().state().whereValues.size() == 1; }, "the editor's filter");
         },
         .size = {500, 900}});
    EXPECT_EQ(missed, "") << screen.name;
  }
  // The language is global, so it is set back to English for whatever test runs next in this
  // process.
  TLocalization::setCurrent(QLocale(QLocale::English));
}
