/*
 * Event filters are followed here from the choice of their kind through matching to storage. The
 * kind is not stored but worked out from the chosen values, the where type and the bodies, and it
 * decides the route: exact kinds compare the event's own fields, while computed kinds test the
 * chart of the event's moment, which a calculator keeps in a shared cache. Filters and groups also
 * pass through JSON rows and through repositories on a local database that report changes to
 * watches. Objects are compared by address, so the registry must be filled before a test uses
 * planets, signs or aspects.
 */
#include <gtest/gtest.h>

#include "astro/chart/aspect.h"
#include "astro/chart/factor.h"
#include "astro/chart/place.h"
#include "astro/chart/state.h"
#include "astro/settings/default_configuration.h"
#include "astro/sweph/ephemeris.h"
#include "core/crash_reporting/crash_reporting.h"
#include "data/powersync/powersync.data_source.h"
#include "features/events/events.h"
#include "features/filters/filters.h"
#include "support/test_services.h"
#include "support/test_support.h"


namespace {
// Start-up fills the registry and sets up the ephemeris before any chart is computed; so do these tests.
class TEventFilterTestEnvironment : public ::testing::Environment {
 public:
  // GoogleTest runs this once, before the first test of the program. The registry comes first,
  // then the ephemeris, and the wait keeps tests from starting while it is still being set up.
  void SetUp() override {
    TObject::ensureObjectsInitialized();
    TEphemeris ephemeris;
    waitFor(ephemeris.initialize()).waitForFinished();
  }
};
// Registration has to happen before the tests run, so it is done while this constant is
// initialized. GoogleTest takes ownership of the environment and deletes it, so nothing here may.
const auto* const keventFilterTestEnvironment = ::testing::AddGlobalTestEnvironment(new TEventFilterTestEnvironment);
}  // namespace

namespace {

using EventWhat = THoroscopeFilterWhatType;
using EventWhere = THoroscopeFilterWhereType;

// Builds a filter from the parts that decide its kind and its match. Without a where type the
// counting rule stays unset too, which is the form of an exact filter.
TEventFilter eventFilter(QList<const TFactor*> first, QList<const TFactor*> second, QList<const TObject*> values,
                         std::optional<EventWhere> where = std::nullopt, QList<const TFactor*> to = {},
                         TFilterIncludeType include = TFilterIncludeType::include) {
  TEventFilter filter;
  filter.selectedPlanets1 = std::move(first);
  filter.selectedPlanets2 = std::move(second);
  filter.selectedValues = std::move(values);
  filter.whereType = where;
  // A computed filter needs a counting rule to match anything under include, so giving a where
  // type also sets the loosest one. Tests that want another rule overwrite it afterwards.
  if (where) filter.whatType = EventWhat::any_of_x;
  filter.toValues = std::move(to);
  filter.includeType = include;
  return filter;
}

// The event keeps the addresses of the bodies and the value, so these must outlive it; the callers
// pass registry objects. The second body may be null.
TEvent makeEvent(const TFactor& first, const TFactor* second, TEventType type, const TObject& value,
                 TAstroDateTime time = TAstroDateTime::utc(2024, 3, 20, 12)) {
  TEvent event;
  // The id is made of the bodies and the value only, not of type or time. Two events that differ
  // just in those would share an id, and the id lists compared below could not tell them apart.
  event.eventId = QStringLiteral("e-") + first.id() + (second ? second->id() : QString()) + value.id();
  event.planet1 = &first;
  event.planet2 = second;
  event.type = type;
  event.value = &value;
  event.timeStamp = time;
  return event;
}

class EventFilterTest : public ::testing::Test {
 protected:
  void SetUp() override { TObject::ensureObjectsInitialized(); }
};

}  // namespace

// The first three cases hold the same Sun and conjunction: with neither second nor to bodies there
// is no kind, a second body makes an aspect, and to bodies make a computed aspect. Values of mixed
// families are fine for an ingress until an aspect joins them.
TEST_F(EventFilterTest, TheKindFollowsFromTheValues) {
  const auto* sun = &TPlanet::sun();
  const auto* moon = &TPlanet::moon();
  const auto* mars = &TPlanet::mars();
  const TObject* conjunction = &TMajorAspect::conjunction();
  const TObject* aries = &TSign::aries();
  const TObject* retrograde = &TMovement::retrograde();
  const TObject* firstHouse = THouse::instances().at(0);
  struct Case {
    const char* name;
    TEventFilter filter;
    std::optional<TEventType> kind;
  };
  const QList<Case> cases{
      {"aspect without to bodies is not computed", eventFilter({sun}, {}, {conjunction}, EventWhere::any_of_x_aspects), std::nullopt},
      {"with a second body it is exact", eventFilter({sun}, {moon}, {conjunction}, EventWhere::any_of_x_aspects), TEventType::aspect},
      {"computed aspect", eventFilter({sun}, {}, {conjunction}, EventWhere::any_of_x_aspects, {mars}), TEventType::computedAspect},
      {"sign and movement without where type", eventFilter({mars}, {}, {aries, retrograde}), TEventType::ingress},
      {"an aspect added and no second body", eventFilter({mars}, {}, {aries, retrograde, conjunction}), std::nullopt},
      {"movement", eventFilter({}, {mars}, {retrograde}), TEventType::movement},
      {"location by house", eventFilter({mars}, {}, {firstHouse}, EventWhere::all_of_x_places), TEventType::location},
      {"state", eventFilter({mars}, {}, {retrograde}, EventWhere::any_of_x_states), TEventType::state},
      {"only planets", eventFilter({mars}, {moon}, {}), std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.filter.filterType(), c.kind) << c.name;
    // The list form must agree with the single kind: one entry where there is a kind, none where
    // there is not.
    EXPECT_EQ(c.filter.selectedTypes().size(), c.kind ? 1 : 0) << c.name;
  }
}

// The first filter leaves the optional parts unset and the second fills them, so the round trip
// through a row is checked both ways.
TEST_F(EventFilterTest, RowsKeepOptionalKeysOutAndReadBackEqual) {
  TEventFilter exact = eventFilter({&TPlanet::mars()}, {}, {&TSign::aries()});
  exact.lastEnabledAt = TAstroDateTime(2024, 1, 2, 3, 4);
  const QJsonObject data = exact.dataJson();
  // An unset choice must be a missing key, not a null or an empty list.
  for (const char* key : {"whatType", "whereType", "toValues", "groupId"}) EXPECT_FALSE(data.contains(key)) << key;
  EXPECT_EQ(TEventFilter::fromJson(exact.toJson()), exact);

  TEventFilter computed = eventFilter({&TPlanet::sun()}, {}, {&TMajorAspect::square()}, EventWhere::any_of_x_aspects, {&TPlanet::saturn()});
  computed.groupId = QStringLiteral("g1");
  computed.position = 3;
  computed.operatorBefore = TFilterLogicOperator::or_;
  EXPECT_EQ(TEventFilter::fromJson(computed.toJson()), computed);

  // copyWith keeps the group and replaces what it is given.
  const TEventFilter copy = computed.copyWith(TFilterIncludeType::exclude, std::nullopt, std::nullopt, std::nullopt,
                                              std::nullopt, EventWhat::any_2_of_x);
  // An argument of nullopt means "keep", so only the include type and the counting rule may differ
  // from the original.
  EXPECT_EQ(copy.groupId, computed.groupId);
  EXPECT_EQ(copy.whereType, computed.whereType);
  EXPECT_EQ(copy.whatType, EventWhat::any_2_of_x);
  EXPECT_EQ(copy.includeType, TFilterIncludeType::exclude);
}

// A row that cannot be read costs only itself: it is logged and the rest of the list is still
// returned.
TEST_F(EventFilterTest, UnreadableRowsAreLoggedAndLeftOut) {
  TLogCapture log;
  const TEventFilter good = eventFilter({&TPlanet::mars()}, {}, {&TSign::aries()});
  QVariantMap wrongFamily = good.toJson();
  // A sign stands in the list of planets, so the id is known but belongs to the wrong family.
  wrongFamily["data"] = R"({"includeType":"include","selectedPlanets1":["aries"],"selectedPlanets2":[],"selectedValues":[]})";
  QVariantMap noInclude = good.toJson();
  noInclude["data"] = R"({"selectedPlanets1":[],"selectedPlanets2":[],"selectedValues":[]})";
  // The good row stands between the two bad ones, so reading has to go on after a failure and
  // still cope with a later one.
  const QList<TEventFilter> read = readEventFilters({wrongFamily, good.toJson(), noInclude});
  ASSERT_EQ(read.size(), 1);
  EXPECT_EQ(read.first().id, good.id);
  EXPECT_EQ(log.lines().filter("Error parsing event filter: ").size(), 2);

  TEventFilterGroup group;
  QVariantMap noPosition = group.toJson();
  // A group has no usable default for a missing position, so the whole row is left out.
  noPosition.remove("position");
  EXPECT_TRUE(readEventFilterGroups({noPosition}).isEmpty());
  EXPECT_EQ(log.lines().filter("Error parsing event filter group: ").size(), 1);
  EXPECT_EQ(readEventFilterGroups({group.toJson()}).first(), group);
}

TEST_F(EventFilterTest, ExactFiltersCompareTheEventsOwnFields) {
  const auto& sun = TPlanet::sun();
  const auto& moon = TPlanet::moon();
  const auto& mars = TPlanet::mars();
  const auto& mercury = TPlanet::mercury();
  const TEvent marsAries = makeEvent(mars, nullptr, TEventType::ingress, TSign::aries());
  const TEvent marsTaurus = makeEvent(mars, nullptr, TEventType::ingress, TSign::taurus());
  const TEvent sunMoon = makeEvent(sun, &moon, TEventType::aspect, TMajorAspect::conjunction());
  const TEvent moonSun = makeEvent(moon, &sun, TEventType::aspect, TMajorAspect::conjunction());
  const TEvent sunMoonOpposition = makeEvent(sun, &moon, TEventType::aspect, TMajorAspect::opposition());
  const TEvent mercuryRetrograde = makeEvent(mercury, nullptr, TEventType::movement, TMovement::retrograde());
  // Mercury stands second here and first in the event above, which lets a filter on the second
  // list tell the two apart.
  const TEvent mercurySecond = makeEvent(mars, &mercury, TEventType::movement, TMovement::retrograde());
  const QList<TEvent> all{marsAries, marsTaurus, sunMoon, moonSun, sunMoonOpposition, mercuryRetrograde, mercurySecond};

  // Returns the ids of the passing events in the order of the list above, so expected lists must
  // be written in that order.
  const auto passing = [&](const TEventFilter& filter) {
    QStringList ids;
    for (const TEvent& event : all) {
      if (TEventFilterCalculator::matchesExactFilter(event, filter)) ids << event.eventId;
    }
    return ids;
  };
  const TEventFilter ingress = eventFilter({&mars}, {}, {&TSign::aries()});
  // The Taurus ingress differs from the match in its sign alone, so it shows that the value is
  // compared as well as the planet.
  EXPECT_EQ(passing(ingress), QStringList{marsAries.eventId});
  TEventFilter excluded = ingress;
  excluded.includeType = TFilterIncludeType::exclude;
  // Exclude turns the answer round: one of the seven events matched, so the other six pass.
  EXPECT_EQ(passing(excluded).size(), all.size() - 1);
  EXPECT_FALSE(passing(excluded).contains(marsAries.eventId));

  // A pair matches in either order, Sun and Moon or Moon and Sun. The opposition of the same pair
  // falls out by its value.
  EXPECT_EQ(passing(eventFilter({&sun}, {&moon}, {&TMajorAspect::conjunction()})),
            (QStringList{sunMoon.eventId, moonSun.eventId}));
  // The second list names the second planet only.
  EXPECT_EQ(passing(eventFilter({}, {&mercury}, {&TMovement::retrograde()})), QStringList{mercurySecond.eventId});
  // No kind: nothing, whatever the include type.
  TEventFilter kindless = eventFilter({&mars}, {}, {});
  EXPECT_TRUE(passing(kindless).isEmpty());
  kindless.includeType = TFilterIncludeType::exclude;
  EXPECT_TRUE(passing(kindless).isEmpty());
}

TEST_F(EventFilterTest, ComputedFiltersTestTheChartOfTheMomentOnce) {
  const THoroscopeConfiguration configuration = getDefaultHoroscopeConfiguration();
  // The calculator fills this cache, and its size tells how many moments had a chart computed.
  THoroscopeDataCache cache;
  TEventFilterCalculator calculator(configuration, cache);
  // 2024-04-10: Mercury retrograde (1-25 April), Venus direct; Sun in Aries.
  const THoroscope april = makeEvent(TPlanet::sun(), nullptr, TEventType::ingress, TSign::aries(),
                                     TAstroDateTime::utc(2024, 4, 10, 12)).toHoroscope();
  const auto* mercury = &TPlanet::mercury();
  const auto* venus = &TPlanet::venus();
  const TObject* retrograde = &TMovement::retrograde();

  // Of the two planets only Mercury is retrograde, so one hit out of two satisfies any_of_x but
  // not all_of_x.
  TEventFilter anyRetrograde = eventFilter({mercury, venus}, {}, {retrograde}, EventWhere::any_of_x_states);
  TEventFilter bothRetrograde = anyRetrograde;
  bothRetrograde.whatType = EventWhat::all_of_x;
  EXPECT_TRUE(calculator.matchesFilter(april, anyRetrograde));
  EXPECT_FALSE(calculator.matchesFilter(april, bothRetrograde));
  // Both filters asked about the same moment, so the second one must have found the chart of the
  // first.
  EXPECT_EQ(cache.size(), 1);

  // Event charts have no houses: a house never holds a body.
  const TEventFilter inHouse = eventFilter({&TPlanet::sun()}, {}, {THouse::instances().at(0)}, EventWhere::any_of_x_places);
  EXPECT_FALSE(calculator.matchesFilter(april, inHouse));
  const TEventFilter inAries = eventFilter({&TPlanet::sun()}, {}, {&TSign::aries()}, EventWhere::any_of_x_places);
  EXPECT_TRUE(calculator.matchesFilter(april, inAries));
  EXPECT_EQ(cache.size(), 1);

  // The eclipse of 8 April 2024: the Moon conjoins the Sun, and opposes nothing of the two.
  const THoroscope eclipse = makeEvent(TPlanet::moon(), &TPlanet::sun(), TEventType::aspect, TMajorAspect::conjunction(),
                                       TAstroDateTime::utc(2024, 4, 8, 18, 17)).toHoroscope();
  TEventFilter conjoins = eventFilter({&TPlanet::moon()}, {}, {&TMajorAspect::conjunction()}, EventWhere::any_of_x_aspects,
                                      {&TPlanet::sun()});
  EXPECT_EQ(conjoins.filterType(), TEventType::computedAspect);
  EXPECT_TRUE(calculator.matchesFilter(eclipse, conjoins));
  // (A calculator resolves each filter object once per run, so the changed filters are copies.)
  TEventFilter opposes = conjoins.copyWith(std::nullopt, std::nullopt, std::nullopt, QList<const TObject*>{&TMajorAspect::opposition()});
  EXPECT_FALSE(calculator.matchesFilter(eclipse, opposes));
  const TEventFilter notOpposes = opposes.copyWith(TFilterIncludeType::exclude);
  // The same failed condition passes once it is excluded.
  EXPECT_TRUE(calculator.matchesFilter(eclipse, notOpposes));
  // One entry for the April moment and one for the eclipse, however many filters were asked.
  EXPECT_EQ(cache.size(), 2);

  // A computed filter without its counting rule matches nothing under include.
  TEventFilter noRule = inAries;
  // The copied filter matched this chart above, so the missing rule alone accounts for the
  // different answer.
  noRule.whatType.reset();
  EXPECT_FALSE(calculator.matchesFilter(april, noRule));
}

TEST_F(EventFilterTest, AGuestReadsAndChangesOnlyItsOwnRows) {
  setCrashReporting(std::make_shared<TCrashReportingStandIn>(QString()));
  // Declared before the services so that it is destroyed after them: the directory has to be there
  // as long as the database is open.
  TTempDataDir dir;
  TLocalServices services = buildLocalServices(plainLocalServices());
  auto db = services.powerSync;
  TEventFilterRepository filters(db);
  TEventFilterGroupRepository groups(db);
  // The callback writes here by reference, so the list is declared before the watch and outlives
  // it.
  QList<QList<TEventFilter>> seen;
  auto watch = filters.listenToEventFilters();
  QObject::connect(watch.get(), &TEventFiltersWatch::filtersChanged, [&](const QList<TEventFilter>& list) { seen << list; });

  TEventFilter own = eventFilter({&TPlanet::mars()}, {}, {&TSign::aries()});
  // The repository must not believe this owner: the row comes back below under nilUserId, the id a
  // guest's rows carry.
  own.userId = QStringLiteral("someone-else-claimed");
  await(filters.createEventFilter(own));
  TEventFilter foreign = eventFilter({&TPlanet::sun()}, {}, {&TSign::leo()});
  foreign.userId = "11111111-1111-1111-1111-111111111111";
  // Written straight to the database, because the repository would put the guest in place of the
  // foreign owner.
  await(db->createRow("event_filters", foreign.toJson()));

  // Changes arrive later and possibly in several lists, so the wait looks at the latest one. It
  // must settle at one row although the table holds two.
  ASSERT_TRUE(waitUntil([&] { return !seen.isEmpty() && seen.last().size() == 1; }));
  EXPECT_EQ(seen.last().first().id, own.id);
  EXPECT_EQ(seen.last().first().userId, TPowerSyncDataSource::nilUserId);

  // Neither call may reach a row with another owner, and neither reports this as an error; the
  // query below finds the row still there and still enabled.
  await(filters.updateEventFilter(foreign, QVariantMap{{"enabled", 0}}));
  await(filters.deleteEventFilter(foreign));
  // Asked in plain SQL, since the guest's watch does not show this row.
  const auto left = await(db->execute("SELECT enabled FROM event_filters WHERE id = ?", {foreign.id}));
  ASSERT_EQ(left.size(), 1);
  EXPECT_EQ(left.first().value("enabled").toInt(), 1);

  TEventFilterGroup group;
  await(groups.createEventFilterGroup(group));
  // Changed before anyone listens, so the watch has to deliver the stored state and not just later
  // changes.
  await(groups.updateEventFilterGroup(group, {{"internal_operator", "or"}}));
  QList<TEventFilterGroup> groupList;
  auto groupWatch = groups.listenToEventFilterGroups();
  QObject::connect(groupWatch.get(), &TEventFilterGroupsWatch::groupsChanged,
                   [&](const QList<TEventFilterGroup>& list) { groupList = list; });
  ASSERT_TRUE(waitUntil([&] { return groupList.size() == 1; }));
  EXPECT_EQ(groupList.first().internalOperator, TFilterLogicOperator::or_);
  await(groups.deleteEventFilterGroup(group));
  // The same watch must also report the deletion, down to an empty list.
  ASSERT_TRUE(waitUntil([&] { return groupList.isEmpty(); }));
  setCrashReporting(nullptr);
}
