/*
 * Checks how the events repository turns time bounds and filters into a server query, and that the
 * server's answer matches the one from a local database. The EventsQueryTest cases compare query
 * text and need no backend. The EventsRepositoryTest cases put the same question to two
 * repositories over the same rows, one with a backend client and one without, and compare ids,
 * counts and date ranges. The backend gets its rows once for the whole suite, so those tests must
 * only read them, while the local database is filled again for each test.
 */
#include <gtest/gtest.h>

#include "astro/chart/aspect.h"
#include "astro/chart/factor.h"
#include "astro/chart/place.h"
#include "astro/chart/state.h"
#include "astro/settings/default_configuration.h"
#include "core/crash_reporting/crash_reporting.h"
#include "events_fixture.h"
#include "features/events/data/events.repository.h"
#include "support/test_services.h"
#include "support/test_support.h"

namespace {

using Op = TFilterLogicOperator;

class EventsQueryTest : public ::testing::Test {
 protected:
  void SetUp() override { TObject::ensureObjectsInitialized(); }
};

}  // namespace

TEST_F(EventsQueryTest, TimeBoundsBeforeYearOneAreWrittenWithTheirEra) {
  // Astronomical years count a year 0, which is 1 BC, so the written year is 1 minus the stored
  // one: -43 becomes 44 BC. From year 1 on, the bound is written in ISO form.
  EXPECT_EQ(TEventsRepository::toPostgresTimestamp(TAstroDateTime::utc(0, 1, 1)), "0001-01-01 00:00:00+00 BC");
  EXPECT_EQ(TEventsRepository::toPostgresTimestamp(TAstroDateTime::utc(-43, 3, 15, 12, 30, 5)), "0044-03-15 12:30:05+00 BC");
  EXPECT_EQ(TEventsRepository::toPostgresTimestamp(TAstroDateTime::utc(2024, 3, 15, 12, 30, 5)), "2024-03-15T12:30:05.000Z");
}

TEST_F(EventsQueryTest, ExactFiltersBecomeOneConditionInTheDevicesOrder) {
  const auto* sun = &TPlanet::sun();
  const auto* moon = &TPlanet::moon();
  const auto* mars = &TPlanet::mars();
  const TEventFilter sunMoon = exactFilter({sun}, {moon}, {&TMajorAspect::conjunction()});
  // The kind isn't stored in the filter but follows from its values and bodies. The bodies are
  // tried in both orders, so a row with the Moon first and the Sun second matches too, and a row
  // without a second body passes that part.
  const QString sunMoonText =
      "and(type.in.(aspect),value.in.(conjunction),or(and(planet_1.in.(sun),or(planet_2.in.(moon),planet_2.is.null)),"
      "and(planet_1.in.(moon),or(planet_2.in.(sun),planet_2.is.null))))";
  EXPECT_EQ(TEventsRepository::singleFilterCondition(sunMoon), sunMoonText);
  EXPECT_EQ(TEventsRepository::backendFilter({sunMoon}, {}), "(" + sunMoonText + ")");
  TEventFilter excluded = sunMoon;
  excluded.includeType = TFilterIncludeType::exclude;
  // Excluding negates the whole condition and leaves its parts as they were.
  EXPECT_EQ(TEventsRepository::backendFilter({excluded}, {}), "(not." + sunMoonText + ")");

  const TEventFilter marsAries = exactFilter({mars}, {}, {&TSign::aries()});
  // Without second bodies there is just one order to try and no test on planet_2. The sign as
  // value makes the kind an ingress.
  EXPECT_EQ(TEventsRepository::singleFilterCondition(marsAries), "and(type.in.(ingress),value.in.(aries),or(planet_1.in.(mars)))");
  // An aspect filter without second bodies has no kind and so matches nothing.
  EXPECT_EQ(TEventsRepository::backendFilter({exactFilter({sun}, {}, {&TMajorAspect::conjunction()})}, {}), QString());

  // A, B, C as three ingress filters; the device reads strictly left to right.
  TEventFilter a = exactFilter({mars}, {}, {&TSign::aries()});
  TEventFilter b = exactFilter({mars}, {}, {&TSign::taurus()});
  TEventFilter c = exactFilter({mars}, {}, {&TSign::gemini()});
  // The three conditions serve as building blocks, so the texts expected below show only how they
  // are joined.
  const QString A = *TEventsRepository::singleFilterCondition(a);
  const QString B = *TEventsRepository::singleFilterCondition(b);
  const QString C = *TEventsRepository::singleFilterCondition(c);
  struct Case {
    // These are the operators before B and before C. The one before A stays and_ throughout and
    // has no effect, as nothing precedes A.
    Op second, third;
    QString expected;
  };
  // The outer parentheses join their entries with "or". "A and B or C" therefore becomes two
  // entries, and(A,B) and C, while a tree that ends in "and" becomes a single entry.
  const QList<Case> cases{
      {Op::and_, Op::or_, "(and(" + A + "," + B + ")," + C + ")"},
      {Op::or_, Op::or_, "(" + A + "," + B + "," + C + ")"},
      // (A or B) and C, as the device evaluates it.
      {Op::or_, Op::and_, "(and(or(" + A + "," + B + ")," + C + "))"},
  };
  for (const Case& k : cases) {
    b.operatorBefore = k.second;
    c.operatorBefore = k.third;
    EXPECT_EQ(TEventsRepository::backendFilter({a, b, c}, {}), k.expected);
  }

  // A group is one entry at its first member's place; a disabled member takes no part.
  TEventFilterGroup group;
  group.internalOperator = Op::or_;
  // Both members now carry and_, c from the last case above, so the "or" between them in the
  // expected text comes from the group's internalOperator.
  b.operatorBefore = Op::and_;
  b.groupId = c.groupId = group.id;
  b.position = 0;
  c.position = 1;
  EXPECT_EQ(TEventsRepository::backendFilter({a, b, c}, {group}), "(and(" + A + ",or(" + B + "," + C + ")))");
  // With one member left the group needs no or(...) around it, and B stands in its place.
  c.enabled = false;
  EXPECT_EQ(TEventsRepository::backendFilter({a, b, c}, {group}), "(and(" + A + "," + B + "))");

  // A computed filter lets everything through on the server: "A or computed" asks for no condition.
  TEventFilter computed = exactFilter({sun}, {}, {&TSign::aries()});
  computed.whereType = THoroscopeFilterWhereType::any_of_x_places;
  computed.whatType = THoroscopeFilterWhatType::any_of_x;
  computed.operatorBefore = Op::or_;
  // No value means that no condition is sent, so the server returns each row in the time range.
  // That differs from the null string above, which belongs to a filter that matches nothing.
  EXPECT_EQ(TEventsRepository::backendFilter({a, computed}, {}), std::nullopt);
  // Joined with "and", the computed filter drops out and A alone still narrows the rows.
  computed.operatorBefore = Op::and_;
  EXPECT_EQ(TEventsRepository::backendFilter({a, computed}, {}), "(" + A + ")");
}

// The same filters against the backend stand-in and against the local copy of the same rows.
class EventsRepositoryTest : public WithBackend<::testing::Test> {
 protected:
  static void SetUpTestSuite() {
    // This function hides the base class's one, so it has to call it, and before the rows are
    // written to the backend.
    WithBackend::SetUpTestSuite();
    ASSERT_TRUE(storeOnBackend(*backend, januaryEventRows() + moonIngressRows(45)));
  }

  void SetUp() override {
    TObject::ensureObjectsInitialized();
    setCrashReporting(std::make_shared<TCrashReportingStandIn>(QString()));
    online = buildLocalServices(standInLocalServices(*backend));
    // Comes before the offline services are built, in the same order as dir and online, so that
    // they get a directory of their own.
    offlineDir = std::make_unique<TTempDataDir>();
    offline = buildLocalServices(plainLocalServices());
    storeLocally(*offline.powerSync, januaryEventRows() + moonIngressRows(45));
    onlineRepository = std::make_unique<TEventsRepository>(online.powerSync, online.supabase);
    // Without a backend client, this repository can answer from the local database alone.
    offlineRepository = std::make_unique<TEventsRepository>(offline.powerSync, nullptr);
  }
  void TearDown() override {
    onlineRepository.reset();
    offlineRepository.reset();
    setCrashReporting(nullptr);
  }

  TTempDataDir dir;
  TLocalServices online;
  std::unique_ptr<TTempDataDir> offlineDir;
  TLocalServices offline;
  std::unique_ptr<TEventsRepository> onlineRepository;
  std::unique_ptr<TEventsRepository> offlineRepository;
  const TAstroDateTime january = TAstroDateTime::utc(2030, 1, 1);
  // The last second of January, in spite of the name, so row 08 on 2 February stays out of the
  // cases that use this range.
  const TAstroDateTime february = TAstroDateTime::utc(2030, 1, 31, 23, 59, 59);
};

TEST_F(EventsRepositoryTest, TheSameFiltersGiveTheSameEventsOnlineAndOffline) {
  const auto* sun = &TPlanet::sun();
  const auto* moon = &TPlanet::moon();
  const auto* mars = &TPlanet::mars();
  const auto* mercury = &TPlanet::mercury();
  const TObject* retrograde = &TMovement::retrograde();
  const TObject* direct = &TMovement::direct();
  // Matches row 01, Sun conjunct Moon, and row 05, Moon opposite Sun, although the bodies stand in
  // opposite order.
  const TEventFilter lunation = exactFilter({sun}, {moon}, {&TMajorAspect::conjunction(), &TMajorAspect::opposition()});
  const TEventFilter marsIngress = exactFilter({mars}, {}, {&TSign::aries(), &TSign::taurus()}, Op::or_);
  const TEventFilter station = exactFilter({mercury}, {}, {retrograde, direct}, Op::and_, TFilterIncludeType::exclude);
  // Row 02 has the value aries but no second body. In SQL, comparing null gives null and negating
  // that gives null again, which would drop the row, so the exclusion has to allow for it.
  const TEventFilter moonSecond = exactFilter({}, {moon}, {&TSign::aries()}, Op::or_, TFilterIncludeType::exclude);
  TEventFilterGroup group;
  // The group finds row 04 through its station and row 02 through Aries. Joined with "or" to the
  // lunations 01 and 05, it gives four rows.
  group.internalOperator = Op::or_;
  group.operatorBefore = Op::or_;
  TEventFilter groupedStation = exactFilter({mercury}, {}, {retrograde});
  groupedStation.groupId = group.id;
  TEventFilter groupedAries = exactFilter({mars}, {}, {&TSign::aries()});
  groupedAries.groupId = group.id;
  groupedAries.position = 1;

  struct Case {
    const char* name;
    QList<TEventFilter> filters;
    QList<TEventFilterGroup> groups;
    QStringList expected;
  };
  const QList<Case> cases{
      {"no filter", {}, {}, {"01", "02", "03", "04", "05", "06", "07"}},
      {"lunations in either order", {lunation}, {}, {"01", "05"}},
      {"(lunation or mars ingress) and not a station", {lunation, marsIngress, station}, {}, {"01", "02", "05", "06"}},
      {"exclude with a missing second body keeps the row", {moonSecond}, {}, {"01", "02", "03", "04", "05", "06", "07"}},
      {"lunation or a group", {lunation, groupedStation, groupedAries}, {group}, {"01", "02", "04", "05"}},
  };
  for (const Case& c : cases) {
    // The limit of 100 is above the number of rows stored, so it cuts nothing off and a difference
    // comes from the filters.
    const QList<THoroscope> remote = await(onlineRepository->getEvents(january, february, c.filters, c.groups, 100));
    const QList<THoroscope> local = await(offlineRepository->getEvents(january, february, c.filters, c.groups, 100));
    EXPECT_EQ(eventIds(remote), c.expected) << c.name;
    EXPECT_EQ(eventIds(local), c.expected) << c.name;
    // The device's own evaluation of the tree agrees.
    const QList<THoroscope> all = await(offlineRepository->getEvents(january, february, {}, {}, 100));
    const THoroscopeConfiguration configuration = getDefaultHoroscopeConfiguration();
    THoroscopeDataCache cache;
    TEventFilterCalculator calculator(configuration, cache);
    QList<TEventFilter> enabled;
    // Only enabled filters are handed to the calculator.
    for (const TEventFilter& f : c.filters) if (f.enabled) enabled << f;
    // Without filters the calculator is skipped and the unfiltered list is compared as it is.
    EXPECT_EQ(eventIds(c.filters.isEmpty() ? all : calculator.applyFilters(all, enabled, c.groups)), c.expected) << c.name;
  }
}

TEST_F(EventsRepositoryTest, PagesHoldTwentyAndTellWhetherMoreFollow) {
  const TAstroDateTime march = TAstroDateTime::utc(2031, 3, 1);
  const TAstroDateTime may = TAstroDateTime::utc(2031, 5, 1);
  struct Case {
    int offset;
    int online;   // the count: offset + 21 while another page exists
    int offline;  // the count: every matching row
    int events;
  };
  // Online, the count is the offset plus the rows received, of which at most 21 are asked for: 20
  // + 21 = 41 means more follow, and 40 + 5 = 45 is the true total. At offset 60, past the end, it
  // is just 60, while the local database still counts all 45.
  for (const Case& c : QList<Case>{{0, 21, 45, 20}, {20, 41, 45, 20}, {40, 45, 45, 5}, {60, 60, 45, 0}}) {
    const TEventPageResult remote = await(onlineRepository->getEventsWithCount(march, may, {}, {}, c.offset));
    const TEventPageResult local = await(offlineRepository->getEventsWithCount(march, may, {}, {}, c.offset));
    EXPECT_EQ(remote.count, c.online) << c.offset;
    EXPECT_EQ(remote.events.size(), c.events) << c.offset;
    EXPECT_EQ(local.count, c.offline) << c.offset;
    EXPECT_EQ(eventIds(local.events), eventIds(remote.events)) << c.offset;
  }
  // Exactly twenty left: no further page.
  const TEventPageResult last = await(onlineRepository->getEventsWithCount(march, TAstroDateTime::utc(2031, 4, 9, 12), {}, {}, 20));
  // Noon on 9 April leaves 31 ingresses in March and 9 in April, 40 in all. After the first 20 a
  // full page remains, but the count is 20 + 20 = 40 and not 41, so no further page is announced.
  EXPECT_EQ(last.events.size(), 20);
  EXPECT_EQ(last.count, 40);
}

TEST_F(EventsRepositoryTest, TheDateRangeAndSingleEventsComeFromTheTable) {
  const TEventDateRange remote = await(onlineRepository->getEventDateRange());
  const TEventDateRange local = await(offlineRepository->getEventDateRange());
  // Both ends are optional and are dereferenced below, so the test stops here if one is absent.
  ASSERT_TRUE(remote.min && remote.max);
  EXPECT_EQ(*remote.min, TAstroDateTime::utc(2030, 1, 4, 10));
  // The latest row is the 45th Moon ingress, 44 days after 1 March 2031.
  EXPECT_EQ(*remote.max, TAstroDateTime::utc(2031, 4, 14, 6));
  EXPECT_EQ(local.min, remote.min);
  EXPECT_EQ(local.max, remote.max);

  const auto event = await(onlineRepository->getEvent("00000000-0000-4000-8000-000000000002"));
  ASSERT_TRUE(event);
  EXPECT_EQ(event->getName(), "Mars -> Aries");
  // Has to exist before the lookups below, so that it catches what they log.
  TLogCapture log;
  EXPECT_FALSE(await(onlineRepository->getEvent("no-such-event")));
  // This row is in the local table as well, yet no event comes back: getEvent doesn't fall back on
  // the local database.
  EXPECT_FALSE(await(offlineRepository->getEvent("00000000-0000-4000-8000-000000000002")));
  // A failed lookup is logged and gives an empty result instead of an exception.
  EXPECT_TRUE(log.contains("Error getting event: "));

  TTempDataDir emptyDir;
  TLocalServices empty = buildLocalServices(plainLocalServices());
  TEventsRepository emptyRepository(empty.powerSync, nullptr);
  const TEventDateRange none = await(emptyRepository.getEventDateRange());
  // An empty table has neither a first nor a last moment, so both ends stay unset.
  EXPECT_FALSE(none.min || none.max);
}

// The program's own queries for fifty filters of each kind, their operators changing at every filter (each change
// nests the left-to-right tree one level deeper), are answered by the stand-in as the device answers them: the
// server used to refuse 14 such filters as nested too deeply and 7 aspect filters as too many.
TEST_F(EventsRepositoryTest, FiftyFiltersOfAnyKindAreAnsweredAsOnTheDevice) {
  const QList<const TFactor*> planets{&TPlanet::sun(),     &TPlanet::moon(),   &TPlanet::mercury(), &TPlanet::venus(),
                                      &TPlanet::mars(),    &TPlanet::jupiter(), &TPlanet::saturn(), &TPlanet::uranus(),
                                      &TPlanet::neptune(), &TPlanet::pluto()};
  const QList<const TObject*> aspects{&TMajorAspect::conjunction(), &TMajorAspect::opposition(), &TMajorAspect::square(),
                                      &TMajorAspect::trine(),       &TMajorAspect::sextile(),    &TMinorAspect::semi_sextile(),
                                      &TMinorAspect::quincunx(),    &TMinorAspect::semi_square(), &TMinorAspect::sesqui_square(),
                                      &TMinorAspect::quintile(),    &TMinorAspect::bi_quintile()};
  const QList<const TObject*> signs{&TSign::aries(), &TSign::taurus(), &TSign::gemini(),      &TSign::cancer(),
                                    &TSign::leo(),   &TSign::virgo(),  &TSign::libra(),       &TSign::scorpio(),
                                    &TSign::sagittarius(), &TSign::capricorn(), &TSign::aquarius(), &TSign::pisces()};
  const QList<const TObject*> movements{&TMovement::retrograde(), &TMovement::direct()};
  // The i-th filter of a kind, all bodies and values chosen (the longest such filters are), its operator the other
  // one than its predecessor's.
  enum class Kind { aspect, ingress, movement };
  const auto filterOf = [&](Kind kind, int i) {
    const Op before = i % 2 ? Op::or_ : Op::and_;
    // Every third filter excludes, starting with i = 2, so negated conditions occur at many depths
    // of the tree.
    const TFilterIncludeType include = i % 3 == 2 ? TFilterIncludeType::exclude : TFilterIncludeType::include;
    switch (kind) {
      case Kind::aspect: return exactFilter(planets, planets, aspects, before, include);
      case Kind::ingress: return exactFilter(planets, planets, signs, before, include);
      // Leaves the switch for the return below it. Stations are the one kind built without second
      // bodies.
      case Kind::movement: break;
    }
    return exactFilter(planets, {}, movements, before, include);
  };
  const auto fifty = [&](const std::function<Kind(int)>& kindOf) {
    QList<TEventFilter> filters;
    for (int i = 0; i < 50; ++i) filters << filterOf(kindOf(i), i);
    return filters;
  };
  // Groups of three, every other one joining its members with "and".
  const auto grouped = [](QList<TEventFilter> filters, QList<TEventFilterGroup>& groups) {
    // The step of five leaves two filters ungrouped after each group: 0 to 2 form a group, 3 and 4
    // stand alone, 5 to 7 form the next. Fifty filters give ten groups.
    for (int i = 0; i + 2 < filters.size(); i += 5) {
      TEventFilterGroup group;
      // The two operators alternate against each other: the first group has "or" inside and "and"
      // before it, the second the reverse.
      group.internalOperator = (i / 5) % 2 ? Op::and_ : Op::or_;
      group.operatorBefore = (i / 5) % 2 ? Op::or_ : Op::and_;
      for (int member = 0; member < 3; ++member) {
        filters[i + member].groupId = group.id;
        filters[i + member].position = member;
      }
      groups << group;
    }
    return filters;
  };
  QList<TEventFilterGroup> groups;
  // The cast relies on the order of the enum: 0 is aspect, 1 ingress, 2 movement. This call also
  // fills groups, so it has to run before the list of cases copies them.
  const QList<TEventFilter> inGroups = grouped(fifty([](int i) { return Kind(i % 3); }), groups);
  struct Case {
    const char* name;
    QList<TEventFilter> filters;
    QList<TEventFilterGroup> groups;
  };
  const QList<Case> cases{
      {"aspect filters", fifty([](int) { return Kind::aspect; }), {}},
      {"ingress filters", fifty([](int) { return Kind::ingress; }), {}},
      {"station filters", fifty([](int) { return Kind::movement; }), {}},
      {"the three kinds in turn", fifty([](int i) { return Kind(i % 3); }), {}},
      {"the three kinds in groups", inGroups, groups},
  };
  for (const Case& c : cases) {
    QList<THoroscope> remote;
    // A refused query fails its own case and the loop goes on, so one run shows each kind of
    // filter that the server refuses.
    try {
      remote = await(onlineRepository->getEvents(january, february, c.filters, c.groups, 100));
    } catch (const std::exception& error) {
      ADD_FAILURE() << c.name << ": " << error.what();
      continue;
    }
    const QList<THoroscope> local = await(offlineRepository->getEvents(january, february, c.filters, c.groups, 100));
    // No fixed list is expected here: the local answer is the measure for the server's.
    EXPECT_EQ(eventIds(remote), eventIds(local)) << c.name;
  }
}
