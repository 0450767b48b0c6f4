/*
 * Checks a date-time value that counts microseconds from 1970 on the proleptic Gregorian calendar,
 * with astronomical years in which year 0 is 1 BCE, and the functions that read such values from
 * outside. A value is either a wall-clock reading or UTC, and that kind takes part in equality.
 * ISO 8601 text goes through parseIso8601 or tryParseIso8601, AstroDate::parseToDateTime also
 * takes BCE forms, and safeParseDateTime accepts variants and JSON and answers with no value where
 * the others throw. The readers refuse years outside -2999 to 3000, while construction and
 * arithmetic may go beyond and stop at the ends of the 64-bit counter. The tests share no state
 * and mostly run over tables of cases.
 */
#include "dates/dates_test_support.h"
#include "astro/dates/parse.h"

#include <limits>

namespace {

using D = TAstroDateTime;

// The constructor carries fields that are out of range instead of refusing them: month 13 of 2024
// is January 2025, day 0 of March is the last of February, and hour 24 is midnight of the next
// day.
TEST(AstroDateTime, FieldsSurviveTheCalendarAcrossTheWholeRange) {
  struct Case { D value; const char* iso; };
  const std::vector<Case> cases = {
      {D(1970, 1, 1), "1970-01-01T00:00:00.000"},
      {D(2024, 2, 29, 23, 59, 59, 999), "2024-02-29T23:59:59.999"},
      {D(0, 2, 29, 12), "0000-02-29T12:00:00.000"},  // year 0 exists and is a leap year
      {D(-43, 3, 15, 12, 30), "-0043-03-15T12:30:00.000"},
      {D::utc(-2999, 1, 1), "-2999-01-01T00:00:00.000Z"},
      {D(3000, 12, 31, 23, 59, 59, 999, 999), "3000-12-31T23:59:59.999999"},
      {D(2023, 2, 29), "2023-03-01T00:00:00.000"},  // carried by the calendar
      {D(-100, 2, 29), "-0100-03-01T00:00:00.000"},  // -100 is not a leap year, -400 is
      {D(-400, 2, 29), "-0400-02-29T00:00:00.000"},
      {D(2024, 13, 1), "2025-01-01T00:00:00.000"},
      {D(2024, 3, 0), "2024-02-29T00:00:00.000"},
      {D(2024, 1, 1, 24, 0), "2024-01-02T00:00:00.000"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.value.toIso8601String(), c.iso);
    // Reading the text back must restore the kind too: the "Z" is what keeps a UTC value from
    // returning as a wall-clock one.
    EXPECT_EQ(D::parseIso8601(c.value.toIso8601String()), c.value) << c.iso;
  }
}

// The Julian day offset is a whole number of seconds, -210866760000, so the cast to int64_t loses
// nothing. The scaling to microseconds comes after it, in integers.
TEST(AstroDateTime, DayCountMatchesJulianDays) {
  // Julian day 0 is -4713-11-24 12:00 UT in the proleptic Gregorian calendar; 1970-01-01 00:00 is JD 2440587.5.
  EXPECT_EQ(D::utc(-4713, 11, 24, 12).microsecondsSinceEpoch(), int64_t(-2440587.5 * 86400.0) * 1'000'000);
  EXPECT_EQ(D(1, 1, 1).addDays(-1), D(0, 12, 31));
  // Year 0 is a leap year, so 366 days of 86'400'000'000 microseconds lie between the two starts
  // of year.
  EXPECT_EQ(D(1, 1, 1).microsecondsSinceEpoch() - D(0, 1, 1).microsecondsSinceEpoch(), int64_t(366) * 86'400'000'000);
}

// Months and years are added to the fields and the day is kept, then the calendar carries what
// does not fit. 31 January 2023 plus one month is 31 February, which becomes 3 March; in the leap
// year 2024 it becomes 2 March. The day is not clamped to the end of the month.
TEST(AstroDateTime, CalendarArithmeticOnTheWallClock) {
  struct Case { D from; D to; };
  const std::vector<Case> cases = {
      {D(2023, 1, 31).addMonths(1), D(2023, 3, 3)},
      {D(2024, 1, 31).addMonths(1), D(2024, 3, 2)},
      {D(2024, 3, 31).addMonths(-1), D(2024, 3, 2)},
      {D(2024, 12, 15, 8, 5).addMonths(1), D(2025, 1, 15, 8, 5)},
      {D(2024, 2, 10).addMonths(-14), D(2022, 12, 10)},
      {D(2024, 2, 29).addYears(1), D(2025, 3, 1)},
      {D(-44, 2, 29).addYears(-4), D(-48, 2, 29)},
      {D(1, 1, 1).addYears(-1), D(0, 1, 1)},
      {D(2024, 12, 31, 23, 30).addMinutes(45), D(2025, 1, 1, 0, 15)},
      {D(-1, 12, 31, 22).addHours(3), D(0, 1, 1, 1)},
      {D::utc(2024, 3, 30, 12).addDays(2), D::utc(2024, 4, 1, 12)},
  };
  // Here `from` already holds the result of the arithmetic, not its starting value.
  for (const auto& c : cases) EXPECT_EQ(c.from, c.to);
  EXPECT_TRUE(D::utc(2024, 1, 31).addMonths(1).isUtc());
}

TEST(AstroDateTime, ComparesByReadingAndKind) {
  EXPECT_LT(D(-43, 3, 15), D(0, 1, 1));
  EXPECT_LT(D(0, 12, 31, 23, 59), D(1, 1, 1));
  EXPECT_LT(D(2024, 1, 1, 0, 0, 0, 0, 1), D(2024, 1, 1, 0, 0, 0, 0, 2));
  // The same reading in the two kinds is not equal. asUtc only relabels the reading, without
  // shifting it by a zone.
  EXPECT_NE(D(2024, 1, 1), D::utc(2024, 1, 1));
  EXPECT_EQ(D(2024, 1, 1).asUtc(), D::utc(2024, 1, 1));
}

// A text with an offset becomes UTC: 00:30 at -05:30 is 06:00. A text with neither offset nor "Z"
// stays a wall-clock reading. Digits beyond microseconds are cut off, so .123456789 gives 123 ms
// and 456 µs.
TEST(AstroDateTime, ReadsIso8601) {
  struct Case { const char* text; D expected; };
  const std::vector<Case> cases = {
      {"2024-01-31T10:00:00", D(2024, 1, 31, 10)},
      {"2024-01-31", D(2024, 1, 31)},
      {"20240131T1005", D(2024, 1, 31, 10, 5)},
      {"2024-01-31 10:00:00.123456", D(2024, 1, 31, 10, 0, 0, 123, 456)},
      {"2024-01-31T10:00:00.5", D(2024, 1, 31, 10, 0, 0, 500)},
      {"2024-01-31T10:00:00Z", D::utc(2024, 1, 31, 10)},
      {"2024-01-31T10:00:00+01:00", D::utc(2024, 1, 31, 9)},
      {"2024-01-31T00:30:00-0530", D::utc(2024, 1, 31, 6)},
      {"-0043-03-15T12:00:00", D(-43, 3, 15, 12)},
      {"+002024-01-31", D(2024, 1, 31)},
      // The form this program writes, which is read without the pattern.
      {"2024-01-31T10:00:00.007", D(2024, 1, 31, 10, 0, 0, 7)},
      {"2024-01-31T10:00:00.123456789Z", D::utc(2024, 1, 31, 10, 0, 0, 123, 456)},
  };
  for (const auto& c : cases) EXPECT_EQ(D::parseIso8601(c.text), c.expected) << c.text;

  // Unlike the constructor, the reader carries nothing: 30 February, hour 24 and second 60 are
  // refused. The texts with a full time and fraction resemble the form read without the pattern,
  // so that shortcut has to be just as strict.
  for (const char* bad : {"2024-02-30", "2023-02-29", "2024-13-01", "2024-01-31T24:00", "2024-01-31T10:60",
                          "2024-1-31", "31.01.2024", "hello", "", "2024-02-30T10:00:00.000", "2024-01-31T10:00:60.000Z",
                          "2024-01-31T10:00:00.12a", "2024-01-31T10:00:00.Z", "2024-01-31T10:00:00.000z0"}) {
    EXPECT_FALSE(D::tryParseIso8601(bad).has_value()) << bad;
    EXPECT_THROW(D::parseIso8601(bad), TFormatException) << bad;
  }
}

TEST(AstroDateTime, QtValuesForYearsFromOne) {
  const QDateTime qt(QDate(2024, 1, 31), QTime(10, 0, 5, 7), Qt::UTC);
  EXPECT_EQ(D::fromQDateTime(qt), D::utc(2024, 1, 31, 10, 0, 5, 7));
  // The milliseconds and the UTC kind must survive the way back, or the two values would differ.
  EXPECT_EQ(D::fromQDateTime(qt).toQDateTime(), qt);
  // Qt counts 44 BCE as -44; astronomically it is -43.
  EXPECT_EQ(D::fromQDateTime(QDateTime(QDate(-44, 3, 15), QTime(12, 0))).year(), -43);
  // Qt's calendar has no year 0, so the conversion yields an invalid QDateTime there; callers have
  // to check isValid.
  EXPECT_FALSE(D(0, 6, 1).toQDateTime().isValid());
  // A value with an offset becomes its UTC instant.
  EXPECT_EQ(D::fromQDateTime(QDateTime(QDate(2024, 1, 31), QTime(10, 0), Qt::OffsetFromUTC, 3600)),
            D::utc(2024, 1, 31, 9));
}

TEST(AstroDateTime, FractionalHoursForTheEphemeris) {
  // 30 minutes are 0.5 h and 36 seconds are 0.01 h, hence 12.51.
  EXPECT_DOUBLE_EQ(D::utc(2000, 1, 1, 12, 30, 36).fractionalHour(), 12.51);
  // The way back must give exactly 36 seconds although 12.51 has no exact binary form, since
  // equality goes down to the microsecond.
  EXPECT_EQ(D::fromUtcHours(-43, 3, 15, 12.51), D::utc(-43, 3, 15, 12, 30, 36));
  // Hours past 24 carry into the next day: 25.5 is 01:30 on the 2nd.
  EXPECT_EQ(D::fromUtcHours(2000, 1, 1, 25.5), D::utc(2000, 1, 2, 1, 30));
}

// A year n marked BC becomes 1 - n, so 44 gives -43 and 1 gives 0, whereas a leading minus is
// already astronomical and is taken as it stands. Leap days are judged on the converted year.
TEST(AstroDate, ParsesBceForms) {
  struct Case { const char* text; D expected; };
  const std::vector<Case> cases = {
      {"44-03-15 BC", D(-43, 3, 15)},
      {"-0043-03-15", D(-43, 3, 15)},
      {"0044-03-15 bc", D(-43, 3, 15)},
      {"  44-03-15T12:30:00.250 BC ", D(-43, 3, 15, 12, 30, 0, 250)},
      {"44-03-15T12:30:00.000123 BC", D(-43, 3, 15, 12, 30)},  // microseconds are dropped
      {"44-03-15T06:00:00Z BC", D::utc(-43, 3, 15, 6)},
      {"1-01-01 BC", D(0, 1, 1)},
      {"45-02-29 BC", D(-44, 2, 29)},  // 45 BCE is the leap year -44
      {"-0044-02-29", D(-44, 2, 29)},
      {"2024-01-31T10:00:00Z", D::utc(2024, 1, 31, 10)},
  };
  for (const auto& c : cases) EXPECT_EQ(AstroDate::parseToDateTime(c.text), c.expected) << c.text;
}

// The message quotes the whole input. Year 0 BC is refused because no such year exists; by 1 - n
// it would turn into the year 1 CE.
TEST(AstroDate, RefusesMalformedBceTexts) {
  struct Case { const char* text; const char* message; };
  const std::vector<Case> cases = {
      {"-0043", "Invalid BCE date string: -0043"},
      {"44 BC", "Invalid BCE date string: 44 BC"},
      {"x-03-15 BC", "Invalid BCE date string: x-03-15 BC"},
      {"0-03-15 BC", "Invalid BCE date string: 0-03-15 BC"},
      {"44-02-29 BC", "Invalid BCE date string: 44-02-29 BC"},  // 44 BCE (-43) has no 29 February
      {"-0043-13-01", "Invalid BCE date string: -0043-13-01"},
      {"-0043-03-15 garbage", "Invalid BCE date string: -0043-03-15 garbage"},
  };
  for (const auto& c : cases) {
    try {
      AstroDate::parseToDateTime(c.text);
      // Without this line an accepted text would pass unnoticed, since the message is checked only
      // in the catch.
      ADD_FAILURE() << "accepted " << c.text;
    } catch (const TFormatException& error) {
      EXPECT_STREQ(error.what(), c.message);
    }
  }
  EXPECT_THROW(AstroDate::parseToDateTime("15.03.2024"), TFormatException);
}

// A date from outside is checked against the supported years before any arithmetic: a year past the counter's
// range used to wrap round into them (+586512 read as 1958, -99999999999 as year 0).
TEST(AstroDateTime, DateTextsOutsideTheSupportedYearsAreRefused) {
  // The cases include the nearest misses: "3001-01-01 BC" is the year -3000, one before the first
  // supported year, and "-3000-12-31T23:59:59.999" is its last millisecond.
  for (const char* text : {"+586512-06-01T12:00", "-586512-06-01T12:00", "+587000-01-01T00:00+05:00",
                           "+999999-12-31T23:59:59.999999", "3001-01-01T00:00:00.000", "9999-12-31T00:00:00.000Z",
                           "-3000-12-31T23:59:59.999", "-99999999999-03-15", "-586512-06-01", "3001-01-01 BC",
                           "2147483647-01-01 BC"}) {
    EXPECT_FALSE(D::tryParseIso8601(text)) << text;
    EXPECT_FALSE(safeParseDateTime(QVariant(QString::fromLatin1(text)))) << text;
    EXPECT_THROW(AstroDate::parseToDateTime(QString::fromLatin1(text)), TFormatException) << text;
  }
  // A database row's date-time, as the driver hands it over.
  for (const int year : {200000000, 3001, -3001, -200000000})
    EXPECT_FALSE(safeParseDateTime(QVariant(QDateTime(QDate(year, 1, 1), QTime(0, 0), Qt::UTC)))) << year;
  // The ends themselves are read.
  EXPECT_EQ(safeParseDateTime(QVariant("3000-01-01 BC")), D(-2999, 1, 1));
  EXPECT_EQ(safeParseDateTime(QVariant("-2999-01-01T00:00:00.000")), D(-2999, 1, 1));
  EXPECT_EQ(safeParseDateTime(QVariant("3000-12-31T23:59:59.999Z")), D::utc(3000, 12, 31, 23, 59, 59, 999));
  // Qt's year -3000 is the astronomical -2999 and is accepted; Qt's -3001 in the loop above is one
  // year too early.
  EXPECT_EQ(safeParseDateTime(QVariant(QDateTime(QDate(-3000, 1, 1), QTime(0, 0), Qt::UTC))), D::utc(-2999, 1, 1));
}

// Far past the supported years the arithmetic stops at the counter's ends instead of wrapping round.
TEST(AstroDateTime, ArithmeticStopsAtTheCounterEnds) {
  // The expected results are the exact ends of the counter, so an overflow at any step shows, be
  // it in the scaling of days or milliseconds to microseconds or in the final addition.
  constexpr int64_t last = std::numeric_limits<int64_t>::max();
  constexpr int64_t first = std::numeric_limits<int64_t>::min();
  constexpr int most = std::numeric_limits<int>::max();
  constexpr int least = std::numeric_limits<int>::min();
  const struct {
    const char* what;
    D value;
    int64_t microseconds;
  } cases[] = {
      {"a huge year", D(most, 1, 1), last},
      {"a huge negative year", D(least, 1, 1), first},
      {"days", D(3000, 1, 1).addDays(last), last},
      {"days back", D(-2999, 1, 1).addDays(first), first},
      {"microseconds", D(2000, 1, 1).addMicroseconds(last), last},
      {"milliseconds", D::fromMSecsSinceEpoch(first, true), first},
      {"years", D(2000, 1, 1).addYears(most), last},
      {"months back", D(2000, 1, 1).addMonths(least), first},
  };
  for (const auto& c : cases) EXPECT_EQ(c.value.microsecondsSinceEpoch(), c.microseconds) << c.what;
  // The fields at the ends are read without leaving the counter's range.
  EXPECT_EQ(D::fromMicrosecondsSinceEpoch(first, true).toIso8601String(), "-290308-12-21T19:59:05.224192Z");
  // Years that need more than four digits are written with a sign and six digits.
  EXPECT_EQ(D::fromMicrosecondsSinceEpoch(last, false).toIso8601String(), "+294247-01-10T04:00:54.775807");
  // A stopped value looks like an ordinary date of the year 294247, so isInSupportedYears is the
  // way to notice it.
  EXPECT_FALSE(D(2000, 1, 1).addYears(most).isInSupportedYears());
}

TEST(AstroDate, RecordAndDisplayYear) {
  // From year 0 down the shown year is 1 - year: -43 shows as 44 and -2999 as 3000. Years 1 and 0
  // both show as 1, so the number alone does not tell the era; isBce does.
  for (auto [year, shown] : std::vector<std::pair<int, int>>{{1, 1}, {0, 1}, {-43, 44}, {2024, 2024}, {-2999, 3000}}) {
    EXPECT_EQ(displayYear(year), shown) << year;
    EXPECT_EQ((AstroDate{year, 1, 1, 0, 0, 0}.displayYear()), shown);
  }
  // The record ends at whole seconds, and the fraction is dropped, not rounded: 45.999 s stays 45.
  EXPECT_EQ(AstroDate::fromDateTime(D(-43, 3, 15, 12, 30, 45, 999)), (AstroDate{-43, 3, 15, 12, 30, 45}));
  EXPECT_TRUE(D(0, 1, 1).isBce());
  EXPECT_FALSE(D(1, 1, 1).isBce());
}

// Unusable input gives no value instead of an exception. A plain number is refused too, not taken
// as a count since the epoch, and a variant that already holds a date-time comes back unchanged.
TEST(Parse, SafeParseDateTime) {
  struct Case { QVariant in; std::optional<D> out; };
  const std::vector<Case> cases = {
      {QVariant("2024-01-31T10:00:00"), D(2024, 1, 31, 10)},
      {QVariant("-0043-03-15"), D(-43, 3, 15)},
      {QVariant("44-03-15 BC"), D(-43, 3, 15)},
      {QVariant(QDateTime(QDate(2024, 1, 31), QTime(10, 0), Qt::UTC)), D::utc(2024, 1, 31, 10)},
      {QVariant::fromValue(D(-43, 3, 15)), D(-43, 3, 15)},
      {QVariant(""), std::nullopt},
      {QVariant("-0043"), std::nullopt},
      {QVariant("not a date"), std::nullopt},
      {QVariant(5), std::nullopt},
      {QVariant(), std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(safeParseDateTime(c.in), c.out) << c.in.toString().toStdString();
  EXPECT_EQ(safeParseDateTime(QJsonValue("2024-01-31")), D(2024, 1, 31));
}

}  // namespace
