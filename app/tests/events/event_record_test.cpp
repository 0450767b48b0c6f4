/*
 * Checks how a row of the events table becomes a TEvent, and how that event becomes a THoroscope.
 * The tests build rows with eventRow, read them through TEvent::fromJson and compare the fields,
 * the generated name or the resulting chart. The object registry is filled before each test,
 * because bodies and values are compared by the address of their registered objects. A row that
 * can't be read has to throw, but a missing or unknown second body is accepted.
 */
#include <gtest/gtest.h>

#include "astro/chart/aspect.h"
#include "astro/chart/factor.h"
#include "astro/chart/place.h"
#include "astro/chart/state.h"
#include "astro/timezone/timezone.h"
#include "features/events/events.h"

namespace {

// The second body is a QVariant so that a caller can pass a null one. The id "e1" and the moment
// 11:57 UTC are fixed here and expected again by the tests below, so they have to change together.
QVariantMap eventRow(const QString& first, const QVariant& second, const QString& type, const QString& value) {
  return {{"id", "e1"},
          {"planet_1", first},
          {"planet_2", second},
          {"type", type},
          {"value", value},
          {"description", QVariant()},
          {"time_stamp", "2024-01-11 11:57:00+00:00"},
          {"created_at", "2024-01-01T00:00:00Z"},
          {"updated_at", "2024-01-01T00:00:00Z"}};
}

class EventRecordTest : public ::testing::Test {
 protected:
  void SetUp() override { TObject::ensureObjectsInitialized(); }
};

}  // namespace

TEST_F(EventRecordTest, RowsReadWithTheirBodiesKindAndMoment) {
  const TEvent event = TEvent::fromJson(eventRow("sun", "moon", "aspect", "conjunction"));
  EXPECT_EQ(event.planet1, &TPlanet::sun());
  EXPECT_EQ(event.planet2, &TPlanet::moon());
  EXPECT_EQ(event.type, TEventType::aspect);
  EXPECT_EQ(event.value, &TMajorAspect::conjunction());
  EXPECT_EQ(event.timeStamp, TAstroDateTime::utc(2024, 1, 11, 11, 57));
  // The row holds a null description, which reads as an empty string.
  EXPECT_EQ(event.description, "");
  // An absent or unknown second body reads as none.
  EXPECT_EQ(TEvent::fromJson(eventRow("mars", QVariant(), "ingress", "aries")).planet2, nullptr);
  EXPECT_EQ(TEvent::fromJson(eventRow("mars", "vulcan", "ingress", "aries")).planet2, nullptr);
  // The kind is read on its own: "computedAspect" is accepted here with a sign as its value and no
  // second body.
  EXPECT_EQ(TEvent::fromJson(eventRow("mars", QVariant(), "computedAspect", "aries")).type, TEventType::computedAspect);
  // Identical rows are equal; a different description is not.
  QVariantMap other = eventRow("sun", "moon", "aspect", "conjunction");
  EXPECT_EQ(TEvent::fromJson(other), event);
  other["description"] = "x";
  EXPECT_NE(TEvent::fromJson(other), event);
}

TEST_F(EventRecordTest, UnknownBodiesKindsOrValuesFail) {
  // Each row breaks one rule: an unknown first body, a kind in the wrong letter case, an unknown
  // kind, an unknown value.
  for (const QVariantMap& row : {eventRow("vulcan", QVariant(), "ingress", "aries"),
                                 eventRow("mars", QVariant(), "Aspect", "aries"),
                                 eventRow("mars", QVariant(), "station", "retrograde"),
                                 eventRow("mars", QVariant(), "ingress", "nowhere")}) {
    EXPECT_THROW(TEvent::fromJson(row), std::invalid_argument) << row.value("type").toString().toStdString();
  }
  QVariantMap numericType = eventRow("mars", QVariant(), "ingress", "aries");
  // A number in the type column is refused just like an unknown word.
  numericType["type"] = 1;
  EXPECT_THROW(TEvent::fromJson(numericType), std::invalid_argument);
  EXPECT_THROW(TEventType::fromString("Movement"), std::invalid_argument);
  EXPECT_TRUE(TEventType(TEventType::location).isComputed());
  EXPECT_FALSE(TEventType(TEventType::movement).isComputed());
  // This is the qualified name, not the bare word that stands in a row's type column.
  EXPECT_EQ(TEventType(TEventType::state).toString(), "TEventType.state");
}

TEST_F(EventRecordTest, NamesCarryTheMoonPhaseOfSunMoonAspects) {
  struct Case {
    QVariantMap row;
    QString name;
  };
  // The phase depends on the aspect and on the Sun and Moon being the two bodies, in either order,
  // while the name keeps the row's order. A Sun-Moon trine and a Moon-Mars conjunction get no
  // phase.
  const QList<Case> cases{
      {eventRow("moon", "sun", "aspect", "conjunction"), "Moon Conjunction Sun (New Moon)"},
      {eventRow("sun", "moon", "aspect", "opposition"), "Sun Opposition Moon (Full Moon)"},
      {eventRow("moon", "sun", "aspect", "opposition"), "Moon Opposition Sun (Full Moon)"},
      {eventRow("sun", "moon", "aspect", "square"), "Sun Square Moon (Half Moon)"},
      {eventRow("sun", "moon", "aspect", "trine"), "Sun Trine Moon"},
      {eventRow("moon", "mars", "aspect", "conjunction"), "Moon Conjunction Mars"},
      {eventRow("mars", QVariant(), "ingress", "aries"), "Mars -> Aries"},
      {eventRow("mercury", QVariant(), "movement", "retrograde"), "Mercury -> Retrograde"},
  };
  for (const Case& c : cases) EXPECT_EQ(TEvent::fromJson(c.row).getName(), c.name);
}

TEST_F(EventRecordTest, TheHoroscopeShowsTheSameInstantOnTheLocalClock) {
  const TEvent event = TEvent::fromJson(eventRow("sun", "moon", "aspect", "conjunction"));
  const THoroscope horoscope = event.toHoroscope();
  EXPECT_EQ(horoscope.horoscopeType(), THoroscopeType::event);
  EXPECT_EQ(horoscope.id(), "e1");
  EXPECT_EQ(horoscope.timezone(), getLocalTimeZone());
  EXPECT_TRUE(horoscope.locationUnknown());
  EXPECT_TRUE(horoscope.isPublic());
  EXPECT_FALSE(horoscope.timeStamp().isUtc());
  // The chart holds a wall clock time, so it has to go back through its own zone before it can be
  // compared. This keeps the test independent of the zone of the machine it runs on.
  EXPECT_EQ(wallClockToUtc(horoscope.timeStamp(), horoscope.timezone()), event.timeStamp);
  EXPECT_EQ(horoscope.getFullName(), event.getName());
  ASSERT_NE(eventOf(horoscope), nullptr);
  EXPECT_EQ(*eventOf(horoscope), event);

  // An event stored to the second opens at its nearest minute, before year 1 as well.
  struct Case {
    TAstroDateTime stored;
    TAstroDateTime shown;
  };
  // 42 seconds round up to 11:58 and 29 round down to 11:57. In year -43, 31 seconds still round
  // forward to 12:01, not back.
  for (const Case& c : {Case{TAstroDateTime::utc(2024, 1, 11, 11, 57, 42), TAstroDateTime::utc(2024, 1, 11, 11, 58)},
                        Case{TAstroDateTime::utc(2024, 1, 11, 11, 57, 29), TAstroDateTime::utc(2024, 1, 11, 11, 57)},
                        Case{TAstroDateTime::utc(-43, 3, 15, 12, 0, 31), TAstroDateTime::utc(-43, 3, 15, 12, 1)}}) {
    TEvent stored = event;
    stored.timeStamp = c.stored;
    const THoroscope shown = stored.toHoroscope();
    EXPECT_EQ(wallClockToUtc(shown.timeStamp(), shown.timezone()), c.shown) << c.stored.toIso8601String().toStdString();
  }
}
