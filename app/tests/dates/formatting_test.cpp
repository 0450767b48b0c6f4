/*
 * These tests compare the texts for dates, times and positions with exact expected strings, mostly
 * row by row from tables. Nearly every call gets its locale as an argument, so results do not
 * depend on the current language; one test switches that shared language and has to put it back.
 * The position tests cover the place within a sign, geographic coordinates, and the way from
 * degrees, minutes and seconds to a decimal and back.
 */
#include "dates/dates_test_support.h"
#include "astro/dates/date_time.extension.h"
#include "astro/format/position_format.h"

#include <limits>

namespace {

using D = TAstroDateTime;
const QLocale en(QLocale::English);
const QLocale de(QLocale::German);
const QLocale fr(QLocale::French);
// The English "jm" pattern of the locale data puts a narrow no-break space before the day period.
const QString nb = QString(QChar(0x202F));

TEST(DateTimeTexts, DateAndTimeInEnglishAndGerman) {
  struct Case { D value; const char* zone; QLocale locale; QString expected; };
  // Years count astronomically, with a year 0, so a year y before year 1 is shown as 1 - y: 0
  // becomes 1 BCE and -43 becomes 44 BCE. The zone never shifts the clock time; it only adds its
  // offset on that date after two spaces, +01:00 in January and +02:00 in July for Berlin. An
  // empty or unknown zone adds nothing.
  const std::vector<Case> cases = {
      {D(2024, 1, 31, 15, 45), "", en, "1/31/2024 3:45" + nb + "PM"},
      {D(2024, 1, 31, 15, 45), "", de, "31.1.2024 15:45"},
      {D(1, 1, 1), "", en, "1/1/1 12:00" + nb + "AM"},
      {D(0, 1, 1), "", en, "1/1/1 BCE 12:00" + nb + "AM"},
      {D(-1, 12, 31, 23, 59), "", de, "31.12.2 v. Chr. 23:59"},
      {D(-43, 3, 15, 9, 5), "", en, "3/15/44 BCE 9:05" + nb + "AM"},
      {D(-43, 3, 15, 9, 5), "", de, "15.3.44 v. Chr. 09:05"},
      {D(2024, 1, 31, 15, 45), "Europe/Berlin", de, "31.1.2024 15:45  UTC +01:00"},
      {D(2024, 7, 31, 15, 45), "Europe/Berlin", de, "31.7.2024 15:45  UTC +02:00"},
      {D(2024, 1, 31, 15, 45), "UTC +05:30", de, "31.1.2024 15:45  UTC +05:30"},
      // Before year 1 the zone's earliest offset is shown (the one the chart is calculated with when the place
      // is unknown), its seconds dropped.
      {D(-43, 7, 15, 12), "Europe/Berlin", de, "15.7.44 v. Chr. 12:00  UTC +00:53"},
      {D(-43, 7, 15, 12), "UTC -03:00", en, "7/15/44 BCE 12:00" + nb + "PM  UTC -03:00"},
      {D(2024, 1, 31, 15, 45), "Mars/Olympus_Mons", de, "31.1.2024 15:45"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(TDateTimeExtension::toDateTimeString(c.value, c.zone, c.locale), c.expected) << c.zone;
}

TEST(DateTimeTexts, CurrentLanguageIsTheDefault) {
  const QLocale previous = TLocalization::current();
  TLocalization::setCurrent(de);
  EXPECT_EQ(TDateTimeExtension::toDateTimeString(D(-43, 3, 15, 9, 5)), "15.3.44 v. Chr. 09:05");
  EXPECT_EQ(TDateTimeExtension::toLocalizedAstroDisplayString(D(-43, 3, 15)), "15.3.44 v. Chr.");
  // The language is shared by later tests. The checks above are EXPECT, not ASSERT, so a mismatch
  // does not return before this line.
  TLocalization::setCurrent(previous);
}

TEST(DateTimeTexts, TimesAndDates) {
  EXPECT_EQ(TDateTimeExtension::toTimeString(D(2024, 1, 31, 15, 45), "America/New_York", en),
            "3:45" + nb + "PM  UTC -05:00");
  EXPECT_EQ(TDateTimeExtension::toTimeString(D(2024, 1, 31, 15, 45), "", de), "15:45");
  // A time on its own carries no era, even before year 1.
  EXPECT_EQ(TDateTimeExtension::toTimeString(D(-43, 3, 15, 15, 45), "", de), "15:45");
  EXPECT_EQ(TTimeTextfieldExtension::toTimeString(QTime(15, 45), en), "3:45" + nb + "PM");
  EXPECT_EQ(TTimeTextfieldExtension::toTimeStringByLocalization(QTime(15, 45), de), "15:45");

  struct Case { D value; QLocale locale; const char* display; const char* byLocale; };
  // The French row has French day order and padding but the era text BCE; of these locales only
  // German has its own.
  const std::vector<Case> cases = {
      {D(2024, 1, 31), en, "1/31/2024", "1/31/2024"},
      {D(2024, 1, 31), de, "31.1.2024", "31.1.2024"},
      {D(-43, 3, 15), en, "3/15/44 BCE", "3/15/44 BCE"},
      {D(-43, 3, 15), de, "15.3.44 v. Chr.", "15.3.44 v. Chr."},
      {D(-43, 3, 15), fr, "15/03/44 BCE", "15/03/44 BCE"},
      {D(-2999, 2, 28), de, "28.2.3000 v. Chr.", "28.2.3000 v. Chr."},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TDateTimeExtension::toLocalizedAstroDisplayString(c.value, c.locale), c.display);
    EXPECT_EQ(TDateTimeExtension::toDateStringByLocale(c.value, c.locale), c.byLocale);
  }
}

TEST(DateTimeTexts, DayBoundsAndMonthStep) {
  EXPECT_EQ(TDateTimeExtension::startOfDay(D(-43, 3, 15, 12, 30, 1, 2, 3)), D(-43, 3, 15));
  EXPECT_EQ(TDateTimeExtension::endOfDay(D::utc(2024, 1, 31, 10)), D::utc(2024, 1, 31, 23, 59, 59, 999, 999));
  // The month goes up by one and a day too large for it runs on: 31 January 2023 becomes 31
  // February, three days past the 28th, so 3 March. In the leap year 2024 it is 2 March.
  EXPECT_EQ(TDateTimeExtension::addTime(D(2023, 1, 31, 10)), D(2023, 3, 3, 10));
  EXPECT_EQ(TDateTimeExtension::addTime(D(2024, 1, 31)), D(2024, 3, 2));
  EXPECT_EQ(TDateTimeExtension::addTime(D(2024, 12, 15)), D(2025, 1, 15));
  EXPECT_EQ(TDateTimeExtension::addTime(D::utc(2024, 5, 1, 8)), D(2024, 6, 1, 8));  // always a local reading
}

TEST(PositionTexts, PlanetPositions) {
  struct Case { std::optional<double> longitude; TPlanetPositionOptions options; const char* text; };
  const std::vector<Case> cases = {
      {105.5, {}, "15° 30' 00\""},
      {359.999, {}, "29° 59' 56\""},
      {29.9999999, {}, "29° 59' 59\""},  // truncated, never into the next sign
      {0.0, {}, "00° 00' 00\""},
      {-0.5, {}, "29° 30' 00\""},
      {105.5, {.showSeconds = false}, "15° 30'"},
      {105.5, {.isRetrograde = true}, "15° 30' 00\" R"},
      {105.5, {.isRetrograde = true, .showSeconds = false}, "15° 30' R"},
      {std::nullopt, {}, "\?\?° \?\?' \?\?\""},
  };
  for (const auto& c : cases) EXPECT_EQ(formatPlanetPosition(c.longitude, c.options), QString::fromUtf8(c.text));
}

TEST(PositionTexts, Coordinates) {
  struct Case { std::optional<double> value; bool isLatitude; QLocale locale; const char* text; };
  // Unlike planet positions, coordinates round to the nearest second: 122.4194 has 25 minutes and
  // 9.84 seconds, shown as 10. The sign turns into the letter, East being O in German. The limit
  // depends on the kind, 90 for latitude and 180 for longitude, and 180 itself still counts.
  const std::vector<Case> cases = {
      {-12.5, true, en, "12° 30' 00\" S"},
      {5.25, false, en, "05° 15' 00\" E"},
      {5.25, false, de, "05° 15' 00\" O"},
      {-0.5, true, de, "00° 30' 00\" S"},
      {-122.4194, false, en, "122° 25' 10\" W"},
      {52.5166, true, en, "52° 31' 00\" N"},    // 59.76 seconds carry into the minutes
      {59.99999, true, en, "60° 00' 00\" N"},   // and on into the degrees
      {std::nullopt, true, en, ""},
      // Off the globe (a row another client wrote): no text, and nothing cast out of an int's range.
      {1e30, true, en, ""},
      {90.5, true, en, ""},
      {10000, false, en, ""},
      {-1e19, false, en, ""},
      {std::numeric_limits<double>::quiet_NaN(), true, en, ""},
      {180, false, en, "180° 00' 00\" E"},
  };
  for (const auto& c : cases) EXPECT_EQ(latLngDecimalToDMS(c.value, c.isLatitude, c.locale), QString::fromUtf8(c.text));
  for (double value : {1e30, -1e19, 1e300, std::numeric_limits<double>::infinity(),
                       std::numeric_limits<double>::quiet_NaN()})
    EXPECT_EQ(coordinateToDms(value), TDmsParts{}) << value;
}

TEST(PositionTexts, DmsToDecimalAndBack) {
  // The sign is a separate argument because an integer 0 cannot be negative: half a degree south
  // or west has 0 degrees.
  EXPECT_DOUBLE_EQ(dmsToLatLngDecimal(0, false, 30, 0), -0.5);
  EXPECT_DOUBLE_EQ(dmsToLatLngDecimal(-12, true, 30, 0), 12.5);  // the sign of the degrees is ignored
  // Each pair puts one part just outside 0 to 59 while the other stays valid.
  for (auto [minutes, seconds] : std::vector<std::pair<int, int>>{{60, 0}, {0, 60}, {-1, 0}, {0, -1}}) {
    try {
      dmsToLatLngDecimal(10, true, minutes, seconds);
      // Reached only if nothing was thrown; the catch is written out so that the message can be
      // compared too.
      ADD_FAILURE() << minutes << " " << seconds;
    } catch (const std::invalid_argument& error) {
      EXPECT_STREQ(error.what(), "Minutes and seconds must be between 0 and 59");
    }
  }
  // The decimal is seldom exact in binary, so a conversion back that merely truncated could lose a
  // second. Both signs must give the same parts, since these hold no sign.
  for (int degrees : {0, 1, 45, 89, 179})
    for (int minutes = 0; minutes < 60; minutes += 7)
      for (int seconds = 0; seconds < 60; ++seconds)
        for (bool positive : {true, false})
          ASSERT_EQ(coordinateToDms(dmsToLatLngDecimal(degrees, positive, minutes, seconds)),
                    (TDmsParts{degrees, minutes, seconds}))
              << degrees << " " << minutes << " " << seconds;
}

}  // namespace
