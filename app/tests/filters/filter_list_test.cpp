// The filter list state holders of both families over a guest's local database: their start behind the update
// gate, the display order, switching filters, grouping, ungrouping and operators as stored rows, the master switch
// narrowing the real horoscope list and the events list, and operations that follow each other before the tables
// have answered.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>

#include "astro/chart/factor.h"
#include "astro/chart/place.h"
#include "astro/settings/default_configuration.h"
#include "astro/settings/default_theme.h"
#include "core/crash_reporting/crash_reporting.h"
#include "data/connection/connection.h"
#include "features/events/events.h"
#include "features/filters/domain/bloc/event_filter.notifier.h"
#include "features/filters/domain/bloc/horoscope_filter.notifier.h"
#include "features/horoscopes/data/horoscope.repository.h"
#include "features/settings/domain/bloc/horoscope_configuration.state.h"
#include "features/settings/domain/bloc/horoscope_theme.state.h"
#include "support/mock_backend.h"
#include "filters/filter_test_states.h"
#include "support/test_services.h"
#include "support/test_support.h"

namespace {

// Stands in for the real sign-in: it starts as a guest, and signIn() replaces the state in one
// step. The tests check the holder right after signIn(), without waiting, so they rely on the
// holder reacting within that call.
class TFilterTestAuthentication : public TNotifier<TAuthenticationState> {
 public:
  TFilterTestAuthentication() : TNotifier(TAuthenticationState::guest()) {}
  void signIn(const QString& id) { setState(TAuthenticationState::fromUser({id, "ada@example.com", "ada@example.com"})); }
};

// Keeps the order of the records, so comparing the result with a list of ids checks the order as
// well as the membership.
QStringList listIdsOf(const auto& filters) {
  QStringList ids;
  for (const auto& f : filters) ids << f.id;
  return ids;
}

// What the list tests need to know of a family beyond the holder's own family description.
struct THoroscopeListCase {
  using Family = THoroscopeFilterFamily;
  using Notifier = HoroscopeFilterNotifier;
  // Table names are pasted into the SQL text by the fixture, because a placeholder can stand for a
  // value but not for a table.
  static constexpr const char* filtersTable = "horoscope_filters";
  static constexpr const char* groupsTable = "horoscope_filter_groups";
  // Looked for in the captured log by the gate test, so a rewording of the holder's message has to
  // be made here too.
  static constexpr const char* gateLog = "HoroscopeFilter versionOk wait failed: App version is blocked — update required";

  // The filter stores the address of the sign, not a copy, so the argument has to outlive the
  // filter. The tests pass the registry's own objects.
  static THoroscopeFilter sunIn(const TSign& sign) {
    THoroscopeFilter filter;
    filter.whatValues = {&TPlanet::sun()};
    filter.whereValues = {&sign};
    return filter;
  }
  // The repositories name this method differently per family; the shared name lets one typed test
  // body call either.
  static QFuture<void> update(THoroscopeFilterRepository& r, const THoroscopeFilter& f, const QVariantMap& columns) {
    return r.updateHoroscopeFilter(f, columns);
  }
  // The empty braces give a group with default values. The gate test needs no more than a row it
  // can count.
  static QFuture<void> createGroup(const std::shared_ptr<TSQLDataSource>& db) {
    return THoroscopeFilterGroupRepository(db).createHoroscopeFilterGroup({});
  }
  // Value lists out of the registry's order, and what the holder makes of them.
  static THoroscopeFilter unordered() {
    // Each list holds two values swapped against the order expectRegistryOrder() asks for, such as
    // Moon before Sun, so a holder that left them alone would fail.
    THoroscopeFilter filter;
    filter.whatValues = {&TPlanet::moon(), &TPlanet::sun()};
    filter.whereValues = {&TSign::leo(), &TSign::aries()};
    filter.toValues = {&TPlanet::mars(), &TPlanet::venus()};
    return filter;
  }
  // The lists hold pointers, so this also checks that the values read back are the registry's own
  // objects and not equal copies.
  static void expectRegistryOrder(const THoroscopeFilter& f) {
    EXPECT_EQ(f.whatValues, (QList<const TFactor*>{&TPlanet::sun(), &TPlanet::moon()}));
    EXPECT_EQ(f.whereValues, (QList<const TObject*>{&TSign::aries(), &TSign::leo()}));
    EXPECT_EQ(f.toValues, (QList<const TFactor*>{&TPlanet::venus(), &TPlanet::mars()}));
  }
};

// Offers the same static names as the horoscope case, which is what lets the typed tests compile
// against both. A new member used in a typed test has to be added to both structs.
struct TEventListCase {
  using Family = TEventFilterFamily;
  using Notifier = EventFilterNotifier;
  static constexpr const char* filtersTable = "event_filters";
  static constexpr const char* groupsTable = "event_filter_groups";
  static constexpr const char* gateLog = "EventFilter versionOk wait failed: App version is blocked — update required";

  static TEventFilter sunIn(const TSign& sign) {
    TEventFilter filter;
    filter.selectedPlanets1 = {&TPlanet::sun()};
    filter.selectedValues = {&sign};
    return filter;
  }
  static QFuture<void> update(TEventFilterRepository& r, const TEventFilter& f, const QVariantMap& columns) {
    return r.updateEventFilter(f, columns);
  }
  static QFuture<void> createGroup(const std::shared_ptr<TSQLDataSource>& db) {
    return TEventFilterGroupRepository(db).createEventFilterGroup({});
  }
  // Two planet lists and the values are swapped as in the horoscope case. The toValues list is
  // swapped too, but here the holder is expected to leave it so.
  static TEventFilter unordered() {
    TEventFilter filter;
    filter.selectedPlanets1 = {&TPlanet::moon(), &TPlanet::sun()};
    filter.selectedPlanets2 = {&TPlanet::mars(), &TPlanet::venus()};
    filter.selectedValues = {&TSign::leo(), &TSign::aries()};
    filter.toValues = {&TPlanet::mars(), &TPlanet::venus()};
    return filter;
  }
  // Three of the four lists come back sorted. Mars before Venus in the last one is the difference
  // from the horoscope family, where the same list is turned round.
  static void expectRegistryOrder(const TEventFilter& f) {
    EXPECT_EQ(f.selectedPlanets1, (QList<const TFactor*>{&TPlanet::sun(), &TPlanet::moon()}));
    EXPECT_EQ(f.selectedPlanets2, (QList<const TFactor*>{&TPlanet::venus(), &TPlanet::mars()}));
    EXPECT_EQ(f.selectedValues, (QList<const TObject*>{&TSign::aries(), &TSign::leo()}));
    EXPECT_EQ(f.toValues, (QList<const TFactor*>{&TPlanet::mars(), &TPlanet::venus()}));  // kept as stored
  }
};

// Gives the typed suites readable names, so that a failure shows Horoscope or Event instead of an
// index. A third family would be reported as Event until it gets a branch here.
struct TListCaseNames {
  template <class Case>
  static std::string GetName(int) {
    return std::is_same_v<Case, THoroscopeListCase> ? "Horoscope" : "Event";
  }
};

THoroscopeFilter listSunIn(const TSign& sign) { return THoroscopeListCase::sunIn(sign); }

// Always online.
class TFilterTestConnection : public TConnection {
 public:
  // Answers with a finished future, so no test waits for a network check.
  QFuture<bool> hasInternetAccess() override { return readyFuture(true); }
};

}  // namespace

// Runs one test body for both families against a real local database. The Case type supplies what
// differs, the Family type supplies records and repositories, and the holder under test is created
// by start() and not by SetUp().
template <class Case>
class FilterList : public ::testing::Test {
 protected:
  using Family = typename Case::Family;
  using Filter = typename Family::Filter;
  using Group = typename Family::Group;
  using State = TFilterListState<Filter, Group>;

  // The object registry is filled before a test takes the address of a planet or sign. Messages
  // are collected in English in the order they are posted, so tests can compare whole sequences.
  void SetUp() override {
    setCrashReporting(std::make_shared<TCrashReportingStandIn>(QString()));
    TObject::ensureObjectsInitialized();
    services = buildLocalServices(guestLocalServices());
    db = services.powerSync;
    QObject::connect(messages.get(), &TMessageRepository::messagePosted, messages.get(),
                     [this](const TMessage& m) { posted << m.text.en(); });
  }
  // The holder goes first, while the crash reporter and the services it was given still exist.
  void TearDown() override {
    notifier.reset();
    setCrashReporting(nullptr);
  }

  // Separate from SetUp() so that a test can first store rows, set the update gate or pass a
  // source of its own. Without an argument the holder works on the fixture's database.
  void start(std::shared_ptr<TSQLDataSource> source = nullptr) {
    if (!source) source = db;
    filters = std::make_shared<typename Family::FilterRepository>(source);
    groups = std::make_shared<typename Family::GroupRepository>(source);
    notifier = std::make_shared<typename Case::Notifier>(
        filters, groups, TFilterListServices{err, messages, loading, authentication, versionOk});
  }
  const State& state() const { return notifier->state(); }

  // Stores filters (created in this order) and waits until the holder lists them all.
  QList<Filter> store(QList<Filter> list) {
    // Awaiting one creation before the next keeps the creation order equal to the list order. The
    // table has to be empty beforehand: storing two filters beside an existing one would give
    // three, and the wait below would fail.
    for (const auto& f : list) await(Family::createFilter(*filters, f));
    // ASSERT_TRUE returns from the function it stands in, which must therefore return void. The
    // lambda provides that, so after a timeout the failure is recorded and store() still returns
    // its list.
    [&] { ASSERT_TRUE(waitUntil([&] { return state().filters.size() == list.size(); })); }();
    return list;
  }
  // One "Sun in …" filter per sign.
  QList<Filter> storeSunIn(std::initializer_list<const TSign*> signs) {
    QList<Filter> list;
    for (const TSign* sign : signs) list << Case::sunIn(*sign);
    return store(list);
  }
  QFuture<void> update(const Filter& f, const QVariantMap& columns) { return Case::update(*filters, f, columns); }
  // The filter as the holder lists it now.
  Filter listed(const QString& id) const {
    // Tests pass this record to the holder instead of the one they stored, because it carries the
    // group, switch and stamps as last read. An unknown id gives a default filter, not a failure.
    for (const auto& f : state().filters)
      if (f.id == id) return f;
    return {};
  }
  // The indexes count in the order of storing, which differs from the display order once filters
  // are switched. The result follows the order of the indexes given.
  QList<Filter> listed(const QList<Filter>& stored, std::initializer_list<int> indexes) const {
    QList<Filter> out;
    for (int i : indexes) out << listed(stored[i].id);
    return out;
  }
  QJsonObject dataOf(const QString& id) {
    // A missing row gives an empty object, so a test that looks for an absent key should also know
    // that the row is there.
    const auto found = rows(QStringLiteral("SELECT data FROM %1 WHERE id = ?").arg(Case::filtersTable), {id});
    return found.isEmpty() ? QJsonObject() : QJsonDocument::fromJson(found.first()["data"].toString().toUtf8()).object();
  }
  // QList::value() returns a default row when nothing was found, where first() would be invalid on
  // an empty list.
  TRow rowOf(const QString& id) {
    return rows(QStringLiteral("SELECT * FROM %1 WHERE id = ?").arg(Case::filtersTable), {id}).value(0);
  }
  QList<TRow> filterRows() { return rows(QStringLiteral("SELECT * FROM %1").arg(Case::filtersTable)); }
  // Sorted by position, so index 0 is the group with the smallest one.
  QList<TRow> groupRows() { return rows(QStringLiteral("SELECT * FROM %1 ORDER BY position").arg(Case::groupsTable)); }
  // Reads the tables directly and blocks until the answer is there. Stored rows can thus be
  // checked right after an awaited operation, while the holder's state may still lag behind.
  QList<TRow> rows(const QString& sql, const QVariantList& values = {}) { return await(db->execute(sql, values)); }
  // Waits until the holder shows what the tables hold now.
  void settle() {
    // Repeats the holder's own path on the stored rows: read, put the values in registry order,
    // sort for display. Leaving out a step would make the comparison below wait for a list the
    // holder does not produce.
    QList<Filter> expected = Family::readFilters(filterRows());
    const auto ranks = objectRegistryRanks();
    for (auto& f : expected) Family::putValuesInRegistryOrder(f, ranks);
    sortIntoDisplayOrder(expected);
    // Groups are compared by number and not by content, so a test waiting for a changed operator
    // needs its own condition.
    const auto storedGroups = groupRows().size();
    // The rows were read once, before the wait. A write still running at that point could leave
    // the expected list outdated, so operations are awaited before settle() is called.
    ASSERT_TRUE(waitUntil([&] { return state().filters == expected && state().groups.size() == storedGroups; }));
  }

  // Members are destroyed in reverse order, so the directory, declared first, outlasts the
  // database services built on it.
  TTempDataDir dir;
  TLocalServices services;
  std::shared_ptr<TPowerSyncDataSource> db;
  std::shared_ptr<TMessageRepository> messages = std::make_shared<TMessageRepository>();
  std::shared_ptr<TErrorService> err = std::make_shared<TErrorService>(messages);
  std::shared_ptr<LoadingNotifier> loading = std::make_shared<LoadingNotifier>();
  std::shared_ptr<TFilterTestAuthentication> authentication = std::make_shared<TFilterTestAuthentication>();
  // Tests that leave this untouched still get their filters listed. The gate test sets it before
  // the holder is created.
  std::shared_ptr<VersionOkNotifier> versionOk = std::make_shared<VersionOkNotifier>();
  std::shared_ptr<typename Family::FilterRepository> filters;
  std::shared_ptr<typename Family::GroupRepository> groups;
  std::shared_ptr<typename Case::Notifier> notifier;
  QStringList posted;
};

using FilterListCases = ::testing::Types<THoroscopeListCase, TEventListCase>;
// The bodies are compiled once per case with a dependent base class, which is why they reach
// fixture members through this-> and types through TestFixture.
TYPED_TEST_SUITE(FilterList, FilterListCases, TListCaseNames);

// What one family has alone: the list its master switch narrows, and the horoscope filter's editing.
class HoroscopeFilterList : public FilterList<THoroscopeListCase> {};
class EventFilterList : public FilterList<TEventListCase> {};

// ---- order and stamps, on records

TEST(FilterOrder, EnabledFirstLongestEnabledLeadsLastDisabledLeads) {
  // Hours of one fixed day, so a larger number is a later time and the expectations can be read as
  // plain numbers.
  const auto at = [](int hour) { return TAstroDateTime::utc(2024, 1, 1, hour); };
  const auto filter = [](const char* id, bool enabled, TAstroDateTime created, std::optional<TAstroDateTime> last) {
    THoroscopeFilter f;
    f.id = id;
    f.enabled = enabled;
    f.createdAt = created;
    f.lastEnabledAt = last;
    return f;
  };
  // A filter without a last-enabled time counts with its creation time. The enabled ones thus have
  // 2, 3 and 9 and go upwards, although the one with 9 was created at 1. The disabled ones have 8
  // and 1 and go downwards.
  QList<THoroscopeFilter> list{filter("off-early", false, at(1), {}),      filter("on-late", true, at(1), at(9)),
                               filter("off-late", false, at(1), at(8)),     filter("on-created-3", true, at(3), {}),
                               filter("on-created-2", true, at(2), {})};
  sortIntoDisplayOrder(list);
  EXPECT_EQ(listIdsOf(list), (QStringList{"on-created-2", "on-created-3", "on-late", "off-late", "off-early"}));

  // With now at hour 5, both the enabled time 9 and the disabled time 8 lie ahead. The extra
  // millisecond puts the switched filter strictly after the latest one, so the two cannot tie in
  // the sort.
  const qint64 now = filterInstantMs(at(5));
  // The latest time of the filters with that value, when it lies ahead, plus one millisecond; else now.
  EXPECT_EQ(filterToggleStampMs(list, true, now), filterInstantMs(at(9)) + 1);
  EXPECT_EQ(filterToggleStampMs(list, false, now), filterInstantMs(at(8)) + 1);
  // Hour 10 is later than the disabled filters' latest time, 8, so it is used unchanged. An empty
  // list below has nothing to compare with and gives the same result.
  EXPECT_EQ(filterToggleStampMs(list, false, filterInstantMs(at(10))), filterInstantMs(at(10)));
  EXPECT_EQ(filterToggleStampMs(QList<THoroscopeFilter>{}, true, now), now);
}

// ---- start

TYPED_TEST(FilterList, GroupsLoadFirstAndTheFiltersOnlyOnceTheUpdateGateLetsTheBuildGoOn) {
  using Family = typename TestFixture::Family;
  // A repository of the test's own, since the rows must exist before the holder does. start()
  // replaces it.
  this->filters = std::make_shared<typename Family::FilterRepository>(this->db);
  await(Family::createFilter(*this->filters, TypeParam::unordered()));
  await(TypeParam::createGroup(this->db));

  // Set before the holder is created, so the holder meets a closed gate on its very first load.
  this->versionOk->settle(TVersionOkStatus::waiting);
  this->start();
  // Holds straight after construction because results of the reads arrive later through the event
  // loop.
  EXPECT_EQ(this->state(), TestFixture::State::initial());
  ASSERT_TRUE(waitUntil([&] { return this->state().groups.size() == 1; }));
  // A read of the filters would come back before this later round trip through the same database.
  await(this->db->execute("SELECT 1"));
  // Delivers what is still queued, so a filter list that had been read despite the gate would show
  // up in the next check.
  drainEvents();
  EXPECT_TRUE(this->state().filters.isEmpty());

  this->versionOk->settle(TVersionOkStatus::ok);
  ASSERT_TRUE(waitUntil([&] { return this->state().filters.size() == 1; }));
  TypeParam::expectRegistryOrder(this->state().filters.first());

  // A blocked build never reads the filters; the groups still load.
  TLogCapture log;
  // The log capture above has to exist before the blocked load runs. Here the gate changes first
  // and the sign-in then starts a fresh load, which runs into it.
  this->versionOk->settle(TVersionOkStatus::blocked);
  this->authentication->signIn("11111111-1111-1111-1111-111111111111");
  // No wait here: the sign-in itself drops the previous user's filters and groups. This also makes
  // the group count below proof of a new load.
  EXPECT_EQ(this->state(), TestFixture::State::initial());
  ASSERT_TRUE(waitUntil([&] { return this->state().groups.size() == 1; }));
  // A read of the filters would come back before this later round trip through the same database.
  await(this->db->execute("SELECT 1"));
  drainEvents();
  EXPECT_TRUE(this->state().filters.isEmpty());
  EXPECT_TRUE(log.contains(TypeParam::gateLog));
}

TYPED_TEST(FilterList, MarksKeepTheirOrderAndEveryFilterTableChangeClearsThem) {
  this->start();
  const auto list = this->storeSunIn({&TSign::aries(), &TSign::leo()});
  // Leo is marked before Aries on purpose. The expected ids follow the order of marking, not the
  // order in the list.
  this->notifier->toggleFilterSelection(this->listed(list[1].id));
  this->notifier->toggleFilterSelection(this->listed(list[0].id));
  EXPECT_EQ(listIdsOf(this->state().selectedFilters), (QStringList{list[1].id, list[0].id}));
  this->notifier->toggleFilterSelection(this->listed(list[1].id));
  EXPECT_EQ(listIdsOf(this->state().selectedFilters), (QStringList{list[0].id}));
  EXPECT_TRUE(this->notifier->isFilterSelected(this->listed(list[0].id)));

  // A new row (as synchronisation brings it) clears the marks.
  await(TestFixture::Family::createFilter(*this->filters, TypeParam::sunIn(TSign::virgo())));
  ASSERT_TRUE(waitUntil([&] { return this->state().filters.size() == 3; }));
  EXPECT_TRUE(this->state().selectedFilters.isEmpty());

  // Deleting with nothing marked writes nothing but still says so.
  await(this->notifier->deleteSelectedFilters());
  EXPECT_EQ(this->filterRows().size(), 3);
  EXPECT_EQ(this->posted, QStringList{"Filters deleted"});

  // The new row cleared the earlier marks, so both filters are marked afresh. Three rows minus
  // these two leaves the Virgo filter.
  this->notifier->toggleFilterSelection(this->listed(list[0].id));
  this->notifier->toggleFilterSelection(this->listed(list[1].id));
  await(this->notifier->deleteSelectedFilters());
  EXPECT_EQ(this->filterRows().size(), 1);
  EXPECT_TRUE(this->state().selectedFilters.isEmpty());
}

// ---- switching a filter

TYPED_TEST(FilterList, SwitchingAFilterStampsItOrTakesItOutOfItsGroup) {
  this->start();
  auto list = this->storeSunIn({&TSign::aries(), &TSign::taurus(), &TSign::gemini(), &TSign::cancer(), &TSign::leo()});

  // Enabled while another enabled filter carries a time an hour ahead: just after that time.
  const qint64 ahead = QDateTime::currentMSecsSinceEpoch() + 3600 * 1000;
  // These two writes go through the repository, not through the holder, so they set exactly the
  // given columns and no stamp is added.
  await(this->update(list[4], QVariantMap{{"last_enabled_at", filterStampText(ahead)}}));
  await(this->update(list[0], QVariantMap{{"enabled", 0}}));
  this->settle();
  await(this->notifier->toggleFilter(this->listed(list[0].id)));
  EXPECT_EQ(this->rowOf(list[0].id)["enabled"].toInt(), 1);
  // The column holds text, so it is parsed back to milliseconds. The expected value is the other
  // filter's time plus 1 and not the present time, which lies an hour earlier.
  EXPECT_EQ(filterInstantMs(TAstroDateTime::parseIso8601(this->rowOf(list[0].id)["last_enabled_at"].toString())), ahead + 1);

  // Disabling an ungrouped filter: off, with a new stamp.
  const QString before = this->rowOf(list[1].id)["last_enabled_at"].toString();
  await(this->notifier->toggleFilter(this->listed(list[1].id)));
  EXPECT_EQ(this->rowOf(list[1].id)["enabled"].toInt(), 0);
  EXPECT_NE(this->rowOf(list[1].id)["last_enabled_at"].toString(), before);
  await(this->notifier->toggleFilter(this->listed(list[1].id)));

  // In a group of three only the disabled filter leaves; in the group of two left, disabling one takes the
  // other out too and the group row goes.
  await(this->notifier->groupFilters(this->listed(list, {1, 2, 3})));
  // Remembered to show that the two remaining members stay in the same group instead of getting a
  // new one.
  const QString groupId = this->dataOf(list[1].id)["groupId"].toString();
  this->settle();
  await(this->notifier->toggleFilter(this->listed(list[1].id)));
  EXPECT_EQ(this->rowOf(list[1].id)["enabled"].toInt(), 0);
  EXPECT_FALSE(this->dataOf(list[1].id).contains("groupId"));
  EXPECT_EQ(this->dataOf(list[2].id)["groupId"].toString(), groupId);
  EXPECT_EQ(this->groupRows().size(), 1);
  // The next toggle takes its record from the holder's list, which has to show the group of two
  // first.
  this->settle();
  await(this->notifier->toggleFilter(this->listed(list[2].id)));
  EXPECT_FALSE(this->dataOf(list[2].id).contains("groupId"));
  EXPECT_FALSE(this->dataOf(list[3].id).contains("groupId"));
  // The last member leaves the group but stays switched on; only the filter that was toggled is
  // disabled.
  EXPECT_EQ(this->rowOf(list[3].id)["enabled"].toInt(), 1);
  EXPECT_TRUE(this->groupRows().isEmpty());
}

// ---- grouping, ungrouping and operators

TYPED_TEST(FilterList, GroupingMakesAGroupAtTheSmallestPositionAndEnablesEveryMember) {
  this->start();
  auto list = this->storeSunIn({&TSign::aries(), &TSign::taurus(), &TSign::gemini()});
  // The update replaces the whole data column, so the stored object is read first and changed in
  // place. Writing just the new keys would lose the filter's condition.
  QJsonObject data = this->dataOf(list[0].id);
  data["position"] = 3;
  data["operatorBefore"] = "or";
  await(this->update(list[0], QVariantMap{{"data", QString::fromUtf8(QJsonDocument(data).toJson())}, {"enabled", 0}}));
  data = this->dataOf(list[1].id);
  data["position"] = 1;
  await(this->update(list[1], QVariantMap{{"data", QString::fromUtf8(QJsonDocument(data).toJson())}}));
  this->settle();

  // Fewer than two: nothing written, nothing said.
  await(this->notifier->groupFilters(this->listed(list, {2})));
  await(this->notifier->groupFilters({}));
  EXPECT_TRUE(this->groupRows().isEmpty());
  EXPECT_TRUE(this->posted.isEmpty());

  await(this->notifier->groupFilters(this->listed(list, {0, 1})));
  EXPECT_EQ(this->posted, QStringList{"Filter updated"});
  const auto created = this->groupRows();
  ASSERT_EQ(created.size(), 1);
  // The members had positions 3 and 1, and the group takes the smaller one.
  EXPECT_EQ(created[0]["position"].toInt(), 1);
  EXPECT_EQ(created[0]["internal_operator"].toString(), "and");
  EXPECT_EQ(created[0]["operator_before"].toString(), "and");
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    const QJsonObject stored = this->dataOf(list[i].id);
    EXPECT_EQ(stored["groupId"].toString(), created[0]["id"].toString());
    // Members are numbered afresh inside the group. The filter that was disabled and stood at 3
    // gets 0, and the one at 1 gets 1, so neither the display order nor the old positions decide.
    EXPECT_EQ(stored["position"].toInt(), i);
    EXPECT_EQ(this->rowOf(list[i].id)["enabled"].toInt(), 1);  // the disabled one too
  }
  EXPECT_EQ(this->dataOf(list[0].id)["operatorBefore"].toString(), "or");  // each keeps its own operator
  // The grouping is one operation with one stamp, shared by its members.
  EXPECT_EQ(this->rowOf(list[0].id)["last_enabled_at"], this->rowOf(list[1].id)["last_enabled_at"]);

  // The groups with members go to the state in position order.
  this->settle();
  EXPECT_EQ(this->state().getActiveGroups().size(), 1);
  // Two members of the group plus the ungrouped Gemini filter, which was enabled from the start.
  EXPECT_EQ(this->state().getNumFiltersApplied(), 3);
}

TYPED_TEST(FilterList, UngroupingRenumbersWhatStaysAndDissolvesGroupsOfOne) {
  this->start();
  auto list = this->storeSunIn(
      {&TSign::aries(), &TSign::taurus(), &TSign::gemini(), &TSign::cancer(), &TSign::leo(), &TSign::virgo()});
  // The two groupings have no filter in common, so the second can use records from before the
  // first, and one settle() after both is enough.
  await(this->notifier->groupFilters(this->listed(list, {0, 1, 2})));
  await(this->notifier->groupFilters(this->listed(list, {3, 4})));
  this->settle();
  const QString three = this->dataOf(list[0].id)["groupId"].toString();
  // Drops the messages of the two groupings, so the checks below see just what ungrouping says.
  this->posted.clear();

  // Nothing grouped among them: nothing happens.
  await(this->notifier->ungroupSelectedFilters(this->listed(list, {5})));
  EXPECT_TRUE(this->posted.isEmpty());

  // One of three out: it keeps its position, the two others are numbered 0 and 1 in display order.
  await(this->notifier->ungroupSelectedFilters(this->listed(list, {0})));
  EXPECT_FALSE(this->dataOf(list[0].id).contains("groupId"));
  EXPECT_EQ(this->dataOf(list[0].id)["position"].toInt(), 0);
  EXPECT_EQ(this->dataOf(list[1].id)["position"].toInt(), 0);
  EXPECT_EQ(this->dataOf(list[2].id)["position"].toInt(), 1);
  EXPECT_EQ(this->dataOf(list[2].id)["groupId"].toString(), three);
  EXPECT_EQ(this->groupRows().size(), 2);
  this->settle();

  // One of each group: both groups are left with one member, which leaves too; one message.
  this->posted.clear();
  // Index 1 leaves index 2 alone in its group, and index 4 leaves index 3 alone. Asking for two
  // filters therefore takes four out and removes both group rows.
  await(this->notifier->ungroupSelectedFilters(this->listed(list, {1, 4})));
  for (int i : {1, 2, 3, 4}) EXPECT_FALSE(this->dataOf(list[i].id).contains("groupId")) << i;
  EXPECT_TRUE(this->groupRows().isEmpty());
  EXPECT_EQ(this->posted, QStringList{"Filter updated"});
}

TYPED_TEST(FilterList, OperatorChangesWriteOnlyTheirKeyOrColumnAndSayNothing) {
  this->start();
  auto list = this->storeSunIn({&TSign::aries(), &TSign::taurus()});
  await(this->notifier->groupFilters(this->listed(list, {0, 1})));
  this->settle();
  this->posted.clear();
  // The whole stored object is compared with one key changed, so a write that touched the group,
  // the position or the condition would fail here.
  QJsonObject expected = this->dataOf(list[0].id);
  await(this->notifier->changeFilterOperator(this->listed(list[0].id), TFilterLogicOperator::or_));
  expected["operatorBefore"] = "or";
  EXPECT_EQ(this->dataOf(list[0].id), expected);

  // A copy, because the state is replaced once the tables report the change. Both group calls
  // below use this same record.
  const auto group = this->state().groups.first();
  await(this->notifier->changeGroupOperator(group, TFilterLogicOperator::or_));
  EXPECT_EQ(this->groupRows()[0]["internal_operator"].toString(), "or");
  EXPECT_EQ(this->groupRows()[0]["operator_before"].toString(), "and");
  await(this->notifier->changeGroupOperatorBefore(group, TFilterLogicOperator::or_));
  EXPECT_EQ(this->groupRows()[0]["operator_before"].toString(), "or");
  EXPECT_TRUE(this->posted.isEmpty());
}

// ---- operations that follow each other before the tables answer

TYPED_TEST(FilterList, AGroupingWhoseMemberWriteFailsLeavesNothingHalfMade) {
  // Passes its calls on to the real database, with the batch write as the one point where the test
  // interferes. NiceMock keeps calls without expectations from printing warnings.
  auto source = std::make_shared<::testing::NiceMock<MockRows>>();
  using ::testing::_;
  // A local pointer the lambdas can capture by value, so the database lives as long as the mock's
  // actions.
  const auto db = this->db;
  ON_CALL(*source, getUserId()).WillByDefault([db] { return db->getUserId(); });
  ON_CALL(*source, createRow(_, _)).WillByDefault([db](const QString& t, const TRow& r) { return db->createRow(t, r); });
  ON_CALL(*source, execute(_, _)).WillByDefault([db](const QString& s, const QVariantList& v) { return db->execute(s, v); });
  ON_CALL(*source, watchTable(_, _)).WillByDefault([db](const QString& t, const TWatchOptions& o) { return db->watchTable(t, o); });
  typename TestFixture::Filter clash;
  // The batch gets one more write that fails inside the transaction, after the group and a member were written.
  ON_CALL(*source, writeBatch(_)).WillByDefault([&](QList<TRowWrite> writes) {
    // Position 2 comes after the group (0) and the first member (1) and pushes the second member
    // to 3. The clashing record is read when the batch runs, so its id can be set after this
    // action is installed.
    writes.insert(2, TRowWrite::create(TypeParam::filtersTable, clash.toJson()));
    return db->writeBatch(writes);
  });
  this->start(source);
  auto list = this->storeSunIn({&TSign::aries(), &TSign::taurus()});
  // Set only after the filters are stored, since the id to collide with is not known earlier.
  clash.id = list[0].id;  // an id that exists already
  const TRow before = this->rowOf(list[1].id);

  // The failure surfaces as a posted message and not through the awaited future. The checks below
  // show that the group row and the first member's change were rolled back with the transaction.
  await(this->notifier->groupFilters(this->listed(list, {0, 1})));
  EXPECT_TRUE(this->groupRows().isEmpty());
  EXPECT_FALSE(this->dataOf(list[0].id).contains("groupId"));
  EXPECT_EQ(this->rowOf(list[1].id), before);
  EXPECT_EQ(this->posted.last(), "An error occurred.");

  // The next operation runs as usual.
  ON_CALL(*source, writeBatch(_)).WillByDefault([db](const QList<TRowWrite>& w) { return db->writeBatch(w); });
  // With gmock a later ON_CALL for the same method takes precedence, so this batch is written
  // without the extra row. It also shows that a failed operation does not hold up the ones after
  // it.
  await(this->notifier->groupFilters(this->listed(list, {0, 1})));
  EXPECT_EQ(this->groupRows().size(), 1);
}

// ---- saving and deleting

TYPED_TEST(FilterList, SavingAndDeletingSayWhatTheyDid) {
  this->start();
  const auto made = TypeParam::sunIn(TSign::aries());
  // The flag tells an edit from a new filter: false creates a row, true changes the stored one.
  await(this->notifier->saveFilter(made, false));
  ASSERT_TRUE(waitUntil([&] { return this->state().filters.size() == 1; }));
  // The record made before saving is enough to delete by, as saving keeps its id.
  await(this->notifier->deleteFilter(made));
  EXPECT_TRUE(this->filterRows().isEmpty());
  EXPECT_EQ(this->posted, (QStringList{"Filter created", "Filter deleted"}));
}

TEST_F(HoroscopeFilterList, AQuickSecondEditWorksOnWhatTheFirstStored) {
  start();
  auto list = store({listSunIn(TSign::aries()), listSunIn(TSign::taurus()), listSunIn(TSign::gemini())});
  // Copies taken before the grouping. They stay without a group for the whole test, which is what
  // makes them useful as outdated input.
  const auto a = listed(list[0].id), b = listed(list[1].id);
  // Both asked for at once, with the records as the list showed them (without a group).
  QFuture<void> grouped = notifier->groupFilters({a, b});
  // Requested while the grouping may still be running. If this wrote the outdated record back as a
  // whole, the group id would be lost; instead it starts from what the grouping stored.
  QFuture<void> changed = notifier->changeFilterOperator(a, TFilterLogicOperator::or_);
  await(changed);
  // Only the second future was awaited, so this shows that operations run one after another in the
  // order requested.
  EXPECT_TRUE(grouped.isFinished());
  const QJsonObject stored = dataOf(a.id);
  EXPECT_TRUE(stored.contains("groupId"));
  EXPECT_EQ(stored["position"].toInt(), 0);
  EXPECT_EQ(stored["operatorBefore"].toString(), "or");

  // An editor opened before the grouping saves its condition: the group, position and switch stay as stored.
  await(notifier->toggleFilter(listed(list[2].id)));
  // Based on the copy without a group; just the include type and the signs differ. Saving it as an
  // edit must not carry its missing group id into the row.
  THoroscopeFilter edited = b.copyWith(TFilterIncludeType::exclude, {}, {}, {}, QList<const TObject*>{&TSign::libra()});
  await(notifier->saveFilter(edited, true));
  const QJsonObject saved = dataOf(b.id);
  EXPECT_EQ(saved["groupId"], stored["groupId"]);
  // This filter was the second one handed to the grouping, hence 1.
  EXPECT_EQ(saved["position"].toInt(), 1);
  EXPECT_EQ(saved["includeType"].toString(), "exclude");
  EXPECT_EQ(saved["whereValues"].toVariant().toStringList(), QStringList{"libra"});
  EXPECT_EQ(rowOf(b.id)["enabled"].toInt(), 1);
  EXPECT_EQ(posted.last(), "Filter updated");
}

// ---- the master switch and the horoscope list

TEST_F(HoroscopeFilterList, TheMasterSwitchNarrowsTheHoroscopeListAndFollowsEveryChange) {
  auto configuration = std::make_shared<TFilterTestConfiguration>();
  auto theme = std::make_shared<TFilterTestTheme>();
  auto horoscopes = std::make_shared<THoroscopeRepository>(db, TPowerSyncSession::over(db), services.encryption);
  // On the 5th of April the Sun is in Aries and on the 5th of August in Leo, so each person
  // matches exactly one of the two filters stored below.
  const auto person = [](const char* name, int month) {
    return THoroscope({.horoscopeType = THoroscopeType::natal, .name = name,
                       .timeStamp = TAstroDateTime(1990, month, 5, 12, 0), .timezone = "Europe/Berlin",
                       .location = "Berlin", .latitude = 52.52, .longitude = 13.405});
  };
  await(horoscopes->createHoroscope(person("April", 4)));
  await(horoscopes->createHoroscope(person("August", 8)));
  // A local of the test, while the holder belongs to the fixture and outlives the test body. That
  // is why the holder is reset at the end, before this list goes.
  HoroscopeNotifier list(horoscopes, err, configuration, theme, authentication);
  // Sorted by name, so the checks do not depend on the order in which the list shows its
  // horoscopes.
  const auto shown = [&] {
    QStringList names;
    for (const auto& h : list.state().horoscopes) names << h.name();
    names.sort();
    return names;
  };
  // Waits until the calculation is over, so that later changes in the names come from the filters.
  ASSERT_TRUE(waitUntil([&] { return shown().size() == 2 && !list.isCalculating(); }));

  start();
  auto stored = store({listSunIn(TSign::aries()), listSunIn(TSign::leo())});
  // Switches the Leo filter off, leaving Aries as the one applied filter. This is why April
  // remains when the master switch goes on.
  await(notifier->toggleFilter(listed(stored[1].id)));
  ASSERT_TRUE(waitUntil([&] { return state().getNumFiltersApplied() == 1; }));

  notifier->toggleFiltersEnabled(list);
  EXPECT_TRUE(state().filtersEnabled);
  ASSERT_TRUE(waitUntil([&] { return shown() == QStringList{"April"}; }));

  // A change while on reaches the list: with both filters (and) nobody passes, in an or-group both do.
  await(notifier->toggleFilter(listed(stored[1].id)));
  ASSERT_TRUE(waitUntil([&] { return shown().isEmpty(); }));
  settle();
  await(notifier->groupFilters(state().filters));
  settle();
  await(notifier->changeGroupOperator(state().groups.first(), TFilterLogicOperator::or_));
  // Waits for the holder's own state as well as the list, because the next step takes the group
  // from that state.
  ASSERT_TRUE(waitUntil([&] { return shown() == (QStringList{"April", "August"}) && state().groups.first().internalOperator == TFilterLogicOperator::or_; }));

  // Off: nothing is hidden; a change of user also turns it off.
  await(notifier->changeGroupOperator(state().groups.first(), TFilterLogicOperator::and_));
  ASSERT_TRUE(waitUntil([&] { return shown().isEmpty(); }));
  notifier->toggleFiltersEnabled(list);
  ASSERT_TRUE(waitUntil([&] { return shown().size() == 2; }));
  notifier->toggleFiltersEnabled(list);
  ASSERT_TRUE(waitUntil([&] { return shown().isEmpty(); }));
  authentication->signIn("22222222-2222-2222-2222-222222222222");
  EXPECT_FALSE(state().filtersEnabled);
  ASSERT_TRUE(waitUntil([&] { return shown().size() == 2 && !list.isCalculating(); }));
  // Releases the holder while the list it was given is still alive.
  notifier.reset();
}

// ---- the master switch and the events list

TEST_F(EventFilterList, TheMasterSwitchHandsTheEnabledFiltersAndGroupsToTheEventsListAfterEveryChange) {
  auto events = std::make_shared<TEventsRepository>(db, nullptr);
  EventNotifier list(events, err, std::make_shared<TFilterTestConnection>());
  // Reads what was handed to the events list, not which events it shows, so no events need to be
  // stored.
  const auto applied = [&] { return listIdsOf(list.appliedFilters()); };

  start();
  auto stored = storeSunIn({&TSign::aries(), &TSign::leo(), &TSign::virgo()});
  await(notifier->toggleFilter(listed(stored[2].id)));
  ASSERT_TRUE(waitUntil([&] { return state().getNumFiltersApplied() == 2; }));

  notifier->toggleFiltersEnabled(list);
  EXPECT_TRUE(state().filtersEnabled);
  // Checked without waiting: the switch hands over the filters within the call. Changes made
  // through the tables, as below, arrive later and need waitUntil().
  EXPECT_EQ(applied(), listIdsOf(state().getEnabledFilters()));
  EXPECT_EQ(applied().size(), 2);
  EXPECT_TRUE(list.appliedGroups().isEmpty());

  // A grouping while on reaches the list with its group; switching one off takes it out.
  await(notifier->groupFilters(listed(stored, {0, 1})));
  ASSERT_TRUE(waitUntil([&] { return list.appliedGroups().size() == 1; }));
  EXPECT_EQ(list.appliedGroups().first().id, dataOf(stored[0].id)["groupId"].toString());
  settle();
  // Disabling one of two grouped filters dissolves the group, so the Leo filter stays applied on
  // its own. Virgo was switched off at the start.
  await(notifier->toggleFilter(listed(stored[0].id)));
  ASSERT_TRUE(waitUntil([&] { return applied() == QStringList{stored[1].id}; }));

  // Off: nothing is applied; a change of user turns it off too.
  notifier->toggleFiltersEnabled(list);
  EXPECT_TRUE(applied().isEmpty());
  EXPECT_TRUE(list.appliedGroups().isEmpty());
  notifier->toggleFiltersEnabled(list);
  // Switching on again hands over the current filters at once, without a new change in the tables.
  EXPECT_EQ(applied(), QStringList{stored[1].id});
  authentication->signIn("22222222-2222-2222-2222-222222222222");
  EXPECT_FALSE(state().filtersEnabled);
  EXPECT_TRUE(applied().isEmpty());
  // The events list is a local and would be destroyed before the fixture's holder, so the holder
  // is released first.
  notifier.reset();
}
