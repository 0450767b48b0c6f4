// The filter list state holder over a guest's local database: its start behind the update gate, the display
// order, switching filters, grouping, ungrouping and operators as stored rows, the master switch narrowing the
// real horoscope list, and operations that follow each other before the tables have answered.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>

#include "astro/chart/factor.h"
#include "astro/chart/place.h"
#include "astro/settings/default_configuration.h"
#include "astro/settings/default_theme.h"
#include "core/crash_reporting/crash_reporting.h"
#include "features/filters/domain/bloc/horoscope_filter.notifier.h"
#include "features/horoscopes/data/horoscope.repository.h"
#include "features/settings/domain/bloc/horoscope_configuration.state.h"
#include "features/settings/domain/bloc/horoscope_theme.state.h"
#include "support/mock_backend.h"
#include "support/test_services.h"
#include "support/test_support.h"

namespace {

class TFilterTestAuthentication : public TNotifier<TAuthenticationState> {
 public:
  TFilterTestAuthentication() : TNotifier(TAuthenticationState::guest()) {}
  void signIn(const QString& id) { setState(TAuthenticationState::fromUser({id, "ada@example.com", "ada@example.com"})); }
};

class TFilterTestConfiguration : public TNotifier<THoroscopeConfigurationState> {
 public:
  TFilterTestConfiguration()
      : TNotifier(THoroscopeConfigurationState::loaded({defaultHoroscopeConfiguration()}, defaultHoroscopeConfiguration())) {}
};

class TFilterTestTheme : public TNotifier<THoroscopeThemeState> {
 public:
  TFilterTestTheme()
      : TNotifier(THoroscopeThemeState::loaded(defaultHoroscopeThemeLight(),
                                               {defaultHoroscopeThemeLight(), defaultHoroscopeThemeDark()})) {}
};

THoroscopeFilter listSunIn(const TSign& sign) {
  THoroscopeFilter filter;
  filter.whatValues = {&TPlanet::sun()};
  filter.whereValues = {&sign};
  return filter;
}

QStringList listIdsOf(const QList<THoroscopeFilter>& filters) {
  QStringList ids;
  for (const auto& f : filters) ids << f.id;
  return ids;
}

}  // namespace

class FilterList : public ::testing::Test {
 protected:
  void SetUp() override {
    setCrashReporting(std::make_shared<TCrashReportingStandIn>(QString()));
    TObject::ensureObjectsInitialized();
    services = buildLocalServices(guestLocalServices());
    db = services.powerSync;
    QObject::connect(messages.get(), &TMessageRepository::messagePosted, messages.get(),
                     [this](const TMessage& m) { posted << m.text.en(); });
  }
  void TearDown() override {
    notifier.reset();
    setCrashReporting(nullptr);
  }

  void start(std::shared_ptr<TSQLDataSource> source = nullptr) {
    if (!source) source = db;
    filters = std::make_shared<THoroscopeFilterRepository>(source);
    groups = std::make_shared<THoroscopeFilterGroupRepository>(source);
    notifier = std::make_shared<HoroscopeFilterNotifier>(
        filters, groups, TFilterListServices{err, messages, loading, authentication, versionOk});
  }
  const THoroscopeFilterState& state() const { return notifier->state(); }

  // Stores filters (created in this order) and waits until the holder lists them all.
  QList<THoroscopeFilter> store(QList<THoroscopeFilter> list) {
    for (const auto& f : list) await(filters->createHoroscopeFilter(f));
    [&] { ASSERT_TRUE(waitUntil([&] { return state().filters.size() == list.size(); })); }();
    return list;
  }
  // The filter as the holder lists it now.
  THoroscopeFilter listed(const QString& id) const {
    for (const auto& f : state().filters)
      if (f.id == id) return f;
    return {};
  }
  QJsonObject dataOf(const QString& id) {
    const auto found = rows("SELECT data FROM horoscope_filters WHERE id = ?", {id});
    return found.isEmpty() ? QJsonObject() : QJsonDocument::fromJson(found.first()["data"].toString().toUtf8()).object();
  }
  TRow rowOf(const QString& id) { return rows("SELECT * FROM horoscope_filters WHERE id = ?", {id}).value(0); }
  QList<TRow> groupRows() { return rows("SELECT * FROM horoscope_filter_groups ORDER BY position"); }
  QList<TRow> rows(const QString& sql, const QVariantList& values = {}) { return await(db->execute(sql, values)); }
  // Waits until the holder shows what the tables hold now.
  void settle() {
    QList<THoroscopeFilter> expected = readHoroscopeFilters(rows("SELECT * FROM horoscope_filters"));
    const auto ranks = objectRegistryRanks();
    for (auto& f : expected) THoroscopeFilterFamily::putValuesInRegistryOrder(f, ranks);
    sortIntoDisplayOrder(expected);
    const auto storedGroups = groupRows().size();
    ASSERT_TRUE(waitUntil([&] { return state().filters == expected && state().groups.size() == storedGroups; }));
  }

  TTempDataDir dir;
  TLocalServices services;
  std::shared_ptr<TPowerSyncDataSource> db;
  std::shared_ptr<TMessageRepository> messages = std::make_shared<TMessageRepository>();
  std::shared_ptr<TErrorService> err = std::make_shared<TErrorService>(messages);
  std::shared_ptr<LoadingNotifier> loading = std::make_shared<LoadingNotifier>();
  std::shared_ptr<TFilterTestAuthentication> authentication = std::make_shared<TFilterTestAuthentication>();
  std::shared_ptr<VersionOkNotifier> versionOk = std::make_shared<VersionOkNotifier>();
  std::shared_ptr<THoroscopeFilterRepository> filters;
  std::shared_ptr<THoroscopeFilterGroupRepository> groups;
  std::shared_ptr<HoroscopeFilterNotifier> notifier;
  QStringList posted;
};

// ---- order and stamps, on records

TEST(FilterOrder, EnabledFirstLongestEnabledLeadsLastDisabledLeads) {
  const auto at = [](int hour) { return TAstroDateTime::utc(2024, 1, 1, hour); };
  const auto filter = [](const char* id, bool enabled, TAstroDateTime created, std::optional<TAstroDateTime> last) {
    THoroscopeFilter f;
    f.id = id;
    f.enabled = enabled;
    f.createdAt = created;
    f.lastEnabledAt = last;
    return f;
  };
  QList<THoroscopeFilter> list{filter("off-early", false, at(1), {}),      filter("on-late", true, at(1), at(9)),
                               filter("off-late", false, at(1), at(8)),     filter("on-created-3", true, at(3), {}),
                               filter("on-created-2", true, at(2), {})};
  sortIntoDisplayOrder(list);
  EXPECT_EQ(listIdsOf(list), (QStringList{"on-created-2", "on-created-3", "on-late", "off-late", "off-early"}));

  const qint64 now = filterInstantMs(at(5));
  // The latest time of the filters with that value, when it lies ahead, plus one millisecond; else now.
  EXPECT_EQ(filterToggleStampMs(list, true, now), filterInstantMs(at(9)) + 1);
  EXPECT_EQ(filterToggleStampMs(list, false, now), filterInstantMs(at(8)) + 1);
  EXPECT_EQ(filterToggleStampMs(list, false, filterInstantMs(at(10))), filterInstantMs(at(10)));
  EXPECT_EQ(filterToggleStampMs(QList<THoroscopeFilter>{}, true, now), now);
}

// ---- start

TEST_F(FilterList, GroupsLoadFirstAndTheFiltersOnlyOnceTheUpdateGateLetsTheBuildGoOn) {
  THoroscopeFilter filter = listSunIn(TSign::aries());
  filter.whatValues = {&TPlanet::moon(), &TPlanet::sun()};
  filter.whereValues = {&TSign::leo(), &TSign::aries()};
  THoroscopeFilterGroup group;
  filters = std::make_shared<THoroscopeFilterRepository>(db);
  await(filters->createHoroscopeFilter(filter));
  await(THoroscopeFilterGroupRepository(db).createHoroscopeFilterGroup(group));

  versionOk->settle(TVersionOkStatus::waiting);
  start();
  EXPECT_EQ(state(), THoroscopeFilterState::initial());
  ASSERT_TRUE(waitUntil([&] { return state().groups.size() == 1; }));
  spin(100);
  EXPECT_TRUE(state().filters.isEmpty());

  versionOk->settle(TVersionOkStatus::ok);
  ASSERT_TRUE(waitUntil([&] { return state().filters.size() == 1; }));
  // Values in the registry's order.
  EXPECT_EQ(state().filters.first().whatValues, (QList<const TFactor*>{&TPlanet::sun(), &TPlanet::moon()}));
  EXPECT_EQ(state().filters.first().whereValues, (QList<const TObject*>{&TSign::aries(), &TSign::leo()}));

  // A blocked build never reads the filters; the groups still load.
  TLogCapture log;
  versionOk->settle(TVersionOkStatus::blocked);
  authentication->signIn("11111111-1111-1111-1111-111111111111");
  EXPECT_EQ(state(), THoroscopeFilterState::initial());
  ASSERT_TRUE(waitUntil([&] { return state().groups.size() == 1; }));
  spin(100);
  EXPECT_TRUE(state().filters.isEmpty());
  EXPECT_TRUE(log.contains("HoroscopeFilter versionOk wait failed: App version is blocked — update required"));
}

TEST_F(FilterList, MarksKeepTheirOrderAndEveryFilterTableChangeClearsThem) {
  start();
  const auto list = store({listSunIn(TSign::aries()), listSunIn(TSign::leo())});
  notifier->toggleFilterSelection(listed(list[1].id));
  notifier->toggleFilterSelection(listed(list[0].id));
  EXPECT_EQ(listIdsOf(state().selectedFilters), (QStringList{list[1].id, list[0].id}));
  notifier->toggleFilterSelection(listed(list[1].id));
  EXPECT_EQ(listIdsOf(state().selectedFilters), (QStringList{list[0].id}));
  EXPECT_TRUE(notifier->isFilterSelected(listed(list[0].id)));

  // A new row (as synchronisation brings it) clears the marks.
  await(filters->createHoroscopeFilter(listSunIn(TSign::virgo())));
  ASSERT_TRUE(waitUntil([&] { return state().filters.size() == 3; }));
  EXPECT_TRUE(state().selectedFilters.isEmpty());

  // Deleting with nothing marked writes nothing but still says so.
  await(notifier->deleteSelectedFilters());
  EXPECT_EQ(rows("SELECT id FROM horoscope_filters").size(), 3);
  EXPECT_EQ(posted, QStringList{"Filters deleted"});

  notifier->toggleFilterSelection(listed(list[0].id));
  notifier->toggleFilterSelection(listed(list[1].id));
  await(notifier->deleteSelectedFilters());
  EXPECT_EQ(rows("SELECT id FROM horoscope_filters").size(), 1);
  EXPECT_TRUE(state().selectedFilters.isEmpty());
}

// ---- switching a filter

TEST_F(FilterList, SwitchingAFilterStampsItOrTakesItOutOfItsGroup) {
  start();
  auto list = store({listSunIn(TSign::aries()), listSunIn(TSign::taurus()), listSunIn(TSign::gemini()), listSunIn(TSign::cancer()),
                     listSunIn(TSign::leo())});

  // Enabled while another enabled filter carries a time an hour ahead: just after that time.
  const qint64 ahead = QDateTime::currentMSecsSinceEpoch() + 3600 * 1000;
  await(filters->updateHoroscopeFilter(list[4], QVariantMap{{"last_enabled_at", filterStampText(ahead)}}));
  await(filters->updateHoroscopeFilter(list[0], QVariantMap{{"enabled", 0}}));
  settle();
  ASSERT_TRUE(waitUntil([&] { return !listed(list[0].id).enabled; }));
  await(notifier->toggleFilter(listed(list[0].id)));
  EXPECT_EQ(rowOf(list[0].id)["enabled"].toInt(), 1);
  EXPECT_EQ(filterInstantMs(TAstroDateTime::parseIso8601(rowOf(list[0].id)["last_enabled_at"].toString())), ahead + 1);

  // Disabling an ungrouped filter: off, with a new stamp.
  const QString before = rowOf(list[1].id)["last_enabled_at"].toString();
  await(notifier->toggleFilter(listed(list[1].id)));
  EXPECT_EQ(rowOf(list[1].id)["enabled"].toInt(), 0);
  EXPECT_NE(rowOf(list[1].id)["last_enabled_at"].toString(), before);
  await(notifier->toggleFilter(listed(list[1].id)));

  // In a group of three only the disabled filter leaves; in the group of two left, disabling one takes the
  // other out too and the group row goes.
  await(notifier->groupFilters({listed(list[1].id), listed(list[2].id), listed(list[3].id)}));
  const QString groupId = dataOf(list[1].id)["groupId"].toString();
  settle();
  await(notifier->toggleFilter(listed(list[1].id)));
  EXPECT_EQ(rowOf(list[1].id)["enabled"].toInt(), 0);
  EXPECT_FALSE(dataOf(list[1].id).contains("groupId"));
  EXPECT_EQ(dataOf(list[2].id)["groupId"].toString(), groupId);
  EXPECT_EQ(groupRows().size(), 1);
  settle();
  await(notifier->toggleFilter(listed(list[2].id)));
  EXPECT_FALSE(dataOf(list[2].id).contains("groupId"));
  EXPECT_FALSE(dataOf(list[3].id).contains("groupId"));
  EXPECT_EQ(rowOf(list[3].id)["enabled"].toInt(), 1);
  EXPECT_TRUE(groupRows().isEmpty());
}

// ---- grouping, ungrouping and operators

TEST_F(FilterList, GroupingMakesAGroupAtTheSmallestPositionAndEnablesEveryMember) {
  start();
  auto list = store({listSunIn(TSign::aries()), listSunIn(TSign::taurus()), listSunIn(TSign::gemini())});
  QJsonObject data = dataOf(list[0].id);
  data["position"] = 3;
  data["operatorBefore"] = "or";
  await(filters->updateHoroscopeFilter(list[0], QVariantMap{{"data", QString::fromUtf8(QJsonDocument(data).toJson())}, {"enabled", 0}}));
  data = dataOf(list[1].id);
  data["position"] = 1;
  await(filters->updateHoroscopeFilter(list[1], QVariantMap{{"data", QString::fromUtf8(QJsonDocument(data).toJson())}}));
  settle();

  // Fewer than two: nothing written, nothing said.
  await(notifier->groupFilters({listed(list[2].id)}));
  await(notifier->groupFilters({}));
  EXPECT_TRUE(groupRows().isEmpty());
  EXPECT_TRUE(posted.isEmpty());

  await(notifier->groupFilters({listed(list[0].id), listed(list[1].id)}));
  EXPECT_EQ(posted, QStringList{"Filter updated"});
  const auto created = groupRows();
  ASSERT_EQ(created.size(), 1);
  EXPECT_EQ(created[0]["position"].toInt(), 1);
  EXPECT_EQ(created[0]["internal_operator"].toString(), "and");
  EXPECT_EQ(created[0]["operator_before"].toString(), "and");
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    const QJsonObject stored = dataOf(list[i].id);
    EXPECT_EQ(stored["groupId"].toString(), created[0]["id"].toString());
    EXPECT_EQ(stored["position"].toInt(), i);
    EXPECT_EQ(rowOf(list[i].id)["enabled"].toInt(), 1);  // the disabled one too
  }
  EXPECT_EQ(dataOf(list[0].id)["operatorBefore"].toString(), "or");  // each keeps its own operator
  EXPECT_EQ(rowOf(list[0].id)["last_enabled_at"], rowOf(list[1].id)["last_enabled_at"]);

  // The groups with members go to the state in position order.
  settle();
  EXPECT_EQ(state().getActiveGroups().size(), 1);
  EXPECT_EQ(state().getNumFiltersApplied(), 3);
}

TEST_F(FilterList, UngroupingRenumbersWhatStaysAndDissolvesGroupsOfOne) {
  start();
  auto list = store({listSunIn(TSign::aries()), listSunIn(TSign::taurus()), listSunIn(TSign::gemini()), listSunIn(TSign::cancer()),
                     listSunIn(TSign::leo()), listSunIn(TSign::virgo())});
  const auto byId = [&](std::initializer_list<int> indexes) {
    QList<THoroscopeFilter> out;
    for (int i : indexes) out << listed(list[i].id);
    return out;
  };
  await(notifier->groupFilters(byId({0, 1, 2})));
  await(notifier->groupFilters(byId({3, 4})));
  settle();
  const QString three = dataOf(list[0].id)["groupId"].toString();
  posted.clear();

  // Nothing grouped among them: nothing happens.
  await(notifier->ungroupSelectedFilters(byId({5})));
  EXPECT_TRUE(posted.isEmpty());

  // One of three out: it keeps its position, the two others are numbered 0 and 1 in display order.
  await(notifier->ungroupSelectedFilters(byId({0})));
  EXPECT_FALSE(dataOf(list[0].id).contains("groupId"));
  EXPECT_EQ(dataOf(list[0].id)["position"].toInt(), 0);
  EXPECT_EQ(dataOf(list[1].id)["position"].toInt(), 0);
  EXPECT_EQ(dataOf(list[2].id)["position"].toInt(), 1);
  EXPECT_EQ(dataOf(list[2].id)["groupId"].toString(), three);
  EXPECT_EQ(groupRows().size(), 2);
  settle();

  // One of each group: both groups are left with one member, which leaves too; one message.
  posted.clear();
  await(notifier->ungroupSelectedFilters(byId({1, 4})));
  for (int i : {1, 2, 3, 4}) EXPECT_FALSE(dataOf(list[i].id).contains("groupId")) << i;
  EXPECT_TRUE(groupRows().isEmpty());
  EXPECT_EQ(posted, QStringList{"Filter updated"});
}

TEST_F(FilterList, OperatorChangesWriteOnlyTheirKeyOrColumnAndSayNothing) {
  start();
  auto list = store({listSunIn(TSign::aries()), listSunIn(TSign::taurus())});
  await(notifier->groupFilters({listed(list[0].id), listed(list[1].id)}));
  settle();
  posted.clear();
  QJsonObject expected = dataOf(list[0].id);
  await(notifier->changeFilterOperator(listed(list[0].id), TFilterLogicOperator::or_));
  expected["operatorBefore"] = "or";
  EXPECT_EQ(dataOf(list[0].id), expected);

  const THoroscopeFilterGroup group = state().groups.first();
  await(notifier->changeGroupOperator(group, TFilterLogicOperator::or_));
  EXPECT_EQ(groupRows()[0]["internal_operator"].toString(), "or");
  EXPECT_EQ(groupRows()[0]["operator_before"].toString(), "and");
  await(notifier->changeGroupOperatorBefore(group, TFilterLogicOperator::or_));
  EXPECT_EQ(groupRows()[0]["operator_before"].toString(), "or");
  EXPECT_TRUE(posted.isEmpty());
}

// ---- operations that follow each other before the tables answer

TEST_F(FilterList, AQuickSecondEditWorksOnWhatTheFirstStored) {
  start();
  auto list = store({listSunIn(TSign::aries()), listSunIn(TSign::taurus()), listSunIn(TSign::gemini())});
  const auto a = listed(list[0].id), b = listed(list[1].id);
  // Both asked for at once, with the records as the list showed them (without a group).
  QFuture<void> grouped = notifier->groupFilters({a, b});
  QFuture<void> changed = notifier->changeFilterOperator(a, TFilterLogicOperator::or_);
  await(changed);
  EXPECT_TRUE(grouped.isFinished());
  const QJsonObject stored = dataOf(a.id);
  EXPECT_TRUE(stored.contains("groupId"));
  EXPECT_EQ(stored["position"].toInt(), 0);
  EXPECT_EQ(stored["operatorBefore"].toString(), "or");

  // An editor opened before the grouping saves its condition: the group, position and switch stay as stored.
  await(notifier->toggleFilter(listed(list[2].id)));
  THoroscopeFilter edited = b.copyWith(TFilterIncludeType::exclude, {}, {}, {}, QList<const TObject*>{&TSign::libra()});
  await(notifier->saveFilter(edited, true));
  const QJsonObject saved = dataOf(b.id);
  EXPECT_EQ(saved["groupId"], stored["groupId"]);
  EXPECT_EQ(saved["position"].toInt(), 1);
  EXPECT_EQ(saved["includeType"].toString(), "exclude");
  EXPECT_EQ(saved["whereValues"].toVariant().toStringList(), QStringList{"libra"});
  EXPECT_EQ(rowOf(b.id)["enabled"].toInt(), 1);
  EXPECT_EQ(posted.last(), "Filter updated");
}

TEST_F(FilterList, AGroupingWhoseMemberWriteFailsLeavesNothingHalfMade) {
  auto source = std::make_shared<::testing::NiceMock<MockBackend>>();
  using ::testing::_;
  ON_CALL(*source, getUserId()).WillByDefault([this] { return db->getUserId(); });
  ON_CALL(*source, createRow(_, _)).WillByDefault([this](const QString& t, const TRow& r) { return db->createRow(t, r); });
  ON_CALL(*source, execute(_, _)).WillByDefault([this](const QString& s, const QVariantList& v) { return db->execute(s, v); });
  ON_CALL(*source, watchTable(_, _)).WillByDefault([this](const QString& t, const TWatchOptions& o) { return db->watchTable(t, o); });
  THoroscopeFilter clash;
  // The batch gets one more write that fails inside the transaction, after the group and a member were written.
  ON_CALL(*source, writeBatch(_)).WillByDefault([&](QList<TRowWrite> writes) {
    writes.insert(2, TRowWrite::create("horoscope_filters", clash.toJson()));
    return db->writeBatch(writes);
  });
  start(source);
  auto list = store({listSunIn(TSign::aries()), listSunIn(TSign::taurus())});
  clash.id = list[0].id;  // an id that exists already
  const TRow before = rowOf(list[1].id);

  await(notifier->groupFilters({listed(list[0].id), listed(list[1].id)}));
  EXPECT_TRUE(groupRows().isEmpty());
  EXPECT_FALSE(dataOf(list[0].id).contains("groupId"));
  EXPECT_EQ(rowOf(list[1].id), before);
  EXPECT_EQ(posted.last(), "An error occurred.");

  // The next operation runs as usual.
  ON_CALL(*source, writeBatch(_)).WillByDefault([this](const QList<TRowWrite>& w) { return db->writeBatch(w); });
  await(notifier->groupFilters({listed(list[0].id), listed(list[1].id)}));
  EXPECT_EQ(groupRows().size(), 1);
}

// ---- saving and deleting

TEST_F(FilterList, SavingAndDeletingSayWhatTheyDid) {
  start();
  THoroscopeFilter made = listSunIn(TSign::aries());
  await(notifier->saveFilter(made, false));
  ASSERT_TRUE(waitUntil([&] { return state().filters.size() == 1; }));
  await(notifier->deleteFilter(made));
  EXPECT_TRUE(rows("SELECT id FROM horoscope_filters").isEmpty());
  EXPECT_EQ(posted, (QStringList{"Filter created", "Filter deleted"}));
}

// ---- the master switch and the horoscope list

TEST_F(FilterList, TheMasterSwitchNarrowsTheHoroscopeListAndFollowsEveryChange) {
  auto configuration = std::make_shared<TFilterTestConfiguration>();
  auto theme = std::make_shared<TFilterTestTheme>();
  auto horoscopes = std::make_shared<THoroscopeRepository>(db, services.encryption);
  const auto person = [](const char* name, int month) {
    return THoroscope({.horoscopeType = THoroscopeType::natal, .name = name,
                       .timeStamp = TAstroDateTime(1990, month, 5, 12, 0), .timezone = "Europe/Berlin",
                       .location = "Berlin", .latitude = 52.52, .longitude = 13.405});
  };
  await(horoscopes->createHoroscope(person("April", 4)));
  await(horoscopes->createHoroscope(person("August", 8)));
  HoroscopeNotifier list(horoscopes, err, configuration, theme, authentication);
  const auto shown = [&] {
    QStringList names;
    for (const auto& h : list.state().horoscopes) names << h.name();
    names.sort();
    return names;
  };
  ASSERT_TRUE(waitUntil([&] { return shown().size() == 2 && !list.isCalculating(); }));

  start();
  auto stored = store({listSunIn(TSign::aries()), listSunIn(TSign::leo())});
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
  notifier.reset();
}
